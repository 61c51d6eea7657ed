/*
 * Checks the PostScript writer in two ways: by searching the generated text for its header
 * comments, and by letting Ghostscript draw the page and comparing the result with the source
 * pixel by pixel. Small builders supply bilevel, few-coloured and grey pictures for the second
 * check. That check renders at the resolution the file was written with, so one source pixel
 * covers one pixel of the page.
 */
#include "imaging/PictureIO.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace imaging;
using namespace testsupport;

namespace {

QImage monoPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_Mono);
    // The values passed to setPixel are indices into this table, so 0 draws black and 1 draws
    // white.
    img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((x / 3 + y / 2) % 3 == 0 || x == y) ? 0 : 1);
    return img;
}

QImage fewColours(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Gives k the values 0 to 6, hence at most seven colours, which fit a 3-bit palette.
            // The formulas for red and green stay within a byte: k = 6 gives 216 and 70.
            const int k = (x / 3 + y / 5) % 7;
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = uchar(36 * k);
            p[1] = uchar(250 - 30 * k);
            p[2] = uchar((k * 71) % 256);
        }
    return img;
}

QImage greyPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The row start comes from scanLine because QImage pads rows to four bytes: 33 pixels
            // take 99 bytes but occupy 100.
            uchar* p = img.scanLine(y) + 3 * x;
            p[0] = p[1] = p[2] = uchar((x * 11 + y * 3) % 256);
        }
    return img;
}

// The page as Ghostscript draws it, cropped to the bounding box.
QImage ghostscript(const QString& file, int dpiX, int dpiY)
{
    const QString out = file + ".ppm";
    const int rc = runTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=ppmraw",
                                  QStringLiteral("-r%1x%2").arg(dpiX).arg(dpiY), "-sOutputFile=" + out, file});
    // A failed run gives a null image, which the caller has to test before comparing.
    return rc == 0 ? QImage(out) : QImage();
}

} // namespace

TEST(Ps, HeaderFollowsTheDocumentConventions)
{
    EncodingParams params;
    params.dpiX = 300;
    params.dpiY = 150;
    const QByteArray ps = encodePicture(makePhotoLike(125, 50), params, FileType::PS);
    // Latin-1 maps each byte to one character, so nothing is lost before the searches. They
    // include the line breaks on both sides, so a value with extra digits does not match.
    const QString text = QString::fromLatin1(ps);
    EXPECT_TRUE(text.startsWith("%!PS-Adobe-3.0 EPSF-3.0\n"));
    // 125 px at 300 DPI = 30 pt; 50 px at 150 DPI = 24 pt.
    EXPECT_TRUE(text.contains("\n%%BoundingBox: 0 0 30 24\n"));
    EXPECT_TRUE(text.contains("\n%%HiResBoundingBox: 0 0 30 24\n"));
    EXPECT_TRUE(text.contains("\n%%LanguageLevel: 2\n"));
    EXPECT_TRUE(text.contains("\n%%Pages: 1\n"));
    EXPECT_TRUE(text.contains("\n%%EndComments\n"));
    EXPECT_TRUE(text.contains("\n%%Page: 1 1\n"));
    EXPECT_TRUE(text.endsWith("%%EOF\n"));
    // Clean 7-bit text with short lines, as the header promises.
    for (const QByteArray& line : ps.split('\n')) {
        // 255 characters is the line limit of the document structuring conventions. The byte range
        // tested below also rules out tabs and carriage returns.
        EXPECT_LE(line.size(), 255);
        for (char c : line)
            ASSERT_TRUE(c >= 32 && c < 127) << "byte " << int(uchar(c));
    }
    // A fractional page size is rounded up in the whole-point box.
    params.dpiX = params.dpiY = 150;
    // 37 * 72 / 150 = 17.76 and 23 * 72 / 150 = 11.04. The height tells rounding up from rounding
    // to nearest, which would give 11 instead of 12.
    const QString odd = QString::fromLatin1(encodePicture(makePhotoLike(37, 23), params, FileType::PS));
    EXPECT_TRUE(odd.contains("\n%%BoundingBox: 0 0 18 12\n"));
    EXPECT_TRUE(odd.contains("\n%%HiResBoundingBox: 0 0 17.76 11.04\n"));
}

TEST(Ps, GhostscriptRendersTheSourcePixels)
{
    if (!haveTool("gs"))
        GTEST_SKIP() << "Ghostscript is not installed";
    struct Case {
        const char* file;
        QImage picture;
        int bits, samples, dpiX, dpiY;
        QImage expected;
    };
    const QImage photo = makePhotoLike(90, 60, 6);
    const QImage mono = monoPicture(43, 29);
    const QImage palette = fewColours(40, 30);
    const QImage grey = greyPicture(33, 21);
    QImage clear(20, 10, QImage::Format_ARGB32);
    // The hidden colour is black, so a writer that merely dropped the alpha would draw a black
    // page instead of the expected white one.
    clear.fill(qRgba(0, 0, 0, 0));
    QImage white(20, 10, QImage::Format_RGB888);
    white.fill(Qt::white);
    // Sizes and resolutions are chosen to give whole points, so the crop falls on pixel edges:
    // photo.ps is 90 * 72 / 144 = 45 by 60 * 72 / 96 = 45 points.
    const Case cases[] = {
        {"photo.eps", photo, 8, 3, 72, 72, photo},
        {"photo.ps", photo, 8, 3, 144, 96, photo},
        {"mono.eps", mono, 1, 1, 0, 0, mono},
        {"palette.eps", palette, 3, 1, 0, 0, palette},
        {"grey.ps", grey, 8, 1, 0, 0, grey},
        {"clear.eps", clear, 8, 4, 0, 0, white},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EncodingParams params;
        params.bitsPerSample = c.bits;
        params.samplesPerPixel = c.samples;
        params.dpiX = c.dpiX;
        params.dpiY = c.dpiY;
        const QString path = dir.file(c.file);
        ASSERT_TRUE(writePicture(c.picture, params, path));
        // A resolution of 0 stands for none given; the page is then expected at one point per
        // pixel, which is 72 dpi.
        const QImage page = ghostscript(path, c.dpiX ? c.dpiX : 72, c.dpiY ? c.dpiY : 72);
        ASSERT_FALSE(page.isNull());
        ASSERT_EQ(page.size(), c.picture.size());
        // No difference is allowed, so lossy compression of the image data would fail here.
        EXPECT_EQ(maxChannelDiff(page, c.expected), 0);
    }
}
