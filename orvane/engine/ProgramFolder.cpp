#include "ProgramFolder.h"

#include "imaging/FileSystem.h"

#include <QCoreApplication>
#include <QDir>

namespace orvane {

QString AddTrailingBackslash(const QString& path)
{
    const QChar sep = QDir::separator();
    if (path.endsWith(sep) || path.endsWith(QLatin1Char('/')))
        return path;
    return path + sep;
}

QString ProgramFolder()
{
    // A folder name is bytes: taken as they are, whatever they hold.
    const QString home = imaging::decodePath(qgetenv("ORVANE_HOME"));
    if (!home.isEmpty())
        return AddTrailingBackslash(QDir::toNativeSeparators(home));
    return ShippedFolder();
}

QString ShippedFolder()
{
    return AddTrailingBackslash(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

} // namespace orvane
