#pragma once
#include <QAbstractTableModel>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace orvane {

struct PictureFacts;

// One row of the picture list: the path, which is its identity (exact text),
// and the facts shown beside it, read once when it was added.
struct PictureEntry {
    QString path;
    QString fileType;
    QString dimensions;
    QString colors;
    QString fileSize;
    QString dpi;
    // What the last run did with the picture ("Written", "Skipped",
    // "Failed"; empty before a run) and why.
    QString status;
    QString statusReason;

    static PictureEntry fromFacts(const QString& path, const PictureFacts& facts);
};

// The rows of the picture list in the order they were added, six columns.
class PictureListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The status column is shown once a run has given the rows a status.
    enum Column { ColFilename, ColFileType, ColDimensions, ColColors, ColFileSize, ColDpi, ColStatus, ColumnCount };

    explicit PictureListModel(QObject* parent = nullptr);

    // Column headers and their fixed widths (the first column takes the rest).
    static QString header(int column);
    static int fixedWidth(int column);
    static Qt::Alignment alignment(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int count() const { return int(m_entries.size()); }
    const PictureEntry& entry(int row) const { return m_entries.at(std::size_t(row)); }
    bool contains(const QString& path) const { return m_paths.contains(path); }
    int rowOf(const QString& path) const;
    QStringList paths() const;

    // Appends unless an entry with exactly this path is listed; true when added.
    bool append(PictureEntry entry);
    // Rows in any order; each removed once.
    void removeRows(std::vector<int> rows);
    void clear();

    // The last run's status of a row, with its reason as the cell's tool tip.
    void setStatus(int row, const QString& status, const QString& reason);
    void clearStatuses();

private:
    std::vector<PictureEntry> m_entries;
    QSet<QString> m_paths;
};

} // namespace orvane
