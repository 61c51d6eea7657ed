/*
 * Searches a folder breadth first for files with a wanted extension. A queue holds the folders
 * still to be searched, so a folder's own matches come before those from its sub-folders, and each
 * folder's entries are sorted before they are used. Whatever cannot be searched or opened goes to
 * the optional problem list and the search carries on, so a result may be partial.
 */
#include "FindFiles.h"

#include "imaging/FileSystem.h"
#include "imaging/ImagingError.h"

#include <QCollator>
#include <QDir>
#include <algorithm>
#include <deque>
#include <set>
#include <utility>

namespace orvane {

QStringList FindFiles(const QString& folder, const QString& mask, bool includeSubfolders,
                      QList<FindFilesProblem>* problems)
{
    const bool all = mask == QLatin1String("*.*");
    // Dropping the first character leaves the extension with its dot, so "*.JPG" becomes ".jpg";
    // the mask is not treated as a general wildcard pattern.
    const QString wanted = all ? QString() : mask.mid(1).toLower();
    QString start = QDir::fromNativeSeparators(folder);
    // The size check keeps a lone "/" from being chopped to an empty path.
    while (start.size() > 1 && start.endsWith(QLatin1Char('/')))
        start.chop(1);
    const auto problem = [problems](const QString& path, const QString& reason, bool folder = false) {
        if (problems)
            problems->append({QDir::toNativeSeparators(path), reason, folder});
    };
    const std::size_t longest = imaging::maxPathBytes();
    const QString tooDeep =
        QStringLiteral("deeper than the longest path the system can open (%1 bytes)").arg(longest);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode compares runs of digits by value, so "img2" sorts before "img10".
    collator.setNumericMode(true);

    QStringList found;
    std::deque<QString> queue{start};
    // Links are followed (a linked picture or album is the user's), but a
    // folder reached twice, or through a link back up the tree, is searched once.
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
    bool first = true;
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        // The status is taken when the folder leaves the queue, because it may have been removed
        // or replaced since its parent was listed.
        const imaging::PathStatus status = imaging::pathStatus(current);
        if (status.kind != imaging::EntryKind::Folder) {
            // A missing starting folder finds nothing, as it always did.
            if (!first)
                problem(current, QStringLiteral("cannot be searched: it is no longer a folder"), true);
            first = false;
            continue;
        }
        first = false;
        // Device and inode identify the folder itself whatever path led to it, which also ends
        // loops made by links.
        if (!visited.insert({status.device, status.inode}).second)
            continue;
        std::vector<imaging::FolderEntry> entries;
        try {
            entries = imaging::listFolder(current);
        } catch (const imaging::ImagingError& e) {
            problem(current, e.message(), true);
            continue;
        }
        std::sort(entries.begin(), entries.end(), [&](const imaging::FolderEntry& a, const imaging::FolderEntry& b) {
            return collator.compare(a.name, b.name) < 0;
        });
        const QString prefix = current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/');
        // The limit counts bytes of the encoded path, not QString characters, so a name with
        // accented letters can take more room than its length suggests.
        const std::size_t prefixBytes = std::size_t(imaging::encodePath(prefix).size());
        for (const imaging::FolderEntry& entry : entries) {
            const QString& name = entry.name;
            // Hidden entries (names beginning with ".") are left out.
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QString path = prefix + name;
            const bool fits = prefixBytes + std::size_t(imaging::encodePath(name).size()) <= longest;
            if (entry.kind == imaging::EntryKind::Folder) {
                if (!includeSubfolders)
                    continue;
                if (fits)
                    queue.push_back(path);
                else
                    problem(path, tooDeep, true);
                continue;
            }
            if (!all) {
                // Only the text from the last dot counts: "a.tar.gz" matches "*.gz" but not
                // "*.tar.gz", and a name without a dot matches only "*.*".
                const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                if (dot < 0 || name.mid(dot).toLower() != wanted)
                    continue;
            }
            // This comes after the mask test, so files of other types are never reported as
            // problems.
            if (!fits)
                problem(path, tooDeep);
            else if (entry.kind == imaging::EntryKind::File)
                found << QDir::toNativeSeparators(path);
            else if (entry.kind == imaging::EntryKind::Missing)
                problem(path, QStringLiteral("a link that leads nowhere"));
            else
                problem(path, QStringLiteral("not a regular file"));
        }
    }
    return found;
}

} // namespace orvane
