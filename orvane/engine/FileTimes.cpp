/*
 * Reads a source's time and stamps it on an output, passing both through the same two-second
 * rounding so that a time read here and set again does not change. An invalid QDateTime stands for
 * "no time" throughout: reading returns it and setting then does nothing.
 */
#include "FileTimes.h"

#include "imaging/FileSystem.h"

#ifdef Q_OS_WIN
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#endif

namespace orvane {

QDateTime toDosResolution(const QDateTime& time)
{
    if (!time.isValid())
        return time;
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    // Clearing the lowest bit rounds odd seconds down, so 10:15:37 becomes 10:15:36; leaving out
    // the milliseconds argument makes them zero.
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second() & ~1), Qt::LocalTime);
}

QDateTime GetCreationTime(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return QDateTime();
    QDateTime time = info.birthTime();
    // Not every file system records a birth time, so the last-write time stands in for it.
    if (!time.isValid())
        time = info.lastModified();
    return toDosResolution(time);
#else
    const imaging::PathStatus status = imaging::pathStatus(path);
    if (status.kind == imaging::EntryKind::Missing || status.kind == imaging::EntryKind::Folder)
        return QDateTime();
    return toDosResolution(QDateTime::fromSecsSinceEpoch(status.modifiedSecs, Qt::LocalTime));
#endif
}

void SetFileTimes(const QString& path, const QDateTime& time)
{
    const QDateTime dos = toDosResolution(time);
    if (!dos.isValid() || imaging::isDir(path))
        return;
#ifdef Q_OS_WIN
    // Windows needs write access to the handle to change its times.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    file.setFileTime(dos, QFileDevice::FileBirthTime);
    file.setFileTime(dos, QFileDevice::FileModificationTime);
#else
    // Whole seconds: the DOS time has no fraction. Failures are ignored.
    imaging::setModificationTime(path, dos.toSecsSinceEpoch());
#endif
}

} // namespace orvane
