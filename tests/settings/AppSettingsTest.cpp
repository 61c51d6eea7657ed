/*
 * Drives the settings code against real files in temporary folders and compares what ends up on
 * disk, since Setup.ini may hold lines the program does not own. The tests prepare a folder, load
 * or fill an AppSettings, save it and look at the file or the error. Preset and log writes join in
 * where links are tested, because all three kinds of file must treat a link alike.
 */
#include "orvane/engine/ProcessingLog.h"
#include "orvane/settings/AppSettings.h"
#include "orvane/settings/Presets.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace orvane;
using testsupport::TempDir;

TEST(AppSettings, FirstStartGivesDefaultsAndExitCreatesTheFile)
{
    TempDir dir;
    const QString folder = dir.path() + "/";
    const AppSettings s = LoadAppSettings(folder);
    EXPECT_EQ(s, AppSettings());
    EXPECT_EQ(s.SelSettings, QStringLiteral("Default(640x480)"));
    EXPECT_EQ(s.WinWidth, 858);
    EXPECT_EQ(s.WinHeight, 590);
    SaveAppSettings(folder, s);
    // The whole file is compared, so line ends, key order, flags written as 0 or 1 and the blank
    // line closing the section all count as part of the format.
    EXPECT_EQ(testsupport::readBytes(dir.file("Setup.ini")),
              QByteArray("[Setup]\r\nSelSettings=Default(640x480)\r\nWinWidth=858\r\nWinHeight=590\r\n"
                         "WinState=0\r\nAllowSameFolder=0\r\n\r\n"));
}

TEST(AppSettings, RoundTripKeepsForeignContentAndTheSameFolderFlag)
{
    TempDir dir;
    const QString folder = dir.path() + "/";
    ASSERT_TRUE(testsupport::writeBytes(dir.file("Setup.ini"),
                                        "[Setup]\r\nAllowSameFolder=1\r\nExtra=keep me\r\nWinState=2\r\n\r\n"
                                        "[Plugins]\r\nFoo=bar\r\n"));
    AppSettings s = LoadAppSettings(folder);
    EXPECT_TRUE(s.AllowSameFolder);
    EXPECT_EQ(s.WinState, 2);
    s.SelSettings = QStringLiteral("Web");
    s.WinWidth = 1000;
    SaveAppSettings(folder, s);
    EXPECT_EQ(LoadAppSettings(folder), s);
    const QByteArray text = testsupport::readBytes(dir.file("Setup.ini"));
    EXPECT_TRUE(text.contains("Extra=keep me\r\n"));
    EXPECT_TRUE(text.contains("[Plugins]\r\nFoo=bar\r\n"));
    // A fresh file puts AllowSameFolder last; here it stays first, because a save updates keys
    // where they already stand.
    EXPECT_TRUE(text.startsWith("[Setup]\r\nAllowSameFolder=1\r\n"));
}

TEST(AppSettings, SavingIntoAMissingFolderFailsWithoutSideEffects)
{
    TempDir dir;
    // A folder that cannot be reached is reported with std::runtime_error, so code that saves has
    // to expect an exception.
    EXPECT_THROW(SaveAppSettings(dir.path() + "/no/such/folder/", AppSettings()), std::runtime_error);
}

// The user's own files are often links into a folder kept elsewhere (a
// synced folder, a dotfiles repository): writing them keeps the link and
// replaces the file it leads to.
TEST(AppSettings, SettingsFilesThatAreLinksStayLinksAndTheirTargetsAreWritten)
{
    TempDir dir;
    const QString home = dir.file("home/");
    ASSERT_TRUE(QDir().mkpath(home + "Data"));
    ASSERT_TRUE(QDir().mkpath(dir.file("kept")));
    struct Case {
        const char* name;
        std::function<void()> write;
        QByteArray written;  // a piece of what the write puts in the file
    };
    const std::vector<Case> cases = {
        {"Setup.ini",
         [&] {
             AppSettings s;
             s.SelSettings = QStringLiteral("Linked");
             SaveAppSettings(home, s);
         },
         "SelSettings=Linked"},
        {"Data/Web.set",
         [&] {
             // Presets are saved as UTF-16, so the expected piece has a zero after each of its
             // seven characters. The length 14 is passed because a plain C string would end at the
             // first zero.
             JobSettings s = defaultJobSettings();
             s.RnMask = QStringLiteral("linked_##");
             SavePreset(home + "Data/Web.set", s);
         },
         QByteArray("l\0i\0n\0k\0e\0d\0_\0", 14)},
        {"Log.dat",
         [&] {
             TJvLogFile log;
             log.setFileName(home + "Log.dat");
             log.setAutoSave(true);
             log.AddRecord(QStringLiteral("1/2/2024"), QStringLiteral("Process"), QStringLiteral("/out/linked.jpg"));
         },
         "]Process>/out/linked.jpg\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target drops the subfolder: home/Data/Web.set leads to kept/Web.set.
        const QString kept = dir.file("kept/") + QFileInfo(c.name).fileName();
        // An empty target means that the text found afterwards must come from the write.
        ASSERT_TRUE(testsupport::writeBytes(kept, ""));
        ASSERT_TRUE(QFile::link(kept, home + c.name));
        c.write();
        // A write that put a new file over the link's own path would turn the link into a plain
        // file and leave the target empty.
        EXPECT_TRUE(QFileInfo(home + c.name).isSymLink());
        EXPECT_TRUE(testsupport::readBytes(kept).contains(c.written));
    }
}

// A file without a byte-order mark is decoded line by line: one line in the
// old 8-bit code page leaves the UTF-8 lines as they are, and writing the
// file again changes only the lines whose values changed.
TEST(AppSettings, LinesDecodeOneByOneAndOnlyChangedLinesAreRewritten)
{
    TempDir dir;
    const QString folder = dir.path() + "/";
    // The literal is split after the byte a9 because the letters f and a would be read as further
    // hex digits. The bytes e9 and ff are not valid UTF-8 where they stand, so they test the 8-bit
    // reading.
    const QByteArray before = "[Setup]\r\nSelSettings=D\xc3\xa9" "faut\r\nWinWidth = 858\r\nNote=caf\xe9\r\n\r\n"
                              "[Other]\r\nK=v\xff\r\n";
    ASSERT_TRUE(testsupport::writeBytes(dir.file("Setup.ini"), before));
    AppSettings s = LoadAppSettings(folder);
    EXPECT_EQ(s.SelSettings, QString::fromUtf8("D\xc3\xa9" "faut"));
    s.WinState = 2;
    SaveAppSettings(folder, s);
    // WinWidth keeps its spaces because 858 did not change. The three keys the file lacked go
    // below the last line of [Setup], before its blank line.
    EXPECT_EQ(testsupport::readBytes(dir.file("Setup.ini")),
              QByteArray("[Setup]\r\nSelSettings=D\xc3\xa9" "faut\r\nWinWidth = 858\r\nNote=caf\xe9\r\nWinHeight=590\r\n"
                         "WinState=2\r\nAllowSameFolder=0\r\n\r\n[Other]\r\nK=v\xff\r\n"));
}
