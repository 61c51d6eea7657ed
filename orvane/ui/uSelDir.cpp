/*
 * A folder chooser with a drive list, a tree and a file filter. The tree does not hold the whole
 * disk, only the chain from the drive's root to the current folder and that folder's direct
 * sub-folders. Every move, whether by drive, double click or key, goes through setFolder(), which
 * settles on an existing folder, stores it in m_current, selects its drive and has the tree
 * rebuilt. The caller reads the result from folder(), filter() and includeSubDirectories().
 */
#include "uSelDir.h"

#include "widgets/UiLook.h"

#include "imaging/FileSystem.h"
#include "imaging/FormatRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <exception>

namespace orvane {

namespace {

// Holds an item's full path with forward slashes. The item's text is for display and must not be
// used to rebuild a path.
constexpr int PathRole = Qt::UserRole;

// Memory and kernel file systems hold no pictures a user would add.
bool isPseudoFileSystem(const QByteArray& type)
{
    // Compared as whole names, so variants such as cgroup and cgroup2 need an entry each.
    static const QList<QByteArray> pseudo{"tmpfs", "devtmpfs", "proc", "sysfs", "devpts", "cgroup", "cgroup2",
                                          "securityfs", "debugfs", "tracefs", "mqueue", "hugetlbfs", "pstore",
                                          "bpf", "configfs", "fusectl", "autofs", "binfmt_misc", "efivarfs",
                                          "ramfs", "squashfs", "nsfs", "rpc_pipefs"};
    return pseudo.contains(type);
}

// Brings a path into the one form used for comparing and storing here: forward slashes, no doubled
// ones, no slash at the end except for a root. An empty path stays empty.
QString cleanFolder(const QString& path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// The folder above, by the text of the path alone (names of any bytes);
// the root is its own parent.
QString parentOf(const QString& folder)
{
    // Expects a cleaned path. "/media/disk/photos" has its last slash at 11 and gives
    // "/media/disk"; "/media" has it at 0 and gives "/", as does a text without a slash.
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// The volume that holds the folder; Qt's own look-up does not find a folder
// whose name is not UTF-8, its nearest parent that Qt finds is on the same one.
QString volumeRoot(const QString& folder)
{
    // Ends in any case, as each step shortens the path until it is "/".
    for (QString p = folder;; p = parentOf(p)) {
        const QStorageInfo volume(p);
        if (volume.isValid() || p == QLatin1String("/"))
            return cleanFolder(volume.rootPath());
    }
}

} // namespace

TfrmSelDir::TfrmSelDir(QWidget* parent) : QDialog(parent, look::dialogFrame)
{
    setObjectName(QStringLiteral("frmSelDir"));
    setWindowTitle(QStringLiteral("Select Directory"));
    setFont(look::uiFont(8));
    setFixedSize(334, 241);

    lbSelectDirectory = new QLabel(QStringLiteral("Please select drive:"), this);
    lbSelectDirectory->setObjectName(QStringLiteral("lbSelectDirectory"));
    lbSelectDirectory->setGeometry(9, 12, 100, 14);

    DriveList = new QComboBox(this);
    DriveList->setObjectName(QStringLiteral("DriveList"));
    DriveList->setGeometry(112, 8, 140, 21);

    TreeViewMain = new QTreeWidget(this);
    TreeViewMain->setObjectName(QStringLiteral("TreeViewMain"));
    TreeViewMain->setGeometry(8, 40, 321, 105);
    TreeViewMain->setHeaderHidden(true);
    TreeViewMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeViewMain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeViewMain->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // With the last section not stretched and sized to its contents, the column grows with the
    // longest name, and the horizontal scroll bar can reach deep folders.
    TreeViewMain->header()->setStretchLastSection(false);
    // A double click opens the folder through setFolder() instead; the tree's own expanding would
    // act on the same click.
    TreeViewMain->setExpandsOnDoubleClick(false);
    TreeViewMain->setIndentation(12);

    lbSelectFillter = new QLabel(QStringLiteral("Select type of filter:"), this);
    lbSelectFillter->setObjectName(QStringLiteral("lbSelectFillter"));
    lbSelectFillter->setGeometry(9, 156, 100, 14);

    cbFilterType = new QComboBox(this);
    cbFilterType->setObjectName(QStringLiteral("cbFilterType"));
    cbFilterType->setGeometry(112, 152, 140, 21);
    cbFilterType->setEditable(true);
    // A typed pattern is used as it stands but not added to the list.
    cbFilterType->setInsertPolicy(QComboBox::NoInsert);
    cbFilterType->addItems(filterList());
    cbFilterType->setCurrentIndex(0);

    cbInSubDir = new QCheckBox(QStringLiteral("Include Sub-Directory"), this);
    cbInSubDir->setObjectName(QStringLiteral("cbInSubDir"));
    cbInSubDir->setGeometry(8, 181, 200, 17);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(88, 208, 75, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(184, 208, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The drives must be listed before setFolder() looks for one. The activated signal fires on
    // the user's choice only, so the index that setFolder() sets does not lead back into
    // DriveListChange().
    fillDrives();
    connect(DriveList, &QComboBox::activated, this, &TfrmSelDir::DriveListChange);
    connect(TreeViewMain, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { TreeViewMainDblClick(item); });
    TreeViewMain->installEventFilter(this);
    setFolder(QDir::homePath());
}

QStringList TfrmSelDir::filterList()
{
    // "*.*" has to stay first, because the constructor selects entry 0.
    return {QStringLiteral("*.*"),  QStringLiteral("*.jpg"), QStringLiteral("*.tif"), QStringLiteral("*.gif"),
            QStringLiteral("*.pcx"), QStringLiteral("*.bmp"), QStringLiteral("*.ico"), QStringLiteral("*.cur"),
            QStringLiteral("*.png"), QStringLiteral("*.wmf"), QStringLiteral("*.emf"), QStringLiteral("*.tga"),
            QStringLiteral("*.pxm"), QStringLiteral("*.wbmp"), QStringLiteral("*.jp2"), QStringLiteral("*.j2k"),
            QStringLiteral("*.dcx"), QStringLiteral("*.heic"), QStringLiteral("*.avif"), QStringLiteral("*.webp"),
            QStringLiteral("*.jxl"), QStringLiteral("*.dng"), QStringLiteral("*.cr2"), QStringLiteral("*.cr3"),
            QStringLiteral("*.nef"), QStringLiteral("*.arw"), QStringLiteral("*.raf"), QStringLiteral("*.orf"),
            QStringLiteral("*.rw2")};
}

void TfrmSelDir::fillDrives()
{
    DriveList->clear();
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || isPseudoFileSystem(volume.fileSystemType()))
            continue;
        const QString root = cleanFolder(volume.rootPath());
        if (roots.contains(root))
            continue;
        roots << root;
    }
    // The root's own file system may have been filtered out above, for example a squashfs, yet "/"
    // must still be on offer. Where the native separator is a backslash there is no such root to
    // add.
    if (!roots.contains(QStringLiteral("/")) && QDir::separator() == QLatin1Char('/'))
        roots.prepend(QStringLiteral("/"));
    std::sort(roots.begin(), roots.end());
    for (const QString& root : roots)
        DriveList->addItem(QDir::toNativeSeparators(root), root);
}

// Accepts any path and falls back to what exists: if "/data/a/b" is wanted and only "/data" is
// there, it settles on "/data". An empty path leads to the home folder.
void TfrmSelDir::setFolder(const QString& wanted)
{
    // Through the file layer: a folder's name may be any bytes.
    QString path = cleanFolder(wanted);
    if (!path.isEmpty())
        path = imaging::absolutePath(path);
    while (!path.isEmpty() && !imaging::isDir(path)) {
        // The root is its own parent, and without this check the loop would never end if even the
        // root failed the test.
        const QString parent = parentOf(path);
        if (parent == path)
            break;
        path = parent;
    }
    if (path.isEmpty() || !imaging::isDir(path))
        path = QDir::homePath();
    m_current = path;

    // The drive that holds it: the longest root that contains the folder.
    const QString root = volumeRoot(m_current);
    int index = DriveList->findData(root);
    // A drive can be absent from the list because its type is filtered out, such as a tmpfs, or
    // because it was mounted after the list was filled. It is added at the end, without sorting
    // again.
    if (index < 0 && !root.isEmpty()) {
        DriveList->addItem(QDir::toNativeSeparators(root), root);
        index = DriveList->count() - 1;
    }
    // Has to come before the rebuild, which takes the drive's root from the current entry.
    DriveList->setCurrentIndex(index);
    rebuildTree();
}

void TfrmSelDir::rebuildTree()
{
    TreeViewMain->clear();
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);

    // The chain from the drive's root down to the current folder.
    const QString root = DriveList->currentData().toString();
    QStringList chain;
    QString p = m_current;
    // For "/media/disk/a/b" on the drive "/media/disk" the chain is "/media/disk",
    // "/media/disk/a", "/media/disk/a/b". If the drive's root is not above the folder by its text,
    // the climb ends at "/".
    while (true) {
        chain.prepend(p);
        if (p == root || p == QLatin1String("/"))
            break;
        const QString parent = parentOf(p);
        if (parent == p)
            break;
        p = parent;
    }
    QTreeWidgetItem* parentItem = nullptr;
    QTreeWidgetItem* currentItem = nullptr;
    for (const QString& folder : chain) {
        // The top item shows its whole path, the ones below it just their own name.
        const QString name = imaging::displayPath(folder == QLatin1String("/") || folder == root
                                                      ? QDir::toNativeSeparators(folder)
                                                      : imaging::fileNameOf(folder));
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(TreeViewMain);
        item->setText(0, name);
        item->setData(0, PathRole, folder);
        item->setIcon(0, open);
        item->setExpanded(true);
        parentItem = item;
        currentItem = item;
    }
    // The sub-folders (and links to folders), hidden ones left out, by name
    // in any case; a folder that cannot be listed shows none.
    QStringList subs;
    try {
        // The dot rule applies to this listing alone: a hidden folder that is itself current, or
        // lies on the way to it, still appears in the chain.
        for (const imaging::FolderEntry& entry : imaging::listFolder(m_current))
            if (entry.kind == imaging::EntryKind::Folder && !entry.name.startsWith(QLatin1Char('.')))
                subs << entry.name;
    } catch (const std::exception&) {
    }
    std::sort(subs.begin(), subs.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Avoids a doubled slash below the root: "/" gives "/usr", not "//usr". The result must match
    // the form of m_current, with which eventFilter() compares it.
    const QString prefix = m_current.endsWith(QLatin1Char('/')) ? m_current : m_current + QLatin1Char('/');
    for (const QString& sub : subs) {
        auto* item = new QTreeWidgetItem(currentItem);
        item->setText(0, imaging::displayPath(sub));
        item->setData(0, PathRole, prefix + sub);
        item->setIcon(0, closed);
    }
    if (currentItem) {
        currentItem->setExpanded(true);
        TreeViewMain->setCurrentItem(currentItem);
        TreeViewMain->scrollToItem(currentItem);
    }
}

// The highlighted folder wins over the opened one, so a single click on a sub-folder is enough to
// choose it. m_current serves when nothing is highlighted.
QString TfrmSelDir::folder() const
{
    const QTreeWidgetItem* item = TreeViewMain->currentItem();
    if (item && !item->data(0, PathRole).toString().isEmpty())
        return QDir::toNativeSeparators(item->data(0, PathRole).toString());
    return QDir::toNativeSeparators(m_current);
}

QString TfrmSelDir::filter() const
{
    return cbFilterType->currentText().trimmed();
}

bool TfrmSelDir::includeSubDirectories() const
{
    return cbInSubDir->isChecked();
}

void TfrmSelDir::DriveListChange()
{
    const QString root = DriveList->currentData().toString();
    if (!root.isEmpty())
        setFolder(root);
}

bool TfrmSelDir::eventFilter(QObject* watched, QEvent* event)
{
    // From the keyboard: Right opens the highlighted folder as a double
    // click does, Backspace goes up to the parent folder; Enter answers.
    if (watched == TreeViewMain && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QTreeWidgetItem* item = TreeViewMain->currentItem();
        const QString path = item ? item->data(0, PathRole).toString() : QString();
        // On the current folder, Right is left to the tree's own handling. On a folder higher up
        // the chain it moves back to that one.
        if (key->key() == Qt::Key_Right && key->modifiers() == Qt::NoModifier && !path.isEmpty()
            && path != m_current) {
            // The rebuild deletes the item, so the path was copied beforehand and the tree must
            // not handle this key any more.
            setFolder(path);
            return true;
        }
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
            // Goes by the path and not by the drive: from the top of "/media/disk" it moves to
            // "/media", and the drive list follows. At "/" the key is swallowed without effect.
            const QString parent = parentOf(m_current);
            if (parent != m_current)
                setFolder(parent);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSelDir::TreeViewMainDblClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The item is gone once this returns, as the tree has been cleared and filled again.
    setFolder(item->data(0, PathRole).toString());
}

} // namespace orvane
