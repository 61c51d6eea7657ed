#pragma once
#include "JobSettings.h"

#include "imaging/FileType.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

// One of `count` interleaved shares of a run's list: the rows index,
// index + count, index + 2 count ... Shares of one list run side by side, on
// one machine or on many, and together write the files one run of the whole
// list writes: a renamed picture is numbered by its place in the whole list,
// and of two pictures planned for one destination the first in the list has
// it, whichever share each belongs to.
struct ListShare {
    int index = 0;  // 0 to count - 1
    int count = 1;
    bool holds(int row) const { return row % count == index; }
};

// The number a renamed picture gets in a shared list: StartNo plus its place
// in the whole list, stopping at 99999.
int StartNoAtRow(int startNo, int row);

// What a run would make of one picture of its list, told by the header alone.
struct PlannedPicture {
    int row = 0;
    bool readable = false;     // exists, has a readable extension and its header reads
    QString reason;            // why it is not readable
    imaging::FileType sourceType = imaging::FileType::Unknown;
    QSize size;                // as the header gives it
    QString destination;       // where it goes; empty when it is not readable
    bool exists = false;       // a file is at the destination now
    int sameAs = -1;           // an earlier row planned for the same destination
    int readBy = -1;           // a row that has still to read the destination as its source
};

// The destinations of a run's list, worked out from the sources' headers as
// the run would, without reading pixels or writing anything. Headers are read
// only where they are needed and then kept.
class ListPlan {
public:
    // The settings as at the start of the run; OutputFolder with its trailing separator.
    ListPlan(const QStringList& sources, const QString& baseFolder, const JobSettings& settings,
             std::optional<ListShare> share);

    // The number a renamed row gets: by its place with a share; otherwise
    // raised once for every readable picture before it, as the run raises it.
    int startNo(int row);
    // The plan of one row (its header read, its destination, its collisions).
    PlannedPicture plan(int row);
    // The first row before `row` that has this destination by the plan: its
    // header reads, it is planned for the destination, and the destination
    // is no source still to be read (readerOf). -1 when there is none.
    int claimant(int row, const QString& destination);
    // A row that has still to read the file at this path as its source: a
    // later row; with a share, any other row, since the shares run at the
    // same time. -1 when none.
    int readerOf(int row, const QString& path) const;

private:
    struct Header {
        bool readable = false;
        QString reason;
        imaging::FileType type = imaging::FileType::Unknown;
        QSize size;
    };
    const Header& header(int row);
    QString destinationOf(int row, imaging::FileType type);
    void indexCandidates();

    const QStringList& m_sources;
    const QString m_baseFolder;
    const JobSettings m_settings;
    const std::optional<ListShare> m_share;
    std::vector<std::optional<Header>> m_headers;
    using FileKey = std::pair<quint64, quint64>;  // device and inode
    QHash<FileKey, std::pair<int, int>> m_rowsOfSource;  // the file -> the first and last row reading it
    // Without a share: the numbers given so far, row by row.
    std::vector<int> m_numbers;
    // The hashes of every destination each row can have, sorted, with the row.
    std::vector<std::pair<size_t, int>> m_candidates;
    bool m_indexed = false;
};

// The plan of every row of the share (of every row without one), in order.
std::vector<PlannedPicture> PlanRun(const QStringList& sources, const QString& baseFolder, const JobSettings& settings,
                                    std::optional<ListShare> share);

} // namespace orvane
