/*
 * Checks how facts about a picture file are gathered and turned into display text. The first tests
 * feed bit depths, type codes and byte counts straight into the text functions, and the later ones
 * write files into a temporary folder and read them back. There readPictureFacts throws for a path
 * it can't read as a picture, while pictureFactsOrUnknown gives a row even for broken content. The
 * last test needs the external convert tool.
 */
#include "orvane/engine/PictureFacts.h"

#include "imaging/ImagingError.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvane;
using imaging::FileType;

TEST(PictureFacts, ColorCountTextByBitsPerPixel)
{
    struct Case {
        int bits;
        const char* text;
    };
    // Depths 1 to 8 give the power of two, so 5 bits make 32. Above 8 just 16, 24 and 32 have a
    // text; depths in between, zero and negative ones fall to "Unknown" instead of being computed.
    const Case cases[] = {
        {1, "2"},          {2, "4"},        {3, "8"},        {4, "16"},       {5, "32"},
        {6, "64"},         {7, "128"},      {8, "256"},      {16, "65,536"},  {24, "16 M"},
        {32, "32 M"},      {48, "Unknown"}, {0, "Unknown"},  {9, "Unknown"},  {15, "Unknown"},
        {-1, "Unknown"},   {64, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorCountText(c.bits), QLatin1String(c.text)) << c.bits;
}

TEST(PictureFacts, FileTypeNameByCode)
{
    const char* const names[] = {"Unknown", "TIFF", "GIF", "JPEG", "PCX", "BMP", "ICO", "CUR", "PNG", "WMF",
                                 "EMF",     "TGA",  "PXM", "JP2",  "J2K", "AVI", "WBMP", "PS", "PDF", "DCX"};
    for (int code = 0; code < 20; ++code)
        EXPECT_EQ(FileTypeName(code), QLatin1String(names[code])) << code;
    // The named codes form two blocks, 0 to 19 and 25 to 29. Most values here sit at the edges of
    // those blocks, so a range check that is off by one shows up.
    for (int code : {-1, 20, 23, 24, 30, 100})
        EXPECT_EQ(FileTypeName(code), QStringLiteral("USER Define")) << code;
    // The formats of today have names of their own.
    const char* const newer[] = {"HEIF", "AVIF", "WEBP", "JXL", "RAW"};
    for (int code = 25; code <= 29; ++code)
        EXPECT_EQ(FileTypeName(code), QLatin1String(newer[code - 25])) << code;
    EXPECT_EQ(FileTypeName(FileType::JPEG), QStringLiteral("JPEG"));
}

TEST(PictureFacts, FormatFileSizeInSinglePrecisionWithHalvesToEven)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Up to and including 1 MB the unit is KB, above it MB, with no larger unit: 10737418240 bytes
    // stay 10240 MB. One decimal is shown for a nonzero KB value below 1 and for an MB value that
    // isn't whole, so exactly 2 MB prints "2 MB" but 1.96 MB prints "2.0 MB". For -1 the result
    // must carry no minus sign.
    const Case cases[] = {
        {0, "0 KB"},
        {500, "0.5 KB"},
        {1024, "1 KB"},
        {1536, "2 KB"},            // fraction dropped above 1 KB: 1.5 to even
        {2560, "2 KB"},            // 2.5 to even
        {3584, "4 KB"},            // 3.5 to even
        {1025, "1 KB"},
        {1048576, "1024 KB"},
        {1572864, "1.5 MB"},
        {2097152, "2 MB"},
        {2055209, "2.0 MB"},       // 1.96 MB
        {-1, "0.0 KB"},            // file not found
        {1, "0.0 KB"},             // rounds to zero
        {51, "0.0 KB"},            // 0.0498
        {52, "0.1 KB"},            // 0.0508
        {256, "0.2 KB"},           // 0.25: the half goes to the even tenth
        {768, "0.8 KB"},           // 0.75
        {1048577, "1.0 MB"},       // just above 1 MB: the fraction counts
        {1310720, "1.2 MB"},       // 1.25
        {1835008, "1.8 MB"},       // 1.75
        {10737418240LL, "10240 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFileSize(c.bytes), QLatin1String(c.text)) << c.bytes;
}

TEST(PictureFacts, FileSizeLookup)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeBytes(dir.file("a.bin"), QByteArray(1234, 'x')));
    EXPECT_EQ(FileSizeOf(dir.file("a.bin")), 1234);
    EXPECT_EQ(FileSizeOf(dir.file("missing.bin")), -1);
    // A folder gives the same -1 as a missing path.
    EXPECT_EQ(FileSizeOf(dir.path()), -1);
}

TEST(PictureFacts, PathsThatAreNoReadablePictureGiveAClearError)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeBytes(dir.file("notes.txt"), "hello"));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("broken.png"), "this is not a picture at all"));
    ASSERT_TRUE(testsupport::writeBytes(dir.file("noextension"), "hello"));
    struct Case {
        QString path;
        const char* message; // a part of the message; empty: the reader's own words
    };
    const Case cases[] = {
        {dir.file("missing.jpg"), "does not exist"},
        {dir.path(), "folder"},
        {dir.file("notes.txt"), ".TXT files are not supported"},
        {dir.file("noextension"), "without an extension"},
        {dir.file("broken.png"), ""},
    };
    for (const auto& c : cases) {
        try {
            readPictureFacts(c.path);
            ADD_FAILURE() << "no error for " << c.path.toStdString();
        } catch (const imaging::ImagingError& e) {
            EXPECT_FALSE(e.message().isEmpty());
            // An empty expected part is contained in every string, so for broken.png the check
            // above, that there is a message at all, is the one that counts.
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.what();
        }
    }
}

TEST(PictureFacts, ListRowOfUnreadableContentIsAnUnknownTypeWithZeroSize)
{
    testsupport::TempDir dir;
    const QString path = dir.file("broken.jpg");
    ASSERT_TRUE(testsupport::writeBytes(path, QByteArray(3000, '\x55')));
    // The call must not throw here. Type, dimensions and resolution fall back to empty values,
    // while the file size still comes from the disk: 3000 / 1024 = 2.93, shown as "3 KB".
    const PictureFacts facts = pictureFactsOrUnknown(path);
    EXPECT_EQ(facts.path, path);
    EXPECT_EQ(facts.fileType, FileType::Unknown);
    EXPECT_EQ(facts.typeDescription, QString());
    EXPECT_EQ(facts.dimensionsText(), QStringLiteral("0 x 0"));
    EXPECT_EQ(facts.colorsText(), QStringLiteral("Unknown"));
    EXPECT_EQ(facts.fileSizeText(), QStringLiteral("3 KB"));
    EXPECT_EQ(facts.dpi, 0);
}

TEST(PictureFacts, FactsOfARealPictureComeFromItsHeader)
{
    ASSERT_TRUE(testsupport::haveTool(QStringLiteral("convert")));
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::makePhotoLike(123, 45).save(dir.file("made.ppm")));
    // A PNG file named .jpg: the content decides the type.
    const QString path = dir.file("photo.jpg");
    // The png24: prefix makes convert write a 24-bit PNG whatever the extension says, hence the
    // "16 M" below. PNG stores whole pixels per metre, 11811 for 300 dpi, which turns back into
    // 299.9994, so 300 is reached by rounding.
    ASSERT_EQ(testsupport::runTool(QStringLiteral("convert"),
                                   {dir.file("made.ppm"), "-units", "PixelsPerInch", "-density", "300", "png24:" + path}),
              0);
    const PictureFacts facts = readPictureFacts(path);
    EXPECT_EQ(facts.fileType, FileType::PNG);
    EXPECT_TRUE(facts.typeDescription.startsWith(QLatin1String("Portable Network Graphics (PNG)")))
        << facts.typeDescription.toStdString();
    EXPECT_EQ(facts.dimensionsText(), QStringLiteral("123 x 45"));
    EXPECT_EQ(facts.colorsText(), QStringLiteral("16 M"));
    EXPECT_EQ(facts.fileSize, FileSizeOf(path));
    EXPECT_EQ(facts.dpi, 300);
    const PictureFacts row = pictureFactsOrUnknown(path);
    EXPECT_EQ(row.typeDescription, facts.typeDescription);
    EXPECT_EQ(row.dimensionsText(), facts.dimensionsText());
}
