#pragma once
#include <QString>
#include <optional>

class QWidget;

namespace lumifix {

// What the save dialog is opened with.
struct SaveRequest {
    QString title;            // "Save Picture"
    QString folder;           // where the dialog opens
    QString fileName;         // the proposed name, without extension
    QString filter;           // "JPEG Bitmap (*.JPG)|*.jpg|..."
    int filterIndex = 1;      // 1-based, the type selected when the dialog opens
    QString defaultExtension; // in the form "*.jpg"
};

// What the user chose: the file name exactly as the dialog returns it and the
// 1-based index of the file type.
struct SaveAnswer {
    QString path;
    int typeIndex = 1;
};

// The answer to "save the changes first?".
enum class UnsavedAnswer { Save, Discard, Cancel };

// Every question the editor asks and every message it shows goes through
// here, so tests can answer them; the program uses Qt's dialogs.
class EditorPrompts {
public:
    virtual ~EditorPrompts() = default;
    // Empty when the user cancels.
    virtual std::optional<SaveAnswer> askSavePath(QWidget* parent, const SaveRequest& request) = 0;
    // The picture to open, from the given Qt name filters; empty when the
    // user cancels.
    virtual std::optional<QString> askOpenPath(QWidget* parent, const QString& folder,
                                               const QStringList& nameFilters) = 0;
    // Before the picture with changes not yet saved is closed or replaced.
    virtual UnsavedAnswer askUnsavedChanges(QWidget* parent, const QString& pictureName) = 0;
    // The standard error box with the error's text.
    virtual void showError(QWidget* parent, const QString& message) = 0;
};

class DialogPrompts : public EditorPrompts {
public:
    std::optional<SaveAnswer> askSavePath(QWidget* parent, const SaveRequest& request) override;
    std::optional<QString> askOpenPath(QWidget* parent, const QString& folder, const QStringList& nameFilters) override;
    UnsavedAnswer askUnsavedChanges(QWidget* parent, const QString& pictureName) override;
    void showError(QWidget* parent, const QString& message) override;
};

// "A (*.a)|*.a|B (*.b)|*.b" as the list of Qt name filters "A (*.a)", "B (*.b)".
QStringList nameFiltersOf(const QString& filter);

} // namespace lumifix
