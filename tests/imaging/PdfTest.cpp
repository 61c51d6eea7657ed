/*
 * Writes pictures as PDF and judges the result largely with outside tools: qpdf checks the
 * structure, pdftoppm draws the page and pdfinfo reports its size. The helpers paint small sources
 * with known pixels. A page drawn by render is four times the picture's size, and timesFour
 * enlarges the expected picture to match, so the two can be compared pixel by pixel. Tests that
 * rely on the tools are skipped when these are absent, while the cross-reference and refusal tests
 * need only the library.
 */
#include "imaging/PictureIO.h"
#include "imaging/Quantize.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace imaging;
using namespace testsupport;

namespace {

QImage greyPicture(int w, int h)
{
    // The three channels stay equal, so the picture is grey although its format is RGB. The level
    // wraps at 256: x = 30 in row 0 gives 270 and is stored as 14.
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = uchar((x * 9 + y * 5) % 256);
        }
    return img;
}

QImage monoPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_Mono);
    // On a Mono image setPixel takes a table index, not a colour, so this order makes 0 black and
    // 1 white in the loop below.
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Black blocks of 4 x 3 pixels are crossed by a black diagonal. Pixel (5, 0) is white because
    // 1 + 0 is not a multiple of 3, while (5, 5) is black only because it lies on the diagonal.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((x / 4 + y / 3) % 3 == 0 || x == y) ? 0 : 1);
    return img;
}

// Twelve distinct colours in bands: a palette picture written exactly.
QImage fewColours(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The band number stays within 0 to 11, so red reaches at most 220 and green falls no
            // lower than 68; neither wraps, and red alone keeps the bands distinct. Pixel (12, 9)
            // is in band 6 and gets (120, 153, 70).
            const int k = (x / 5 + 2 * (y / 4)) % 12;
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = uchar(20 * k);
            p[1] = uchar(255 - 17 * k);
            p[2] = uchar((k * 97) % 256);
        }
    return img;
}

// Opaque and clear pixels only, so the white background is exact.
QImage cutOut(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    const QImage photo = makePhotoLike(w, h, 7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Three bytes are read for each pixel, so makePhotoLike has to return a 24-bit image.
            const uchar* p = photo.constScanLine(y) + 3 * x;
            // Clear pixels keep the photo's colour under their zero alpha. A writer that ignored
            // alpha would therefore show that colour instead of the white page.
            reinterpret_cast<QRgb*>(img.scanLine(y))[x] = qRgba(p[0], p[1], p[2], (x + y) % 5 == 0 ? 0 : 255);
        }
    return img;
}

QImage onWhite(const QImage& argb)
{
    QImage out(argb.size(), QImage::Format_RGB888);
    out.fill(Qt::white);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb c = reinterpret_cast<const QRgb*>(argb.constScanLine(y))[x];
            // Pixels that are not fully opaque are left white without blending. That is exact for
            // cutOut, whose alpha is 0 or 255, but it would be wrong for soft edges.
            if (qAlpha(c) == 255)
                out.setPixel(x, y, c);
        }
    return out;
}

// The page as poppler draws it at four times the given resolution. Below
// four times it smooths every picture it scales, even at 1:1; from there on
// it repeats pixels, so the result is the picture blown up exactly.
QImage render(const QString& pdf, int dpiX, int dpiY)
{
    const QString prefix = pdf + "-page";
    // With -singlefile the tool writes prefix.ppm without a page number, which is the name loaded
    // below. A failed run gives a null image, which the callers must check before comparing.
    if (runTool("pdftoppm",
                {"-rx", QString::number(4 * dpiX), "-ry", QString::number(4 * dpiY), "-singlefile", pdf, prefix})
        != 0)
        return {};
    return QImage(prefix + ".ppm");
}

QImage timesFour(const QImage& img)
{
    // The fast transformation repeats the nearest pixel, so each source pixel becomes a 4 x 4
    // block with no new colours. Smooth scaling would break the exact comparisons.
    return img.convertToFormat(QImage::Format_RGB888)
        .scaled(img.width() * 4, img.height() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool qpdfAccepts(const QString& pdf, QByteArray* output)
{
    // Warnings alone also give qpdf a non-zero exit status, so they count as refusal. The output
    // is handed back for the failure message.
    return runTool("qpdf", {"--check", pdf}, output) == 0;
}

bool havePdfTools()
{
    return haveTool("pdftoppm") && haveTool("qpdf");
}

} // namespace

TEST(Pdf, EverySchemePassesQpdfAndRendersTheSourcePixels)
{
    if (!havePdfTools())
        GTEST_SKIP() << "poppler-utils and qpdf are needed";
    const QImage photo = makePhotoLike(160, 120, 4);
    // A width of 61 is not a multiple of 8, so 1-bit rows end in a partly filled byte. The palette
    // picture's odd width does the same for 4-bit rows.
    const QImage mono = monoPicture(61, 45);
    const QImage grey = greyPicture(50, 37);
    const QImage palette = fewColours(45, 33);
    const QImage alpha = cutOut(40, 30);

    struct Case {
        const char* name;
        QImage picture;
        PdfCompression scheme;
        int bits, samples;  // the depth the parameters ask for
        QImage expected;
        double maxMean;     // mean channel difference allowed (0: exact)
    };
    // Lossless rows must match exactly. The JPEG rows allow a mean difference, larger for the mono
    // and cut-out pictures, whose hard edges JPEG keeps less well. The fax rows are compared with
    // the dithered photo, not the photo itself.
    const std::vector<Case> cases = {
        {"photo none", photo, PdfCompression::None, 8, 3, photo, 0},
        {"photo rle", photo, PdfCompression::RunLength, 8, 3, photo, 0},
        {"photo lzw", photo, PdfCompression::Lzw, 8, 3, photo, 0},
        {"photo jpeg", photo, PdfCompression::Jpeg, 8, 3, photo, 3.0},
        // Fax schemes get black and white: colour is ordered-dithered first.
        {"photo g4", photo, PdfCompression::G4Fax, 8, 3, ditherToMono(photo), 0},
        {"photo g3", photo, PdfCompression::G3Fax2D, 8, 3, ditherToMono(photo), 0},
        {"mono none", mono, PdfCompression::None, 1, 1, mono, 0},
        {"mono rle", mono, PdfCompression::RunLength, 1, 1, mono, 0},
        {"mono lzw", mono, PdfCompression::Lzw, 1, 1, mono, 0},
        {"mono g4", mono, PdfCompression::G4Fax, 1, 1, mono, 0},
        {"mono g3", mono, PdfCompression::G3Fax2D, 1, 1, mono, 0},
        {"mono jpeg", mono, PdfCompression::Jpeg, 1, 1, mono, 6.0},
        {"grey rle", grey, PdfCompression::RunLength, 8, 1, grey, 0},
        {"grey lzw", grey, PdfCompression::Lzw, 8, 1, grey, 0},
        {"grey jpeg", grey, PdfCompression::Jpeg, 8, 1, grey, 3.0},
        {"palette none", palette, PdfCompression::None, 4, 1, palette, 0},
        {"palette rle", palette, PdfCompression::RunLength, 4, 1, palette, 0},
        {"palette lzw", palette, PdfCompression::Lzw, 8, 1, palette, 0},
        {"alpha rle", alpha, PdfCompression::RunLength, 8, 3, onWhite(alpha), 0},
        {"alpha jpeg", alpha, PdfCompression::Jpeg, 8, 3, onWhite(alpha), 6.0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodingParams params;
        params.pdfCompression = c.scheme;
        params.bitsPerSample = c.bits;
        params.samplesPerPixel = c.samples;
        params.jpegQuality = 90;
        const QString path = dir.file(QString::fromLatin1(c.name).replace(' ', '_') + ".pdf");
        ASSERT_TRUE(writePicture(c.picture, params, path));
        QByteArray report;
        EXPECT_TRUE(qpdfAccepts(path, &report)) << report.constData();
        EXPECT_TRUE(report.contains("No syntax or stream encoding errors found")) << report.constData();
        // No resolution is set, so one pixel is one point and 72 is the picture's own resolution.
        // The 160 x 120 photo comes back as 640 x 480.
        const QImage page = render(path, 72, 72);
        ASSERT_FALSE(page.isNull());
        ASSERT_EQ(page.size(), c.picture.size() * 4);
        if (c.maxMean == 0)
            EXPECT_EQ(maxChannelDiff(page, timesFour(c.expected)), 0);
        else
            EXPECT_LE(meanChannelDiff(page, timesFour(c.expected)), c.maxMean);
    }
}

TEST(Pdf, PageSizeFollowsTheResolution)
{
    if (!havePdfTools() || !haveTool("pdfinfo"))
        GTEST_SKIP() << "poppler-utils and qpdf are needed";
    struct Case {
        int width, height, dpiX, dpiY;
        const char* pageSize;  // as pdfinfo prints it
    };
    // A side in points is pixels x 72 / DPI: 37 pixels at 150 DPI give 17.76. The third row has
    // unequal resolutions, so a square picture must yield a page of 150 x 75.
    const Case cases[] = {
        {144, 72, 0, 0, "144 x 72 pts"},     // no resolution: 72 DPI
        {300, 150, 300, 300, "72 x 36 pts"},
        {200, 200, 96, 192, "150 x 75 pts"},
        {37, 23, 150, 150, "17.76 x 11.04 pts"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageSize);
        EncodingParams params;
        params.dpiX = c.dpiX;
        params.dpiY = c.dpiY;
        params.pdfCompression = PdfCompression::Lzw;
        const QImage picture = makePhotoLike(c.width, c.height, 2);
        const QString path = dir.file(QStringLiteral("p%1.pdf").arg(c.dpiX));
        ASSERT_TRUE(writePicture(picture, params, path));
        QByteArray info;
        ASSERT_EQ(runTool("pdfinfo", {path}, &info), 0);
        // The group ends at "pts", so anything pdfinfo prints after the size on that line stays
        // out of the comparison.
        const QRegularExpression pageSize(QStringLiteral("Page size:\\s+([0-9. x]+pts)"));
        const auto m = pageSize.match(QString::fromLatin1(info));
        ASSERT_TRUE(m.hasMatch()) << info.constData();
        EXPECT_EQ(m.captured(1).toStdString(), c.pageSize);
        EXPECT_TRUE(QString::fromLatin1(info).contains(QRegularExpression("Pages:\\s+1\\n")));
        EXPECT_TRUE(QString::fromLatin1(info).contains(QRegularExpression("Producer:\\s+Orvane\\n")));
        // At the picture's own resolution the page is the picture again.
        const QImage page = render(path, c.dpiX ? c.dpiX : 72, c.dpiY ? c.dpiY : 72);
        ASSERT_EQ(page.size(), picture.size() * 4);
        EXPECT_EQ(maxChannelDiff(page, timesFour(picture)), 0);
    }
}

TEST(Pdf, CrossReferenceTablePointsAtEveryObject)
{
    EncodingParams params;
    params.pdfCompression = PdfCompression::RunLength;
    const QByteArray pdf = encodePicture(makePhotoLike(9, 7), params, FileType::PDF);
    ASSERT_TRUE(pdf.startsWith("%PDF-1."));
    ASSERT_TRUE(pdf.endsWith("%%EOF\n"));
    const qsizetype startxref = pdf.lastIndexOf("startxref\n");
    ASSERT_GT(startxref, 0);
    // The number starts 10 bytes on, after the word and its newline, and is a byte offset from the
    // start of the file.
    const qsizetype xref = pdf.mid(startxref + 10).split('\n').first().toLongLong();
    ASSERT_EQ(pdf.mid(xref, 5), QByteArray("xref\n"));
    const QList<QByteArray> lines = pdf.mid(xref).split('\n');
    const QList<QByteArray> head = lines[1].split(' ');
    const int count = head[1].toInt();
    ASSERT_GE(count, 6);
    for (int i = 1; i < count; ++i) {
        const QByteArray entry = lines[2 + i];
        ASSERT_EQ(entry.size(), 19) << i; // 20 bytes with the newline
        const qsizetype offset = entry.left(10).toLongLong();
        // The extra 6 is the length of " 0 obj". For object 3 the seven bytes at its offset must
        // be "3 0 obj".
        EXPECT_EQ(pdf.mid(offset, QByteArray::number(i).size() + 6), QByteArray::number(i) + " 0 obj") << i;
    }
}

TEST(Pdf, SourcesAreRefusedWithAClearError)
{
    TempDir dir;
    const QString path = dir.file("page.pdf");
    EncodingParams params;
    params.pdfCompression = PdfCompression::RunLength;
    // A real PDF is written first, so the refusal below cannot be due to an absent or empty file.
    ASSERT_TRUE(writePicture(makePhotoLike(10, 10), params, path));
    EXPECT_FALSE(IsReadableFormat(path));
    // The exception is caught by hand because the message matters too: it has to name the file.
    try {
        readPicture(path);
        FAIL() << "a PDF was read";
    } catch (const ImagingError& e) {
        EXPECT_TRUE(e.message().contains("page.pdf")) << e.what();
    }
}
