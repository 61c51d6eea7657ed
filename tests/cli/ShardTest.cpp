// orvane-batch --shard: N runs over interleaved shares of one list write
// exactly the files one run of the whole list writes, numbers, sub-folders
// and collisions included, whatever order the shares run in.
#include "CliSupport.h"
#include "engine/MixedPictures.h"
#include "orvane/cli/BatchCli.h"

#include "imaging/PictureIO.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using clitest::orvaneBatch;
using clitest::ProgramRun;
using testsupport::TempDir;

namespace {

class Shards : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ORVANE_HOME", home.path().toUtf8()); }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    void picture(const QString& relative, imaging::FileType type, unsigned seed)
    {
        imaging::EncodingParams p;
        p.jpegQuality = 90;
        ASSERT_TRUE(testsupport::writeBytes(dir.file(relative),
                                            imaging::encodePicture(testsupport::makePhotoLike(90, 60, seed), p, type)));
    }

    // A fresh output folder of that name.
    QString outFolder(const QString& name)
    {
        const QString out = dir.file(name);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        return out;
    }

    // Every option whose result could depend on which run handles a picture:
    // numbering, sub-folders, the random watermark place.
    QStringList options(const QString& out) const
    {
        return {"-o", out,  "--seed", "7",  "--set", "RenameChecked=1", "--set", "RnMask=pic_###",
                "--set", "StartNo=5", "--set", "RsWidth=60", "--set", "RsHeight=40", "--set",
                "WatermarkChecked=1", "--set", "WmPosit=0", "--set", "FontSize=8", "--no-log"};
    }

    // The N shares, run one after the other in the given order of K.
    void runShares(const QStringList& args, const std::vector<int>& order)
    {
        for (const int k : order) {
            const ProgramRun r = orvaneBatch(QStringList{"--shard", QStringLiteral("%1/%2").arg(k).arg(order.size())} + args);
            EXPECT_LE(r.status, 1) << r.err.toStdString();
            shareOut << r.out;
        }
    }

    TempDir dir, home;
    QStringList shareOut;
};

QStringList namesOf(const std::map<QString, QByteArray>& files)
{
    QStringList names;
    for (const auto& [name, bytes] : files)
        names << name;
    return names;
}

} // namespace

TEST_F(Shards, WriteTheFilesOfOneRunNumberedByTheirPlaceInTheList)
{
    picture("photos/a.jpg", imaging::FileType::JPEG, 1);
    picture("photos/b.png", imaging::FileType::PNG, 2);
    picture("photos/e.gif", imaging::FileType::GIF, 3);
    picture("photos/g.jpg", imaging::FileType::JPEG, 4);
    picture("photos/2019/c.jpg", imaging::FileType::JPEG, 5);
    picture("photos/2020/f.jpg", imaging::FileType::JPEG, 6);
    picture("photos/2019/summer/d.tif", imaging::FileType::TIFF, 7);
    const QString photos = dir.file("photos");

    const QString plainOut = outFolder("plain");
    const ProgramRun plain = orvaneBatch(options(plainOut) + QStringList{"-r", photos});
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    const auto expected = batchtest::filesBelow(plainOut);
    // The folder search's order: the top folder's files, then each sub-folder's.
    EXPECT_EQ(namesOf(expected), (QStringList{"2019/pic_009.jpg", "2019/summer/pic_011.jpg", "2020/pic_010.jpg",
                                              "pic_005.jpg", "pic_006.jpg", "pic_007.jpg", "pic_008.jpg"}));

    for (const std::vector<int>& order : {std::vector<int>{1, 2, 3}, {3, 1, 2}, {2, 1}, {1, 2, 3, 4, 5, 6, 7, 8}}) {
        SCOPED_TRACE(testing::Message() << order.size() << " shares, the first run " << order[0]);
        const QString out = outFolder("shared");
        runShares(options(out) + QStringList{"-r", "-j", "2", photos}, order);
        EXPECT_TRUE(batchtest::filesBelow(out) == expected) << namesOf(batchtest::filesBelow(out)).join(' ').toStdString();
    }

    // The share's number from the environment, counted from 0.
    const QString out = outFolder("from-env");
    for (int index = 0; index < 3; ++index) {
        const ProgramRun r = orvaneBatch(options(out) + QStringList{"--shard", "3", "--shard-index-env", "TASK", "-r", photos},
                                         {{"TASK", QString::number(index)}});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    }
    EXPECT_TRUE(batchtest::filesBelow(out) == expected);
}

// A picture that cannot be read cannot tell the other shares so: in a shared
// run it keeps its place and its number, which stays unused. A shared run
// of one share numbers the same way, and is what the shares add up to.
TEST_F(Shards, AnUnreadablePictureLeavesItsNumberUnused)
{
    picture("photos/a.jpg", imaging::FileType::JPEG, 1);
    ASSERT_TRUE(testsupport::writeBytes(dir.file("photos/b.jpg"), "not a picture"));
    picture("photos/c.jpg", imaging::FileType::JPEG, 2);
    picture("photos/d.jpg", imaging::FileType::JPEG, 3);
    const QString photos = dir.file("photos");

    const QString oneOut = outFolder("one-share");
    const ProgramRun one = orvaneBatch(options(oneOut) + QStringList{"--shard", "1/1", photos});
    EXPECT_EQ(one.status, 1);
    const auto expected = batchtest::filesBelow(oneOut);
    EXPECT_EQ(namesOf(expected), (QStringList{"pic_005.jpg", "pic_007.jpg", "pic_008.jpg"}));

    const QString out = outFolder("shared");
    runShares(options(out) + QStringList{photos}, {2, 1});
    EXPECT_TRUE(batchtest::filesBelow(out) == expected);

    // A plain run numbers the pictures it read, one after the other.
    const QString plainOut = outFolder("plain");
    orvaneBatch(options(plainOut) + QStringList{photos});
    EXPECT_EQ(namesOf(batchtest::filesBelow(plainOut)), (QStringList{"pic_005.jpg", "pic_006.jpg", "pic_007.jpg"}));
}

// Two pictures with one destination: the first in the list has it, even when
// its share runs last; a picture whose destination is another picture's
// source is refused, so nothing depends on which share reads first.
TEST_F(Shards, CollisionsAreDecidedByTheListNotByWhichShareIsFirst)
{
    for (const char* name : {"x.jpg", "x.png", "a.jpg", "a.png", "b.png"})
        picture(QStringLiteral("in/") + name, QString(name).endsWith("png") ? imaging::FileType::PNG
                                                                            : imaging::FileType::JPEG,
                qHash(QString(name)));
    const QString in = dir.file("in");
    const QStringList sources{in + "/x.jpg", in + "/x.png", in + "/a.jpg", in + "/a.png", in + "/b.png"};
    // JPG output: x.png meets x.jpg and a.png meets a.jpg. In place as PNG:
    // x.jpg's and a.jpg's destinations are the sources x.png and a.png,
    // which replace themselves.
    const auto optionsFor = [&](const QString& out, int format) {
        return QStringList{"-o", out, "--on-exists", "replace", "--no-log", "--set", "ResizeChecked=0", "--set",
                           QStringLiteral("OutputFormat=%1").arg(format)};
    };
    const auto copyOfIn = [&](const QString& name) {
        const QString copy = outFolder(name);
        for (const QString& s : sources)
            EXPECT_TRUE(QFile::copy(s, copy + "/" + QFileInfo(s).fileName()));
        QStringList moved;
        for (const QString& s : sources)
            moved << copy + "/" + QFileInfo(s).fileName();
        return moved;
    };

    const QString plainOut = outFolder("plain");
    const ProgramRun plain = orvaneBatch(optionsFor(plainOut, 0) + sources);
    EXPECT_EQ(plain.status, 1);
    EXPECT_TRUE(plain.out.endsWith("3 written, 2 failed, 0 skipped\n")) << plain.out.toStdString();
    const QStringList inPlace = copyOfIn("plain-in-place");
    orvaneBatch(optionsFor(dir.file("plain-in-place"), 2) + inPlace);

    for (const std::vector<int>& order : {std::vector<int>{1, 2}, {2, 1}, {3, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << order.size() << " shares, the first run " << order[0]);
        shareOut.clear();
        const QString out = outFolder("shared");
        runShares(optionsFor(out, 0) + sources, order);
        EXPECT_TRUE(batchtest::filesBelow(out) == batchtest::filesBelow(plainOut));
        EXPECT_EQ(testsupport::readBytes(out + "/x.jpg"), testsupport::readBytes(plainOut + "/x.jpg"));
        EXPECT_TRUE(shareOut.join("").contains("x.jpg is also the destination of " + in + "/x.jpg, earlier in the list\n"))
            << shareOut.join("").toStdString();

        const QStringList shared = copyOfIn("shared-in-place");
        runShares(optionsFor(dir.file("shared-in-place"), 2) + shared, order);
        EXPECT_TRUE(batchtest::filesBelow(dir.file("shared-in-place")) == batchtest::filesBelow(dir.file("plain-in-place")));
        EXPECT_TRUE(shareOut.join("").contains("a.png is still to be processed in this run\n"));
    }
}

// Shares made at the same moment make the same sub-folders: one finding a
// folder that another has just made goes on below it.
TEST_F(Shards, SharesRunningAtOnceMakeTheSameSubFoldersBesideEachOther)
{
    if (!testsupport::haveTool("parallel"))
        GTEST_SKIP() << "no GNU parallel";
    const QByteArray tiny =
        imaging::encodePicture(testsupport::makePhotoLike(16, 16, 1), {}, imaging::FileType::JPEG);
    // Each deep folder holds one picture of every share, so the shares reach
    // it at about the same time.
    constexpr int kShares = 6, kFolders = 30;
    for (int f = 0; f < kFolders; ++f)
        for (int k = 0; k < kShares; ++k)
            ASSERT_TRUE(testsupport::writeBytes(dir.file(QStringLiteral("deep/f%1/a/b/c/d/p%2.jpg").arg(f, 2, 10, QChar('0')).arg(k)), tiny));
    for (int round = 0; round < 4; ++round) {
        const QString out = outFolder("out");
        const ProgramRun r = clitest::runProgram(
            "parallel", {"-j", QString::number(kShares), clitest::orvaneBatchPath(), "-q", "--no-log", "-j", "1", "--set",
                         "ResizeChecked=0", "-r", "-o", out, "--shard", QStringLiteral("{}/%1").arg(kShares),
                         dir.file("deep"), ":::", "1", "2", "3", "4", "5", "6"});
        EXPECT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(batchtest::filesBelow(out).size(), std::size_t(kShares * kFolders)) << "round " << round;
    }
}

TEST_F(Shards, WrongSharesAreUsageErrors)
{
    struct Case {
        QStringList args;
        std::map<QString, QString> env;
        const char* errPart;
    };
    const QString out = outFolder("out");
    picture("photos/a.jpg", imaging::FileType::JPEG, 1);
    const QString a = dir.file("photos/a.jpg");
    const Case cases[] = {
        {{"--shard", "0/3"}, {}, "--shard takes K/N with 1 <= K <= N, not \"0/3\""},
        {{"--shard", "4/3"}, {}, "--shard takes K/N"},
        {{"--shard", "3"}, {}, "--shard takes K/N"},
        {{"--shard", "a/b"}, {}, "--shard takes K/N"},
        {{"--shard", "3", "--shard-index-env", "ORVANE_TEST_UNSET_INDEX"}, {},
         "the environment variable ORVANE_TEST_UNSET_INDEX is not set"},
        {{"--shard", "3", "--shard-index-env", "TASK"}, {{"TASK", "3"}},
         "the environment variable TASK holds \"3\"; with --shard 3 it must be 0 to 2"},
        {{"--shard", "1/3", "--shard-index-env", "TASK"}, {{"TASK", "0"}}, "--shard takes N"},
        {{"--shard-index-env", "TASK"}, {{"TASK", "0"}}, "--shard-index-env needs --shard N"},
        {{"--shard", "1/2", "--save-start-no"}, {}, "--save-start-no does not go with --shard"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = orvaneBatch(c.args + QStringList{"-o", out, a}, c.env);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errPart))) << r.err.toStdString();
    }
    EXPECT_TRUE(batchtest::filesBelow(out).empty());
}
