/*
 * Checks how macros in a watermark text are replaced by the date, the time, the picture path and
 * EXIF values. Some tests pass in the clock, the locale and the EXIF values, which keeps the
 * expected texts fixed; another builds a raw block with exifBlock and goes through the overload
 * that takes picture metadata. The order of replacement affects the result, so it is tested both
 * through expanded text and through the macro table.
 */
#include "orvane/engine/WatermarkMacros.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace orvane;

namespace {

// An afternoon hour tells the 12-hour form from the 24-hour one: 14:07:09 must come out as 2:07:09
// PM.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));
const QString kPath = QStringLiteral("/home/Ann/Fotos/Straße Ärger/IMG_01.jpg");

TEST(WatermarkMacros, FirstOccurrenceOnlyInTheirOrder)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    // Asked from the locale because the short date pattern belongs to Qt's locale data, while the
    // time is spelled out to pin down its exact form.
    const QString date = locale.toString(kNow.date(), QLocale::ShortFormat);
    const QString time = QStringLiteral("2:07:09 PM");  // long time, without a zone
    imaging::ExifValues exif;
    exif.dateTime = QStringLiteral("2021:07:04 10:11:12");
    exif.copyright = QStringLiteral("© Ann");
    exif.aperture = 497.0 / 100.0;
    exif.shutterSpeed = 5.0;
    // A macro is replaced at its first occurrence and a repeated one stays as text. Names are
    // case-sensitive, so {$fu} and {$Fu} are left alone, as is the unknown {$XX}.
    struct { const char* text; QString expected; } cases[] = {
        {"{$DN} {$DN}", date + QStringLiteral(" {$DN}")},
        {"at {$TN}", QStringLiteral("at ") + time},
        {"{$fu} {$Fu}", QStringLiteral("{$fu} {$Fu}")},
        // Only a-z / A-Z change case; ß and Ä stay as they are.
        {"{$FU}", QStringLiteral("/HOME/ANN/FOTOS/STRAßE ÄRGER/IMG_01.JPG")},
        {"{$FL}", QStringLiteral("/home/ann/fotos/straße Ärger/img_01.jpg")},
        {"{$FL}|{$FU}", QStringLiteral("/home/ann/fotos/straße Ärger/img_01.jpg|/HOME/ANN/FOTOS/STRAßE ÄRGER/IMG_01.JPG")},
        {"{$ED}|{$EC}|{$EX}|{$ES}", QStringLiteral("2021:07:04 10:11:12|© Ann|4.97|5")},
        {"{$EX}{$EX}", QStringLiteral("4.97{$EX}")},
        {"no macros, {$XX}", QStringLiteral("no macros, {$XX}")},
        {"", QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandWatermarkMacros(QString::fromUtf8(c.text), kPath, exif, kNow, locale), c.expected) << c.text;
}

TEST(WatermarkMacros, EachSearchSeesThePreviousReplacements)
{
    // The upper-case path brings a "{$FL}" that the next step then replaces.
    const QString path = QStringLiteral("/tmp/{$FL}/a.jpg");
    // {$FU} first gives "/TMP/{$FL}/A.JPG {$FL}". The search for {$FL} then hits the one inside
    // the path, so the one typed by the user stays. The inserted {$fl} is lower case and therefore
    // no macro.
    EXPECT_EQ(expandWatermarkMacros(QStringLiteral("{$FU} {$FL}"), path, {}, kNow, QLocale::c()),
              QStringLiteral("/TMP//tmp/{$fl}/a.jpg/A.JPG {$FL}"));
}

TEST(WatermarkMacros, ExifNumbersInTheGeneralForm)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // A missing value prints as 0, not as nothing. A third stops after 15 significant digits, and
    // 12345,6 shows that the German form takes a decimal comma but no group separator.
    struct { std::optional<double> value; const QLocale& locale; const char* text; } cases[] = {
        {497.0 / 100.0, us, "4.97"},
        {5.0, us, "5"},
        {std::nullopt, us, "0"},
        {-1.5, us, "-1.5"},
        {1.0 / 3.0, us, "0.333333333333333"},
        {12345.6, us, "12345.6"},
        {497.0 / 100.0, de, "4,97"},
        {12345.6, de, "12345,6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatExifNumber(c.value, c.locale), QString::fromUtf8(c.text)) << c.text;
}

// A little-endian TIFF-structured EXIF block: DateTime and Copyright in the
// first directory, ApertureValue and ShutterSpeedValue in the EXIF one.
QByteArray exifBlock(const QByteArray& dateTime, const QByteArray& copyright, quint32 apNum, quint32 apDen,
                     qint32 ssNum, qint32 ssDen)
{
    QByteArray b;
    auto u16 = [&b](quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&b](quint32 v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF)); };
    // The length of a TIFF text includes its closing NUL. A text of four bytes or fewer would
    // belong inside the directory entry itself, so callers must pass longer ones.
    const QByteArray dt = dateTime + '\0', cr = copyright + '\0';
    const quint32 ifd0 = 8, ifd0Size = 2 + 3 * 12 + 4;
    const quint32 exifIfd = ifd0 + ifd0Size, exifSize = 2 + 2 * 12 + 4;
    const quint32 dtAt = exifIfd + exifSize, crAt = dtAt + quint32(dt.size());
    const quint32 apAt = crAt + quint32(cr.size()), ssAt = apAt + 8;
    b.append("II*\0", 4);
    u32(ifd0);
    u16(3);
    // An entry is tag, type, count, and value or offset, with the tags in rising order. Types 2,
    // 4, 5 and 10 are text, 32-bit number, unsigned fraction and signed fraction.
    u16(0x0132); u16(2); u32(quint32(dt.size())); u32(dtAt);
    u16(0x8298); u16(2); u32(quint32(cr.size())); u32(crAt);
    u16(0x8769); u16(4); u32(1); u32(exifIfd);
    u32(0);
    u16(2);
    u16(0x9201); u16(10); u32(1); u32(ssAt);
    u16(0x9202); u16(5); u32(1); u32(apAt);
    u32(0);
    b.append(dt).append(cr);
    u32(apNum); u32(apDen);
    u32(quint32(ssNum)); u32(quint32(ssDen));
    return b;
}

TEST(WatermarkMacros, ExifValuesComeFromThePictureMetadata)
{
    const QString text = QStringLiteral("{$ED}|{$EC}|{$EX}|{$ES}");
    // The metadata overload is called without a locale and is expected to use the system's decimal
    // sign, so the test asks for it instead of assuming a point.
    const QString decimal = QLocale::system().decimalPoint();
    imaging::Metadata without;
    // Without EXIF the two texts vanish, but the two numbers still print as 0.
    EXPECT_EQ(expandWatermarkMacros(text, kPath, without), QStringLiteral("||0|0"));

    imaging::Metadata with;
    with.exif = exifBlock("2021:07:04 10:11:12", "Ann Example", 497, 100, 5, 1);
    EXPECT_EQ(expandWatermarkMacros(text, kPath, with),
              QStringLiteral("2021:07:04 10:11:12|Ann Example|4") + decimal + QStringLiteral("97|5"));
}

TEST(WatermarkMacros, MenuTableInReplacementOrder)
{
    const auto& table = watermarkMacros();
    ASSERT_EQ(table.size(), 8u);
    const char* order[] = {"{$DN}", "{$TN}", "{$FU}", "{$FL}", "{$ED}", "{$EC}", "{$EX}", "{$ES}"};
    // Tags count from 1, so {$DN} has 1 and {$ES} has 8.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].macro, order[i]);
        EXPECT_EQ(table[i].tag, int(i) + 1);
    }
}

} // namespace
