/*
 * Checks ReplaceAll and ExpandRenameTemplate through tables of inputs and expected names. The
 * clock is passed in as a callable, so a test can fix the time, count the reads or fall back to
 * the real clock. The tables also pin the order of expansion: the file name goes in first, and
 * date macros and # runs inside it are then expanded like those of the template.
 */
#include "orvane/engine/RenameTemplate.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

// 6 May 2024, 14:05:09 local time.
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 5, 6), QTime(14, 5, 9));
}

} // namespace

TEST(RenameTemplate, ReplaceAllScansLeftToRightWithoutRescanning)
{
    struct Case {
        QString text, pattern, replacement, expected;
    };
    // After a match the scan moves past it in the original text: "aaa" gives "b" for the first two
    // letters and keeps the last one, hence "ba".
    const Case cases[] = {
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "b", "ba"},
        {"abab", "ab", "abab", "abababab"},  // inserted text is not scanned again
        {"###", "#", "##", "######"},
        {"Hello hello", "hello", "X", "Hello X"},  // case-sensitive
        {"abc", "", "x", "abc"},                   // empty pattern: unchanged
        {"xyz", "q", "r", "xyz"},
        {"", "a", "b", ""},
        {"a.b.c", ".", "", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected)
            << c.text.toStdString() << " / " << c.pattern.toStdString();
}

TEST(RenameTemplate, Expansion)
{
    struct Case {
        QString templ, file;
        int number;
        QString expected;
    };
    // Numbering happens after {filename} is filled in. The first # run sets the width, and groups
    // of that many signs are replaced throughout: "##_####" with 7 has width 2, so each pair
    // becomes 07. In "###_#####" the groups are three long, so the last two signs stay. A slash, a
    // backslash or a name that is just "." or ".." turns into underscores.
    const Case cases[] = {
        {"newname_#####", "IMG_0042.JPG", 1, "newname_00001.JPG"},
        {"newname_##", "IMG_0042.JPG", 123, "newname_123.JPG"},  // never cut
        {"{filename}_#", "a.b.png", 12, "a.b_12.png"},
        {"##_####", "x.jpg", 7, "07_0707.jpg"},      // the first run's width, every pair replaced
        {"###_#", "x.jpg", 7, "007_#.jpg"},
        {"###_#####", "x.jpg", 1, "001_001##.jpg"},
        {"{filename}_##", "a#b.jpg", 7, "a7b_77.jpg"},  // a "#" from the file name counts
        {"{FILENAME}", "a.jpg", 1, "{FILENAME}.jpg"},   // macros are case-sensitive
        {"{Ext}_{DATE:yymmdd}", "a.jpg", 1, "{Ext}_{DATE:yymmdd}.jpg"},
        {"x", "README", 1, "x"},
        {"{ext}_x", "README", 1, "_x"},
        {"", "IMG_0042.JPG", 5, "IMG_0042.JPG"},      // empty template: the name as it is
        {"{filename}-{ext}", "IMG_1.JpG", 1, "IMG_1-JpG.JpG"},
        {"{filename}{filename}", "ab.png", 1, "abab.png"},
        {"{filename}", ".profile", 3, ".profile"},
        {"p_{filename}", "archive.tar.gz", 1, "p_archive.tar.gz"},
        {"{filename}", "{DATE:YYMMDD}.jpg", 1, "240506.jpg"},  // a macro from the file name is expanded
        {"{DATE:YY_MM_DD}", "a.jpg", 1, "06_05_24.jpg"},       // day first
        {"{DATE:YYYY_MM_DD}", "a.jpg", 1, "2024_05_06_.jpg"},  // trailing "_"
        {"{DATE:YYMMDD}", "a.jpg", 1, "240506.jpg"},
        {"{DATE:YYYYMMDD}", "a.jpg", 1, "20240506.jpg"},
        {"{TIME:hh_mm}", "a.jpg", 1, "14_05.jpg"},
        {"{TIME:hh_mm_ss}", "a.jpg", 1, "14_05_09.jpg"},
        {"{TIME:hhmm}", "a.jpg", 1, "1405.jpg"},
        {"{TIME:hhmmss}", "a.jpg", 1, "140509.jpg"},
        {"{TIME:hhmm}_{TIME:hhmm}_##", "a.jpg", 3, "1405_1405_03.jpg"},
        // The result is a file name inside the output folder.
        {"../{filename}", "a.jpg", 1, ".._a.jpg"},
        {"sub/dir_#", "a.jpg", 1, "sub_dir_1.jpg"},
        {"a\\b", "a.jpg", 1, "a_b.jpg"},
        {"/etc/passwd", "README", 1, "_etc_passwd"},
        {"..", "README", 1, "__"},
        {".", "README", 1, "_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandRenameTemplate(c.templ, c.file, c.number, fixedNow), c.expected)
            << c.templ.toStdString() << " with " << c.file.toStdString();
}

TEST(RenameTemplate, DatePiecesAreTwoDigitsWithLeadingZeros)
{
    // Day, month and year all differ and have one digit each, so both a swapped piece and a
    // missing zero show up.
    const auto early = [] { return QDateTime(QDate(2009, 1, 2), QTime(3, 4, 5)); };
    EXPECT_EQ(ExpandRenameTemplate("{DATE:YY_MM_DD}|{DATE:YYYY_MM_DD}|{TIME:hh_mm_ss}|{TIME:hhmm}", "a.jpg", 1, early),
              "02_01_09|2009_01_02_|03_04_05|0304.jpg");
    const auto evening = [] { return QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58)); };
    EXPECT_EQ(ExpandRenameTemplate("{DATE:YYMMDD}{TIME:hhmmss}", "a.jpg", 1, evening), "001231235958.jpg");
}

TEST(RenameTemplate, ClockIsReadWhenEachMacroIsHandledInTableOrder)
{
    int calls = 0;
    // calls++ hands out 14:05:09 first and 14:05:10 second. The macro that stands later in the
    // template gets the first reading, so the text position does not matter.
    const auto ticking = [&calls] { return fixedNow().addSecs(calls++); };
    // "{TIME:hh_mm_ss}" comes before "{TIME:hhmmss}" in the macro order.
    EXPECT_EQ(ExpandRenameTemplate("{TIME:hhmmss}+{TIME:hh_mm_ss}", "a.jpg", 1, ticking), "140510+14_05_09.jpg");
    EXPECT_EQ(calls, 2);
}

TEST(RenameTemplate, DefaultClockIsTheLocalTimeNow)
{
    // The day may change while the name is being built, so the dates taken before and after are
    // both accepted.
    const QDate before = QDate::currentDate();
    const QString name = ExpandRenameTemplate("{DATE:YYYYMMDD}", "a.jpg", 1);
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(name == before.toString("yyyyMMdd") + ".jpg" || name == after.toString("yyyyMMdd") + ".jpg")
        << name.toStdString();
}
