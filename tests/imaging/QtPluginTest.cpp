/*
 * Checks the reading of XPM, MNG and JNG, which is open to the editor scope but not to the
 * program's normal one. ImageMagick makes the files from PNG sources and also decodes them, which
 * gives the reference for size, colours and alpha. Further tests feed cut or falsified data
 * straight to qt::decode and set a small memory budget through the environment, expecting an
 * ImagingError each time. Without the convert program the tests are skipped.
 */
#include "imaging/PictureIO.h"
#include "imaging/codecs/qt/QtPluginCodec.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace imaging;
using namespace testsupport;

namespace {

// Half of the picture clear, a quarter half-transparent red: alpha that a
// reader must keep.
QImage withAlpha(int w, int h)
{
    QImage img = makePhotoLike(w, h, 8).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The right half is decided first, so red is left with the lower left quarter and the
            // upper left keeps the opaque photo.
            if (x >= w / 2)
                line[x] = qRgba(0, 0, 0, 0);
            else if (y >= h / 2)
                line[x] = qRgba(255, 0, 0, 128);
        }
    }
    return img;
}

// Passes on the array's own buffer by pointer and length, so the array has to outlive the use of
// the result.
Span spanOf(const QByteArray& b)
{
    return Span{reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size())};
}

} // namespace

TEST(QtPlugin, EditorReadsWhatImageMagickWrites)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    ASSERT_TRUE(makePhotoLike(48, 32, 3).save(dir.file("photo.png")));
    ASSERT_TRUE(withAlpha(40, 24).save(dir.file("alpha.png")));
    struct Case {
        const char* source;
        const char* file;
        FileType type;
        QImage::Format format;
        int maxDiff;  // against ImageMagick's decoding of the same file
    };
    const Case cases[] = {
        {"photo.png", "photo.xpm", FileType::XPM, QImage::Format_RGB888, 0},
        {"alpha.png", "alpha.xpm", FileType::XPM, QImage::Format_ARGB32, 0},
        {"photo.png", "photo.mng", FileType::MNG, QImage::Format_RGB888, 0},
        {"alpha.png", "alpha.mng", FileType::MNG, QImage::Format_ARGB32, 0},
        // Two JPEG decoders may round the colour conversion apart; alpha is exact.
        {"photo.png", "photo.jng", FileType::JNG, QImage::Format_RGB888, 4},
        {"alpha.png", "alpha.jng", FileType::JNG, QImage::Format_ARGB32, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.file(c.file);
        // The extension of the target name tells convert which format to write.
        ASSERT_EQ(runTool("convert", {dir.file(c.source), path}), 0);
        const QImage theirs = magickDecode(path);
        ASSERT_FALSE(theirs.isNull());
        const DecodedPicture header = readPictureHeader(path, ReadScope::Editor);
        EXPECT_EQ(header.params.fileType, c.type);
        EXPECT_EQ(QSize(header.params.width, header.params.height), theirs.size());
        // A header read gives type and size but no pixels.
        EXPECT_TRUE(header.image.isNull());
        const DecodedPicture ours = readPicture(path, ReadScope::Editor);
        EXPECT_EQ(ours.params.fileType, c.type);
        // Opaque sources must come out as RGB888 and those with alpha as ARGB32; the branch below
        // relies on this.
        ASSERT_EQ(ours.image.format(), c.format);
        EXPECT_LE(maxChannelDiff(ours.image, theirs), c.maxDiff);
        // Alpha has to match exactly, also for JNG, where the colours may differ by up to 4.
        if (c.format == QImage::Format_ARGB32) {
            const QImage a = ours.image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    ASSERT_EQ(qAlpha(a.pixel(x, y)), qAlpha(theirs.pixel(x, y))) << x << "," << y;
        }
        // Orvane itself does not read these formats.
        EXPECT_FALSE(IsReadableFormat(path));
    }
}

TEST(QtPlugin, DamagedFilesRaiseErrors)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    TempDir dir;
    ASSERT_TRUE(withAlpha(40, 24).save(dir.file("a.png")));
    for (const char* name : {"a.jng", "a.mng", "a.xpm"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(runTool("convert", {dir.file("a.png"), dir.file(name)}), 0);
        const QByteArray whole = readBytes(dir.file(name));
        // Cut short after the signature and first header: no picture data.
        const QByteArray cut = whole.left(std::min<qsizetype>(whole.size() / 3, 60));
        DecodedPicture out;
        // The piece is a third of the file but at most 60 bytes, so larger files are cut at 60.
        EXPECT_THROW(qt::decode(spanOf(cut), out, false), ImagingError);
    }
    // A JNG header claiming a picture beyond the limits.
    QByteArray jng = readBytes(dir.file("a.jng"));
    // The signature takes 8 bytes and the chunk's length and name 8 more, so width and height lie
    // at 16 to 23. Each becomes 7F7F7F7F, or 2,139,062,143 pixels.
    for (int i = 0; i < 8; ++i)
        jng[16 + i] = char(0x7F);
    DecodedPicture out;
    // The size is refused in a header-only read already, before any pixels are asked for.
    EXPECT_THROW(qt::decode(spanOf(jng), out, true), ImagingError);
    EXPECT_THROW(qt::decode(spanOf(QByteArray("not a picture at all")), out, false), ImagingError);
}

TEST(QtPlugin, ThePluginsPictureKeepsToTheMemoryBudget)
{
    if (!haveTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // 800 x 600: 1.9 MB as the plugin hands it out, as much again converted.
    TempDir dir;
    ASSERT_TRUE(makePhotoLike(800, 600, 3).save(dir.file("photo.png")));
    for (const char* file : {"photo.xpm", "photo.mng"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(runTool("convert", {dir.file("photo.png"), dir.file(file)}), 0);
        // One picture of 800 * 600 * 4 = 1,920,000 bytes would still fit into 3 MB; it is the
        // converted copy beside it that goes over. The variable holds for the whole process, so it
        // is removed again before the next read.
        qputenv("ORVANE_MAX_MEMORY_MB", "3");
        try {
            readPicture(dir.file(file), ReadScope::Editor);
            ADD_FAILURE() << "read within a budget of 3 MB";
        } catch (const ImagingError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("ORVANE_MAX_MEMORY_MB"))) << e.what();
        }
        qunsetenv("ORVANE_MAX_MEMORY_MB");
        // The same file reads well without the limit, which shows that the budget and not the file
        // caused the error. This needs the variable to be looked up anew for each read.
        EXPECT_EQ(readPicture(dir.file(file), ReadScope::Editor).image.size(), QSize(800, 600));
    }
}
