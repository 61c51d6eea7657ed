#include "FileTimes.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QFileDevice>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#endif

namespace orvane {

QDateTime toDosResolution(const QDateTime& time)
{
    if (!time.isValid())
        return time;
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second() & ~1), Qt::LocalTime);
}

QDateTime GetCreationTime(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return QDateTime();
#ifdef Q_OS_WIN
    QDateTime time = info.birthTime();
    if (!time.isValid())
        time = info.lastModified();
#else
    const QDateTime time = info.lastModified();
#endif
    return toDosResolution(time);
}

void SetFileTimes(const QString& path, const QDateTime& time)
{
    const QDateTime dos = toDosResolution(time);
    if (!dos.isValid() || QFileInfo(path).isDir())
        return;
#ifdef Q_OS_WIN
    // Windows needs write access to the handle to change its times.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    file.setFileTime(dos, QFileDevice::FileBirthTime);
    file.setFileTime(dos, QFileDevice::FileModificationTime);
#else
    // Set by path so that a file without write permission (the owner may
    // still change its times) is handled too; UTIME_OMIT keeps the access time.
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(dos.toSecsSinceEpoch()); // whole seconds: the DOS time has no fraction
    times[1].tv_nsec = 0;
    const QByteArray native = QFile::encodeName(path);
    while (::utimensat(AT_FDCWD, native.constData(), times, 0) != 0 && errno == EINTR) {
    }
#endif
}

} // namespace orvane
