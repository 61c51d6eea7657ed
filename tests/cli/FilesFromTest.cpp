// orvane-batch --files-from: the pictures of a list, one a line or separated
// by NUL, from a file or from standard input.
#include "CliSupport.h"
#include "engine/MixedPictures.h"

#include "imaging/PictureIO.h"

#include <gtest/gtest.h>

using namespace orvane;
using clitest::orvaneBatch;
using clitest::ProgramRun;
using testsupport::TempDir;

namespace {

class FilesFrom : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ORVANE_HOME", home.path().toUtf8());
        out = dir.file("out");
        QDir().mkpath(out);
        for (const char* name : {"photos/c.jpg", "photos/2019/a.jpg", "photos/2020/b.jpg", "photos/2020/line\nbreak.jpg"})
            EXPECT_TRUE(testsupport::writeBytes(
                dir.file(name), imaging::encodePicture(testsupport::makePhotoLike(40, 30, 2), {}, imaging::FileType::JPEG)));
    }
    void TearDown() override { qunsetenv("ORVANE_HOME"); }

    QStringList writtenNames() const
    {
        QStringList names;
        for (const auto& [name, bytes] : batchtest::filesBelow(out))
            names << name;
        return names;
    }

    TempDir dir, home;
    QString out;
};

} // namespace

// A list keeps its pictures' folders below the deepest folder that holds
// them all; paths are taken relative to the working folder; empty lines are
// nothing; a listed folder is searched as an argument would be.
TEST_F(FilesFrom, ALineListKeepsTheFoldersBelowWhatTheListHoldsInCommon)
{
    ASSERT_TRUE(testsupport::writeBytes(dir.file("list.txt"), "photos/2019/a.jpg\n\n" + dir.file("photos/c.jpg").toUtf8()
                                                                  + "\nphotos/2020/b.jpg\n"));
    const ProgramRun r = clitest::runProgram(clitest::orvaneBatchPath(),
                                             {"-q", "--files-from", "list.txt", "-o", out, "--set", "ResizeChecked=0"},
                                             {}, {}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "3 written, 0 failed, 0 skipped\n");
    EXPECT_EQ(writtenNames(), (QStringList{"2019/a.jpg", "2020/b.jpg", "c.jpg"}));

    // Arguments come first and name the base; a listed folder is searched.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ASSERT_TRUE(testsupport::writeBytes(dir.file("list.txt"), dir.file("photos/2020").toUtf8() + "\n"));
    const ProgramRun mixed = orvaneBatch({"--json", "--files-from", dir.file("list.txt"), "-o", out, "--set",
                                          "RenameChecked=1", "--set", "RnMask=n#", dir.file("photos/c.jpg")});
    EXPECT_EQ(mixed.status, 0) << mixed.err.toStdString();
    EXPECT_EQ(writtenNames(), (QStringList{"2020/n2.jpg", "2020/n3.jpg", "n1.jpg"}));
    EXPECT_TRUE(mixed.out.startsWith("{\"type\":\"picture\",\"row\":0,\"source\":\"" + dir.file("photos/c.jpg") + "\""));
}

// find -print0 | orvane-batch --files-from - --null: any name, even one
// with a line break, read from standard input.
TEST_F(FilesFrom, ANulSeparatedListFromStandardInput)
{
    QByteArray list;
    for (const char* name : {"photos/2020/line\nbreak.jpg", "photos/c.jpg", "photos/missing.jpg"})
        list += QFile::encodeName(dir.file(name)) + '\0';
    const ProgramRun r = orvaneBatch({"-q", "--files-from", "-", "-0", "-o", out, "--set", "ResizeChecked=0"}, {}, list);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "2 written, 1 failed, 0 skipped\n");
    EXPECT_EQ(writtenNames(), (QStringList{"2020/line\nbreak.jpg", "c.jpg"}));
    EXPECT_TRUE(r.err.contains(dir.file("photos/missing.jpg") + ": The file does not exist.")) << r.err.toStdString();

    // Read by lines instead, the name falls apart into two that do not exist.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const ProgramRun lines = orvaneBatch({"-q", "--files-from", "-", "-o", out}, {}, QByteArray(list).replace('\0', '\n'));
    EXPECT_EQ(lines.out, "1 written, 3 failed, 0 skipped\n");
}

TEST_F(FilesFrom, AListThatCannotBeReadIsAUsageError)
{
    const ProgramRun missing = orvaneBatch({"--files-from", dir.file("none.txt"), "-o", out});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains("cannot read the list \"" + dir.file("none.txt") + "\"")) << missing.err.toStdString();
    const ProgramRun nul = orvaneBatch({"--null", "-o", out, dir.file("photos/c.jpg")});
    EXPECT_EQ(nul.status, 2);
    EXPECT_TRUE(nul.err.contains("--null goes with --files-from"));
    EXPECT_TRUE(writtenNames().isEmpty());
}
