#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvane {

// "Select Directory": a drive (mounted volume), a folder of it, a type filter
// and whether sub-folders are searched. The folder tree shows the current
// folder with its parents above it and its sub-folders below it; a double
// click on a folder makes it the current one.
class TfrmSelDir : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelDir(QWidget* parent = nullptr);

    // Makes the folder current (a folder that does not exist falls back to
    // its nearest existing parent, then to the home folder).
    void setFolder(const QString& folder);
    // The folder the dialog answers with: the highlighted one, else the current one.
    QString folder() const;
    QString currentFolder() const { return m_current; }
    QString filter() const;
    bool includeSubDirectories() const;

    // The filters offered in the type box.
    static QStringList filterList();

    QLabel* lbSelectDirectory = nullptr;
    QComboBox* DriveList = nullptr;
    QTreeWidget* TreeViewMain = nullptr;
    QLabel* lbSelectFillter = nullptr;
    QComboBox* cbFilterType = nullptr;
    QCheckBox* cbInSubDir = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void DriveListChange();
    void TreeViewMainDblClick(QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillDrives();
    void rebuildTree();
    QString m_current;
};

} // namespace orvane
