/*
 * Fixes the values and rules of the job settings: their defaults, the table of preset keys, and
 * what happens to numbers that arrive from outside. Most tests reach a setting by its key through
 * field, write it with setFieldFromOutside and read it back with fieldIntValue, so the table entry
 * decides how a value is treated. A number is clamped, an index into a list becomes -1 when it
 * does not fit, and a boolean is true unless zero. The last tests cover the JPEG quality list and
 * the quick sizes.
 */
#include "orvane/engine/JobSettings.h"
#include "orvane/engine/ProgramFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

using namespace orvane;

namespace {

// Throws on an unknown key, so a misspelt one fails its test with the key named instead of
// dereferencing a null pointer.
const JobField& field(const char* key)
{
    const JobField* f = findJobField(QLatin1String(key));
    if (!f)
        throw std::runtime_error(std::string("no preset key ") + key);
    return *f;
}

} // namespace

TEST(JobSettings, DefaultsApplyWhenNothingElseIsGiven)
{
    struct Case {
        const char* key;
        int value;
    };
    const Case cases[] = {
        {"ResizeChecked", 1}, {"RsMode", 1},       {"RsType", 3},         {"RsAlign", 0},      {"RsValign", 0},
        {"RsWidth", 640},     {"RsHeight", 480},   {"AspectRatio", 1},    {"Filter", 7},       {"ChangeDPI", 0},
        {"NewDPI", 72},       {"WatermarkChecked", 0}, {"WmType", 0},     {"FontColor", 16777215},
        {"FontSize", 28},     {"FontCharSet", 1},  {"FontStyle", 1},      {"FontPitch", 0},    {"RemoveBgChecked", 0},
        {"WmBgColor", 16777215}, {"WmPosit", 9},   {"WmAngle", 0},        {"WmTrans", 60},     {"RenameChecked", 0},
        {"StartNo", 1},       {"OutputFormat", 0}, {"JPEGQuality", 14},   {"PNGComp", 9},      {"TIFFComp", 0},
        {"BmpColor", 0},      {"GIFColor", 0},     {"PCXColor", 0},       {"TGAColor", 0},     {"ChangeCase", 2},
        {"KeepDateTime", 1},  {"RemoveExif", 0},   {"KeepQuality", 0},    {"RsNoEnlarge", 0},  {"AutoRotate", 0},
        {"TargetKB", 0},
    };
    const JobSettings s = defaultJobSettings();
    for (const auto& c : cases)
        EXPECT_EQ(fieldIntValue(s, field(c.key)), c.value) << c.key;
    // Read straight from the struct because PDFComp has no preset key, so field would throw.
    EXPECT_EQ(s.PDFComp, 4);
    // The setting holds a position in the list, not the quality itself: 14 means quality 80.
    EXPECT_EQ(jpegQualityOfIndex(s.JPEGQuality), 80);
    EXPECT_EQ(s.WmText, QStringLiteral("Your Watermarking"));
    EXPECT_EQ(s.FontName, QStringLiteral("Arial"));
    EXPECT_EQ(s.RnMask, QStringLiteral("newname_####"));
}

TEST(JobSettings, FolderDefaultsAndTheShippedLogo)
{
    testsupport::TempDir home;
    const QByteArray before = qgetenv("ORVANE_HOME");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this is
    // recorded separately to restore the right one.
    const bool wasSet = qEnvironmentVariableIsSet("ORVANE_HOME");
    qputenv("ORVANE_HOME", home.path().toUtf8());
    // Must run while the variable points to the temporary home, as the folder checks below depend
    // on it.
    const JobSettings s = defaultJobSettings();
    if (wasSet)
        qputenv("ORVANE_HOME", before);
    else
        qunsetenv("ORVANE_HOME");
    // The default logo ships with the program: it is not looked for among the user's files.
    EXPECT_EQ(s.WmImage, ShippedFolder() + QStringLiteral("Data") + QDir::separator() + QStringLiteral("dontcopy.png"));
    EXPECT_FALSE(s.WmImage.startsWith(QDir::toNativeSeparators(home.path())));
    // Folders end in a separator, so a file name can be appended directly.
    EXPECT_TRUE(s.OutputFolder.endsWith(QDir::separator()));
    EXPECT_TRUE(s.InitDir.endsWith(QDir::separator()));
}

TEST(JobSettings, PresetKeysAreDistinctFieldsWithoutPdfCompression)
{
    QSet<QString> keys;
    // Lower case makes keys that differ only in case collide, and the set would then hold fewer
    // than 50. This matters because the lookup ignores case, as the search for rswidth shows.
    for (const auto& f : jobFields())
        keys.insert(QString::fromLatin1(f.key).toLower());
    // The forty-three, RsNoEnlarge, AutoRotate, TargetKB, and the four of the WebP and AVIF pages.
    EXPECT_EQ(jobFields().size(), 50u);
    EXPECT_EQ(keys.size(), 50);
    EXPECT_EQ(findJobField(QStringLiteral("PDFComp")), nullptr);
    ASSERT_NE(findJobField(QStringLiteral("rswidth")), nullptr);
    EXPECT_STREQ(findJobField(QStringLiteral("rswidth"))->key, "RsWidth");
}

TEST(JobSettings, NumbersSetFromOutsideAreClampedToTheirRange)
{
    struct Case {
        const char* key;
        long long value;
        int expected;
    };
    // Values just outside a range move to its nearest end, so an angle of -500 becomes -360 while
    // -45 stays. The low 32 bits of 1LL << 40 are zero: clamping has to come before narrowing to
    // int, or the height would become 2 instead of 9999.
    const Case cases[] = {
        {"RsWidth", 0, 2},       {"RsWidth", 20000, 9999},  {"RsHeight", 1, 2},       {"RsHeight", 1LL << 40, 9999},
        {"RsWidth", 1234, 1234}, {"StartNo", 0, 1},         {"StartNo", 100000, 99999}, {"WmAngle", 500, 360},
        {"WmAngle", -500, -360}, {"WmAngle", -45, -45},     {"WmTrans", 101, 100},    {"WmTrans", -1, 0},
        {"NewDPI", 1, 2},        {"NewDPI", 1000, 999},     {"FontSize", 0, 1},       {"FontCharSet", 256, 255},
        {"FontStyle", 16, 15},   {"FontPitch", 3, 2},
    };
    for (const auto& c : cases) {
        JobSettings s = defaultJobSettings();
        setFieldFromOutside(s, field(c.key), c.value);
        EXPECT_EQ(fieldIntValue(s, field(c.key)), c.expected) << c.key << " = " << c.value;
    }
}

TEST(JobSettings, AnIndexOutsideItsListBecomesNoChoice)
{
    struct Case {
        const char* key;
        long long value;
        int expected;
    };
    // Pairs such as OutputFormat 9 and 10 mark the last valid index and the first invalid one. An
    // invalid index is not moved to the nearest entry, which would silently pick a different
    // choice. 1LL << 33 cut to 32 bits would be 0, so the check must see the full value.
    const Case cases[] = {
        {"OutputFormat", 9, 9},  {"OutputFormat", 10, -1}, {"OutputFormat", -1, -1}, {"Filter", 11, 11},
        {"WebPQuality", 18, 18}, {"WebPQuality", 19, -1}, {"AVIFQuality", 19, -1},  {"AVIFSpeed", 9, 9},
        {"AVIFSpeed", 10, -1},
        {"Filter", 12, -1},      {"JPEGQuality", 18, 18}, {"JPEGQuality", 19, -1},   {"PNGComp", 10, -1},
        {"TIFFComp", 7, -1},     {"BmpColor", 5, -1},     {"GIFColor", 8, 8},        {"GIFColor", 9, -1},
        {"PCXColor", 3, -1},     {"TGAColor", 3, -1},     {"ChangeCase", 3, -1},     {"RsMode", 2, -1},
        {"RsType", 5, 5},        {"RsType", 6, -1},       {"RsAlign", 3, -1},      {"RsValign", -2, -1},      {"WmType", 2, -1},
        {"WmPosit", 10, -1},     {"WmPosit", 1LL << 33, -1},
    };
    for (const auto& c : cases) {
        JobSettings s = defaultJobSettings();
        setFieldFromOutside(s, field(c.key), c.value);
        EXPECT_EQ(fieldIntValue(s, field(c.key)), c.expected) << c.key << " = " << c.value;
    }
}

TEST(JobSettings, BooleansAreTrueForAnythingButZero)
{
    // The last value is zero in its low 32 bits and would turn false if it were narrowed before
    // the test for zero.
    for (long long value : {1LL, 2LL, -1LL, 1LL << 40}) {
        JobSettings s;
        // Starts from false, so a call that changed nothing would be noticed.
        s.ChangeDPI = false;
        setFieldFromOutside(s, field("ChangeDPI"), value);
        EXPECT_TRUE(s.ChangeDPI) << value;
    }
    JobSettings s;
    setFieldFromOutside(s, field("KeepDateTime"), 0);
    EXPECT_FALSE(s.KeepDateTime);
}

TEST(JobSettings, JpegQualityEntriesReadAsTheirQuality)
{
    const QStringList& list = choices::JPEGQuality();
    // Nineteen entries match the highest index, 18, that JPEGQuality accepts from outside.
    ASSERT_EQ(list.size(), 19);
    for (int i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].toInt(), jpegQualityOfIndex(i)) << i;
    EXPECT_EQ(list.first(), QStringLiteral("10"));
    EXPECT_EQ(list.last(), QStringLiteral("100"));
}

TEST(JobSettings, QuickSizesAreExactEvenWithAspectRatio)
{
    struct Case {
        int tag;
        int width;
        int height;
    };
    const Case cases[] = {{1, 100, 75}, {2, 160, 120}, {3, 320, 240}, {4, 640, 480}, {5, 800, 600}, {6, 1024, 768}};
    for (const auto& c : cases) {
        JobSettings s = defaultJobSettings();
        s.AspectRatio = true;
        // A start size far from 4:3: if the aspect ratio were applied, a width of 100 would give a
        // height of about 23 instead of 75.
        s.RsWidth = 333;
        s.RsHeight = 77;
        ASSERT_TRUE(applyQuickSize(s, c.tag)) << c.tag;
        EXPECT_EQ(s.RsWidth, c.width) << c.tag;
        EXPECT_EQ(s.RsHeight, c.height) << c.tag;
        EXPECT_TRUE(s.AspectRatio);
    }
    JobSettings s = defaultJobSettings();
    // An unknown tag is refused and leaves the default size untouched.
    EXPECT_FALSE(applyQuickSize(s, 7));
    EXPECT_EQ(s.RsWidth, 640);
    EXPECT_EQ(s.RsHeight, 480);
    // Tags count from 1 but the table from 0, so entry 4 is the size of tag 5.
    EXPECT_EQ(QString::fromLatin1(quickSizes()[4].caption), QStringLiteral("15\" Screen (800x600)"));
}
