#pragma once
#include <QFileDialog>

class QLabel;

namespace orvane {

// The open dialog for pictures: Qt's own file dialog (the same on every
// desktop) with a pane beside the file list that shows the picture under
// the cursor and its size, so a user can pick pictures by sight.
class PreviewFileDialog : public QFileDialog {
    Q_OBJECT
public:
    PreviewFileDialog(QWidget* parent, const QString& title, const QString& folder, const QStringList& filters);

    QLabel* previewPane() const { return m_picture; }
    QLabel* previewInfo() const { return m_info; }

    // Shows the picture of this file in the pane (empty for anything else).
    void showPreview(const QString& path);

    static constexpr int kPaneSize = 180;

private:
    QLabel* m_picture = nullptr;
    QLabel* m_info = nullptr;
};

} // namespace orvane
