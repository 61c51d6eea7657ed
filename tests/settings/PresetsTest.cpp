/*
 * Covers the life of a preset file: loading with defaults and range checks, saving as UTF-16,
 * listing a folder and turning a typed name into a path. Expected results are mostly exact text,
 * because a preset may be edited by hand and must keep the lines the program does not know. The
 * table from jobFields() gives the key order, so the save tests follow it instead of repeating a
 * list of keys.
 */
#include "orvane/settings/Presets.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orvane;
using testsupport::TempDir;

namespace {
// Puts the byte-order mark first, then each 16-bit unit with its low byte leading. Characters
// beyond 16 bits are already two units in a QString and need no special case.
QByteArray utf16le(const QString& s)
{
    QByteArray b("\xFF\xFE", 2);
    for (QChar c : s)
        b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return b;
}
} // namespace

TEST(Presets, MissingFileGivesEveryDefault)
{
    TempDir dir;
    JobSettings s;
    s.WmTrans = 5;
    s.RnMask = "changed";
    s.PDFComp = 1;
    LoadPreset(dir.file("none.set"), s);
    JobSettings expected = defaultJobSettings();
    expected.PDFComp = 1;  // not stored, so loading leaves it alone
    EXPECT_EQ(s, expected);
    EXPECT_EQ(s.RnMask, QStringLiteral("newname_####"));
    EXPECT_EQ(s.WmTrans, 60);
    EXPECT_EQ(s.JPEGQuality, 14);
}

TEST(Presets, ValuesAreCheckedLikeTheControlsCheckThem)
{
    TempDir dir;
    const QString path = dir.file("odd.set");
    // Numbers beyond a limit move to the nearest one: NewDPI 5000 becomes 999, RsWidth 0 becomes
    // 2. A choice such as OutputFormat=12 has no nearest value and becomes -1, and text that is no
    // number gives Filter 7. Colours may be written in hex after a dollar sign, and any nonzero
    // flag such as 7 counts as true.
    ASSERT_TRUE(testsupport::writeBytes(path, utf16le("[Setup]\r\nWmTrans=85\r\nFilter=abc\r\nNewDPI=5000\r\n"
                                                      "OutputFormat=12\r\nRsWidth=0\r\nStartNo=0\r\nWmAngle=500\r\n"
                                                      "RsHeight=20000\r\nChangeCase=-1\r\nWmBgColor=$00FF00\r\n"
                                                      "AspectRatio=7\r\n")));
    JobSettings s;
    LoadPreset(path, s);
    EXPECT_EQ(s.WmTrans, 85);
    EXPECT_EQ(s.Filter, 7);
    EXPECT_EQ(s.NewDPI, 999);
    EXPECT_EQ(s.OutputFormat, -1);
    EXPECT_EQ(s.RsWidth, 2);
    EXPECT_EQ(s.StartNo, 1);
    EXPECT_EQ(s.WmAngle, 360);
    EXPECT_EQ(s.RsHeight, 9999);
    EXPECT_EQ(s.ChangeCase, -1);
    EXPECT_EQ(s.WmBgColor, 0x00FF00);
    EXPECT_TRUE(s.AspectRatio);
    EXPECT_EQ(s.RnMask, QStringLiteral("newname_####"));  // everything else at its default
}

TEST(Presets, SavedFileIsUtf16WithTheKeysInOrderAndSurvivesAnyScript)
{
    TempDir dir;
    const QString path = dir.file("Web.set");
    JobSettings s = defaultJobSettings();
    // The last character lies outside the 16-bit range and is stored as a surrogate pair, so the
    // round trip also covers text where one character takes two units.
    s.WmText = QStringLiteral("\u00a9 \u65e5\u672c\u8a9e \u0645\u0631\u062d\u0628\u0627 \U0001F600");
    s.OutputFormat = -1;
    s.FontColor = 0x123456;
    s.WmBgColor = int(0xFF000000u);  // a system colour value survives as a signed number
    SavePreset(path, s);
    const QByteArray bytes = testsupport::readBytes(path);
    ASSERT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    // Two bytes of byte-order mark are skipped, and the rest is counted in 16-bit units, hence the
    // division by 2.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Setup]\r\nInitDir=")));
    // The last field is read with fieldIntValue, so these checks rely on the table ending with a
    // field that has an integer value.
    const JobField& lastKey = jobFields().back();
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("%1=%2\r\n\r\n").arg(QLatin1String(lastKey.key)).arg(fieldIntValue(s, lastKey))));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nOutputFormat=-1\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nWmBgColor=-16777216\r\n")));
    // the keys appear in the order they are read
    qsizetype last = -1;
    for (const JobField& f : jobFields()) {
        // The line break before and the equals sign after stop a key from matching inside a longer
        // one. A key that is absent gives -1, which is not greater than last even on the first
        // round, so it fails too.
        const qsizetype at = text.indexOf(QStringLiteral("\r\n") + QLatin1String(f.key) + QLatin1Char('='));
        ASSERT_GT(at, last) << f.key;
        last = at;
    }
    JobSettings back;
    LoadPreset(path, back);
    EXPECT_EQ(back, s);
}

TEST(Presets, RewritingKeepsForeignLinesAndPlaces)
{
    TempDir dir;
    const QString path = dir.file("hand.set");
    // This file has no byte-order mark, yet the save below turns it into UTF-16, which is why the
    // check skips two bytes before reading.
    ASSERT_TRUE(testsupport::writeBytes(path, QByteArray("; my preset\r\n[Setup]\r\nStartNo=17\r\nMyNote=hello\r\n"
                                                         "\r\n[Later]\r\nX=1\r\n")));
    JobSettings s;
    LoadPreset(path, s);
    EXPECT_EQ(s.StartNo, 17);
    s.StartNo = 18;
    SavePreset(path, s);
    const QByteArray bytes = testsupport::readBytes(path);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    // StartNo changes in its own line, MyNote stays below it, and the keys that were absent follow
    // from InitDir on.
    EXPECT_TRUE(text.startsWith(QStringLiteral("; my preset\r\n[Setup]\r\nStartNo=18\r\nMyNote=hello\r\nInitDir=")));
    const JobField& lastKey = jobFields().back();
    EXPECT_TRUE(text.endsWith(QStringLiteral("%1=%2\r\n\r\n[Later]\r\nX=1\r\n")
                                  .arg(QLatin1String(lastKey.key))
                                  .arg(fieldIntValue(s, lastKey))));
}

TEST(Presets, ListShowsSetFilesOfTheFolderOnly)
{
    TempDir dir;
    for (const char* name : {"Web.set", "Print.set", "notes.txt", "Big.SET", ".hidden.set", "a.set.set", ".set"})
        ASSERT_TRUE(testsupport::writeBytes(dir.file(name), "[Setup]\r\n"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub.set"));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("sub/Deep.set"), "[Setup]\r\n"));
    // A lower-case .set is cut from the end, twice for a.set.set, while Big.SET is listed with its
    // ending. Names starting with a dot, the folder sub.set and files in subfolders are left out.
    // The order ignores case, or "a" would come last.
    EXPECT_EQ(ListPresets(dir.path()), (QStringList{"a", "Big.SET", "Print", "Web"}));
}

TEST(Presets, NamesCompareWithoutRegardToLetterCase)
{
    TempDir dir;
    const QString folder = dir.path() + "/";
    ASSERT_TRUE(QDir().mkpath(dir.file("Data")));
    EXPECT_EQ(presetPath(folder, "Mine"), dir.file("Data/Mine.set"));  // a new preset: the name as typed
    ASSERT_TRUE(testsupport::writeBytes(dir.file("Data/Mine.set"), "[Setup]\r\n"));
    JobSettings s = defaultJobSettings();
    s.WmTrans = 7;
    // MINE has to resolve to the existing Mine.set; otherwise a file system that tells case apart
    // would end up with two presets.
    SavePreset(presetPath(folder, "MINE"), s);
    EXPECT_EQ(QDir(dir.file("Data")).entryList(QDir::Files), QStringList{"Mine.set"});
    JobSettings loaded = defaultJobSettings();
    LoadPreset(presetPath(folder, "mine"), loaded);
    EXPECT_EQ(loaded.WmTrans, 7);
}

TEST(Presets, NamesThatCannotFormAFileNameAreRefused)
{
    for (const char* name : {"a/b", "..", ".", ".hidden", "back\\slash", "co:lon", "st*r", "q?", "\"q\"", "<a>", "p|p",
                             "tab\there"})
        EXPECT_FALSE(PresetNameProblem(QString::fromUtf8(name)).isEmpty()) << name;
    for (const char* name : {"Web", "Default(640x480)", "my.preset", "D\xc3\xa9" "faut", "a b"})
        EXPECT_EQ(PresetNameProblem(QString::fromUtf8(name)), QString()) << name;
    // The message quotes the refused name, so swapping the name shows that both refusals use the
    // same wording.
    EXPECT_EQ(PresetNameProblem(".hidden"), PresetNameProblem("a/b").replace("a/b", ".hidden"));
}
