#include "Launch.h"

#include "Prompts.h"

#include "orvane/engine/ProgramFolder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace orvane {

bool OpenWithDesktop(QWidget* window, const QUrl& url, const QString& failure)
{
    if (QDesktopServices::openUrl(url))
        return true;
    prompts().error(window, failure);
    return false;
}

bool OpenPathWithDesktop(QWidget* window, const QString& path, const QString& failure)
{
    if (!QFileInfo::exists(path)) {
        prompts().error(window, failure);
        return false;
    }
    return OpenWithDesktop(window, QUrl::fromLocalFile(path), failure);
}

bool StartPictureEditor(QWidget* window, const QString& picture)
{
    const QString editor = ShippedFolder() + QStringLiteral("lumifix");
    if (QProcess::startDetached(editor, {picture}))
        return true;
    prompts().error(window, QStringLiteral("The picture editor %1 could not be started.")
                                .arg(QDir::toNativeSeparators(editor)));
    return false;
}

} // namespace orvane
