/*
 * Checks JPEG reading and writing: pixels, quality, resolution, metadata, damaged files and the
 * memory budget. Pictures painted by the helpers are written by our encoder, by ImageMagick or by
 * libjpeg directly, read back by our decoder, and then held against the source and against another
 * decoder's result. Metadata is built and read with Exiv2 and ImageMagick, so that a mistake made
 * alike in our reader and our writer still shows. Damaged and outsized files are made by patching
 * bytes at offsets found by searching for marker codes. The command-line tools convert, identify,
 * jpegtran and djpeg must be installed, as nothing here skips without them.
 */
#include "imaging/PictureIO.h"
#include "support/MetadataFixtures.h"
#include "support/TestSupport.h"

#include <QColorSpace>
#include <algorithm>
#include <map>
#include <cstdio>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <jpeglib.h>

using namespace imaging;
using namespace testsupport;

namespace {

// The picture a JPEG should show for one with alpha, as JPEG has no alpha channel. Adding 127
// rounds to nearest: value 100 at alpha 128 gives (12800 + 32385 + 127) / 255 = 177. Alpha 0 gives
// 255, and alpha 255 leaves the value as it was. The input must be ARGB32 with colours not
// multiplied by alpha.
QImage onWhite(const QImage& argb)
{
    QImage out(argb.size(), QImage::Format_RGB888);
    out.fill(Qt::white);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* o = out.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(in[x]);
            o[3 * x] = uchar((qRed(in[x]) * a + 255 * (255 - a) + 127) / 255);
            o[3 * x + 1] = uchar((qGreen(in[x]) * a + 255 * (255 - a) + 127) / 255);
            o[3 * x + 2] = uchar((qBlue(in[x]) * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

QImage greyPhoto(int w, int h)
{
    QImage img = makePhotoLike(w, h, 3);
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        // The weights add up to 1000, so white stays 255. The sum is worked out from the three old
        // values before the first of them is overwritten.
        for (int x = 0; x < w; ++x, p += 3)
            p[0] = p[1] = p[2] = uchar((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
    }
    return img;
}

// Alpha rises from 0 at the left edge to 255 at the right, so one picture covers the whole range.
// The width must be at least 2 for the division.
QImage translucentPhoto(int w, int h)
{
    QImage img = makePhotoLike(w, h, 4).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* p = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            p[x] = qRgba(qRed(p[x]), qGreen(p[x]), qBlue(p[x]), (x * 255) / (w - 1));
    }
    return img;
}

// Squares of 8 pixels match JPEG's 8 x 8 blocks, so each block is flat and compresses almost
// without loss. With the inverted table the same bits mean the opposite colours: (0, 0) has index
// 0, which is then white. A writer that took bits for brightness would produce a negative.
QImage checkerMono(int w, int h, bool invertedTable)
{
    QImage img(w, h, QImage::Format_Mono);
    img.setColorTable(invertedTable ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                    : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, ((x / 8 + y / 8) & 1) ? 1 : 0);
    return img;
}

// Stripes 16 pixels wide: a width of 96 runs through indices 0, 1, 2, 3, 0, 1. Three of the four
// colours are not grey, so the file has to be a colour one even if one sample is asked for.
QImage stripesIndexed(int w, int h)
{
    QImage img(w, h, QImage::Format_Indexed8);
    img.setColorTable({qRgb(200, 30, 30), qRgb(30, 160, 40), qRgb(20, 40, 200), qRgb(240, 240, 240)});
    for (int y = 0; y < h; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            p[x] = uchar((x / 16) % 4);
    }
    return img;
}

EncodingParams jpegParams(int quality, int bits = 8, int samples = 3)
{
    EncodingParams p;
    p.jpegQuality = quality;
    p.bitsPerSample = bits;
    p.samplesPerPixel = samples;
    return p;
}

// An EXIF block as a camera writes it, made with Exiv2 so the test does not
// depend on our own reading of it.
QByteArray cameraExif(Exiv2::ByteOrder order, int pixelW, int pixelH, int xResolution = 72)
{
    Exiv2::ExifData d;
    d["Exif.Image.Make"] = "Orvane Test Camera";
    d["Exif.Image.Model"] = "Model 7";
    d["Exif.Image.Orientation"] = uint16_t(6);
    d["Exif.Image.XResolution"] = Exiv2::URational(xResolution, 1);
    d["Exif.Image.YResolution"] = Exiv2::URational(xResolution, 1);
    d["Exif.Image.ResolutionUnit"] = uint16_t(2);
    d["Exif.Image.DateTime"] = "2021:07:14 09:30:05";
    d["Exif.Photo.PixelXDimension"] = uint16_t(pixelW);
    d["Exif.Photo.PixelYDimension"] = uint16_t(pixelH);
    d["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    d["Exif.GPSInfo.GPSLatitude"] = "48/1 8/1 2040/100";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, d);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// Takes the block without its segment prefix. Looking up a missing tag in the returned map yields
// an empty string, so a lost tag shows as a failed comparison.
std::map<std::string, std::string> exifTags(const QByteArray& tiff)
{
    Exiv2::ExifData d;
    Exiv2::ExifParser::decode(d, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
    std::map<std::string, std::string> tags;
    for (const auto& e : d)
        tags[e.key()] = e.toString();
    return tags;
}

QByteArray srgbProfile()
{
    return QColorSpace(QColorSpace::SRgb).iccProfile();
}

// The marker codes of a JPEG file up to its first scan.
std::vector<int> markerSequence(const QByteArray& jpeg)
{
    std::vector<int> codes;
    const auto* d = reinterpret_cast<const uchar*>(jpeg.constData());
    // Starts behind the two bytes of the start marker, which has no length field.
    qsizetype pos = 2;
    // Four bytes are needed for a marker and its length, so a cut file ends the walk instead of
    // being read past its end.
    while (pos + 4 <= jpeg.size() && d[pos] == 0xFF) {
        const int code = d[pos + 1];
        codes.push_back(code);
        if (code == 0xDA)
            break;
        // The length counts its own two bytes but not the marker: a JFIF segment with length 16
        // moves on by 18. The walk has to stop at the scan, since the data after its header has no
        // lengths to follow.
        pos += 2 + ((d[pos + 2] << 8) | d[pos + 3]);
    }
    return codes;
}

// A target such as "icc:-" makes ImageMagick write that block alone to standard output. An empty
// result means that the tool failed, which includes a file without such a block.
QByteArray magickProfile(const QString& file, const char* kind)
{
    QByteArray out;
    if (runTool("convert", {file, QString::fromLatin1(kind) + ":-"}, &out) != 0)
        return {};
    return out;
}

// Gives 0 if the tool prints no number, which lies outside the range 1 to 100 and so fails the
// comparison.
int magickQuality(const QString& file)
{
    QByteArray out;
    runTool("identify", {"-format", "%Q", file}, &out);
    return out.trimmed().toInt();
}

} // namespace

// How far ImageMagick's own JPEG of the same picture at the same quality
// strays from it: the yardstick for what this quality may cost.
double magickRoundTripError(const TempDir& dir, const QImage& expected, int quality, bool grey)
{
    // Both files have fixed names and are overwritten by the next call with the same directory. A
    // result of -1 means a step failed; callers must check for it, or the bound they derive would
    // be meaningless.
    const QString png = dir.file("reference.png");
    const QString jpg = dir.file("reference.jpg");
    if (!expected.convertToFormat(QImage::Format_RGB888).save(png))
        return -1;
    QStringList args{png, "-quality", QString::number(quality)};
    if (grey)
        args << "-colorspace" << "Gray";
    args << jpg;
    if (runTool("convert", args) != 0)
        return -1;
    return meanChannelDiff(magickDecode(jpg), expected);
}

TEST(JpegCodec, RoundTripPerDepth)
{
    TempDir dir;
    const QImage photo = makePhotoLike(160, 120, 2);
    const QImage translucent = translucentPhoto(96, 64);
    struct Case {
        const char* name;
        QImage picture;
        EncodingParams params;
        QImage expected; // what the file should show
        int samples;     // 1 for a grey file, 3 for colour
    };
    // A grey file results when one sample is asked for and the picture has no colour. A grey
    // picture with three samples stays a colour file, and a colour picture keeps its colours
    // though one sample was asked for. Mono pictures come back as 8-bit grey shown in RGB888.
    const Case cases[] = {
        {"photo-q95", photo, jpegParams(95), photo, 3},
        {"photo-q90", photo, jpegParams(90), photo, 3},
        {"photo-q100", photo, jpegParams(100), photo, 3},
        {"grey-as-grey", greyPhoto(160, 120), jpegParams(95, 8, 1), greyPhoto(160, 120), 1},
        {"grey-with-colour-depth", greyPhoto(160, 120), jpegParams(95), greyPhoto(160, 120), 3},
        {"colour-with-grey-depth", photo, jpegParams(95, 8, 1), photo, 3},
        {"translucent-on-white", translucent, jpegParams(95), onWhite(translucent), 3},
        {"mono", checkerMono(64, 48, false), jpegParams(95, 1, 1), checkerMono(64, 48, false), 1},
        {"mono-inverted-table", checkerMono(64, 48, true), jpegParams(95, 1, 1), checkerMono(64, 48, true), 1},
        {"indexed", stripesIndexed(96, 40), jpegParams(95, 2, 1), stripesIndexed(96, 40), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name) + ".jpg");
        ASSERT_TRUE(writePicture(c.picture, c.params, path));
        const DecodedPicture back = readPicture(path);
        EXPECT_EQ(back.params.fileType, FileType::JPEG);
        EXPECT_EQ(back.image.format(), QImage::Format_RGB888);
        EXPECT_EQ(back.image.size(), c.picture.size());
        EXPECT_EQ(back.params.samplesPerPixel, c.samples);
        EXPECT_EQ(back.params.typeDetail, c.samples == 1 ? QStringLiteral("Grey") : QStringLiteral("YCbCr"));
        // The file holds quantisation tables, not the quality itself, so the value read back is an
        // estimate and may be off by one.
        EXPECT_NEAR(back.params.jpegQuality, c.params.jpegQuality, 1);
        const double reference = magickRoundTripError(dir, c.expected, c.params.jpegQuality, c.samples == 1);
        ASSERT_GE(reference, 0);
        // The bound follows the picture and the quality instead of being fixed: if ImageMagick's
        // own file strays by 2.0, ours may stray by 2.4. The added 0.2 leaves room where the
        // reference is close to 0, as with flat blocks.
        EXPECT_LE(meanChannelDiff(back.image, c.expected), reference * 1.1 + 0.2);
        // Another decoder sees the same pixels.
        const QImage magick = magickDecode(path);
        ASSERT_FALSE(magick.isNull());
        EXPECT_LE(maxChannelDiff(magick, back.image), 2);
    }
}

TEST(JpegCodec, ChromaIsSubsampledOnlyBelowQuality90)
{
    TempDir dir;
    const QImage photo = makePhotoLike(64, 64, 5);
    // The three pairs are brightness and the two colour channels. "2x2" for the first means one
    // colour sample per 2 x 2 pixels; at 90 and above each pixel has its own. The two qualities
    // sit on either side of the switch.
    for (const auto& [quality, factors] : {std::pair{89, "2x2,1x1,1x1"}, std::pair{90, "1x1,1x1,1x1"}}) {
        const QString path = dir.file(QStringLiteral("q%1.jpg").arg(quality));
        ASSERT_TRUE(writePicture(photo, jpegParams(quality), path));
        QByteArray out;
        ASSERT_EQ(runTool("identify", {"-format", "%[jpeg:sampling-factor]", path}, &out), 0);
        EXPECT_EQ(out.trimmed(), QByteArray(factors)) << quality;
    }
}

TEST(JpegCodec, ReadsFilesWrittenByImageMagick)
{
    TempDir dir;
    const QString source = dir.file("source.png");
    ASSERT_TRUE(makePhotoLike(200, 150, 6).save(source));
    struct Case {
        const char* name;
        QStringList options;
        const char* detail;
        int samples;
        bool progressive;
    };
    // The "!" makes ImageMagick ignore the aspect ratio and give exactly 199 x 147. With an odd
    // width and colour halved across, the last of the 100 colour columns covers a single pixel,
    // where an upsampler's edge handling shows.
    const Case cases[] = {
        {"baseline", {"-quality", "92"}, "YCbCr", 3, false},
        {"progressive", {"-interlace", "JPEG", "-quality", "92"}, "YCbCr Progressive", 3, true},
        {"grey", {"-colorspace", "Gray", "-quality", "92"}, "Grey", 1, false},
        {"grey-progressive", {"-colorspace", "Gray", "-interlace", "JPEG"}, "Grey Progressive", 1, true},
        // ImageMagick stores CMYK with Adobe's YCCK transform.
        {"cmyk", {"-colorspace", "CMYK", "-quality", "92"}, "YCCK", 4, false},
        {"rgb-444", {"-sampling-factor", "1x1", "-quality", "97"}, "YCbCr", 3, false},
        {"odd-422", {"-sampling-factor", "2x1", "-resize", "199x147!"}, "YCbCr", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name) + ".jpg");
        QStringList args{source};
        args << c.options << path;
        ASSERT_EQ(runTool("convert", args), 0);
        const DecodedPicture pic = readPicture(path);
        EXPECT_EQ(pic.params.typeDetail, QString::fromLatin1(c.detail));
        EXPECT_EQ(pic.params.samplesPerPixel, c.samples);
        EXPECT_EQ(pic.params.bitsPerSample, 8);
        EXPECT_EQ(pic.params.progressive, c.progressive);
        const QImage magick = magickDecode(path);
        ASSERT_FALSE(magick.isNull());
        EXPECT_EQ(pic.image.size(), magick.size());
        // Decoders may round the colour conversion differently, so a step or two on a channel is
        // allowed; the mean bound below keeps such differences rare.
        EXPECT_LE(maxChannelDiff(pic.image, magick), 2);
        EXPECT_LT(meanChannelDiff(pic.image, magick), 0.5);
    }
}

// Writes a four-channel JPEG with libjpeg itself, as Photoshop does: Adobe
// marker, inverted channels, optionally transformed to YCCK.
static QByteArray fourChannelJpeg(const QImage& rgb, J_COLOR_SPACE stored)
{
    jpeg_compress_struct ci;
    jpeg_error_mgr err;
    // The error handler has to be in place before the compressor is created, because creating it
    // can already report an error. libjpeg's standard handler ends the process on a fatal error,
    // so no failure path is needed below.
    ci.err = jpeg_std_error(&err);
    jpeg_create_compress(&ci);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output itself and may move it as it grows. Pointer and size can be
    // relied on after jpeg_finish_compress, not before.
    jpeg_mem_dest(&ci, &buffer, &size);
    ci.image_width = JDIMENSION(rgb.width());
    ci.image_height = JDIMENSION(rgb.height());
    ci.input_components = 4;
    ci.in_color_space = JCS_CMYK;
    // The defaults are derived from in_color_space, which must be set first. They also choose a
    // stored colour space, so jpeg_set_colorspace has to come after them to have its say.
    jpeg_set_defaults(&ci);
    jpeg_set_colorspace(&ci, stored);
    jpeg_set_quality(&ci, 95, TRUE);
    jpeg_start_compress(&ci, TRUE);
    std::vector<JSAMPLE> row(std::size_t(rgb.width()) * 4);
    while (ci.next_scanline < ci.image_height) {
        const uchar* in = rgb.constScanLine(int(ci.next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            // Inverted CMYK with black taken out: stored value 255 means no ink.
            const int k = 255 - std::max({in[3 * x], in[3 * x + 1], in[3 * x + 2]});
            // With k = 55, the channels 200, 100 and 50 are stored as 255, 128 and 64, and black
            // as 200. Multiplying back, 128 * 200 / 255 gives 100 and 64 * 200 / 255 gives 50.
            // Pure black has k = 255, which would divide by zero, so its colours are stored as
            // 255, no ink.
            for (int c = 0; c < 3; ++c)
                row[std::size_t(4 * x + c)] = JSAMPLE(k == 255 ? 255 : 255 - (255 - in[3 * x + c] - k) * 255 / (255 - k));
            row[std::size_t(4 * x + 3)] = JSAMPLE(255 - k);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&ci, &r, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    // Copied before the release: destroying the compressor does not free the buffer, which came
    // from malloc and belongs to the caller.
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

TEST(JpegCodec, FourChannelFilesBecomeRgb)
{
    TempDir dir;
    const QImage photo = makePhotoLike(120, 90, 7);
    // Both spaces hold the same picture, so the same comparison serves for both. The stored form
    // appears in typeDetail and in the sample count of 4, while the image itself is plain RGB888.
    for (const auto& [space, detail] : {std::pair{JCS_CMYK, "CMYK"}, std::pair{JCS_YCCK, "YCCK"}}) {
        SCOPED_TRACE(detail);
        const QString path = dir.file(QString::fromLatin1(detail) + ".jpg");
        ASSERT_TRUE(writeBytes(path, fourChannelJpeg(photo, space)));
        const DecodedPicture pic = readPicture(path);
        EXPECT_EQ(pic.params.typeDetail, QString::fromLatin1(detail));
        EXPECT_EQ(pic.params.samplesPerPixel, 4);
        EXPECT_EQ(pic.image.format(), QImage::Format_RGB888);
        EXPECT_LT(meanChannelDiff(pic.image, photo), 3.0);
        const QImage magick = magickDecode(path);
        ASSERT_FALSE(magick.isNull());
        EXPECT_LE(maxChannelDiff(pic.image, magick), 2);
    }
}

TEST(JpegCodec, EstimatesTheSourceQuality)
{
    TempDir dir;
    const QString source = dir.file("source.png");
    ASSERT_TRUE(makePhotoLike(80, 60, 8).save(source));
    // A JPEG has no field for quality; it has to be worked out from the quantisation tables. Grey
    // files are tried as well because they have no colour table to go by.
    for (const int q : {10, 37, 75, 90, 100}) {
        const QString magickFile = dir.file(QStringLiteral("m%1.jpg").arg(q));
        ASSERT_EQ(runTool("convert", {source, "-quality", QString::number(q), magickFile}), 0);
        EXPECT_NEAR(readPictureHeader(magickFile).params.jpegQuality, q, 2) << "ImageMagick q" << q;
        const QString greyFile = dir.file(QStringLiteral("g%1.jpg").arg(q));
        ASSERT_EQ(runTool("convert", {source, "-colorspace", "Gray", "-quality", QString::number(q), greyFile}), 0);
        EXPECT_NEAR(readPictureHeader(greyFile).params.jpegQuality, q, 2) << "grey q" << q;
    }
    // Our own files, and ImageMagick's opinion of them.
    for (const int q : {1, 55, 80, 99}) {
        const QString ours = dir.file(QStringLiteral("o%1.jpg").arg(q));
        ASSERT_TRUE(writePicture(makePhotoLike(80, 60, 8), jpegParams(q), ours));
        // For our own files the estimate has to be exact, so that reading and writing again does
        // not let the quality drift.
        EXPECT_EQ(readPictureHeader(ours).params.jpegQuality, q);
        EXPECT_NEAR(magickQuality(ours), q, 1);
    }
}

TEST(JpegCodec, QualityIsClampedWhenWriting)
{
    const QImage photo = makePhotoLike(32, 32, 9);
    // The range is 1 to 100: 0 and -20 become 1, and 250 becomes 100. Reading the header is
    // enough, since the tables come before the scan.
    for (const auto& [asked, written] : {std::pair{0, 1}, std::pair{-20, 1}, std::pair{250, 100}}) {
        const QByteArray bytes = encodePicture(photo, jpegParams(asked), FileType::JPEG);
        const DecodedPicture back = decodePicture(Span{reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size())},
                                                  "x.jpg", ReadScope::Orvane, true);
        EXPECT_EQ(back.params.jpegQuality, written) << asked;
    }
}

TEST(JpegCodec, Resolution)
{
    TempDir dir;
    const QString source = dir.file("source.png");
    ASSERT_TRUE(makePhotoLike(40, 30, 10).save(source));
    // Read: JFIF in inches, JFIF in centimetres, JFIF aspect ratio only.
    struct ReadCase {
        const char* name;
        QStringList options;
        int dpiX, dpiY;
    };
    // Centimetres are converted and rounded: 118 * 2.54 = 299.72 gives 300, and 1 * 2.54 gives 3.
    // Different values for the axes in the first case show up a swap. Zero means the file states
    // no resolution.
    const ReadCase reads[] = {
        {"inch", {"-units", "PixelsPerInch", "-density", "300x150"}, 300, 150},
        {"cm", {"-units", "PixelsPerCentimeter", "-density", "118"}, 300, 300},
        {"one dot per cm", {"-units", "PixelsPerCentimeter", "-density", "1"}, 3, 3},
        {"none", {}, 0, 0},
    };
    for (const auto& c : reads) {
        const QString path = dir.file(QString::fromLatin1(c.name) + ".jpg");
        // A made picture has no density of its own; the saved PNG has one.
        QStringList args = c.options.isEmpty() ? QStringList{"-size", "40x30", "gradient:"} : QStringList{source};
        args << c.options << path;
        ASSERT_EQ(runTool("convert", args), 0);
        const EncodingParams p = readPictureHeader(path).params;
        EXPECT_EQ(p.dpiX, c.dpiX) << c.name;
        EXPECT_EQ(p.dpiY, c.dpiY) << c.name;
    }

    // Write: our density is what ImageMagick reads.
    EncodingParams p = jpegParams(85);
    // Again unequal on the two axes, and stated in inches, which the unit in the output confirms.
    p.dpiX = 240;
    p.dpiY = 120;
    const QString written = dir.file("written.jpg");
    ASSERT_TRUE(writePicture(makePhotoLike(40, 30, 10), p, written));
    QByteArray out;
    ASSERT_EQ(runTool("identify", {"-format", "%x %y %U", written}, &out), 0);
    EXPECT_EQ(out.trimmed(), QByteArray("240 120 PixelsPerInch"));

    // Without a JFIF density, the EXIF resolution counts.
    EncodingParams noJfif = jpegParams(85);
    // dpiX and dpiY are left unset, so 350 can come from the EXIF block alone.
    noJfif.metadata.exif = cameraExif(Exiv2::bigEndian, 40, 30, 350);
    const QString exifOnly = dir.file("exif-only.jpg");
    ASSERT_TRUE(writePicture(makePhotoLike(40, 30, 10), noJfif, exifOnly));
    const EncodingParams r = readPictureHeader(exifOnly).params;
    EXPECT_EQ(r.dpiX, 350);
    EXPECT_EQ(r.dpiY, 350);
    // ...but a JFIF density wins over it.
    noJfif.dpiX = noJfif.dpiY = 96;
    ASSERT_TRUE(writePicture(makePhotoLike(40, 30, 10), noJfif, exifOnly));
    EXPECT_EQ(readPictureHeader(exifOnly).params.dpiX, 96);
}

TEST(JpegCodec, MetadataSurvivesJpegToJpegAndPng)
{
    TempDir dir;
    const QImage photo = makePhotoLike(120, 80, 11);
    EncodingParams p = jpegParams(90);
    Metadata& m = p.metadata;
    // The block claims 4000 x 3000 for a picture of 120 x 80. The writer must correct the two size
    // tags and leave the others as they are.
    m.exif = cameraExif(Exiv2::littleEndian, 4000, 3000);
    m.icc = srgbProfile();
    ASSERT_FALSE(m.icc.isEmpty());
    m.xmp = QByteArrayLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                              "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"image/jpeg\"/>"
                              "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
    // One IPTC-IIM record: 2:120 caption.
    m.iptc = QByteArray("\x1C\x02\x78\x00\x0B", 5) + QByteArrayLiteral("Lake shore.");
    m.comments = {QStringLiteral("First comment"), QStringLiteral("Zweite Äußerung")};
    // QByteArrayLiteral keeps the whole literal with its zero bytes, at which a plain C string
    // would end. The first marker is to survive. The second is an index of pictures by offset,
    // which would point to the wrong places in a new file.
    m.otherMarkers = {JpegMarker{0xE3, QByteArrayLiteral("Meta\0custom block")},
                      JpegMarker{0xE2, QByteArrayLiteral("MPF\0II*\0stale index")}};

    const QString first = dir.file("first.jpg");
    ASSERT_TRUE(writePicture(photo, p, first));
    const QByteArray firstBytes = readBytes(first);
    // JFIF first, then EXIF, XMP, ICC, Photoshop, the others, comments.
    const std::vector<int> expectedOrder{0xE0, 0xE1, 0xE1, 0xE2, 0xED, 0xE3, 0xFE, 0xFE};
    std::vector<int> order = markerSequence(firstBytes);
    // Keeps the application segments and comments. Tables and frame headers have codes below 0xE0,
    // and the scan marker that ends the walk is dropped by name.
    order.erase(std::remove_if(order.begin(), order.end(), [](int c) { return c < 0xE0 || c == 0xDA; }), order.end());
    EXPECT_EQ(order, expectedOrder);

    const DecodedPicture a = readPicture(first);
    EXPECT_EQ(a.params.metadata.icc, m.icc);
    EXPECT_EQ(a.params.metadata.xmp, m.xmp);
    EXPECT_EQ(a.params.metadata.iptc, m.iptc);
    EXPECT_TRUE(a.params.metadata.photoshop.startsWith(QByteArray("Photoshop 3.0\0", 14)));
    EXPECT_EQ(a.params.metadata.comments, m.comments);
    ASSERT_EQ(a.params.metadata.otherMarkers.size(), 1); // the stale multi-picture index is not written
    EXPECT_EQ(a.params.metadata.otherMarkers[0], m.otherMarkers[0]);
    auto tags = exifTags(a.params.metadata.exif);
    EXPECT_EQ(tags["Exif.Photo.PixelXDimension"], "120");
    EXPECT_EQ(tags["Exif.Photo.PixelYDimension"], "80");
    EXPECT_EQ(tags["Exif.Image.Make"], "Orvane Test Camera");
    // Orientation stays 6: the pixels were not turned, so a viewer still has to do it.
    EXPECT_EQ(tags["Exif.Image.Orientation"], "6");
    EXPECT_EQ(tags["Exif.GPSInfo.GPSLatitude"], "48/1 8/1 2040/100");

    // ImageMagick finds the same blocks in our file.
    EXPECT_EQ(magickProfile(first, "icc"), m.icc);
    EXPECT_EQ(magickProfile(first, "xmp"), m.xmp);
    EXPECT_TRUE(magickProfile(first, "iptc").contains("Lake shore."));
    QByteArray magickExif = magickProfile(first, "exif");
    // The tool may hand the block over with the JPEG segment's prefix, while our reader gives it
    // without; the prefix must go before the bytes can be compared.
    if (magickExif.startsWith(QByteArray("Exif\0\0", 6)))
        magickExif = magickExif.mid(6);
    EXPECT_EQ(magickExif, a.params.metadata.exif);
    // ImageMagick shows only the last of several comments.
    QByteArray comment;
    runTool("identify", {"-format", "%c", first}, &comment);
    EXPECT_EQ(QString::fromUtf8(comment.trimmed()), m.comments.last());

    // JPEG to JPEG again, at another size: nothing lost, sizes follow.
    const QString second = dir.file("second.jpg");
    // The parameters still describe the 120 x 80 picture. The size written to the EXIF block must
    // come from the image passed in.
    ASSERT_TRUE(writePicture(a.image.scaled(60, 40), a.params, second));
    const DecodedPicture b = readPicture(second);
    Metadata expected = a.params.metadata;
    // EXIF is taken out of both sides because its size tags are meant to differ; the comparison
    // then covers the rest of the metadata at once, and the tags are looked at singly below.
    expected.exif.clear();
    Metadata got = b.params.metadata;
    got.exif.clear();
    EXPECT_EQ(got, expected);
    tags = exifTags(b.params.metadata.exif);
    EXPECT_EQ(tags["Exif.Photo.PixelXDimension"], "60");
    EXPECT_EQ(tags["Exif.Image.Model"], "Model 7");

    // JPEG to PNG: what PNG can hold, seen by ImageMagick.
    const QString png = dir.file("third.png");
    ASSERT_TRUE(writePicture(b.image, b.params, png));
    EXPECT_EQ(magickProfile(png, "icc"), m.icc);
    comment.clear();
    runTool("identify", {"-format", "%c", png}, &comment);
    EXPECT_EQ(QString::fromLatin1(comment.trimmed()), m.comments.last()); // a PNG tEXt chunk is Latin-1
    // ImageMagick 6 ignores XMP in PNG; Exiv2 reads it.
    auto image = Exiv2::ImageFactory::open(png.toStdString());
    image->readMetadata();
    EXPECT_EQ(image->xmpData()["Xmp.dc.format"].toString(), "image/jpeg");
    const DecodedPicture c = readPicture(png);
    // Byte for byte the same, because the picture keeps its size of 60 x 40 on the way to PNG and
    // the size tags need no change.
    EXPECT_EQ(c.params.metadata.exif, b.params.metadata.exif);
    EXPECT_EQ(c.params.metadata.icc, m.icc);
    EXPECT_EQ(c.params.metadata.xmp, m.xmp);
}

TEST(JpegCodec, LargeProfileIsSplitAndReassembled)
{
    // An ICC profile larger than one segment travels in numbered chunks: an
    // sRGB profile with a description of 70,000 characters (140 kB in UTF-16).
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", std::string(70000, 'a').c_str());
    cmsWriteTag(srgb, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    const QByteArray profile = testsupport::lcmsProfileBytes(srgb);
    // A segment holds at most 65533 bytes after its length field, and 14 go to the ICC name, chunk
    // number and count, leaving 65519. The profile lies between two and three times that, so three
    // segments are expected.
    ASSERT_GT(profile.size(), 2 * 65519);
    ASSERT_LT(profile.size(), 3 * 65519);
    EncodingParams p = jpegParams(80);
    p.metadata.icc = profile;
    const QByteArray bytes = encodePicture(makePhotoLike(32, 32, 12), p, FileType::JPEG);
    const std::vector<int> markers = markerSequence(bytes);
    // The three chunks share the marker 0xE2. That their order and numbering are right shows in
    // the comparison of the joined profile.
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE2), 3);
    const DecodedPicture back = decodePicture(Span{reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size())},
                                              "x.jpg", ReadScope::Orvane, true);
    EXPECT_EQ(back.params.metadata.icc, profile);
}

TEST(JpegCodec, HeaderOnlyReadsParametersWithoutPixels)
{
    TempDir dir;
    EncodingParams p = jpegParams(70);
    p.dpiX = p.dpiY = 200;
    p.metadata.comments = {QStringLiteral("note")};
    const QString path = dir.file("h.jpg");
    ASSERT_TRUE(writePicture(makePhotoLike(300, 200, 13), p, path));
    const DecodedPicture h = readPictureHeader(path);
    // A null image with the right width and height shows that the size came from the frame header
    // and no pixels were decoded.
    EXPECT_TRUE(h.image.isNull());
    EXPECT_EQ(h.params.width, 300);
    EXPECT_EQ(h.params.height, 200);
    EXPECT_EQ(h.params.dpiX, 200);
    EXPECT_EQ(h.params.jpegQuality, 70);
    EXPECT_EQ(h.params.metadata.comments, p.metadata.comments);
    EXPECT_EQ(typeDescription(h.params), QStringLiteral("JPEG Bitmap (JPG) YCbCr"));
}

TEST(JpegCodec, DamagedFilesGiveAClearError)
{
    TempDir dir;
    const QString good = dir.file("good.jpg");
    const QString progressive = dir.file("progressive.jpg");
    ASSERT_TRUE(writePicture(makePhotoLike(200, 160, 14), jpegParams(90), good));
    ASSERT_EQ(runTool("convert", {good, "-interlace", "JPEG", progressive}), 0);
    const QByteArray bytes = readBytes(good);
    const QByteArray progressiveBytes = readBytes(progressive);

    // Two bytes of marker, two of length and one of precision come before the height, so it sits
    // at offsets 5 and 6 from the frame marker.
    QByteArray zeroHeight = bytes;
    const qsizetype sof = zeroHeight.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    zeroHeight[sof + 5] = 0;
    zeroHeight[sof + 6] = 0;
    QByteArray scrambledHeader = bytes;
    // The first three bytes stay as they are, so the file is still recognised as a JPEG and fails
    // inside the codec, not for want of a known signature.
    for (qsizetype i = 3; i < 60; ++i)
        scrambledHeader[i] = char(scrambledHeader[i] ^ 0x5A);
    QByteArray noFrame = bytes;
    noFrame[sof + 1] = char(0xC8); // a marker type reserved for extensions

    // These files break before any row can be decoded, so there is nothing to show and an error is
    // the right answer. Files with some usable rows are handled differently, as
    // DamagedFilesShowWhatIsLeftAsDjpegShowsIt checks.
    const std::pair<const char*, QByteArray> cases[] = {
        {"headers cut", bytes.left(120)},
        {"progressive headers cut", progressiveBytes.left(progressiveBytes.indexOf(QByteArray("\xFF\xDA", 2)))},
        {"signature only", bytes.left(3)},
        {"zero height", zeroHeight},
        {"scrambled header", scrambledHeader},
        {"reserved frame marker", noFrame},
    };
    for (const auto& [name, data] : cases) {
        const QString path = dir.file("bad.jpg");
        ASSERT_TRUE(writeBytes(path, data));
        EXPECT_THROW(readPicture(path), ImagingError) << name;
    }
}

TEST(JpegCodec, MissingEndMarkerAloneKeepsThePicture)
{
    // Some writers and cut-short downloads lose only the final two bytes;
    // every row is still there.
    const QImage photo = makePhotoLike(120, 90, 16);
    for (const int quality : {80, 95}) { // 4:2:0 and 4:4:4 block rows
        const QByteArray bytes = encodePicture(photo, jpegParams(quality), FileType::JPEG);
        // Makes sure that the last two bytes are the end marker; otherwise chopping them off would
        // remove picture data and test something else.
        ASSERT_TRUE(bytes.endsWith(QByteArray("\xFF\xD9", 2)));
        auto decode = [](const QByteArray& b) {
            return decodePicture(Span{reinterpret_cast<const uchar*>(b.constData()), std::size_t(b.size())}, "e.jpg",
                                 ReadScope::Orvane, false);
        };
        const DecodedPicture whole = decode(bytes);
        const DecodedPicture noEnd = decode(bytes.chopped(2));
        // The height of 90 is no multiple of 8 or 16, so the last row of blocks is a partial one
        // at both qualities, and it must not be lost or marked as damaged.
        EXPECT_EQ(noEnd.image, whole.image) << quality;
        EXPECT_FALSE(noEnd.damaged) << quality;
        // A quarter fewer loses real rows.
        EXPECT_TRUE(decode(bytes.chopped(bytes.size() / 4)).damaged) << quality;
    }
}

TEST(JpegCodec, ExifGivenWithItsSegmentPrefixIsWrittenOnce)
{
    EncodingParams p = jpegParams(80);
    const QByteArray block = cameraExif(Exiv2::littleEndian, 10, 10);
    // The writer must drop this prefix: JPEG adds its own, and PNG wants the bare block. A doubled
    // prefix would show below, where the block has to start with "II*", the little-endian TIFF
    // mark.
    p.metadata.exif = QByteArray("Exif\0\0", 6) + block;
    for (const FileType type : {FileType::JPEG, FileType::PNG}) {
        const QByteArray bytes = encodePicture(makePhotoLike(24, 16, 17), p, type);
        const DecodedPicture back = decodePicture(Span{reinterpret_cast<const uchar*>(bytes.constData()), std::size_t(bytes.size())},
                                                  "x", ReadScope::Orvane, true);
        ASSERT_TRUE(back.params.metadata.exif.startsWith("II*")) << int(type);
        EXPECT_EQ(exifTags(back.params.metadata.exif)["Exif.Photo.PixelXDimension"], "24");
    }
}

TEST(JpegCodec, CorruptScanDataNeverCrashes)
{
    const QByteArray bytes = encodePicture(makePhotoLike(96, 64, 15), jpegParams(85), FileType::JPEG);
    const qsizetype scan = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    // Flipping bytes inside the entropy-coded data either still decodes (to
    // wrong pixels, as any viewer shows them) or gives our error; nothing else.
    for (qsizetype at = scan + 20; at < bytes.size() - 2; at += 97) {
        QByteArray damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0xFF);
        try {
            const DecodedPicture p = decodePicture(Span{reinterpret_cast<const uchar*>(damaged.constData()), std::size_t(damaged.size())},
                                                   "d.jpg", ReadScope::Orvane, false);
            EXPECT_EQ(p.image.size(), QSize(96, 64));
        } catch (const ImagingError&) {
        }
    }
}

TEST(JpegCodec, EndlessProgressionIsRefused)
{
    // A progressive file whose first scan repeats hundreds of times: tiny, but
    // a decoder without a limit would run through every repetition.
    TempDir dir;
    const QString path = dir.file("p.jpg");
    ASSERT_EQ(runTool("convert", {"-size", "64x64", "gradient:", "-interlace", "JPEG", path}), 0);
    const QByteArray bytes = readBytes(path);
    const qsizetype sos = bytes.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(sos, 0);
    // The first scan runs to the next marker that is not a stuffed byte or restart.
    qsizetype end = sos + 2;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    // The length behind the marker includes itself, so adding it lands on the first byte of coded
    // data.
    end += (d[end] << 8) | d[end + 1];
    // In coded data, FF 00 stands for a plain FF, and FF D0 to FF D7 are restart markers; other
    // codes after FF end the scan.
    while (end + 1 < bytes.size() && !(d[end] == 0xFF && d[end + 1] != 0 && (d[end + 1] < 0xD0 || d[end + 1] > 0xD7)))
        ++end;
    QByteArray endless = bytes.left(end);
    // Header and data together make a complete scan, so copies can follow one another and the file
    // stays well formed in its structure.
    const QByteArray scan = bytes.mid(sos, end - sos);
    for (int i = 0; i < 600; ++i)
        endless += scan;
    endless += QByteArray("\xFF\xD9", 2);
    ASSERT_TRUE(writeBytes(path, endless));
    try {
        readPicture(path);
        FAIL() << "a file with 600 scans was accepted";
    } catch (const ImagingError& e) {
        // The wording is checked as well, so that a refusal for some other reason does not pass.
        EXPECT_TRUE(e.message().contains("scans")) << e.message().toStdString();
    }
}

TEST(JpegCodec, TooLargeForJpegIsRefusedWhenWriting)
{
    // JPEG stores width and height in 16 bits, 65535 at most. One row keeps the picture small, and
    // its pixels can stay unset, as the size alone decides.
    const QImage wide(70000, 1, QImage::Format_RGB888);
    EXPECT_THROW(encodePicture(wide, jpegParams(80), FileType::JPEG), ImagingError);
}

namespace {

// A progressive JPEG of a few kilobytes whose frame claims width x height:
// a small file's header with the size patched, cut after its first scans.
QByteArray hostileProgressive(const TempDir& dir, int width, int height)
{
    // An empty result tells the caller that a step failed. Width and height must fit in 16 bits.
    const QString small = dir.file("small.png");
    const QString progressive = dir.file("small-progressive.jpg");
    if (!makePhotoLike(256, 256, 9).save(small)
        || runTool("convert", {small, "-quality", "90", "-sampling-factor", "2x2", "-interlace", "JPEG", progressive}) != 0)
        return {};
    QByteArray bytes = readBytes(progressive);
    // FF C2 starts a progressive frame. Height comes first at offset 5, then width at 7, high byte
    // first: 16000 is 0x3E80, stored as 3E 80.
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    if (sof < 0)
        return {};
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes.left(6 * 1024);
}

} // namespace

TEST(JpegCodec, PicturesInSeveralScansAreReadOnlyWithinTheMemoryBudget)
{
    TempDir dir;
    // 6 KB claiming 16000 x 16000: the picture and the coefficients of every
    // block would take some 1.5 GB, more than the default budget allows.
    const QByteArray hostile = hostileProgressive(dir, 16000, 16000);
    ASSERT_FALSE(hostile.isEmpty());
    ASSERT_TRUE(writeBytes(dir.file("hostile.jpg"), hostile));
    try {
        readPicture(dir.file("hostile.jpg"));
        FAIL() << "the 16000 x 16000 claim was decoded";
    } catch (const ImagingError& e) {
        EXPECT_TRUE(e.message().contains("memory") && e.message().contains("ORVANE_MAX_MEMORY_MB"))
            << e.message().toStdString();
    }

    // A real 2000 x 1500 photo: 9 MB of pixels, and as progressive 9 MB of
    // coefficients beside them at any scale. A one-scan file streams, needing
    // no more than its pixels.
    const QString baseline = dir.file("baseline.jpg");
    const QString progressive = dir.file("progressive.jpg");
    ASSERT_TRUE(writePicture(makePhotoLike(2000, 1500, 3), jpegParams(85), baseline));
    ASSERT_EQ(runTool("convert", {baseline, "-interlace", "JPEG", progressive}), 0);
    // A size hint lets it be read at a quarter of its size, which fits.
    const struct {
        QString path;
        const char* budgetMb;
        QSize hint;
        QSize read; // empty: refused
    } cases[] = {
        {baseline, "12", {}, {2000, 1500}},
        {progressive, "12", {}, {}},
        {progressive, "12", {500, 375}, {500, 375}},
        {progressive, "24", {}, {2000, 1500}},
        {progressive, "not a number", {}, {2000, 1500}}, // the default, 1 GiB
    };
    for (const auto& c : cases) {
        const testsupport::ScopedEnv budget("ORVANE_MAX_MEMORY_MB", c.budgetMb);
        const SizeHint hint = [&c](const EncodingParams&) { return c.hint; };
        try {
            // A case that should be refused but decodes fails here too, as its empty size of -1 x
            // -1 matches no image.
            EXPECT_EQ(readPicture(c.path, ReadScope::Orvane, hint).image.size(), c.read)
                << c.budgetMb << " " << c.path.toStdString();
        } catch (const ImagingError& e) {
            EXPECT_TRUE(c.read.isEmpty()) << c.budgetMb << " " << e.message().toStdString();
        }
    }
}

namespace {

// Where the n-th (from 1) marker with this code starts, or -1. Scan data
// cannot hold a marker code, so searching the bytes is exact.
qsizetype nthMarker(const QByteArray& jpeg, uchar code, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        // Starting one byte past the last find moves on to the next marker; the initial -1 makes
        // the first search begin at byte 0.
        at = jpeg.indexOf(QByteArray("\xFF", 1) + char(code), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// The length counts its own two bytes but not the marker, so a payload of 4 is written as 00 06.
// Payloads can have 65533 bytes at most, as the length has 16 bits.
QByteArray segment(uchar code, const QByteArray& payload)
{
    const qsizetype length = payload.size() + 2;
    return QByteArray("\xFF", 1) + char(code) + char(length >> 8) + char(length & 0xFF) + payload;
}

// An Ultra HDR photo as phones write it: the primary picture with an XMP
// gain-map description and a multi-picture index (APP2 "MPF"), followed
// after its end marker by the gain map, a JPEG of its own.
QByteArray withGainMap(const QByteArray& primary, const QByteArray& gainMap)
{
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
                           + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                             "22-rdf-syntax-ns#\"><rdf:Description xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" "
                             "hdrgm:Version=\"1.0\"/></rdf:RDF></x:xmpmeta>";
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    const auto le32 = [&](quint32 v) { return le16(int(v & 0xFFFF)) + le16(int(v >> 16)); };
    // Name, TIFF header, entry count, three entries of 12 bytes, the link to the next directory
    // and two picture records of 16 bytes: 86 in all. The index states the size of the file that
    // contains it, so its own size has to be known beforehand; a change to the bytes below must be
    // matched here.
    const qsizetype mpfSize = 4 + 8 + 2 + 3 * 12 + 4 + 32;
    // The two new segments add their payloads and four bytes each for marker and length. The sum
    // is also the position at which the gain map starts.
    const quint32 primarySize = quint32(primary.size() + 4 + xmp.size() + 4 + mpfSize);
    QByteArray mpf("MPF\0II*\0", 8);
    mpf += le32(8) + le16(3);
    mpf += le16(0xB000) + le16(7) + le32(4) + "0100";                // version
    mpf += le16(0xB001) + le16(4) + le32(1) + le32(2);               // two pictures
    // The 32 bytes of records do not fit into the entry, so it holds their offset from the TIFF
    // header: 8 + 2 + 36 + 4 = 50, right behind the directory.
    mpf += le16(0xB002) + le16(7) + le32(32) + le32(8 + 2 + 36 + 4); // their entries
    mpf += le32(0);
    mpf += le32(0x030000) + le32(primarySize) + le32(0) + le32(0);
    // Offsets count from the TIFF header inside the index, not from the start of the file. The
    // part subtracted is what lies before it: start marker, the whole XMP segment, the index's
    // marker and length, and "MPF" with its zero.
    mpf += le32(0) + le32(quint32(gainMap.size())) + le32(primarySize - quint32(2 + 4 + xmp.size() + 4 + 4)) + le32(0);
    // The new segments go in right behind the two bytes of the start marker, and the gain map
    // follows the primary's end marker, where a decoder of the first picture has already stopped.
    return primary.left(2) + segment(0xE1, xmp) + segment(0xE2, mpf) + primary.mid(2) + gainMap;
}

} // namespace

TEST(JpegCodec, DamagedFilesShowWhatIsLeftAsDjpegShowsIt)
{
    TempDir dir;
    const QString baseline = dir.file("baseline.jpg"), progressive = dir.file("progressive.jpg"),
                  restarts = dir.file("restarts.jpg");
    ASSERT_TRUE(writePicture(makePhotoLike(240, 176, 21), jpegParams(85), baseline));
    // jpegtran rearranges the coefficients without decoding them to pixels, so the three files
    // show the same picture. With "-restart 1" a restart marker follows each row of blocks.
    ASSERT_EQ(runTool("jpegtran", {"-progressive", "-outfile", progressive, baseline}), 0);
    ASSERT_EQ(runTool("jpegtran", {"-restart", "1", "-outfile", restarts, baseline}), 0);
    const QByteArray b = readBytes(baseline), p = readBytes(progressive), r = readBytes(restarts);
    const QByteArray gain = encodePicture(makePhotoLike(60, 44, 22), jpegParams(70), FileType::JPEG);

    const qsizetype sos = nthMarker(b, 0xDA, 1);
    // The first byte of coded data: marker, then the header whose length includes its own two
    // bytes.
    const qsizetype scanData = sos + 2 + ((uchar(b[sos + 2]) << 8) | uchar(b[sos + 3]));
    // A restart interval in the middle loses 30 bytes: the decoder meets the
    // next restart marker early and picks up after it.
    const qsizetype fifthRestart = nthMarker(r, 0xD4, 1);
    ASSERT_GT(fifthRestart, 0);
    const QByteArray restartCut = r.left(fifthRestart - 60) + r.mid(fifthRestart - 30);

    // Damaged pictures are returned with their flag set, whole ones without it, and a file with
    // not even one row of blocks is refused. Loss behind the picture's own end, such as in a gain
    // map, does not count as damage.
    enum Expect { Damaged, Whole, Refused };
    const struct {
        const char* name;
        QByteArray bytes;
        Expect expect;
    } cases[] = {
        {"baseline cut in half", b.left(b.size() / 2), Damaged},
        {"progressive cut in half", p.left(p.size() / 2), Damaged},
        {"progressive cut between scans", p.left(nthMarker(p, 0xDA, 3)), Damaged},
        {"a restart interval cut short", restartCut, Damaged},
        {"baseline without its end marker", b.chopped(2), Whole},
        {"progressive without its end marker", p.chopped(2), Whole},
        {"Ultra HDR: multi-picture index and a gain map after the picture", withGainMap(b, gain), Whole},
        {"Ultra HDR cut inside its gain map", withGainMap(b, gain).chopped(gain.size() / 2), Whole},
        {"ends after the scan header", b.left(scanData), Refused},
        {"ends inside the first row of blocks", b.left(scanData + 40), Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("case.jpg");
        const QString reference = dir.file("case.ppm");
        ASSERT_TRUE(writeBytes(path, c.bytes));
        if (c.expect == Refused) {
            EXPECT_THROW(readPicture(path), ImagingError);
            // A refused file gives no picture, so there is nothing to compare with djpeg.
            continue;
        }
        DecodedPicture ours;
        ASSERT_NO_THROW(ours = readPicture(path));
        EXPECT_EQ(ours.damaged, c.expect == Damaged);
        // djpeg's exit code is not checked, so an old file must not stay behind; if the tool
        // writes nothing, the size comparison fails.
        QFile::remove(reference);
        runTool("djpeg", {"-ppm", "-outfile", reference, path}); // exits 2 after warnings
        const QImage theirs(reference);
        ASSERT_EQ(ours.image.size(), theirs.size());
        // No tolerance: the rows filled in after the damage must match djpeg's as well as the
        // sound ones.
        EXPECT_EQ(maxChannelDiff(ours.image, theirs), 0);
    }

    // Written again, the Ultra HDR photo keeps its XMP but not the index of
    // pictures that are no longer behind it.
    const DecodedPicture hdr = decodePicture(Span{reinterpret_cast<const uchar*>(withGainMap(b, gain).constData()),
                                                  std::size_t(withGainMap(b, gain).size())},
                                             "hdr.jpg", ReadScope::Orvane, false);
    EncodingParams again = hdr.params;
    again.jpegQuality = 85;
    const QByteArray rewritten = encodePicture(hdr.image, again, FileType::JPEG);
    EXPECT_TRUE(rewritten.contains("hdr-gain-map"));
    EXPECT_FALSE(rewritten.contains(QByteArray("MPF\0", 4)));
}
