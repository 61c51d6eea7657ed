/*
 * Holds the listed pictures as rows of ready-made text and serves them to Qt's views. The entries
 * give the order, while a set of the same paths answers quickly whether a picture is listed;
 * append, removeRows and clear change both together, between the begin and end calls that views
 * rely on to follow the rows. Statuses are filled in and emptied separately, announced by a change
 * of the status cells alone.
 */
#include "PictureList.h"

#include "orvane/engine/PictureFacts.h"

#include "imaging/FileSystem.h"

#include <QColor>

#include <algorithm>

namespace orvane {

// The texts are formatted once here and the facts are not kept, so a later change to the file does
// not show in the row. Both status fields start empty.
PictureEntry PictureEntry::fromFacts(const QString& path, const PictureFacts& facts)
{
    PictureEntry e;
    e.path = path;
    e.fileType = facts.typeDescription;
    e.dimensions = facts.dimensionsText();
    e.colors = facts.colorsText();
    e.fileSize = facts.fileSizeText();
    e.dpi = QString::number(facts.dpi);
    return e;
}

PictureListModel::PictureListModel(QObject* parent) : QAbstractTableModel(parent) {}

QString PictureListModel::header(int column)
{
    switch (column) {
    case ColFilename: return QStringLiteral("Filename");
    case ColFileType: return QStringLiteral("File Type");
    case ColDimensions: return QStringLiteral("Dimensions(px)");
    case ColColors: return QStringLiteral("Colors");
    case ColFileSize: return QStringLiteral("File Size");
    case ColDpi: return QStringLiteral("DPI");
    case ColStatus: return QStringLiteral("Status");
    default: return QString();
    }
}

int PictureListModel::fixedWidth(int column)
{
    switch (column) {
    case ColFileType: return 160;
    case ColDimensions: return 90;
    case ColColors: return 45;
    case ColFileSize: return 60;
    case ColDpi: return 40;
    case ColStatus: return 64;
    // The filename column ends up here too: 0 stands for no fixed width.
    default: return 0;
    }
}

Qt::Alignment PictureListModel::alignment(int column)
{
    const bool left = column == ColFilename || column == ColFileType || column == ColStatus;
    return (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

int PictureListModel::rowCount(const QModelIndex& parent) const
{
    // In a table only the invisible root has rows; a valid parent is a cell, which has no
    // children.
    return parent.isValid() ? 0 : count();
}

int PictureListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PictureListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const PictureEntry& e = entry(index.row());
    // The status cell answers its own roles first because its tool tip is the reason, not the
    // cell's text. Roles not returned here, such as alignment, go on to the common code below.
    if (index.column() == ColStatus) {
        if (role == Qt::DisplayRole)
            return e.status;
        if (role == Qt::ToolTipRole)
            return e.statusReason.isEmpty() ? QVariant() : QVariant(imaging::displayPath(e.statusReason));
        // The text is compared literally, so it must match the status passed to setStatus for the
        // row to turn red.
        if (role == Qt::ForegroundRole && e.status == QLatin1String("Failed"))
            return QColor(0xC0, 0x10, 0x10);
    }
    // The tool tip repeats the cell's text, so a long path cut off by the column can still be
    // read. Only the shown form goes through displayPath; the entry keeps the exact path.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case ColFilename: return imaging::displayPath(e.path);
        case ColFileType: return e.fileType;
        case ColDimensions: return e.dimensions;
        case ColColors: return e.colors;
        case ColFileSize: return e.fileSize;
        case ColDpi: return e.dpi;
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int(alignment(index.column()));
    return {};
}

QVariant PictureListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return header(section);
    if (role == Qt::TextAlignmentRole)
        return int(alignment(section));
    return {};
}

int PictureListModel::rowOf(const QString& path) const
{
    // The set spares an unlisted path the walk over all rows.
    if (!m_paths.contains(path))
        return -1;
    for (int i = 0; i < count(); ++i)
        if (m_entries[std::size_t(i)].path == path)
            return i;
    return -1;
}

QStringList PictureListModel::paths() const
{
    QStringList list;
    list.reserve(count());
    for (const PictureEntry& e : m_entries)
        list << e.path;
    return list;
}

bool PictureListModel::append(PictureEntry entry)
{
    // Tested before beginInsertRows, which must be matched by endInsertRows. The text must match
    // exactly, so two spellings of one file's path make two rows.
    if (m_paths.contains(entry.path))
        return false;
    const int row = count();
    beginInsertRows({}, row, row);
    // The path goes into the set before the entry is moved from, as the move may leave it empty.
    m_paths.insert(entry.path);
    m_entries.push_back(std::move(entry));
    endInsertRows();
    return true;
}

void PictureListModel::removeRows(std::vector<int> rows)
{
    // Rows 4, 1, 1 become 1, 4; then 4 is removed first and 1 after it. Without dropping the
    // duplicate, the second 1 would take the row that had moved up into its place.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last to the first, so the rows still to go keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        if (row < 0 || row >= count())
            continue;
        beginRemoveRows({}, row, row);
        // The path is read from the entry, so it has to leave the set before the entry is erased.
        m_paths.remove(m_entries[std::size_t(row)].path);
        m_entries.erase(m_entries.begin() + row);
        endRemoveRows();
    }
}

void PictureListModel::setStatus(int row, const QString& status, const QString& reason)
{
    if (row < 0 || row >= count())
        return;
    PictureEntry& e = m_entries[std::size_t(row)];
    e.status = status;
    e.statusReason = reason;
    const QModelIndex cell = index(row, ColStatus);
    // No roles are named, which tells views that all of them may have changed: text, tool tip and
    // colour.
    emit dataChanged(cell, cell);
}

void PictureListModel::clearStatuses()
{
    for (PictureEntry& e : m_entries) {
        e.status.clear();
        e.statusReason.clear();
    }
    // An empty list has no first or last cell to name in the signal.
    if (count() > 0)
        emit dataChanged(index(0, ColStatus), index(count() - 1, ColStatus));
}

void PictureListModel::clear()
{
    // A reset makes views drop their selection and any indexes they hold, so no single row
    // removals need announcing.
    beginResetModel();
    m_entries.clear();
    m_paths.clear();
    endResetModel();
}

} // namespace orvane
