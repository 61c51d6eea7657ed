/*
 * Checks that settings survive the trip through Setup.ini in a temporary folder. Loading without a
 * file yields the defaults, and saving merges the fields into whatever the file already holds.
 * Some checks compare raw bytes, so key order and line ends count as well as values.
 */
#include "orvane/settings/AppSettings.h"

#include "support/TestSupport.h"

#include <QFile>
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
    // The exact bytes fix the CRLF line ends, the key order, flags written as 0 or 1, and the
    // empty line closing the section.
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
    // Equality also covers the fields not touched here, such as WinHeight, which was absent from
    // the file and came from the defaults.
    EXPECT_EQ(LoadAppSettings(folder), s);
    const QByteArray text = testsupport::readBytes(dir.file("Setup.ini"));
    EXPECT_TRUE(text.contains("Extra=keep me\r\n"));
    EXPECT_TRUE(text.contains("[Plugins]\r\nFoo=bar\r\n"));
    // An existing key keeps its place at the top; saving does not reorder the section into the
    // order used for a new file.
    EXPECT_TRUE(text.startsWith("[Setup]\r\nAllowSameFolder=1\r\n"));
}

TEST(AppSettings, SavingIntoAMissingFolderFailsWithoutSideEffects)
{
    TempDir dir;
    // A failed save must reach the caller as an exception and not pass silently.
    EXPECT_THROW(SaveAppSettings(dir.path() + "/no/such/folder/", AppSettings()), std::runtime_error);
}
