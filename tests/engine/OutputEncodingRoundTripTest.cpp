// Pictures read by the real readers, converted for each output format and
// written by the real writers, then checked with our readers and ImageMagick.
#include "orvane/engine/OutputEncoding.h"

#include "imaging/PictureIO.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <functional>

using namespace orvane;
using imaging::FileType;
using testsupport::runTool;

namespace {

// ImageMagick's count of distinct colours in the first image of the file.
int magickColourCount(const QString& path)
{
    // Filled by the tool with the printed count. A failed run returns -1, which no real count can
    // be.
    QByteArray out;
    // The [0] suffix picks the first image, so a file with several frames prints one number and
    // not several run together.
    if (runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%k"), path + "[0]"}, &out) != 0)
        return -1;
    return out.trimmed().toInt();
}

// The picture as ImageMagick decodes it, turned upright: its TGA reader
// leaves a bottom-up file upside down and only records the orientation.
QImage magickUpright(const QString& path, const QString& scratch)
{
    // The png: prefix fixes the scratch file's format whatever its name. PNG loses nothing, so a
    // caller may compare the result pixel for pixel.
    if (runTool(QStringLiteral("convert"), {path + "[0]", QStringLiteral("-auto-orient"), "png:" + scratch}) != 0)
        return {};
    // Null when the scratch file cannot be read, just as after a failed run above, so callers need
    // only one check, isNull().
    return QImage(scratch);
}

// The steps the batch run takes between reading and writing, for one picture.
QString convertAndWrite(WorkingPicture& picture, const QString& sourcePath, const JobSettings& settings,
                        const QString& outputFolder)
{
    // The type the reader found, which can differ from what the extension says: a PNG named
    // photo.jpg counts as PNG here.
    const FileType sourceType = picture.params.fileType;
    // When this is false the picture goes to the writer with the pixels and parameters it was read
    // with, which is how a JPEG keeps its own quality. Otherwise both calls change the caller's
    // picture in place, so a picture that is needed again has to be copied first.
    if (NeedsOutputConversion(sourceType, OutputFileType(settings.OutputFormat), settings.KeepQuality)) {
        ConvertColors(picture, settings);
        ApplyFormatOptions(picture, settings);
    }
    // Takes the source's extension as well as its type, because the source's spelling survives
    // when the type stays the same.
    const QString extension = OutputFileExtension(imaging::fileExtension(sourcePath), sourceType,
                                                  settings.OutputFormat, settings.ChangeCase);
    // Only the file name of the source is used, so two conversions of one source to the same
    // format need different folders or the second replaces the first.
    const QString destination = outputFolder + QLatin1Char('/')
        + ReplaceExtension(imaging::fileNameOf(sourcePath), extension);
    // An empty path reports a refused write. Exceptions from the writer are not caught here and
    // reach the test.
    if (!imaging::writePicture(picture.image, picture.params, destination))
        return QString();
    return destination;
}

// Gives each test a fresh folder with a 160 x 120 JPEG in it and that JPEG as our reader returns
// it. ImageMagick writes the file, so the starting point does not depend on our own JPEG writer.
class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running, so without the tool these
        // tests fail and are not skipped.
        ASSERT_TRUE(testsupport::haveTool(QStringLiteral("convert")));
        const QImage original = testsupport::makePhotoLike(160, 120, 3);
        ASSERT_TRUE(original.save(dir.file("made.ppm")));
        sourcePath = dir.file("source.jpg");
        // Quality and density are fixed because later tests count on them: 92 is the quality that
        // must survive when it is kept, and 96 DPI makes the PDF page render at 160 x 120 pixels
        // again.
        ASSERT_EQ(runTool(QStringLiteral("convert"),
                          {dir.file("made.ppm"), "-quality", "92", "-units", "PixelsPerInch", "-density", "96",
                           sourcePath}),
                  0);
        source = imaging::readPicture(sourcePath);
        ASSERT_EQ(source.params.fileType, FileType::JPEG);
        ASSERT_EQ(source.image.size(), QSize(160, 120));
    }

    testsupport::TempDir dir;
    QString sourcePath;
    // Tests work on copies of this, since convertAndWrite changes the picture it is given.
    WorkingPicture source;
};

} // namespace

// Sends the same JPEG through output formats 0 to 6. Each result is checked twice: our reader's
// pixels against the source, then ImageMagick's pixels against our reader's. The second check
// catches a writer and reader of ours that agree with each other on a wrong file.
TEST_F(RoundTrip, JpegThroughEveryOutputFormat)
{
    struct Case {
        const char* name;
        int outputFormat;
        // Sets the one option the row is about; the others keep their defaults.
        std::function<void(JobSettings&)> choose;
        FileType writtenType;
        int maxColours;     // 0: true colour, not counted
        double maxMeanDiff; // of what was written against the source as read
        bool lossless;      // ImageMagick must decode exactly what we wrote
    };
    // JPEG quality index 16 means 10 + 5 x 16 = 90. A difference of 0.0 demands the source's exact
    // pixels. The limit for black and white is wide because a dithered pixel is either 0 or 255
    // whatever the tone was. GIF is held to 256 colours even with the original colours kept, as
    // its colour table has no room for more.
    const Case cases[] = {
        {"JPG q90", 0, [](JobSettings& s) { s.JPEGQuality = 16; }, FileType::JPEG, 0, 3.0, false},
        {"BMP 16", 1, [](JobSettings& s) { s.BmpColor = 2; }, FileType::BMP, 16, 20.0, true},
        {"BMP bw", 1, [](JobSettings& s) { s.BmpColor = 1; }, FileType::BMP, 2, 128.0, true},
        {"BMP 256", 1, [](JobSettings& s) { s.BmpColor = 3; }, FileType::BMP, 256, 8.0, true},
        {"BMP original", 1, [](JobSettings& s) { s.BmpColor = 0; }, FileType::BMP, 0, 0.0, true},
        {"PNG 9", 2, [](JobSettings& s) { s.PNGComp = 9; }, FileType::PNG, 0, 0.0, true},
        {"TIF LZW", 3, [](JobSettings& s) { s.TIFFComp = 5; }, FileType::TIFF, 0, 0.0, true},
        {"TIF PackBits", 3, [](JobSettings& s) { s.TIFFComp = 6; }, FileType::TIFF, 0, 0.0, true},
        {"GIF 16", 4, [](JobSettings& s) { s.GIFColor = 4; }, FileType::GIF, 16, 20.0, true},
        {"GIF 4", 4, [](JobSettings& s) { s.GIFColor = 2; }, FileType::GIF, 4, 45.0, true},
        {"GIF original", 4, [](JobSettings& s) { s.GIFColor = 0; }, FileType::GIF, 256, 8.0, true},
        {"PCX 256", 5, [](JobSettings& s) { s.PCXColor = 1; }, FileType::PCX, 256, 8.0, true},
        {"PCX true", 5, [](JobSettings& s) { s.PCXColor = 2; }, FileType::PCX, 0, 0.0, true},
        {"TGA 256", 6, [](JobSettings& s) { s.TGAColor = 1; }, FileType::TGA, 256, 8.0, true},
        {"TGA true", 6, [](JobSettings& s) { s.TGAColor = 2; }, FileType::TGA, 0, 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JobSettings s = defaultJobSettings();
        s.OutputFormat = c.outputFormat;
        c.choose(s);
        // A folder for each row, such as BMP_16, because the four BMP rows would all write
        // source.bmp.
        const QString folder = dir.file(QString::fromLatin1(c.name).replace(' ', '_'));
        ASSERT_TRUE(QDir().mkpath(folder));
        WorkingPicture p = source;
        QString written;
        // An exception is recorded as a failure and the loop goes on to the next row. The ASSERT
        // checks further down end the whole test instead.
        try {
            written = convertAndWrite(p, sourcePath, s, folder);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "writing failed: " << e.what();
            continue;
        }
        ASSERT_FALSE(written.isEmpty());
        // Holds for the JPG row too, since the source is already spelled .jpg.
        EXPECT_EQ(imaging::fileExtension(written), OutputExtension(c.outputFormat));

        WorkingPicture back;
        try {
            back = imaging::readPicture(written);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "reading back failed: " << e.what();
            continue;
        }
        EXPECT_EQ(back.params.fileType, c.writtenType);
        // Has to stop the test on a mismatch, because the comparisons that follow pair up pixels
        // of both pictures.
        ASSERT_EQ(back.image.size(), source.image.size());
        // Measured against the JPEG as decoded, not the picture it was made from, so the loss in
        // the source file is not charged to the writer.
        EXPECT_LE(testsupport::meanChannelDiff(back.image, source.image), c.maxMeanDiff);
        if (c.maxColours > 0) {
            EXPECT_LE(magickColourCount(written), c.maxColours);
        }

        const QImage byMagick = magickUpright(written, folder + "/magick.png");
        ASSERT_FALSE(byMagick.isNull()) << "ImageMagick cannot read " << written.toStdString();
        // A lossless file has one right decoding, so both readers must agree exactly. JPEG
        // decoders may round and upsample differently, hence the small allowance.
        if (c.lossless) {
            EXPECT_EQ(testsupport::maxChannelDiff(byMagick, back.image), 0);
        } else {
            EXPECT_LT(testsupport::meanChannelDiff(byMagick, back.image), 1.5);
        }
    }
}

// Checks the stored depth with both readers, since a two-colour picture saved with a larger
// palette would look just the same.
TEST_F(RoundTrip, BlackAndWhiteBmpIsOneBitAndStaysOnReadingBack)
{
    JobSettings s = defaultJobSettings();
    s.OutputFormat = 1;
    s.BmpColor = 1;
    WorkingPicture p = source;
    const QString written = convertAndWrite(p, sourcePath, s, dir.path());
    ASSERT_FALSE(written.isEmpty());
    // The header is enough here, as only the depth is wanted.
    const WorkingPicture back = imaging::readPictureHeader(written);
    EXPECT_EQ(back.params.bitsPerPixel(), 1);
    QByteArray depth;
    ASSERT_EQ(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%z"), written}, &depth), 0);
    EXPECT_EQ(depth.trimmed(), QByteArray("1"));
}

// The palette depth comes from the setting and not from the number of colours in use: two colours
// with the 16-colour choice still give 4 bits a pixel. The width of 37 does not fill whole bytes
// at 1 or 4 bits, so padding at the row ends is covered too.
TEST_F(RoundTrip, PaletteDepthIsTheChosenOneEvenWithFewerColours)
{
    // A black-and-white picture (it stays so under every colour choice) and
    // one of three colours, as read from files.
    QImage mono(37, 11, QImage::Format_Mono);
    // In a Mono image setPixel takes an index into this table, so 0 is black and 1 is white.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    QImage three(37, 11, QImage::Format_RGB888);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            mono.setPixel(x, y, uint((x + y) % 3 == 0));
            // Bands five pixels wide that shift by one colour on each row: x = 7, y = 1 gives 7 /
            // 5 + 1 = 2, the near-white.
            const int band = (x / 5 + y) % 3;
            three.setPixel(x, y, band == 0 ? qRgb(200, 30, 30) : (band == 1 ? qRgb(0, 0, 90) : qRgb(250, 250, 250)));
        }
    ASSERT_TRUE(mono.save(dir.file("mono.png")));
    ASSERT_TRUE(three.save(dir.file("three.png")));
    struct Case {
        const char* name;
        const char* source;
        int outputFormat;
        std::function<void(JobSettings&)> choose;
        int bits; // BMP: bits a pixel; GIF: entries of the colour table as 2^bits
    };
    const Case cases[] = {
        {"BMP 16 of black and white", "mono.png", 1, [](JobSettings& s) { s.BmpColor = 2; }, 4},
        {"BMP 256 of black and white", "mono.png", 1, [](JobSettings& s) { s.BmpColor = 3; }, 8},
        {"BMP 16 of three colours", "three.png", 1, [](JobSettings& s) { s.BmpColor = 2; }, 4},
        {"BMP 256 of three colours", "three.png", 1, [](JobSettings& s) { s.BmpColor = 3; }, 8},
        {"GIF 16 of black and white", "mono.png", 4, [](JobSettings& s) { s.GIFColor = 4; }, 4},
        {"GIF 256 of black and white", "mono.png", 4, [](JobSettings& s) { s.GIFColor = 8; }, 8},
        {"GIF 256 of three colours", "three.png", 4, [](JobSettings& s) { s.GIFColor = 8; }, 8},
        {"GIF 4 of black and white", "mono.png", 4, [](JobSettings& s) { s.GIFColor = 2; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sourceFile = dir.file(QString::fromLatin1(c.source));
        WorkingPicture p = imaging::readPicture(sourceFile);
        JobSettings s = defaultJobSettings();
        s.OutputFormat = c.outputFormat;
        c.choose(s);
        const QString folder = dir.file(QString::fromLatin1(c.name).replace(' ', '_'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString written = convertAndWrite(p, sourceFile, s, folder);
        ASSERT_FALSE(written.isEmpty());
        const QByteArray bytes = testsupport::readBytes(written);
        // Keeps the fixed offsets read below inside the array.
        ASSERT_GT(bytes.size(), 30);
        // Byte 28 of a BMP is the low byte of its bits-per-pixel field. In a GIF the low three
        // bits of byte 10 hold the table size less one: 3 means 4 bits, a table of 16 entries.
        if (c.outputFormat == 1)
            EXPECT_EQ(int(uchar(bytes[28])), c.bits) << "bits a pixel";
        else
            EXPECT_EQ((uchar(bytes[10]) & 7) + 1, c.bits) << "size of the colour table";
        // The pixels are the source's, for us and ImageMagick.
        const QImage original(sourceFile);
        // Each chosen palette has room for all the source's colours, so not one pixel may shift.
        EXPECT_EQ(testsupport::maxChannelDiff(imaging::readPicture(written).image, original), 0);
        EXPECT_EQ(testsupport::maxChannelDiff(testsupport::magickDecode(written), original), 0);
    }
}

TEST_F(RoundTrip, PdfHoldsThePictureAsOnePage)
{
    ASSERT_TRUE(testsupport::haveTool(QStringLiteral("qpdf")));
    // Uncompressed, JPEG and LZW, by index in the PDF compression list.
    for (int scheme : {0, 4, 5}) {
        SCOPED_TRACE(scheme);
        JobSettings s = defaultJobSettings();
        s.OutputFormat = 7;
        s.PDFComp = scheme;
        const QString folder = dir.file(QStringLiteral("pdf%1").arg(scheme));
        ASSERT_TRUE(QDir().mkpath(folder));
        WorkingPicture p = source;
        const QString written = convertAndWrite(p, sourcePath, s, folder);
        ASSERT_TRUE(written.endsWith(QLatin1String("/source.pdf")));
        // qpdf exits with 0 only when it finds neither errors nor warnings.
        EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), written}), 0);
        QByteArray info;
        ASSERT_EQ(runTool(QStringLiteral("pdfinfo"), {written}, &info), 0);
        // The newline after the 1 keeps a count such as 10 from matching.
        EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Pages:\\s+1\n"))))
            << info.toStdString();
        // Rendered at the picture's own 96 DPI the page is the picture again.
        ASSERT_EQ(runTool(QStringLiteral("pdftoppm"), {"-r", "96", "-png", "-singlefile", written, folder + "/page"}), 0);
        const QImage page(folder + "/page.png");
        ASSERT_FALSE(page.isNull());
        // 160 pixels at 96 DPI are 120 points, and the renderer may round the page edge by a
        // pixel.
        EXPECT_NEAR(page.width(), 160, 1);
        EXPECT_NEAR(page.height(), 120, 1);
        // Brings a page that is a pixel off back to the source's size for the comparison. The
        // limit leaves room for this scaling and for JPEG loss.
        const QImage fitted = page.scaled(source.image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(testsupport::meanChannelDiff(fitted, source.image), 8.0);
    }
}

// Both runs ask for quality 10. With the quality kept, a JPEG to JPEG run skips the conversion and
// so never applies that setting.
TEST_F(RoundTrip, KeepQualityWritesTheSourcesOwnQualityForTheSameType)
{
    const int sourceQuality = source.params.jpegQuality;
    ASSERT_NEAR(sourceQuality, 92, 2) << "the reader estimates the quality from the tables";
    struct Case {
        bool keepQuality;
        int expectedQuality;
    };
    for (const Case c : {Case{true, sourceQuality}, Case{false, 10}}) {
        JobSettings s = defaultJobSettings();
        s.OutputFormat = 0;
        s.JPEGQuality = 0; // quality 10
        s.KeepQuality = c.keepQuality;
        const QString folder = dir.file(c.keepQuality ? "keep" : "convert");
        ASSERT_TRUE(QDir().mkpath(folder));
        WorkingPicture p = source;
        const QString written = convertAndWrite(p, sourcePath, s, folder);
        ASSERT_FALSE(written.isEmpty());
        // The quality is estimated from the file's tables again, hence the margin of 2.
        EXPECT_NEAR(imaging::readPictureHeader(written).params.jpegQuality, c.expectedQuality, 2) << c.keepQuality;
    }
}

TEST_F(RoundTrip, PngNamedJpgIsConvertedAndNamedJpg)
{
    const QString misnamed = dir.file("photo.jpg");
    // The prefix makes the content PNG in spite of the .jpg name.
    ASSERT_EQ(runTool(QStringLiteral("convert"), {dir.file("made.ppm"), "png:" + misnamed}), 0);
    WorkingPicture p = imaging::readPicture(misnamed);
    ASSERT_EQ(p.params.fileType, FileType::PNG);
    JobSettings s = defaultJobSettings();
    s.OutputFormat = 0;
    s.KeepQuality = true; // differs in type, so it converts anyway
    s.JPEGQuality = 2;    // quality 20
    const QString folder = dir.file("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString written = convertAndWrite(p, misnamed, s, folder);
    EXPECT_EQ(written, folder + "/photo.jpg");
    const WorkingPicture back = imaging::readPictureHeader(written);
    EXPECT_EQ(back.params.fileType, FileType::JPEG);
    EXPECT_NEAR(back.params.jpegQuality, 20, 2);

    // With PNG output it stays a PNG, and is named so.
    s.OutputFormat = 2;
    // Read afresh, because the first conversion has changed p.
    WorkingPicture again = imaging::readPicture(misnamed);
    // KeepQuality is still set and the types now match, so the conversion is skipped and only the
    // name changes.
    const QString png = convertAndWrite(again, misnamed, s, folder);
    EXPECT_EQ(png, folder + "/photo.png");
    EXPECT_EQ(imaging::readPictureHeader(png).params.fileType, FileType::PNG);
}
