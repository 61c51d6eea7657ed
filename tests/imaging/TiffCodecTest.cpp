/*
 * Checks TIFF reading and writing by encoding pictures to bytes, decoding them again and comparing
 * pixels, parameters and metadata with what went in. The same files are also held against outside
 * programs and libraries: ImageMagick, libtiff, its command-line tools and Exiv2. Those tools open
 * files by path, so the bytes first go into a temporary directory. Unusual sample depths are
 * written straight through libtiff, and the formulas that fill those files also predict the
 * decoded pixels. The memory test sets a process-wide environment variable and removes it at its
 * end.
 */
#include "BmpGifTiffSupport.h"
#include "support/MetadataFixtures.h"

#include "imaging/Quantize.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace imaging;
using testsupport::maxChannelDiff;
using testsupport::meanChannelDiff;

namespace {

QByteArray encodeTiff(const QImage& picture, const EncodingParams& params)
{
    return encodePicture(picture, params, FileType::TIFF);
}

// With dpi left at 0 the file carries no resolution, and the decoder is expected to report 0
// again. The bits and samples are a request: fax schemes still write one bit per pixel.
EncodingParams tiffParams(TiffCompression scheme, int bits, int samples, int dpi = 0)
{
    EncodingParams p = bgt::depth(bits, samples, dpi);
    p.tiffCompression = scheme;
    return p;
}

// Owns the libtiff handle and closes it when the scope ends. A failed open leaves tif null, which
// field16 and the destructor both allow for, but code that passes tif to libtiff directly has to
// check it first.
struct TiffFile {
    explicit TiffFile(const QString& path) : tif(TIFFOpen(path.toLocal8Bit().constData(), "r")) {}
    ~TiffFile()
    {
        if (tif)
            TIFFClose(tif);
    }
    // Returns -1 both for a file that did not open and for a tag that is not there; a 16-bit value
    // lies in 0 to 65535, so the two cannot be confused. TIFFGetField is variadic and writes
    // through the pointer unchecked, so use this just for tags that libtiff hands out as one
    // 16-bit number.
    int field16(ttag_t tag) const
    {
        std::uint16_t v = 0;
        return tif && TIFFGetField(tif, tag, &v) ? v : -1;
    }
    TIFF* tif;
};

// The three channels are equal in each pixel, which lets the picture be stored with one sample.
// The level wraps at 256: x = 40, y = 2 gives 280 + 6 = 286, stored as 30.
QImage greyPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* p = img.scanLine(y);
        for (int x = 0; x < width; ++x, p += 3)
            p[0] = p[1] = p[2] = uchar((x * 7 + y * 3) & 0xFF);
    }
    return img;
}

// The names serve as trace labels and as part of file names, so they have to differ from each
// other. The switch has no default, which lets the compiler warn when a new enumerator is missing
// here.
const char* schemeName(TiffCompression c)
{
    switch (c) {
    case TiffCompression::None: return "none";
    case TiffCompression::CcittRle: return "ccitt rle";
    case TiffCompression::G3Fax1D: return "g3 1d";
    case TiffCompression::G3Fax2D: return "g3 2d";
    case TiffCompression::G4Fax: return "g4";
    case TiffCompression::Lzw: return "lzw";
    case TiffCompression::PackBits: return "packbits";
    case TiffCompression::Deflate: return "deflate";
    case TiffCompression::Jpeg: return "jpeg";
    }
    return "?";
}

} // namespace

// Runs each scheme with each picture, decodes the bytes with our reader, then has ImageMagick and
// libtiff look at the same bytes on disk. The trace names the pair that failed.
TEST(TiffCodec, EverySchemeWritesWhatWeAndImageMagickReadBack)
{
    struct Scheme {
        TiffCompression scheme;
        int tag;            // Compression tag in the file
        const char* word;   // in the type description
        const char* magick; // ImageMagick's name for it
    };
    // The two Group 3 rows share tag, description and ImageMagick name, so only the decoded
    // tiffCompression tells 1D from 2D. ImageMagick likewise says RLE for both CCITT RLE and
    // PackBits; there the numeric tag decides.
    const Scheme schemes[] = {
        {TiffCompression::None, COMPRESSION_NONE, "Uncompressed", "None"},
        {TiffCompression::CcittRle, COMPRESSION_CCITTRLE, "CCITT 1D", "RLE"},
        {TiffCompression::G3Fax1D, COMPRESSION_CCITTFAX3, "Group 3 Fax", "Fax"},
        {TiffCompression::G3Fax2D, COMPRESSION_CCITTFAX3, "Group 3 Fax", "Fax"},
        {TiffCompression::G4Fax, COMPRESSION_CCITTFAX4, "Group 4 Fax", "Group4"},
        {TiffCompression::Lzw, COMPRESSION_LZW, "LZW", "LZW"},
        {TiffCompression::PackBits, COMPRESSION_PACKBITS, "PackBits", "RLE"},
        {TiffCompression::Deflate, COMPRESSION_ADOBE_DEFLATE, "Deflate", "Zip"},
        {TiffCompression::Jpeg, COMPRESSION_JPEG, "JPEG", "JPEG"},
    };
    const QImage photo = testsupport::makePhotoLike(83, 61, 3);
    struct Picture {
        const char* name;
        QImage image;
        int bits, samples;
    };
    // Widths such as 77 at one bit do not fill the last byte of a row (10 bytes with 3 bits left
    // over), so row padding is exercised too.
    const Picture pictures[] = {
        {"photo", photo, 8, 3},
        {"black and white", bgt::blackWhite(77, 40), 1, 1},
        {"16 colours", bgt::fewColours(50, 33, 16), 4, 1},
        {"grey", greyPicture(64, 48), 8, 1},
        {"alpha", bgt::withAlpha(45, 30), 8, 4},
    };
    testsupport::TempDir dir;
    for (const auto& s : schemes) {
        // Relies on libtiff's numbering: no compression is 1, the CCITT schemes are 2 to 4 and the
        // others used here are higher.
        const bool fax = s.tag != COMPRESSION_NONE && s.tag <= COMPRESSION_CCITTFAX4;
        for (const auto& pic : pictures) {
            SCOPED_TRACE(std::string(schemeName(s.scheme)) + " / " + pic.name);
            EncodingParams params = tiffParams(s.scheme, pic.bits, pic.samples, 200);
            params.jpegQuality = 95;
            const QByteArray bytes = encodeTiff(pic.image, params);
            const DecodedPicture d = bgt::decodeBytes(bytes, "x.tif");
            // JPEG holds grey and colour only; the rest falls back to LZW.
            const bool jpegFallback = s.scheme == TiffCompression::Jpeg && QByteArray(pic.name) != "photo"
                && QByteArray(pic.name) != "grey";
            // The decoder must report the scheme that was really used, so a JPEG request for the
            // alpha picture is expected to come back as LZW.
            EXPECT_EQ(d.params.tiffCompression, jpegFallback ? TiffCompression::Lzw : s.scheme);
            EXPECT_EQ(d.params.typeDetail, QLatin1String(jpegFallback ? "LZW" : s.word));
            EXPECT_EQ(d.params.dpiX, 200);

            // Fax schemes write black and white; a colour picture is ordered-dithered first.
            QImage expected = pic.image;
            // The loss happens in the dithering, before compression. Measured against the dithered
            // picture, a fax file must therefore match exactly.
            if (fax)
                expected = ditherToMono(pic.image);
            // A JPEG request that fell back to LZW is lossless and is held to an exact match like
            // the others.
            const bool lossy = s.scheme == TiffCompression::Jpeg && !jpegFallback;
            if (lossy) {
                EXPECT_LT(meanChannelDiff(d.image, expected), 2.5);
            } else {
                EXPECT_EQ(maxChannelDiff(d.image, expected), 0);
            }
            // For fax schemes this holds whatever depth was asked for: the photo is requested with
            // 8 bits and 3 samples and still reads back with 1 bit per pixel.
            if (fax || QByteArray(pic.name) == "black and white") {
                EXPECT_EQ(d.image.format(), QImage::Format_Mono);
                EXPECT_EQ(d.params.bitsPerPixel(), 1);
            } else if (QByteArray(pic.name) == "alpha") {
                EXPECT_EQ(d.image.format(), QImage::Format_ARGB32);
                EXPECT_EQ(d.params.bitsPerPixel(), 32);
            } else {
                // The stored depth is expected, not the depth of the decoded image: 16 colours
                // give 4 x 1 = 4 bits, the photo 8 x 3 = 24.
                EXPECT_EQ(d.params.bitsPerPixel(), pic.bits * pic.samples);
            }

            const QString path = dir.file(QStringLiteral("%1-%2.tif").arg(schemeName(s.scheme), pic.name));
            ASSERT_TRUE(testsupport::writeBytes(path, bytes));
            EXPECT_EQ(bgt::identify("%C", path), QLatin1String(jpegFallback ? "LZW" : s.magick));
            TiffFile file(path);
            EXPECT_EQ(file.field16(TIFFTAG_COMPRESSION), jpegFallback ? COMPRESSION_LZW : s.tag);
            if (fax) { // fax files store white as 0
                EXPECT_EQ(file.field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
            }
            const QImage theirs = testsupport::magickDecode(path);
            ASSERT_FALSE(theirs.isNull());
            // Both sides decode the same file, so the loss of JPEG encoding cancels out. The 2
            // levels allow for differences between decoders.
            EXPECT_LE(maxChannelDiff(theirs, d.image), lossy ? 2 : 0);
        }
    }
}

// The other direction: ImageMagick converts PNG sources into kinds of TIFF that our writer is not
// asked for here, and our reading is compared with ImageMagick's own or with the source.
TEST(TiffCodec, ReadsWhatImageMagickWrites)
{
    testsupport::TempDir dir;
    const QString photo = bgt::savePng(dir, "photo.png", testsupport::makePhotoLike(70, 52, 6));
    const QString alpha = bgt::savePng(dir, "alpha.png", bgt::withAlpha(40, 36));
    const QString second = bgt::savePng(dir, "second.png", bgt::fewColours(30, 20, 9));
    // One conversion and what our reader must report for it. The args go between the source and
    // the output path on the command line; bits and samples describe the stored file, format the
    // decoded image.
    struct Case {
        const char* name;
        QStringList args;
        QString source;
        const char* detail;
        int bits, samples;
        QImage::Format format;
        int tolerance; // largest difference from ImageMagick's reading, or with one of these:
    };
    // Both markers lie outside 0 to 255, the range of a channel difference, so they cannot be
    // taken for a plain limit. A tolerance of 1002 means at most 2 levels from the source.
    constexpr int kMeanOnly = -1;          // mean difference from ImageMagick's reading at most 1.5
    constexpr int kAgainstSource = 1000;   // + n: at most n from the source picture
    const QStringList none{"-compress", "None"};
    // Stored depth and decoded format are separate: a 16-bit file reports 16 bits but decodes to
    // 8-bit RGB888. CMYK and RGBA both have 4 samples, and the expected format tells them apart.
    // In the multi-page case the extra picture name in the args becomes the second page.
    const Case cases[] = {
        {"tiled", QStringList{"-define", "tiff:tile-geometry=16x16", "-compress", "LZW"}, photo, "LZW", 8, 3,
         QImage::Format_RGB888, 0},
        {"16-bit", QStringList{"-depth", "16"} + none, photo, "Uncompressed", 16, 3, QImage::Format_RGB888, 1},
        {"cmyk", QStringList{"-colorspace", "CMYK", "-depth", "8"} + none, photo, "Uncompressed", 8, 4,
         QImage::Format_RGB888, 1},
        {"palette", QStringList{"-type", "Palette", "-colors", "50", "-compress", "RLE"}, photo, "PackBits", 8, 1,
         QImage::Format_RGB888, 1}, // 16-bit colour map entries

        {"palette 4-bit", QStringList{"-type", "Palette", "-colors", "16", "-depth", "4"} + none, photo,
         "Uncompressed", 4, 1, QImage::Format_RGB888, 0},
        {"grey", QStringList{"-colorspace", "Gray", "-compress", "Zip"}, photo, "Deflate", 8, 1,
         QImage::Format_RGB888, 0},
        {"grey 4-bit", QStringList{"-colorspace", "Gray", "-depth", "4"} + none, photo, "Uncompressed", 4, 1,
         QImage::Format_RGB888, 0},
        {"grey min-is-white", QStringList{"-colorspace", "Gray", "-define", "quantum:polarity=min-is-white"} + none,
         photo, "Uncompressed", 8, 1, QImage::Format_RGB888, 0},
        {"planes", QStringList{"-interlace", "Plane", "-compress", "LZW"}, photo, "LZW", 8, 3, QImage::Format_RGB888, 0},
        {"jpeg", QStringList{"-compress", "JPEG", "-quality", "90"}, photo, "JPEG", 8, 3, QImage::Format_RGB888, 1},
        {"rgba", QStringList{"-compress", "LZW"}, alpha, "LZW", 8, 4, QImage::Format_ARGB32, 0},
        {"group 4", QStringList{"-monochrome", "-compress", "Group4"}, photo, "Group 4 Fax", 1, 1,
         QImage::Format_Mono, 0},
        {"group 3", QStringList{"-monochrome", "-compress", "Fax"}, photo, "Group 3 Fax", 1, 1, QImage::Format_Mono,
         0},
        {"multi-page", QStringList{second, "-compress", "LZW"}, photo, "LZW", 8, 3, QImage::Format_RGB888, 0},
        // ImageMagick's own Lab reading is off by up to 19 levels; what it
        // wrote in 16 bits must come back as the source, in 8 bits about as
        // close as ImageMagick gets.
        {"cielab", QStringList{"-colorspace", "Lab"} + none, photo, "Uncompressed", 8, 3, QImage::Format_RGB888,
         kMeanOnly},
        // Uncompressed YCbCr goes through libtiff's RGBA interface.
        {"ycbcr", QStringList{"-colorspace", "YCbCr", "-depth", "8"} + none, photo, "Uncompressed", 8, 3,
         QImage::Format_RGB888, 1},
        {"cielab 16-bit", QStringList{"-colorspace", "Lab", "-depth", "16"} + none, photo, "Uncompressed", 16, 3,
         QImage::Format_RGB888, kAgainstSource + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QString::fromLatin1(c.name).replace(' ', '_') + ".tif");
        // ImageMagick applies settings in command-line order, so the source comes first and the
        // output path last.
        ASSERT_TRUE(bgt::magick(QStringList{c.source} + c.args + QStringList{path}));
        {
            // The file really is of the kind the case is about.
            TiffFile file(path);
            ASSERT_TRUE(file.tif);
            // Without these checks a conversion that ignored an option would leave an ordinary
            // file, and the case would pass without testing its feature. The handle is closed at
            // the end of this block, before our reader opens the file.
            const QByteArray name(c.name);
            if (name == "tiled") {
                EXPECT_TRUE(TIFFIsTiled(file.tif));
            } else if (name == "planes") {
                EXPECT_EQ(file.field16(TIFFTAG_PLANARCONFIG), PLANARCONFIG_SEPARATE);
            } else if (name == "grey min-is-white") {
                EXPECT_EQ(file.field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
            } else if (name == "multi-page") {
                EXPECT_EQ(TIFFNumberOfDirectories(file.tif), 2);
            } else if (name == "ycbcr") {
                EXPECT_EQ(file.field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_YCBCR);
            } else if (name.startsWith("cielab")) {
                EXPECT_EQ(file.field16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_CIELAB);
            }
        }
        const DecodedPicture d = readPicture(path);
        EXPECT_EQ(d.params.typeDetail, QLatin1String(c.detail));
        EXPECT_EQ(d.params.bitsPerSample, c.bits);
        EXPECT_EQ(d.params.samplesPerPixel, c.samples);
        EXPECT_EQ(d.image.format(), c.format);
        // Tested first because the encoded limit, 1002 for example, would let any picture through
        // if it reached the plain comparison below. The mean is bounded as well, so a shift of 2
        // levels over the whole picture does not pass.
        if (c.tolerance >= kAgainstSource) {
            EXPECT_LE(maxChannelDiff(d.image, QImage(c.source)), c.tolerance - kAgainstSource);
            EXPECT_LT(meanChannelDiff(d.image, QImage(c.source)), 1.0);
            continue;
        }
        const QImage reference = testsupport::magickDecode(path); // the first page
        ASSERT_FALSE(reference.isNull());
        if (c.tolerance == kMeanOnly)
            EXPECT_LE(meanChannelDiff(d.image, reference), 1.5);
        else
            EXPECT_LE(maxChannelDiff(d.image, reference), c.tolerance);
    }
}

// Sends resolution, colour profile, XMP, IPTC and a text through the writer and back, then checks
// how units and a missing resolution are read.
TEST(TiffCodec, ResolutionAndMetadataTravel)
{
    EncodingParams params = tiffParams(TiffCompression::Lzw, 8, 3);
    // The two resolutions differ so that a swap of x and y shows up.
    params.dpiX = 300;
    params.dpiY = 150;
    params.metadata.icc = testsupport::adobeRgbProfile();
    params.metadata.xmp = QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>");
    // The block is 10 bytes long and comes back padded to 12, which is why the check below
    // compares just the first 10 bytes.
    params.metadata.iptc = QByteArray::fromHex("1c020500057469746c65"); // 2:05 "title"
    params.metadata.texts = {{QStringLiteral("Description"), QStringLiteral("Strand bei Nacht, ä")}};
    const QByteArray bytes = encodeTiff(testsupport::makePhotoLike(20, 10), params);
    const DecodedPicture d = bgt::decodeBytes(bytes, "x.tif");
    EXPECT_EQ(d.params.dpiX, 300);
    EXPECT_EQ(d.params.dpiY, 150);
    EXPECT_EQ(d.params.metadata.icc, params.metadata.icc);
    EXPECT_EQ(d.params.metadata.xmp, params.metadata.xmp);
    EXPECT_EQ(d.params.metadata.iptc.left(params.metadata.iptc.size()), params.metadata.iptc); // padded to 4 bytes
    EXPECT_EQ(d.params.metadata.texts, params.metadata.texts);

    testsupport::TempDir dir;
    const QString path = dir.file("meta.tif");
    ASSERT_TRUE(testsupport::writeBytes(path, bytes));
    EXPECT_EQ(bgt::identify("%x %y %U", path), QStringLiteral("300 150 PixelsPerInch"));

    // Centimetres are turned into inches; no resolution at all reads as 0.
    const QString src = bgt::savePng(dir, "s.png", testsupport::makePhotoLike(8, 8));
    const QString cm = dir.file("cm.tif");
    // 118.11 per centimetre times 2.54 is 299.9994 per inch, so the reader has to round; cutting
    // off the fraction would give 299.
    ASSERT_TRUE(bgt::magick({src, "-units", "PixelsPerCentimeter", "-density", "118.11", cm}));
    EXPECT_EQ(readPicture(cm).params.dpiX, 300);
    // Default parameters carry neither resolution nor metadata, and the reader must not make up
    // either.
    const DecodedPicture bare = bgt::decodeBytes(encodeTiff(testsupport::makePhotoLike(8, 8), EncodingParams()), "x.tif");
    EXPECT_EQ(bare.params.dpiX, 0);
    EXPECT_TRUE(bare.params.metadata.isEmpty());
}

// Builds a file with an EXIF directory by hand and checks that the reader returns a block Exiv2
// can parse, with the descriptive tags of both directories but none of the tags that describe the
// pixel storage.
TEST(TiffCodec, ExifSubDirectoryBecomesTheExifBlock)
{
    testsupport::TempDir dir;
    const QString path = dir.file("exif.tif");
    {
        // A camera-like file: the picture, Artist in the first directory and
        // an EXIF directory with the time of the shot.
        TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ARTIST, "Ada");
        // Reserves the entry in the first directory. The real offset is not known until the EXIF
        // directory has been written, and is filled in further down.
        TIFFSetField(tif, TIFFTAG_EXIFIFD, std::uint64_t(0));
        const std::uint8_t row[4] = {0, 80, 160, 240};
        for (std::uint32_t y = 0; y < 2; ++y)
            TIFFWriteScanline(tif, const_cast<std::uint8_t*>(row), y, 0);
        // The order matters: the picture's directory has to be on disk before the EXIF directory
        // is started, since a handle has one current directory at a time. Writing the custom
        // directory yields its offset; then directory 0 is loaded again, given that offset and
        // rewritten.
        ASSERT_TRUE(TIFFWriteDirectory(tif));
        ASSERT_EQ(TIFFCreateEXIFDirectory(tif), 0);
        TIFFSetField(tif, EXIFTAG_DATETIMEORIGINAL, "2021:02:03 04:05:06");
        std::uint64_t exifOffset = 0;
        ASSERT_TRUE(TIFFWriteCustomDirectory(tif, &exifOffset));
        ASSERT_TRUE(TIFFSetDirectory(tif, 0));
        TIFFSetField(tif, TIFFTAG_EXIFIFD, exifOffset);
        ASSERT_TRUE(TIFFRewriteDirectory(tif));
        TIFFClose(tif);
    }
    const DecodedPicture d = readPicture(path);
    EXPECT_EQ(d.image.width(), 4);
    const QByteArray exif = d.params.metadata.exif;
    ASSERT_FALSE(exif.isEmpty());
    // The block has to start with a TIFF header in either byte order, because the Exiv2 parser
    // below takes it from its first byte.
    EXPECT_TRUE(exif.startsWith("II*") || exif.startsWith("MM"));
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(exif.constData()), std::uint32_t(exif.size()));
    // Looks a key up without changing the data. Indexing ExifData with an absent key would add an
    // empty entry, so presence is asserted before the value is read.
    auto has = [&data](const char* key) { return data.findKey(Exiv2::ExifKey(key)) != data.end(); };
    ASSERT_TRUE(has("Exif.Photo.DateTimeOriginal"));
    EXPECT_EQ(data["Exif.Photo.DateTimeOriginal"].toString(), "2021:02:03 04:05:06");
    EXPECT_TRUE(has("Exif.Image.Artist"));
    // The layout of this file's pixels is not part of it.
    EXPECT_FALSE(has("Exif.Image.StripOffsets"));
    EXPECT_FALSE(has("Exif.Image.ImageWidth"));
    EXPECT_FALSE(has("Exif.Image.BitsPerSample"));
}

// Feeds the reader cut, altered and hand-made files. Cut files must throw ImagingError; altered
// ones may decode or throw it, but another exception type escapes the catch and fails the test.
TEST(TiffCodec, DamagedFilesGiveAClearError)
{
    const QByteArray lzw = encodeTiff(testsupport::makePhotoLike(60, 40, 2), tiffParams(TiffCompression::Lzw, 8, 3));
    const QByteArray g4 = encodeTiff(bgt::blackWhite(200, 100), tiffParams(TiffCompression::G4Fax, 1, 1));
    for (const QByteArray& good : {lzw, g4}) {
        // The cuts fall inside the 8-byte header, right after it, shortly behind it, in the middle
        // and just before the end, so that header, directory and pixel data are each missing in
        // turn. The casts give the braced list a single element type.
        for (qsizetype cut : {qsizetype(3), qsizetype(8), qsizetype(30), good.size() / 2, good.size() - 30}) {
            SCOPED_TRACE(cut);
            EXPECT_THROW(bgt::decodeBytes(good.left(cut), "x.tif"), ImagingError);
        }
        for (const QByteArray& bad : bgt::damagedVariants(good)) {
            try {
                bgt::decodeBytes(bad, "x.tif");
            } catch (const ImagingError&) {
            }
        }
    }
    // Width and height of a million each, declared by a file of a few bytes.
    QByteArray out;
    ByteWriter w(out);
    // The length is passed explicitly because the fourth byte is a zero, which a string function
    // would take for the end.
    w.bytes("II*\0", 4);
    // The directory follows the 8-byte header at once. It holds four entries of 12 bytes each, in
    // the ascending tag order that TIFF requires.
    w.u32le(8);
    w.u16le(4);
    for (const auto& [tag, value] : {std::pair{256u, 1000000u}, {257u, 1000000u}, {273u, 70u}, {279u, 4u}}) {
        w.u16le(tag);
        w.u16le(4); // LONG
        w.u32le(1);
        w.u32le(value);
    }
    // A next-directory offset of zero ends the chain.
    w.u32le(0);
    w.zeros(4);
    try {
        bgt::decodeBytes(out, "x.tif");
        ADD_FAILURE() << "no error";
    } catch (const ImagingError& e) {
        // The text is checked so that the error is known to come from the size limit and not from
        // the missing pixel data; the declared size is 10^12 pixels.
        EXPECT_TRUE(e.message().contains(QLatin1String("too large"))) << e.what();
    }
    // A directory offset past the end of the file.
    QByteArray lost = lzw;
    // Bytes 4 to 7 hold the offset of the first directory. With three of them set to 0x7F the
    // value is at least 0x7F7F7F, over 8 million, in either byte order, far beyond a 60 x 40
    // picture.
    lost[4] = lost[5] = lost[6] = char(0x7F);
    EXPECT_THROW(bgt::decodeBytes(lost, "x.tif"), ImagingError);
}

// The third argument asks for the header alone. The image stays null, so width and height have to
// come from the parameters.
TEST(TiffCodec, HeaderOnlyReadsTheDirectory)
{
    const QByteArray bytes = encodeTiff(bgt::fewColours(300, 200, 16), tiffParams(TiffCompression::PackBits, 4, 1, 96));
    const DecodedPicture d = bgt::decodeBytes(bytes, "x.tif", true);
    EXPECT_TRUE(d.image.isNull());
    EXPECT_EQ(d.params.width, 300);
    EXPECT_EQ(d.params.height, 200);
    EXPECT_EQ(d.params.bitsPerPixel(), 4);
    EXPECT_EQ(d.params.tiffCompression, TiffCompression::PackBits);
    EXPECT_EQ(d.params.dpiX, 96);
}

namespace {

// A TIFF written with libtiff whose samples hold the 8-bit levels of
// sampleLevel(x, y, c) at the given depth; floats hold level / 255, except
// that the first two columns go beyond 0..1.
int sampleLevel(int x, int y, int c)
{
    // The factors make columns, rows and channels differ, so mixed-up samples are noticed. For x =
    // 2, y = 1, c = 2 the sum is 74 + 53 + 182 = 309, giving level 53.
    return (x * 37 + y * 53 + c * 91) % 256;
}

// One way of storing samples, used by writeLayout to make the file and by the test to work out the
// expected pixels. A palette layout has to use 16 bits, because its indices run up to 65535 and
// are not scaled to the depth.
struct SampleLayout {
    const char* name;
    int bits;
    int format; // SAMPLEFORMAT_*
    int photometric;
    int samples;
    bool bigEndian = false;
    bool magickReads = true; // ImageMagick 6 reads 24-bit samples wrongly (0xFFFFFF as 0)
};

constexpr int kLayoutWidth = 41, kLayoutHeight = 3;

// Palette entry i of the 16-bit palette case.
std::array<std::uint16_t, 3> wideEntry(int i)
{
    // The channels follow different curves, so a wrong index or swapped channels change the
    // colour. Entry 1601 is 1601, 63934, 11207.
    return {std::uint16_t(i), std::uint16_t(65535 - i), std::uint16_t((i * 7) & 0xFFFF)};
}

int wideIndex(int x, int y)
{
    // The step spreads the 41 columns over nearly the whole palette. The last pixel wraps: 64040 +
    // 1954 = 65994 becomes index 458.
    return (x * 1601 + y * 977) % 65536;
}

// Returns void because the ASSERT macros need that. A failed one leaves just this function, and
// the caller carries on with whatever file there is.
void writeLayout(const QString& path, const SampleLayout& s)
{
    // The mode letter fixes the byte order of the file. The rows are still handed over in the
    // machine's order, and libtiff swaps them where needed.
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), s.bigEndian ? "wb" : "wl");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(kLayoutWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(kLayoutHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(s.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(s.samples));
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, std::uint16_t(s.format));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(s.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(2));
    std::vector<std::uint16_t> map[3];
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        for (auto& m : map)
            m.resize(std::size_t(1) << s.bits);
        for (int i = 0; i < (1 << s.bits); ++i)
            for (int c = 0; c < 3; ++c)
                map[c][std::size_t(i)] = wideEntry(i)[std::size_t(c)];
        TIFFSetField(tif, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    }
    // Shifting a 64-bit value by 64 is undefined, so that depth gets its own branch. For 10 bits
    // the result is 1023.
    const std::uint64_t max = s.bits >= 64 ? ~0ull : (std::uint64_t(1) << s.bits) - 1;
    for (int y = 0; y < kLayoutHeight; ++y) {
        // Must start as zeros, because the packed branch below only sets bits and never clears
        // them. The bit position restarts with each row, since TIFF rows begin on a whole byte.
        std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize64(tif)), 0);
        std::uint64_t bit = 0;
        for (int x = 0; x < kLayoutWidth; ++x)
            for (int c = 0; c < s.samples; ++c, bit += std::uint64_t(s.bits)) {
                std::uint8_t* at = row.data() + bit / 8;
                if (s.format == SAMPLEFORMAT_IEEEFP) {
                    // The first two columns lie outside 0 to 1 so that clamping is tested: -0.25
                    // must read as 0 and 1.5 as 255.
                    const double v = x == 0 ? -0.25 : (x == 1 ? 1.5 : sampleLevel(x, y, c) / 255.0);
                    if (s.bits == 32) {
                        const float f = float(v);
                        std::memcpy(at, &f, 4);
                    } else {
                        std::memcpy(at, &v, 8);
                    }
                    // The bit position still advances, because it is stepped in the loop header.
                    continue;
                }
                // Scales the 8-bit level to the full range of the depth, rounded to nearest. Level
                // 53 at 10 bits gives (53 x 1023 + 127) / 255 = 213. Palette indices are stored as
                // they are.
                const std::uint64_t v = s.photometric == PHOTOMETRIC_PALETTE
                                            ? std::uint64_t(wideIndex(x, y))
                                            : (std::uint64_t(sampleLevel(x, y, c)) * max + 127) / 255;
                if (s.bits % 8 == 0) {
                    for (int k = 0; k < s.bits / 8; ++k) // the machine's byte order, as libtiff takes it
                        at[k] = std::uint8_t(v >> (8 * k));
                } else {
                    // Packed samples go highest bit first and may cross byte borders. The second
                    // 10-bit sample starts at bit 10, which is byte 1 with mask 0x20.
                    for (int k = 0; k < s.bits; ++k)
                        if ((v >> (s.bits - 1 - k)) & 1)
                            row[(bit + std::uint64_t(k)) / 8] |= std::uint8_t(0x80 >> ((bit + std::uint64_t(k)) % 8));
                }
            }
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0), 1);
    }
    TIFFClose(tif);
}

} // namespace

// Writes each layout with writeLayout, reads it with our reader and compares with the formulas,
// then with ImageMagick where its reading can be relied on.
TEST(TiffCodec, ReadsEverySampleLayout)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the layouts are written in little-endian order");
    testsupport::TempDir dir;
    const SampleLayout layouts[] = {
        {"float rgb", 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, 3},
        {"float grey", 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, 1},
        {"double grey big-endian", 64, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, 1, true},
        {"24-bit grey", 24, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, 1, false, false},
        {"24-bit rgb big-endian", 24, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 3, true, false},
        {"32-bit rgb", 32, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 3},
        {"2-bit rgb", 2, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 3},
        {"4-bit rgb", 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 3},
        {"10-bit rgb", 10, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 3},
        {"12-bit rgb", 12, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 3},
        {"14-bit rgb", 14, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 3},
        {"16-bit palette", 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, 1},
    };
    for (const SampleLayout& s : layouts) {
        SCOPED_TRACE(s.name);
        const QString path = dir.file(QString::fromLatin1(s.name).replace(' ', '_') + ".tif");
        writeLayout(path, s);
        DecodedPicture d;
        // A layout that cannot be read is recorded as a failure and the loop goes on, so one run
        // reports on all layouts.
        try {
            d = readPicture(path);
        } catch (const ImagingError& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ASSERT_EQ(d.image.size(), QSize(kLayoutWidth, kLayoutHeight));
        EXPECT_EQ(d.params.bitsPerSample, s.bits);
        // Each sample to 8 bits with rounding (floats clamped), the palette's 16-bit entries too.
        const int step = s.bits < 8 ? (255 / ((1 << s.bits) - 1) + 1) / 2 : 0;
        int worst = 0;
        for (int y = 0; y < kLayoutHeight; ++y)
            for (int x = 0; x < kLayoutWidth; ++x) {
                const QRgb got = d.image.pixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    // A palette entry is scaled from 16 to 8 bits with rounding: 1601 gives
                    // (408255 + 32767) / 65535 = 6. A layout with one sample expects that sample
                    // in all three channels.
                    int want;
                    if (s.photometric == PHOTOMETRIC_PALETTE)
                        want = int((wideEntry(wideIndex(x, y))[std::size_t(c)] * 255u + 32767u) / 65535u);
                    else if (s.format == SAMPLEFORMAT_IEEEFP && x < 2)
                        want = x == 0 ? 0 : 255;
                    else
                        want = sampleLevel(x, y, s.samples == 1 ? 0 : c);
                    const int have = c == 0 ? qRed(got) : (c == 1 ? qGreen(got) : qBlue(got));
                    worst = std::max(worst, std::abs(have - want));
                }
            }
        EXPECT_LE(worst, step) << "largest difference from the samples";
        if (!s.magickReads)
            continue;
        const QImage reference = testsupport::magickDecode(path);
        ASSERT_FALSE(reference.isNull());
        EXPECT_LE(maxChannelDiff(d.image, reference), 1) << "against ImageMagick";
    }
}

TEST(TiffCodec, KeepsToTheMemoryBudget)
{
    // 800 x 800 RGB in separate planes of one strip each: the picture and the
    // three strips read at once need 3.7 MB, the picture alone 1.9 MB.
    testsupport::TempDir dir;
    const QString source = dir.file("source.tif"), planes = dir.file("planes.tif");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodeTiff(testsupport::makePhotoLike(800, 800, 1), tiffParams(TiffCompression::None, 8, 3)));
    // Closing flushes the data, which has to be on disk before tiffcp reads the file.
    file.close();
    // Separate planes with 800 rows per strip make one strip of 640,000 bytes for each colour.
    ASSERT_EQ(testsupport::runTool(QStringLiteral("tiffcp"), {"-p", "separate", "-r", "800", source, planes}), 0);
    // Picture and strips take 1,920,000 bytes each, 3,840,000 together. A limit of 3 would hold
    // the picture alone but not both; 4 holds both. The variable is set after the source has been
    // encoded, so the limit applies to the reading.
    qputenv("ORVANE_MAX_MEMORY_MB", "3");
    try {
        readPicture(planes);
        ADD_FAILURE() << "read beyond the budget";
    } catch (const ImagingError& e) {
        // The message has to name the variable, which tells the budget error from other reading
        // failures.
        EXPECT_TRUE(e.message().contains(QLatin1String("ORVANE_MAX_MEMORY_MB"))) << e.what();
    }
    qputenv("ORVANE_MAX_MEMORY_MB", "4");
    // Succeeds only if the limit is looked up again for this read and not kept from the first one.
    EXPECT_EQ(readPicture(planes).image.size(), QSize(800, 800));
    // The environment belongs to the whole process; a limit left behind would reach tests that run
    // later.
    qunsetenv("ORVANE_MAX_MEMORY_MB");
}

TEST(TiffCodec, FaxFilesOfEveryWidthReadBackEverywhere)
{
    // Eight rows of flat 50 % grey (ordered dithering alternates black and
    // white in them, starting with either), then random grey levels, then
    // random black and white.
    std::uint32_t seed = 2024;
    // The seed is captured by reference and runs on from picture to picture, so contents differ
    // while each run of the test repeats the same sequence. The arithmetic wraps at 32 bits by
    // design, and the top byte is used because the low bits of such a generator repeat quickly.
    auto picture = [&seed](int width) {
        QImage img(width, 16, QImage::Format_RGB888);
        for (int y = 0; y < img.height(); ++y) {
            uchar* p = img.scanLine(y);
            for (int x = 0; x < 3 * width; x += 3) {
                seed = seed * 1664525u + 1013904223u;
                const uchar random = uchar(seed >> 24);
                p[x] = p[x + 1] = p[x + 2] = y < 8 ? 128 : y < 12 ? random : (random & 1 ? 255 : 0);
            }
        }
        return img;
    };
    // Widths on and next to byte and 32-bit borders, where the end of a row is handled
    // differently, along with single-pixel and long rows.
    const int widths[] = {1, 2, 7, 8, 9, 31, 32, 33, 63, 64, 65, 96, 127, 128, 160, 255, 256, 257, 320, 333,
                          511, 512, 640, 641, 800, 1000, 1024, 1280, 1500, 1600, 1999, 2000};
    const TiffCompression schemes[] = {TiffCompression::CcittRle, TiffCompression::G3Fax1D, TiffCompression::G3Fax2D,
                                       TiffCompression::G4Fax};
    testsupport::TempDir dir;
    for (const TiffCompression scheme : schemes) {
        for (const int width : widths) {
            SCOPED_TRACE(std::string(schemeName(scheme)) + " width " + std::to_string(width));
            const QImage source = picture(width);
            const QByteArray bytes = encodeTiff(source, tiffParams(scheme, 8, 3));
            const QString path = dir.file(QStringLiteral("%1-%2.tif").arg(int(scheme)).arg(width));
            ASSERT_TRUE(testsupport::writeBytes(path, bytes));
            QByteArray said;
            // The path is passed as $0, so the shell does not interpret it. The -D option makes
            // tiffinfo decode all the data, and 2>&1 puts libtiff's messages into the captured
            // text.
            EXPECT_EQ(testsupport::runTool(QStringLiteral("sh"), {"-c", "tiffinfo -D \"$0\" 2>&1", path}, &said), 0);
            // Leaving out the first letter matches both Error and error.
            EXPECT_FALSE(said.contains("rror")) << said.right(300).toStdString();
            DecodedPicture d;
            try {
                d = bgt::decodeBytes(bytes, "x.tif");
            } catch (const ImagingError& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            // The dithered picture. Only where libtiff's one-dimensional
            // decoders lack room (a width that is a multiple of 32, a row of
            // one-pixel runs that starts black) does the row start white.
            const QImage dithered = ditherToMono(source);
            ASSERT_EQ(d.image.size(), dithered.size());
            const bool oneDimensional = scheme == TiffCompression::CcittRle || scheme == TiffCompression::G3Fax1D;
            for (int y = 0; y < dithered.height(); ++y) {
                // Stays true only if each even column is black and each odd one white over the
                // whole row.
                bool alternatingFromBlack = true;
                for (int x = 0; x < width; ++x)
                    alternatingFromBlack &= (qGray(dithered.pixel(x, y)) < 128) == (x % 2 == 0);
                const bool startsWhite = oneDimensional && width % 32 == 0 && alternatingFromBlack;
                for (int x = 0; x < width; ++x) {
                    // Just the first pixel differs in that case. With G3 1D and width 64, a row
                    // black, white, black, white is expected as white, white, black, white.
                    const QRgb want = x == 0 && startsWhite ? qRgb(255, 255, 255) : dithered.pixel(x, y);
                    // Setting the alpha bits on both sides limits the comparison to colour.
                    ASSERT_EQ(d.image.pixel(x, y) | 0xFF000000u, want | 0xFF000000u) << "row " << y << ", column " << x;
                }
            }
        }
    }
}
