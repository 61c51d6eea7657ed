/*
 * Puts the editor's questions and messages to the user as modal Qt dialogs and turns the answers
 * into plain values, with an empty optional for a cancelled file dialog. The save and open dialogs
 * share a thumbnail pane that decodes the highlighted file through LoadPicture32. The save dialog
 * splits one "label|pattern" string into two parallel lists, which tie the selected filter to its
 * default suffix and to the 1-based type index it returns.
 */
#include "EditorPrompts.h"

#include "EditorIO.h"

#include "imaging/ColorManagement.h"
#include "imaging/FileSystem.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <algorithm>

namespace lumifix {

namespace {

// "*.jpg" -> "jpg"
QString suffixOf(const QString& pattern)
{
    // Takes "*.jpg", ".jpg" or "jpg" and gives "jpg"; only one leading marker is removed.
    QString s = pattern.trimmed();
    if (s.startsWith(QLatin1String("*.")))
        s = s.mid(2);
    else if (s.startsWith(QLatin1Char('.')))
        s = s.mid(1);
    return s;
}

// A thumbnail of the file under the cursor beside the list, so the user
// sees which picture a name would replace.
void attachPreview(QFileDialog& dialog)
{
    // Only Qt's own file dialog has this grid layout, so callers set DontUseNativeDialog first.
    // With another layout the dialog simply works without a thumbnail.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("SavePicturePreview"));
    preview->setFixedSize(180, 180);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setText(QStringLiteral("(None)"));
    // columnCount() is one past the last column, so the label gets a new column and covers none of
    // the dialog's widgets.
    grid->addWidget(preview, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
    // The label is the connection's context, so the slot cannot run with a dangling pointer once
    // the label is destroyed.
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        const imaging::PathStatus file = imaging::pathStatus(path);
        // Stays null for a folder, a file of 64 MiB or more, or one that does not decode; all of
        // these end at "(None)".
        QImage picture;
        // Big files would stall the dialog; they go without a thumbnail.
        if (file.kind == imaging::EntryKind::File && file.size < (64 << 20)) {
            // LoadPicture32 throws on a damaged file, and an exception must not leave a slot into
            // Qt's event loop.
            try {
                QByteArray profile;
                if (LoadPicture32(path, picture, &profile))
                    picture = imaging::inSrgb(picture, profile);
            } catch (const std::exception&) {
                picture = QImage();
            }
        }
        if (picture.isNull()) {
            preview->setPixmap(QPixmap());
            preview->setText(QStringLiteral("(None)"));
            return;
        }
        const QSize box = preview->contentsRect().size() - QSize(8, 8);
        preview->setPixmap(QPixmap::fromImage(picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
}

} // namespace

QStringList nameFiltersOf(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Labels sit at even positions, patterns at odd ones. A last label without a pattern is
    // dropped: "A|*.a|B" gives only "A".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i];
    return out;
}

std::optional<SaveAnswer> DialogPrompts::askSavePath(QWidget* parent, const SaveRequest& request)
{
    QFileDialog dialog(parent, request.title);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Asks before an existing file is replaced (Qt's default for a save dialog).
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setSizeGripEnabled(true);
    dialog.resize(820, 480);
    dialog.setDirectory(request.folder);
    const QStringList filters = nameFiltersOf(request.filter);
    // Entry i here belongs to filters[i]; the suffix lookup below relies on that.
    const QStringList patterns = [&] {
        QStringList p;
        const QStringList parts = request.filter.split(QLatin1Char('|'));
        for (qsizetype i = 1; i < parts.size(); i += 2)
            p << parts[i];
        return p;
    }();
    dialog.setNameFilters(filters);
    // With five filters, 0 becomes 1 and 9 becomes 5. The inner max keeps the upper bound at 1 for
    // an empty list, as std::clamp needs low <= high.
    const int index = std::clamp(request.filterIndex, 1, int(std::max<qsizetype>(1, filters.size())));
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters[index - 1]);
    dialog.setDefaultSuffix(suffixOf(request.defaultExtension));
    // A name typed without extension takes the extension of the type shown.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters, patterns](const QString& f) {
        const qsizetype i = filters.indexOf(f);
        if (i >= 0 && i < patterns.size())
            dialog.setDefaultSuffix(suffixOf(patterns[i]));
    });
    attachPreview(dialog);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    SaveAnswer answer;
    answer.path = dialog.selectedFiles().constFirst();
    // indexOf counts from 0 and gives -1 for an unknown filter. The second filter thus returns 2,
    // while -1 becomes 0 and falls back to the type first selected.
    answer.typeIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (answer.typeIndex < 1)
        answer.typeIndex = index;
    return answer;
}

std::optional<QString> DialogPrompts::askOpenPath(QWidget* parent, const QString& folder, const QStringList& nameFilters)
{
    QFileDialog dialog(parent, QStringLiteral("Open Picture"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    dialog.resize(820, 480);
    dialog.setDirectory(folder);
    dialog.setNameFilters(nameFilters);
    attachPreview(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

UnsavedAnswer DialogPrompts::askUnsavedChanges(QWidget* parent, const QString& pictureName)
{
    const auto button = QMessageBox::warning(
        parent, QApplication::applicationDisplayName(),
        QStringLiteral("The picture \"%1\" has changes that are not saved.\nSave them first?").arg(pictureName),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (button == QMessageBox::Save)
        return UnsavedAnswer::Save;
    if (button == QMessageBox::Discard)
        return UnsavedAnswer::Discard;
    // Escape or closing the box also ends here, so changes are discarded only on an explicit
    // choice.
    return UnsavedAnswer::Cancel;
}

void DialogPrompts::showError(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), message);
}

} // namespace lumifix
