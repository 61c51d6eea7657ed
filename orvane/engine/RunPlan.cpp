#include "RunPlan.h"

#include "BatchRun.h"
#include "OutputEncoding.h"
#include "ProgramFolder.h"
#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"

#include <algorithm>

namespace orvane {

int StartNoAtRow(int startNo, int row)
{
    return int(std::min<qint64>(qint64(startNo) + row, 99999));
}

ListPlan::ListPlan(const QStringList& sources, const QString& baseFolder, const JobSettings& settings,
                   std::optional<ListShare> share)
    : m_sources(sources), m_baseFolder(baseFolder), m_settings(settings), m_share(share)
{
    // The file, not its name: one look-up a source, and a small key however
    // long the path (a list may hold millions).
    for (int i = 0; i < int(sources.size()); ++i) {
        const imaging::PathStatus st = imaging::pathStatus(sources[i]);
        if (st.kind == imaging::EntryKind::Missing)
            continue;
        const FileKey id{st.device, st.inode};
        auto it = m_rowsOfSource.find(id);
        if (it == m_rowsOfSource.end())
            m_rowsOfSource.insert(id, {i, i});
        else
            it->second = i;
    }
}

const ListPlan::Header& ListPlan::header(int row)
{
    // A plain run never asks: it reads its pictures itself.
    if (m_headers.empty())
        m_headers.resize(std::size_t(m_sources.size()));
    std::optional<Header>& slot = m_headers[std::size_t(row)];
    if (slot)
        return *slot;
    Header h;
    const QString& source = m_sources[row];
    // The same tests, in the same order, as the run makes before it reads.
    if (!imaging::isFile(source)) {
        h.reason = QStringLiteral("The file does not exist.");
    } else if (!imaging::IsReadableFormat(source)) {
        h.reason = imaging::fileExtension(source).toUpper() + QStringLiteral(" files are not supported.");
    } else {
        try {
            const WorkingPicture picture = imaging::readPictureHeader(source);
            h.readable = true;
            h.type = picture.params.fileType;
            h.size = QSize(picture.params.width, picture.params.height);
        } catch (const std::exception& e) {
            h.reason = QString::fromUtf8(e.what());
        }
    }
    slot = std::move(h);
    return *slot;
}

int ListPlan::startNo(int row)
{
    if (!m_settings.RenameChecked)
        return m_settings.StartNo;
    if (m_share)
        return StartNoAtRow(m_settings.StartNo, row);
    if (m_numbers.empty())
        m_numbers.push_back(m_settings.StartNo);
    while (int(m_numbers.size()) <= row) {
        const int before = int(m_numbers.size()) - 1;
        const int n = m_numbers.back();
        m_numbers.push_back(header(before).readable ? std::min(n + 1, 99999) : n);
    }
    return m_numbers[std::size_t(row)];
}

QString ListPlan::destinationOf(int row, imaging::FileType type)
{
    JobSettings s = m_settings;
    s.StartNo = startNo(row);
    return FindDestination(m_sources[row], type, s.OutputFolder, m_baseFolder, s).path;
}

void ListPlan::indexCandidates()
{
    if (m_indexed)
        return;
    m_indexed = true;
    const int n = int(m_sources.size());
    m_candidates.reserve(std::size_t(n) * (m_share ? 2 : 1));
    for (int j = 0; j < n; ++j) {
        if (m_share) {
            // A share knows every row's number without reading it; the type
            // only decides between the output's extension and the source's,
            // so the two are the row's candidates and only rows that meet
            // another row there have their header read.
            const QString other = destinationOf(j, imaging::FileType::Unknown);
            const QString same = destinationOf(j, OutputFileType(m_settings.OutputFormat));
            m_candidates.emplace_back(qHash(other), j);
            if (same != other)
                m_candidates.emplace_back(qHash(same), j);
        } else if (header(j).readable) {
            m_candidates.emplace_back(qHash(destinationOf(j, header(j).type)), j);
        }
    }
    std::sort(m_candidates.begin(), m_candidates.end());
}

int ListPlan::claimant(int row, const QString& destination)
{
    indexCandidates();
    const size_t h = qHash(destination);
    auto it = std::lower_bound(m_candidates.begin(), m_candidates.end(), std::make_pair(h, -1));
    for (; it != m_candidates.end() && it->first == h && it->second < row; ++it) {
        const int j = it->second;
        // A row the run refuses there, since its destination is a source
        // still to be read, leaves the destination to the rows after it.
        if (header(j).readable && destinationOf(j, header(j).type) == destination && readerOf(j, destination) < 0)
            return j;
    }
    return -1;
}

int ListPlan::readerOf(int row, const QString& path) const
{
    const imaging::PathStatus st = imaging::pathStatus(path);
    if (st.kind == imaging::EntryKind::Missing)
        return -1;
    const auto it = m_rowsOfSource.constFind(FileKey{st.device, st.inode});
    if (it == m_rowsOfSource.cend())
        return -1;
    const auto [first, last] = *it;
    if (m_share && first != row)
        return first;
    return last > row ? last : -1;
}

PlannedPicture ListPlan::plan(int row)
{
    PlannedPicture p;
    p.row = row;
    const Header& h = header(row);
    p.readable = h.readable;
    p.reason = h.reason;
    p.sourceType = h.type;
    p.size = h.size;
    if (!h.readable)
        return p;
    p.destination = destinationOf(row, h.type);
    p.exists = imaging::pathExists(p.destination);
    p.sameAs = claimant(row, p.destination);
    p.readBy = readerOf(row, p.destination);
    return p;
}

std::vector<PlannedPicture> PlanRun(const QStringList& sources, const QString& baseFolder, const JobSettings& settings,
                                    std::optional<ListShare> share)
{
    JobSettings s = settings;
    s.OutputFolder = AddTrailingBackslash(s.OutputFolder);
    ListPlan plan(sources, baseFolder, s, share);
    std::vector<PlannedPicture> planned;
    for (int row = 0; row < int(sources.size()); ++row)
        if (!share || share->holds(row))
            planned.push_back(plan.plan(row));
    return planned;
}

} // namespace orvane
