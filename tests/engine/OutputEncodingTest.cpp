/*
 * Checks on small pictures built in memory how the job settings decide an output file's name,
 * type, colours and compression, without writing a picture. The naming tests go from the format
 * index to an extension and file type, then to the rules for the source's spelling and letter
 * case. The others hand a picture to ConvertColors, which may change pixels and depth, or to
 * ApplyFormatOptions, which sets the parameters of the chosen format. Both work in place, so tests
 * keep a copy to compare with. Many rows also fill fields of other formats, to show that these are
 * ignored.
 */
#include "orvane/engine/OutputEncoding.h"
#include "orvane/engine/ProgramFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>

using namespace orvane;
using imaging::FileType;
using imaging::PdfCompression;
using imaging::TiffCompression;

namespace {

// Counts the colours a viewer would see, whatever the storage: a Mono image counts the table
// colours its pixels use.
int distinctColours(const QImage& image)
{
    // One 32-bit value a pixel lets the loop read rows directly and treats Mono and true-colour
    // images alike.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // The mask drops the top byte, which is no part of the colour in RGB32.
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(line[x] & 0xFFFFFF);
    }
    return int(colours.size());
}

// A photo as a reader hands it over: true colour, depth 8 x 3.
WorkingPicture photo()
{
    // The depth fields are left at their initial values, which tests below rely on as 24 bits a
    // pixel.
    WorkingPicture p;
    p.image = testsupport::makePhotoLike(96, 64, 7);
    p.params.fileType = FileType::JPEG;
    p.params.width = 96;
    p.params.height = 64;
    return p;
}

// A black-and-white picture as a reader hands it over.
WorkingPicture blackAndWhite()
{
    WorkingPicture p;
    // A width of 33 needs one bit more than a 32-bit word, so a row does not end on a word
    // boundary.
    p.image = QImage(33, 17, QImage::Format_Mono);
    p.image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // For a Mono image the fill value is a table index, so the picture starts out white.
    p.image.fill(1);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x)
            if ((x * 7 + y * 3) % 5 == 0)
                p.image.setPixel(x, y, 0);
    // The depth of one sample of one bit agrees with the Mono pixels, so a test can tell when a
    // conversion changes one without the other.
    p.params.fileType = FileType::TIFF;
    p.params.bitsPerSample = 1;
    p.params.samplesPerPixel = 1;
    return p;
}

// Default settings with the output format chosen. Option fields that a test cares about still have
// to be set by it.
JobSettings withOutput(int outputFormat)
{
    JobSettings s = defaultJobSettings();
    s.OutputFormat = outputFormat;
    return s;
}

// Points ORVANE_HOME at a folder for the life of the object, then puts the earlier state back. The
// variable belongs to the whole process, so leaving it changed would affect tests that run later.
class ProgramFolderOverride {
public:
    // The old value has to be saved before the body overwrites it; the initialisers run first and
    // see to that.
    explicit ProgramFolderOverride(const QString& folder)
        : m_before(qgetenv("ORVANE_HOME")), m_wasSet(qEnvironmentVariableIsSet("ORVANE_HOME"))
    {
        qputenv("ORVANE_HOME", folder.toUtf8());
    }
    ~ProgramFolderOverride()
    {
        // A variable that was not set is removed again, not left behind with an empty value.
        if (m_wasSet)
            qputenv("ORVANE_HOME", m_before);
        else
            qunsetenv("ORVANE_HOME");
    }

private:
    QByteArray m_before;
    // Tells a variable that was set but empty from one that was not set at all.
    bool m_wasSet;
};

} // namespace

// Indexes outside the list, both -1 and 10, one past the last, give the JPG entry in all three
// lookups.
TEST(OutputEncoding, OutputTableByIndexWithNoChoiceActingAsJpg)
{
    // Declared before the override, so it is destroyed after it and the variable never outlives
    // the folder it names.
    testsupport::TempDir home;
    ProgramFolderOverride folder(home.path());
    // PreviewFileName returns a native path, so the expected one needs the platform's separators
    // as well.
    const QString base = QDir::toNativeSeparators(home.path()) + QDir::separator();
    struct Case {
        int index;
        const char* extension;
        FileType type;
    };
    const Case cases[] = {
        {0, ".jpg", FileType::JPEG}, {1, ".bmp", FileType::BMP}, {2, ".png", FileType::PNG},
        {3, ".tif", FileType::TIFF}, {4, ".gif", FileType::GIF}, {5, ".pcx", FileType::PCX},
        {6, ".tga", FileType::TGA},  {7, ".pdf", FileType::PDF}, {8, ".webp", FileType::WEBP},
        {9, ".avif", FileType::AVIF}, {-1, ".jpg", FileType::JPEG}, {10, ".jpg", FileType::JPEG},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputExtension(c.index), QLatin1String(c.extension)) << c.index;
        EXPECT_EQ(OutputFileType(c.index), c.type) << c.index;
        EXPECT_EQ(PreviewFileName(c.index), base + "Temp" + QLatin1String(c.extension)) << c.index;
    }
    // Every output type has a writer for its extension.
    for (int i = 0; i < int(choices::OutputFormat().size()); ++i) {
        // Ties the two tables together: a format added to the choices without a writer for its
        // extension fails here.
        const imaging::FormatInfo* writer = imaging::formatForWriteExtension(OutputExtension(i));
        // Must stop the test, as the pointer is used on the next line.
        ASSERT_NE(writer, nullptr) << i;
        EXPECT_EQ(writer->type, OutputFileType(i)) << i;
    }
}

// Everything from the last dot on is replaced, so archive.tar.gz keeps its .tar. A name without a
// dot is replaced as a whole, and so is one whose only dot comes first.
TEST(OutputEncoding, ReplaceExtensionReplacesOnlyTheLastOne)
{
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"archive.tar.gz", ".png", "archive.tar.png"},
        {"photo.JPG", ".jpg", "photo.jpg"},
        {"README", ".jpg", ".jpg"},
        {".profile", ".png", ".png"},
        {"a.", ".bmp", "a.bmp"},
        {"Ürlaub.jpeg", ".tif", "Ürlaub.tif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceExtension(QString::fromUtf8(c.name), QString::fromUtf8(c.extension)),
                  QString::fromUtf8(c.expected))
            << c.name;
}

// Choice 0 makes capitals, 1 makes small letters, and 2 or -1 leaves the text alone. Only A to Z
// and a to z change, so the result does not depend on Unicode case rules or the user's language.
TEST(OutputEncoding, ExtensionCaseChangesOnlyLatinLetters)
{
    struct Case {
        const char* extension;
        int changeCase;
        const char* expected;
    };
    // In the row with the dotless i, only the plain i becomes I; a full Unicode conversion would
    // also change the dotless one and turn the sharp s into SS.
    const Case cases[] = {
        {".Jpg", 0, ".JPG"},   {".JPE", 1, ".jpe"},   {".Jpg", 2, ".Jpg"},   {".Jpg", -1, ".Jpg"},
        {".jpgé", 0, ".JPGé"}, {".ÄBc", 1, ".Äbc"},   {".ıiß", 0, ".ıIß"},   {".J2K", 1, ".j2k"},
        {".ǅx", 1, ".ǅx"},     {".tiff", 0, ".TIFF"}, {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeExtensionCase(QString::fromUtf8(c.extension), c.changeCase), QString::fromUtf8(c.expected))
            << c.extension << " " << c.changeCase;
}

// A matching type keeps the source's spelling, and any other gets the format's default extension.
// The case choice is applied after that, so it reaches the default too: a PNG source with no
// format chosen and case 0 gives .JPG. An empty extension or a lone dot counts as having no
// spelling to keep.
TEST(OutputEncoding, OutputExtensionKeepsTheSourceSpellingOnlyForTheSameType)
{
    struct Case {
        const char* sourceExtension;
        FileType sourceType;
        int outputFormat;
        int changeCase;
        const char* expected;
    };
    const Case cases[] = {
        {".jpeg", FileType::JPEG, 0, 2, ".jpeg"}, // x.jpeg stays x.jpeg
        {".png", FileType::PNG, 0, 2, ".jpg"},    // a PNG source gets the default
        {".Jpg", FileType::JPEG, 0, 0, ".JPG"},
        {".JPE", FileType::JPEG, 0, 1, ".jpe"},
        {".jpg", FileType::PNG, 0, 2, ".jpg"},    // a PNG named photo.jpg, JPG output
        {".jpg", FileType::PNG, 2, 2, ".png"},    // ... PNG output: never the JPEG writer's extension
        {".dcx", FileType::DCX, 5, 2, ".pcx"},    // multipage PCX is another type
        {".TIFF", FileType::TIFF, 3, 2, ".TIFF"},
        {".fax", FileType::TIFF, 3, 0, ".FAX"},
        {".Bmp", FileType::BMP, 4, 2, ".gif"},
        {".PNG", FileType::PNG, 2, 1, ".png"},
        {".vda", FileType::TGA, 6, 2, ".vda"},
        {".jpeg", FileType::JPEG, -1, 2, ".jpeg"}, // no choice acts as JPG
        {".png", FileType::PNG, -1, 0, ".JPG"},
        {".Jpg", FileType::JPEG, 0, -1, ".Jpg"},   // no choice leaves the case
        {"", FileType::JPEG, 0, 2, ".jpg"},
        {".", FileType::JPEG, 0, 2, ".jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputFileExtension(QLatin1String(c.sourceExtension), c.sourceType, c.outputFormat, c.changeCase),
                  QLatin1String(c.expected))
            << c.sourceExtension << " type " << int(c.sourceType) << " output " << c.outputFormat;
}

// Conversion is skipped only when the quality is to be kept and both types are equal. DCX and PCX
// count as different types, so that pair is converted even then.
TEST(OutputEncoding, KeepQualitySkipsConversionOnlyForTheSameType)
{
    EXPECT_FALSE(NeedsOutputConversion(FileType::JPEG, FileType::JPEG, true));
    EXPECT_TRUE(NeedsOutputConversion(FileType::JPEG, FileType::JPEG, false));
    EXPECT_TRUE(NeedsOutputConversion(FileType::PNG, FileType::JPEG, true));
    EXPECT_TRUE(NeedsOutputConversion(FileType::DCX, FileType::PCX, true));
}

// After a reduction the pixels stay RGB888 with fewer colours in use, and the palette is only
// announced by the depth: the chosen bits in one sample a pixel. Code that looks at the image
// format alone would take such a picture for true colour.
TEST(OutputEncoding, ReducingColoursKeepsTrueColourInMemoryAndSetsThePaletteDepth)
{
    struct Case {
        int outputFormat;
        // Only the field of the row's output format counts; the others stay 0.
        int BmpColor, GIFColor, PCXColor, TGAColor;
        int bits;
    };
    // BMP choices 2 and 3 mean 4 and 8 bits, GIF choices 2 to 8 are the bits themselves, and
    // choice 1 means 8 bits for PCX and TGA.
    const Case cases[] = {
        {1, 2, 0, 0, 0, 4}, {1, 3, 0, 0, 0, 8}, {4, 0, 2, 0, 0, 2}, {4, 0, 3, 0, 0, 3}, {4, 0, 4, 0, 0, 4},
        {4, 0, 5, 0, 0, 5}, {4, 0, 6, 0, 0, 6}, {4, 0, 7, 0, 0, 7}, {4, 0, 8, 0, 0, 8}, {5, 0, 0, 1, 0, 8},
        {6, 0, 0, 0, 1, 8},
    };
    const WorkingPicture source = photo();
    // Without more than 256 colours to begin with, the 8-bit rows could pass with no reduction
    // done.
    ASSERT_GT(distinctColours(source.image), 256);
    for (const auto& c : cases) {
        JobSettings s = withOutput(c.outputFormat);
        s.BmpColor = c.BmpColor;
        s.GIFColor = c.GIFColor;
        s.PCXColor = c.PCXColor;
        s.TGAColor = c.TGAColor;
        WorkingPicture p = source;
        ConvertColors(p, s);
        const std::string what = "output " + std::to_string(c.outputFormat) + " bits " + std::to_string(c.bits);
        EXPECT_EQ(p.image.format(), QImage::Format_RGB888) << what;
        EXPECT_EQ(p.image.size(), source.image.size()) << what;
        // At 2 bits this limit and the lower one meet, so exactly four colours must remain; at 8
        // bits anything from 4 to 256 passes.
        EXPECT_LE(distinctColours(p.image), 1 << c.bits) << what;
        // A reduction that keeps very few colours would pass the count; the
        // picture must still look like itself.
        EXPECT_GE(distinctColours(p.image), std::min(1 << c.bits, 4)) << what;
        // Below 16 colours the steps between tones are coarse, so the limit is wider.
        EXPECT_LT(testsupport::meanChannelDiff(p.image, source.image), c.bits >= 4 ? 20.0 : 45.0) << what;
        EXPECT_EQ(p.params.bitsPerSample, c.bits) << what;
        EXPECT_EQ(p.params.samplesPerPixel, 1) << what;
    }
}

// Here the image itself becomes one bit a pixel, unlike the larger palettes, which keep RGB888 in
// memory.
TEST(OutputEncoding, BlackAndWhiteDithersToMono)
{
    for (int outputFormat : {1, 4}) {
        JobSettings s = withOutput(outputFormat);
        // Both fields are set so that one loop serves BMP and GIF.
        s.BmpColor = 1;
        s.GIFColor = 1;
        WorkingPicture p = photo();
        ConvertColors(p, s);
        EXPECT_EQ(p.image.format(), QImage::Format_Mono) << outputFormat;
        EXPECT_EQ(p.image.size(), QSize(96, 64));
        EXPECT_EQ(p.params.bitsPerSample, 1);
        EXPECT_EQ(p.params.samplesPerPixel, 1);
        EXPECT_EQ(distinctColours(p.image), 2) << "a photo dithers to both black and white";
    }
}

// Covers both ways a picture can fall short of true colour: Mono pixels, which must be expanded,
// and RGB pixels with a palette depth, where only the depth has to change.
TEST(OutputEncoding, TrueColorTurnsBlackAndWhiteIntoRgb)
{
    struct Case {
        int outputFormat;
        int BmpColor, PCXColor, TGAColor;
    };
    // True colour is choice 4 for BMP but choice 2 for PCX and TGA.
    const Case cases[] = {{1, 4, 0, 0}, {5, 0, 2, 0}, {6, 0, 0, 2}};
    for (const auto& c : cases) {
        JobSettings s = withOutput(c.outputFormat);
        s.BmpColor = c.BmpColor;
        s.PCXColor = c.PCXColor;
        s.TGAColor = c.TGAColor;
        WorkingPicture bw = blackAndWhite();
        // QImage shares its data until one side is written to, so this copy keeps the old pixels.
        const QImage before = bw.image;
        ConvertColors(bw, s);
        EXPECT_EQ(bw.image.format(), QImage::Format_RGB888) << c.outputFormat;
        // The formats differ now, so the colours are compared and not the images.
        EXPECT_EQ(testsupport::maxChannelDiff(bw.image, before), 0) << c.outputFormat;
        EXPECT_EQ(bw.params.bitsPerSample, 8);
        EXPECT_EQ(bw.params.samplesPerPixel, 3);

        // A true-colour picture read with a palette depth is written as true colour.
        WorkingPicture colour = photo();
        // One sample of 8 bits is how a 256-colour file is reported, even when its pixels were
        // expanded on reading.
        colour.params.bitsPerSample = 8;
        colour.params.samplesPerPixel = 1;
        const QImage pixels = colour.image;
        ConvertColors(colour, s);
        EXPECT_TRUE(colour.image == pixels) << c.outputFormat;
        EXPECT_EQ(colour.params.bitsPerPixel(), 24) << c.outputFormat;
    }
}

// Two colours fit any palette, so the pixels stay Mono and only the depth rises, here to 4 bits
// for 16 colours. A writer therefore has to take the palette size from the depth and not from the
// image format.
TEST(OutputEncoding, BlackAndWhiteStaysBlackAndWhiteWhenColoursAreReduced)
{
    JobSettings s = withOutput(4);
    s.GIFColor = 4;
    WorkingPicture bw = blackAndWhite();
    const QImage before = bw.image;
    ConvertColors(bw, s);
    EXPECT_EQ(bw.image.format(), QImage::Format_Mono);
    EXPECT_TRUE(bw.image == before);
    EXPECT_EQ(bw.params.bitsPerSample, 4);
    EXPECT_EQ(bw.params.samplesPerPixel, 1);
}

// When no conversion applies, the depth the reader reported must survive along with the pixels,
// since the writer still gets it.
TEST(OutputEncoding, NoConversionKeepsTheReadersDepth)
{
    struct Case {
        int outputFormat;
        int colourField; // put into every colour field
    };
    const Case cases[] = {
        {0, 4}, {2, 4}, {3, 4}, {7, 4},        // JPG, PNG, TIF, PDF never convert
        {1, 0}, {4, 0}, {5, 0}, {6, 0},        // "Use colors of original"
        {1, -1}, {4, -1}, {5, -1}, {6, -1},    // no choice acts as 0
        {-1, 4},                               // no output format: no conversion
    };
    for (const auto& c : cases) {
        JobSettings s = withOutput(c.outputFormat);
        // The same value goes everywhere, so a format that should ignore colour choices fails if
        // it reads any of these fields.
        s.BmpColor = s.GIFColor = s.PCXColor = s.TGAColor = c.colourField;
        WorkingPicture p = photo();
        // A depth that differs from the 24 bits of photo(), so resetting it to true colour would
        // show.
        p.params.bitsPerSample = 4;
        p.params.samplesPerPixel = 1;
        const QImage before = p.image;
        ConvertColors(p, s);
        EXPECT_TRUE(p.image == before) << c.outputFormat << " " << c.colourField;
        EXPECT_EQ(p.params.bitsPerSample, 4) << c.outputFormat << " " << c.colourField;
        EXPECT_EQ(p.params.samplesPerPixel, 1) << c.outputFormat << " " << c.colourField;
    }
}

// Each row starts from the same PNG, TIFF and PDF values with its own JPEG quality, and lists what
// must be there afterwards. The fields of other formats have to come through unchanged.
TEST(OutputEncoding, FormatOptionsSetOnlyTheChosenFormatsField)
{
    struct Case {
        int outputFormat;
        int JPEGQuality, PNGComp, TIFFComp, PDFComp;
        // The quality the picture brings along. It matters to JPG output only when no choice is
        // made, and then it is raised to 10 if lower: 5 becomes 10, while 93 stays.
        int startQuality;
        int quality;
        int pngLevel;
        TiffCompression tiff;
        PdfCompression pdf;
    };
    const TiffCompression tLzw = TiffCompression::Lzw;
    const PdfCompression pJpeg = PdfCompression::Jpeg;
    // Index 14 means 10 + 5 x 14 = 80. The rows for other formats carry that same index with a
    // starting quality of 50, so a result of 80 there would reveal that the JPEG setting had
    // leaked in.
    const Case cases[] = {
        // JPG: 10 + 5 x index; with no choice the picture's quality, within 10..100
        {0, 0, 9, 0, 0, 80, 10, 6, tLzw, pJpeg},
        {0, 14, 9, 0, 0, 33, 80, 6, tLzw, pJpeg},
        {0, 18, 9, 0, 0, 80, 100, 6, tLzw, pJpeg},
        {0, -1, 9, 0, 0, 93, 93, 6, tLzw, pJpeg},
        {0, -1, 9, 0, 0, 5, 10, 6, tLzw, pJpeg},
        {0, -1, 9, 0, 0, 100, 100, 6, tLzw, pJpeg},
        {-1, 2, 9, 0, 0, 80, 20, 6, tLzw, pJpeg}, // no output format acts as JPG
        // PNG: level = index, no choice -1
        {2, 14, 0, 0, 0, 50, 50, 0, tLzw, pJpeg},
        {2, 14, 9, 0, 0, 50, 50, 9, tLzw, pJpeg},
        {2, 14, -1, 0, 0, 50, 50, -1, tLzw, pJpeg},
        // TIF: the scheme by index; no choice keeps what the reader reported
        {3, 14, 9, 0, 0, 50, 50, 6, TiffCompression::None, pJpeg},
        {3, 14, 9, 1, 0, 50, 50, 6, TiffCompression::CcittRle, pJpeg},
        {3, 14, 9, 2, 0, 50, 50, 6, TiffCompression::G3Fax1D, pJpeg},
        {3, 14, 9, 3, 0, 50, 50, 6, TiffCompression::G3Fax2D, pJpeg},
        {3, 14, 9, 4, 0, 50, 50, 6, TiffCompression::G4Fax, pJpeg},
        {3, 14, 9, 5, 0, 50, 50, 6, TiffCompression::Lzw, pJpeg},
        {3, 14, 9, 6, 0, 50, 50, 6, TiffCompression::PackBits, pJpeg},
        {3, 14, 9, -1, 0, 50, 50, 6, tLzw, pJpeg},
        // PDF: the scheme by index
        {7, 14, 9, 0, 0, 50, 50, 6, tLzw, PdfCompression::None},
        {7, 14, 9, 0, 1, 50, 50, 6, tLzw, PdfCompression::RunLength},
        {7, 14, 9, 0, 2, 50, 50, 6, tLzw, PdfCompression::G4Fax},
        {7, 14, 9, 0, 3, 50, 50, 6, tLzw, PdfCompression::G3Fax2D},
        {7, 14, 9, 0, 4, 50, 50, 6, tLzw, PdfCompression::Jpeg},
        {7, 14, 9, 0, 5, 50, 50, 6, tLzw, PdfCompression::Lzw},
        // BMP, GIF, PCX, TGA: nothing
        {1, 0, 0, 0, 0, 50, 50, 6, tLzw, pJpeg},
        {4, 0, 0, 0, 0, 50, 50, 6, tLzw, pJpeg},
        {5, 0, 0, 0, 0, 50, 50, 6, tLzw, pJpeg},
        {6, 0, 0, 0, 0, 50, 50, 6, tLzw, pJpeg},
    };
    for (const auto& c : cases) {
        JobSettings s = withOutput(c.outputFormat);
        s.JPEGQuality = c.JPEGQuality;
        s.PNGComp = c.PNGComp;
        s.TIFFComp = c.TIFFComp;
        s.PDFComp = c.PDFComp;
        WorkingPicture p = photo();
        // What a reader might have reported.
        p.params.jpegQuality = c.startQuality;
        // Level 6 differs from the 9 that most rows ask for, so a PNG setting applied to another
        // format is noticed.
        p.params.pngCompression = 6;
        p.params.tiffCompression = TiffCompression::Lzw;
        p.params.pdfCompression = PdfCompression::Jpeg;
        ApplyFormatOptions(p, s);
        const std::string what = "output " + std::to_string(c.outputFormat) + " jpeg " + std::to_string(c.JPEGQuality)
            + " png " + std::to_string(c.PNGComp) + " tiff " + std::to_string(c.TIFFComp) + " pdf "
            + std::to_string(c.PDFComp);
        EXPECT_EQ(p.params.jpegQuality, c.quality) << what;
        EXPECT_EQ(p.params.pngCompression, c.pngLevel) << what;
        EXPECT_EQ(p.params.tiffCompression, c.tiff) << what;
        EXPECT_EQ(p.params.pdfCompression, c.pdf) << what;
        // Format options must leave the depth alone; that is the business of ConvertColors.
        EXPECT_EQ(p.params.bitsPerPixel(), 24) << what;
    }
}

// The picture's initial values serve as the untouched ones: WEBP quality 75 and not lossless, AVIF
// quality 50 and speed 6. A choice of -1 leaves them as they are.
TEST(OutputEncoding, WebpAndAvifOptionsComeFromTheirOwnFields)
{
    struct Case {
        int outputFormat;
        int WebPQuality;
        bool WebPLossless;
        int AVIFQuality, AVIFSpeed;
        int webpQuality;
        bool webpLossless;
        int avifQuality, avifSpeed;
    };
    // AVIF index 10 gives 10 + 5 x 10 = 60, while speed 9 is taken as it stands. The AVIF rows
    // also ask for lossless WEBP, which must have no effect on them.
    const Case cases[] = {
        // WEBP: quality 10 + 5 x index of the JPEG list; no choice keeps what was there
        {8, 14, false, 0, 0, 80, false, 50, 6},
        {8, 18, true, 0, 0, 100, true, 50, 6},
        {8, -1, false, 0, 0, 75, false, 50, 6},
        // AVIF: the same list, and the speed by index
        {9, 0, true, 10, 6, 75, false, 60, 6},
        {9, 0, true, 0, 9, 75, false, 10, 9},
        {9, 0, true, -1, -1, 75, false, 50, 6},
        // other formats leave both alone
        {0, 18, true, 18, 9, 75, false, 50, 6},
        {2, 18, true, 18, 9, 75, false, 50, 6},
    };
    for (const auto& c : cases) {
        JobSettings s = withOutput(c.outputFormat);
        s.WebPQuality = c.WebPQuality;
        s.WebPLossless = c.WebPLossless;
        s.AVIFQuality = c.AVIFQuality;
        s.AVIFSpeed = c.AVIFSpeed;
        WorkingPicture p = photo();
        ApplyFormatOptions(p, s);
        const std::string what = "output " + std::to_string(c.outputFormat);
        EXPECT_EQ(p.params.webpQuality, c.webpQuality) << what;
        EXPECT_EQ(p.params.webpLossless, c.webpLossless) << what;
        EXPECT_EQ(p.params.avifQuality, c.avifQuality) << what;
        EXPECT_EQ(p.params.avifSpeed, c.avifSpeed) << what;
    }
}

// Every block set below has content first, so one that is forgotten when clearing makes isEmpty()
// false.
TEST(OutputEncoding, RemoveMetadataEmptiesEveryBlockAndNothingElse)
{
    WorkingPicture p = photo();
    // A reference into the picture, so the assignments fill p itself.
    imaging::Metadata& m = p.params.metadata;
    // The length is given because the data contains zero bytes, at the first of which a plain
    // string conversion would stop.
    m.exif = QByteArray("II*\0\x08\0\0\0", 8);
    m.iptc = "iptc";
    m.photoshop = "Photoshop 3.0";
    m.xmp = "<x:xmpmeta/>";
    m.icc = "icc";
    m.comments = {QStringLiteral("a comment")};
    m.otherMarkers = {imaging::JpegMarker{0xEE, "Adobe"}};
    m.texts = {imaging::TextEntry{QStringLiteral("Title"), QStringLiteral("x")}};
    // Resolution and quality describe the picture and are not metadata blocks, so they must
    // survive. The two resolutions differ, so a mix-up of the axes would show.
    p.params.dpiX = 300;
    p.params.dpiY = 150;
    p.params.jpegQuality = 91;
    RemoveMetadata(p);
    EXPECT_TRUE(p.params.metadata.isEmpty());
    EXPECT_EQ(p.params.dpiX, 300);
    EXPECT_EQ(p.params.dpiY, 150);
    EXPECT_EQ(p.params.jpegQuality, 91);
    EXPECT_EQ(p.params.fileType, FileType::JPEG);
}
