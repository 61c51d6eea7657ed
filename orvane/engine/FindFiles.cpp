#include "FindFiles.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <deque>

namespace orvane {

QStringList FindFiles(const QString& folder, const QString& mask, bool includeSubfolders)
{
    const bool all = mask == QLatin1String("*.*");
    const QString wanted = all ? QString() : mask.mid(1).toLower();
    QString start = QDir::fromNativeSeparators(folder);
    while (start.size() > 1 && start.endsWith(QLatin1Char('/')))
        start.chop(1);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);

    QStringList found;
    std::deque<QString> queue{start};
    // Links are followed (a linked picture or album is the user's), but a
    // folder reached twice, or through a link back up the tree, is searched once.
    QSet<QString> visited;
    while (!queue.empty()) {
        const QString current = queue.front();
        queue.pop_front();
        const QString canonical = QFileInfo(current).canonicalFilePath();
        if (canonical.isEmpty() || visited.contains(canonical))
            continue;
        visited.insert(canonical);
        // Hidden entries (names beginning with ".") are left out by not asking for them.
        QFileInfoList entries =
            QDir(current).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::sort(entries.begin(), entries.end(), [&](const QFileInfo& a, const QFileInfo& b) {
            return collator.compare(a.fileName(), b.fileName()) < 0;
        });
        const QString prefix = current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/');
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (entry.isDir()) {
                if (includeSubfolders && !name.startsWith(QLatin1Char('.')))
                    queue.push_back(prefix + name);
                continue;
            }
            if (all) {
                found << QDir::toNativeSeparators(prefix + name);
                continue;
            }
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot >= 0 && name.mid(dot).toLower() == wanted)
                found << QDir::toNativeSeparators(prefix + name);
        }
    }
    return found;
}

} // namespace orvane
