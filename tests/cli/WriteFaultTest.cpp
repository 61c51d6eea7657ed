// orvane-batch killed while it writes: every destination is the old file or
// the complete new one, and what the killed process left is removed by the
// next one that writes into the folder.
#include "imaging/FileSystem.h"
#include "imaging/PictureIO.h"
#include "support/ScratchMount.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <random>

#include <gtest/gtest.h>

using testsupport::FuseMount;
using testsupport::TempDir;

namespace {

const QString kProgram = QStringLiteral(ORVANE_BIN_DIR "/orvane-batch");

// The names in the folder, hidden ones too, sorted.
QStringList entriesOf(const QString& folder)
{
    QStringList names;
    for (const imaging::FolderEntry& e : imaging::listFolder(folder))
        names << e.name;
    names.sort();
    return names;
}

QStringList hiddenFiles(const QString& folder)
{
    return entriesOf(folder).filter(QRegularExpression(QStringLiteral("^\\.")));
}

QByteArray uncompressedTiff(int width, int height, unsigned seed)
{
    return imaging::encodePicture(testsupport::makePhotoLike(width, height, seed), imaging::EncodingParams{},
                                  imaging::FileType::TIFF);
}

// A run that converts the sources to uncompressed TIFFs in out, replacing
// what is there.
class BatchProcess {
public:
    BatchProcess(const QString& home, const QString& out, const QStringList& sources)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_HOME"), home);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(kProgram, QStringList{"-q", "--on-exists", "replace", "--set", "OutputFormat=3", "--set",
                                              "ResizeChecked=0", "--set", "TIFFComp=0", "-o", out}
                                      + sources);
        m_process.waitForStarted();
        m_pid = m_process.processId();
    }
    qint64 pid() const { return m_pid; }
    // SIGKILL, as QProcess::kill sends it on this system.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool finish() { return m_process.waitForFinished(60000) && m_process.exitCode() == 0; }
    // Looks at the child each time: without an event loop QProcess learns of its end only when asked.
    bool running() { return m_process.state() == QProcess::Running && !m_process.waitForFinished(0); }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

// Waits until the process shows a temporary file in the folder (then it is
// writing), or until it ends.
bool waitForTemporaryFile(BatchProcess& p, const QString& folder)
{
    while (p.running()) {
        for (const QString& name : hiddenFiles(folder))
            if (imaging::isTemporaryFileName(name))
                return true;
        QThread::usleep(200);
    }
    return false;
}

} // namespace

TEST(WriteFaults, RunsKilledAtRandomPointsLeaveOldOrCompleteFilesAndNoTemporaries)
{
    TempDir dir;
    // On FUSE every temporary file has a name, as on NFS and vfat; elsewhere
    // a plain folder has to do.
    FuseMount fuse;
    if (!fuse.mounted())
        std::printf("[   NOTE   ] not on FUSE: %s\n", qPrintable(fuse.whyNot()));
    const QString out = fuse.mounted() ? fuse.path() + "/out" : dir.file("out");
    const QString ref = fuse.mounted() ? fuse.path() + "/ref" : dir.file("ref");
    const QString home = dir.file("home");
    for (const QString& f : {home, out, ref, dir.file("src")})
        ASSERT_TRUE(QDir().mkpath(f));
    const QStringList names = {"a.tif", "b.tif", "c.tif"};
    QStringList sources;
    for (int i = 0; i < names.size(); ++i) {
        sources << dir.file("src/" + names[i]);
        ASSERT_TRUE(testsupport::writeBytes(sources.last(), uncompressedTiff(1600, 1200, unsigned(i + 1))));
    }
    // What a complete run writes, and how long it takes.
    QElapsedTimer clock;
    clock.start();
    BatchProcess reference(home, ref, sources);
    ASSERT_TRUE(reference.finish());
    const qint64 runMs = std::max<qint64>(clock.elapsed(), 20);
    const QByteArray old = uncompressedTiff(40, 30, 99);

    std::random_device seeder;
    const unsigned seed = seeder();
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const QString& n : names)
            ASSERT_TRUE(testsupport::writeBytes(out + "/" + n, old));
        BatchProcess run(home, out, sources);
        // Half the kills wait for a write to be under way; the others fall anywhere in the run.
        if (round % 2 == 0)
            waitForTemporaryFile(run, out);
        QThread::usleep(unsigned(std::uniform_int_distribution<qint64>(0, round % 2 == 0 ? runMs / 3 : runMs)(random) * 1000));
        run.kill();
        for (const QString& n : names) {
            const QByteArray now = testsupport::readBytes(out + "/" + n);
            EXPECT_TRUE(now == old || now == testsupport::readBytes(ref + "/" + n))
                << n.toStdString() << " is neither the old file nor the new one (" << now.size() << " bytes)";
        }
        for (const QString& name : entriesOf(out))
            EXPECT_TRUE(names.contains(name) || imaging::isTemporaryFileName(name)) << name.toStdString();
    }
    // The next complete run removes what the killed ones left.
    BatchProcess last(home, out, sources);
    ASSERT_TRUE(last.finish());
    EXPECT_EQ(entriesOf(out), names);
    EXPECT_EQ(hiddenFiles(home), QStringList());
    for (const QString& n : names)
        EXPECT_EQ(testsupport::readBytes(out + "/" + n), testsupport::readBytes(ref + "/" + n)) << n.toStdString();
}

TEST(WriteFaults, ASourceRemovedDuringTheRunCostsOnlyItsOwnPicture)
{
    TempDir dir;
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    QStringList sources;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        sources << dir.file(name);
        ASSERT_TRUE(testsupport::writeBytes(sources.last(), uncompressedTiff(1600, 1200, 7)));
    }
    BatchProcess run(dir.path(), out, sources);
    ASSERT_TRUE(waitForTemporaryFile(run, out)) << "the run ended before it wrote";
    ASSERT_TRUE(QFile::remove(sources[2]));
    run.finish();
    EXPECT_EQ(entriesOf(out), (QStringList{"a.tif", "b.tif"}));
    for (const char* name : {"a.tif", "b.tif"})
        EXPECT_EQ(imaging::readPicture(out + "/" + name).image.size(), QSize(1600, 1200)) << name;
}

// Replace All and --on-exists replace cover a link under the destination
// name: the link is replaced by the picture, and the file it points to,
// outside the output folder, stays as it was.
TEST(WriteFaults, ALinkUnderADestinationNameIsReplacedNotWrittenThrough)
{
    TempDir dir;
    const QString out = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(dir.file("home")));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("precious.tif"), "a file outside the output folder"));
    ASSERT_TRUE(QFile::link(dir.file("precious.tif"), out + "/a.tif"));
    ASSERT_TRUE(QFile::link(dir.file("nowhere.tif"), out + "/b.tif"));
    QStringList sources;
    for (const char* name : {"a.tif", "b.tif"}) {
        sources << dir.file("src/" + QString::fromLatin1(name));
        ASSERT_TRUE(testsupport::writeBytes(sources.last(), uncompressedTiff(64, 48, 8)));
    }
    BatchProcess run(dir.file("home"), out, sources);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(testsupport::readBytes(dir.file("precious.tif")), QByteArray("a file outside the output folder"));
    EXPECT_FALSE(imaging::pathExists(dir.file("nowhere.tif")));
    for (const char* name : {"a.tif", "b.tif"}) {
        EXPECT_FALSE(imaging::linkStatus(out + "/" + name).isLink) << name;
        EXPECT_EQ(imaging::readPicture(out + "/" + name).image.size(), QSize(64, 48)) << name;
    }
}

// File systems without unnamed temporary files (FUSE, NFS, vfat) show the
// temporary file while it is written; it must be recognisably ours and go
// with the next write into that folder.
TEST(WriteFaults, AKilledRunLeavesANamedTemporaryThatTheNextWriteThereRemoves)
{
    FuseMount fuse;
    if (!fuse.mounted())
        GTEST_SKIP() << fuse.whyNot().toStdString();
    TempDir dir;
    const QString out = fuse.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("big.tif"), uncompressedTiff(2400, 1800, 5)));

    BatchProcess run(dir.path(), out, {dir.file("big.tif")});
    const qint64 pid = run.pid();
    ASSERT_TRUE(waitForTemporaryFile(run, out)) << "the run ended before it wrote";
    run.kill();
    const QStringList left = hiddenFiles(out);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(QStringLiteral(".orvane-batch-%1-").arg(pid))) << left[0].toStdString();
    EXPECT_FALSE(imaging::pathExists(out + "/big.tif"));

    // Temporary files of a live process of ours, and files of others, stay.
    const QString live = QStringLiteral(".orvane-batch-%1-1.tmp").arg(QCoreApplication::applicationPid());
    for (const QString& keep : {live, QStringLiteral(".another-program-1-1.tmp")})
        ASSERT_TRUE(testsupport::writeBytes(out + "/" + keep, "x"));

    ASSERT_TRUE(testsupport::writeBytes(dir.file("small.tif"), uncompressedTiff(40, 30, 6)));
    BatchProcess next(dir.path(), out, {dir.file("small.tif")});
    ASSERT_TRUE(next.finish());
    EXPECT_TRUE(imaging::isFile(out + "/small.tif"));
    QStringList expected{live, QStringLiteral(".another-program-1-1.tmp")};
    QStringList now = hiddenFiles(out);
    expected.sort();
    now.sort();
    EXPECT_EQ(now, expected);
}
