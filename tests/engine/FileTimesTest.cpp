/*
 * Checks how file times are read and set at a resolution of two seconds, on real files in a
 * temporary folder. The helpers make a file and give it a known time through Qt, so that
 * GetCreationTime and SetFileTimes are each measured against something independent of them. The
 * remaining tests cover what must have no effect, such as a missing file or an invalid time, and
 * names that are not valid UTF-8.
 */
#include "orvane/engine/FileTimes.h"

#include "imaging/FileSystem.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace orvane;

namespace {

// A time on one fixed day, so that cases differ only in the time of day.
QDateTime at(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2019, 7, 14), QTime(h, m, s, ms), Qt::LocalTime);
}

QString makeFile(const testsupport::TempDir& dir, const QString& name)
{
    const QString path = dir.file(name);
    testsupport::writeBytes(path, "content");
    return path;
}

// Qt sets times only on an open file. ReadWrite is used because it does not truncate the content.
bool setTime(const QString& path, const QDateTime& time, QFileDevice::FileTime which)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(time, which);
}

} // namespace

TEST(FileTimes, CreationTimeIsReadAtTwoSecondResolution)
{
    testsupport::TempDir dir;
    const QString source = makeFile(dir, "source.jpg");
    struct Case {
        QDateTime written;
        QDateTime read;
    };
    // Times round down to the even second, never up: 31.700 s reads as 30, and 23:59:59.999 stays
    // on the same day as 23:59:58.
    const Case cases[] = {
        {at(10, 15, 31), at(10, 15, 30)},
        {at(10, 15, 30), at(10, 15, 30)},
        {at(10, 15, 31, 700), at(10, 15, 30)},
        {at(23, 59, 59, 999), at(23, 59, 58)},
        {at(0, 0, 1), at(0, 0, 0)},
    };
    for (const auto& c : cases) {
        // The modification time is what gets set here, so despite its name GetCreationTime has to
        // follow the last write.
        ASSERT_TRUE(setTime(source, c.written, QFileDevice::FileModificationTime));
        const QDateTime read = GetCreationTime(source);
        EXPECT_EQ(read, c.read) << c.written.toString(Qt::ISODateWithMs).toStdString() << " read as "
                                << read.toString(Qt::ISODateWithMs).toStdString();
        // QDateTime compares moments, not time specs, so the equality above would also accept a
        // UTC value.
        EXPECT_EQ(read.timeSpec(), Qt::LocalTime);
    }
}

TEST(FileTimes, NoTimeForAMissingPathOrAFolder)
{
    testsupport::TempDir dir;
    EXPECT_FALSE(GetCreationTime(dir.file("missing.jpg")).isValid());
    EXPECT_FALSE(GetCreationTime(dir.path()).isValid());
}

TEST(FileTimes, SetFileTimesSetsTheLastWriteTimeAndLeavesTheAccessTime)
{
    testsupport::TempDir dir;
    const QString source = makeFile(dir, "source.jpg");
    const QString output = makeFile(dir, "output.jpg");
    // Years away from the present, so an access time reset to now would show up.
    const QDateTime accessed = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::LocalTime);
    ASSERT_TRUE(setTime(output, accessed, QFileDevice::FileAccessTime));
    ASSERT_TRUE(setTime(source, at(10, 15, 31), QFileDevice::FileModificationTime));

    SetFileTimes(output, GetCreationTime(source));
    const QFileInfo info(output);
    EXPECT_EQ(info.lastModified(), at(10, 15, 30));
    EXPECT_EQ(GetCreationTime(output), at(10, 15, 30));
    EXPECT_EQ(info.lastRead(), accessed);

    // A time given with odd seconds is stored at the same resolution.
    SetFileTimes(output, at(8, 0, 3, 250));
    // A new QFileInfo is needed, as the one above may hold cached times.
    EXPECT_EQ(QFileInfo(output).lastModified(), at(8, 0, 2));
}

TEST(FileTimes, SetFileTimesWorksOnAReadOnlyFile)
{
    testsupport::TempDir dir;
    const QString output = makeFile(dir, "output.jpg");
    // Without write permission an ordinary user cannot open the file the way setTime does, yet its
    // owner may still change its times.
    ASSERT_TRUE(QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    SetFileTimes(output, at(10, 15, 31));
    EXPECT_EQ(QFileInfo(output).lastModified(), at(10, 15, 30));
    EXPECT_EQ(testsupport::readBytes(output), QByteArray("content"));
}

TEST(FileTimes, FailuresAreIgnored)
{
    testsupport::TempDir dir;
    const QString missing = dir.file("missing.jpg");
    SetFileTimes(missing, at(10, 15, 31));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString output = makeFile(dir, "output.jpg");
    ASSERT_TRUE(setTime(output, at(9, 0, 0), QFileDevice::FileModificationTime));
    // An invalid time must leave the old one in place.
    SetFileTimes(output, QDateTime());
    EXPECT_EQ(QFileInfo(output).lastModified(), at(9, 0, 0));
}

TEST(FileTimes, NamesThatAreNotUtf8AreReadAndSet)
{
    testsupport::TempDir dir;
    // The byte e9 followed by a dot is not valid UTF-8, so an ordinary conversion to QString would
    // lose it.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.jpg";
    FILE* f = std::fopen(raw.constData(), "wb");
    ASSERT_TRUE(f && std::fclose(f) == 0);
    const QString path = imaging::decodePath(raw);
    SetFileTimes(path, at(10, 15, 31));
    EXPECT_EQ(GetCreationTime(path), at(10, 15, 30));
    // Looks the file up by its raw bytes, which proves the time reached this file without relying
    // on the path conversion.
    struct stat st {};
    ASSERT_EQ(::stat(raw.constData(), &st), 0);
    EXPECT_EQ(qint64(st.st_mtime), at(10, 15, 30).toSecsSinceEpoch());
}
