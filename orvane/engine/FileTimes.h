#pragma once
#include <QDateTime>
#include <QString>

namespace orvane {

// The time that travels from a source to its output, as a local date and time
// at the two-second resolution of a DOS file time (seconds rounded down to an
// even number). On Windows it is the file's creation time; elsewhere a file's
// creation time cannot be set, so the last-write time plays its part. An
// invalid QDateTime when the path does not exist or names a folder.
QDateTime GetCreationTime(const QString& path);

// Gives the file the time (at the same two-second resolution) as its
// last-write time, and on Windows as its creation time too. The last-access
// time is left alone. Failures are ignored: the file stays as written.
void SetFileTimes(const QString& path, const QDateTime& time);

// The time cut down to the two-second resolution of a DOS file time.
QDateTime toDosResolution(const QDateTime& time);

} // namespace orvane
