/*
 * Checks how the metadata functions read, patch and shrink EXIF blocks, using blocks built in
 * memory with Exiv2, so no fixture files are needed. Exiv2 serves as the independent judge: a test
 * encodes a set of tags, passes the bytes through the function under test, then decodes the result
 * with Exiv2 and compares tags and thumbnail. Most tests start from one shared camera block and
 * vary its byte order or the integer type of its size tags. Others damage the bytes, drop tags or
 * inflate the block past what a JPEG segment can hold.
 */
#include "imaging/Metadata.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <map>

using namespace imaging;

namespace {

using Tags = std::map<std::string, std::string>;

// The result is a bare block that begins with the TIFF header, without the "Exif" prefix of an
// APP1 segment. Tests that need the prefix put it in front themselves.
QByteArray encodeExif(const Exiv2::ExifData& d, Exiv2::ByteOrder order)
{
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, d);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// Flattens a block to key and text, so two blocks can be compared whatever their layout. A key
// that occurs twice keeps only its last value.
Tags tagsOf(const QByteArray& tiff)
{
    Exiv2::ExifData d;
    Exiv2::ExifParser::decode(d, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
    Tags tags;
    for (const auto& e : d)
        tags[e.key()] = e.toString();
    return tags;
}

// Gives an empty array when the block has no thumbnail, so a comparison of two results proves
// something only if one is also shown to be non-empty.
QByteArray thumbnailOf(const QByteArray& tiff)
{
    Exiv2::ExifData d;
    Exiv2::ExifParser::decode(d, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
    const Exiv2::DataBuf buf = Exiv2::ExifThumbC(d).copy();
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_));
}

// A small but complete camera block: IFD0, EXIF, GPS and a thumbnail.
Exiv2::ExifData cameraData(bool longDimensions)
{
    Exiv2::ExifData d;
    d["Exif.Image.Make"] = "Orvane Test Camera";
    d["Exif.Image.Model"] = "Model 7";
    d["Exif.Image.Orientation"] = uint16_t(8);
    d["Exif.Image.DateTime"] = "2019:02:03 04:05:06";
    d["Exif.Image.Copyright"] = "© Jane Doe";
    // The expected reading is 4.97, the stored fraction itself and not an f-number worked out from
    // it. The shutter speed below is likewise read as stored, and needs the signed type for its
    // minus sign.
    d["Exif.Photo.ApertureValue"] = Exiv2::URational(497, 100);
    d["Exif.Photo.ShutterSpeedValue"] = Exiv2::Rational(-1, 3);
    d["Exif.Photo.DateTimeOriginal"] = "2019:02:03 04:05:06";
    // The integer type chosen here decides whether a new size fits the existing entry: a 16-bit
    // value ends at 65535, so anything larger forces a change of type.
    if (longDimensions) {
        d["Exif.Photo.PixelXDimension"] = uint32_t(6000);
        d["Exif.Photo.PixelYDimension"] = uint32_t(4000);
    } else {
        d["Exif.Photo.PixelXDimension"] = uint16_t(6000);
        d["Exif.Photo.PixelYDimension"] = uint16_t(4000);
    }
    // Exiv2 parses these strings by each tag's own type: four bytes here, and three fractions for
    // the latitude, where 3540/100 means 35.4 seconds.
    d["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
    d["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    d["Exif.GPSInfo.GPSLatitude"] = "33/1 51/1 3540/100";
    // A thumbnail as cameras embed it: a tiny JPEG.
    static const unsigned char thumb[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x11, 0x22, 0xFF, 0xD9};
    Exiv2::ExifThumb(d).setJpegThumbnail(thumb, sizeof thumb);
    return d;
}

} // namespace

TEST(ExifValues, ReadsTheWatermarkTagsInBothByteOrders)
{
    for (const auto order : {Exiv2::littleEndian, Exiv2::bigEndian}) {
        Metadata m;
        m.exif = encodeExif(cameraData(false), order);
        const ExifValues v = readExifValues(m);
        EXPECT_EQ(v.dateTime, QStringLiteral("2019:02:03 04:05:06"));
        EXPECT_EQ(v.copyright, QStringLiteral("© Jane Doe"));
        ASSERT_TRUE(v.aperture.has_value());
        // Exact comparison holds because dividing 497 by 100 in double precision rounds to the
        // same value as the literal 4.97.
        EXPECT_EQ(*v.aperture, 4.97);
        ASSERT_TRUE(v.shutterSpeed.has_value());
        EXPECT_DOUBLE_EQ(*v.shutterSpeed, -1.0 / 3.0);
    }
}

TEST(ExifValues, MissingOrUnusableTagsAreEmpty)
{
    Exiv2::ExifData d;
    d["Exif.Image.Make"] = "Only a make";
    d["Exif.Photo.ApertureValue"] = Exiv2::URational(5, 0); // no value can be made of it
    Metadata m;
    m.exif = encodeExif(d, Exiv2::littleEndian);
    const ExifValues v = readExifValues(m);
    EXPECT_TRUE(v.dateTime.isEmpty());
    EXPECT_TRUE(v.copyright.isEmpty());
    EXPECT_FALSE(v.aperture.has_value());
    EXPECT_FALSE(v.shutterSpeed.has_value());
}

TEST(ExifValues, GarbageNeverThrows)
{
    const QByteArray valid = encodeExif(cameraData(false), Exiv2::littleEndian);
    QByteArray badOffset = valid;
    // Bytes 4 to 7 hold the offset of the first directory, low byte first in this block. Changing
    // the two outer ones turns 8 into 0x7F0000F0.
    badOffset[4] = char(0xF0); // first directory far beyond the end
    badOffset[7] = char(0x7F);
    QByteArray scrambled = valid;
    // Starting at 8 leaves the TIFF header intact, so a parser gets past it and meets the damage
    // in the directories and values.
    for (qsizetype i = 8; i < scrambled.size(); i += 3)
        scrambled[i] = char(scrambled[i] ^ 0xA5);
    const QByteArray cases[] = {
        QByteArray(), QByteArray("II*\0", 4), QByteArray(5000, '\xFF'), valid.left(valid.size() / 3), badOffset, scrambled,
    };
    for (const QByteArray& bytes : cases) {
        Metadata m;
        m.exif = bytes;
        EXPECT_NO_THROW(readExifValues(m));
        EXPECT_NO_THROW(exifForNewPixels(bytes, 10, 10));
        EXPECT_NO_THROW(exifResolution(bytes));
    }
    Metadata m;
    m.exif = badOffset;
    EXPECT_TRUE(readExifValues(m).dateTime.isEmpty());
}

TEST(ExifForNewPixels, SetsTheSizeAndKeepsEverythingElse)
{
    struct Case {
        const char* name;
        Exiv2::ByteOrder order;
        bool longDimensions;
        int width, height;
    };
    const Case cases[] = {
        {"little endian, SHORT", Exiv2::littleEndian, false, 1200, 800},
        {"big endian, SHORT", Exiv2::bigEndian, false, 640, 427},
        {"little endian, LONG", Exiv2::littleEndian, true, 100000, 3},
        {"big endian, SHORT grown to LONG", Exiv2::bigEndian, false, 70000, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = encodeExif(cameraData(c.longDimensions), c.order);
        const QByteArray after = exifForNewPixels(before, c.width, c.height);
        // A directory entry has four bytes for its value, enough for one SHORT or one LONG. Even
        // 70000 can thus replace 6000 in place by changing the entry's type, and no offset in the
        // block has to move.
        ASSERT_EQ(after.size(), before.size());
        Tags expected = tagsOf(before);
        Tags got = tagsOf(after);
        EXPECT_EQ(got["Exif.Photo.PixelXDimension"], std::to_string(c.width));
        EXPECT_EQ(got["Exif.Photo.PixelYDimension"], std::to_string(c.height));
        // The two sizes are meant to differ, so they leave both maps before the rest is compared
        // as a whole.
        expected.erase("Exif.Photo.PixelXDimension");
        expected.erase("Exif.Photo.PixelYDimension");
        got.erase("Exif.Photo.PixelXDimension");
        got.erase("Exif.Photo.PixelYDimension");
        // Make, model, dates, GPS and the orientation (which still describes
        // the stored pixels, as readers never rotate them) are untouched.
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got["Exif.Image.Orientation"], "8");
        // The tag map shows where the thumbnail lies and how long it is, not its content, so the
        // bytes are compared separately.
        EXPECT_EQ(thumbnailOf(after), thumbnailOf(before));
        EXPECT_FALSE(thumbnailOf(after).isEmpty());
    }
}

TEST(ExifForNewPixels, BlocksWithoutSizeTagsStayAsTheyAre)
{
    Exiv2::ExifData d;
    d["Exif.Image.Make"] = "No sizes";
    d["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    const QByteArray block = encodeExif(d, Exiv2::littleEndian);
    // Missing size tags are not added: the block comes back byte for byte.
    EXPECT_EQ(exifForNewPixels(block, 50, 50), block);
    // The APP1 form with its "Exif" prefix is understood and kept in that form.
    const QByteArray prefixed = QByteArray("Exif\0\0", 6) + encodeExif(cameraData(false), Exiv2::littleEndian);
    const QByteArray patched = exifForNewPixels(prefixed, 33, 44);
    ASSERT_TRUE(patched.startsWith(QByteArray("Exif\0\0", 6)));
    // The six prefix bytes are cut off because the decoder expects the TIFF header first.
    EXPECT_EQ(tagsOf(patched.mid(6))["Exif.Photo.PixelXDimension"], "33");
}

TEST(ExifResolution, UnitsOfTheFirstDirectory)
{
    struct Case {
        const char* name;
        Exiv2::URational x, y;
        int unit; // 0: tag absent
        int dpiX, dpiY;
    };
    // Centimetres show the rounding: 11811/100 is 118.11 per cm, times 2.54 gives 299.9994, which
    // must become 300 where truncation would give 299. A result of 0 stands for no usable
    // resolution.
    const Case cases[] = {
        {"inches", {300, 1}, {300, 1}, 2, 300, 300},
        {"default unit is inches", {72, 1}, {96, 1}, 0, 72, 96},
        {"centimetres", {11811, 100}, {11811, 100}, 3, 300, 300},
        {"no absolute unit", {1, 1}, {1, 1}, 1, 0, 0},
        {"zero denominator", {300, 0}, {300, 0}, 2, 0, 0},
    };
    for (const auto& c : cases) {
        Exiv2::ExifData d;
        d["Exif.Image.XResolution"] = c.x;
        d["Exif.Image.YResolution"] = c.y;
        if (c.unit)
            d["Exif.Image.ResolutionUnit"] = uint16_t(c.unit);
        const ExifResolution r = exifResolution(encodeExif(d, Exiv2::bigEndian));
        EXPECT_EQ(r.dpiX, c.dpiX) << c.name;
        EXPECT_EQ(r.dpiY, c.dpiY) << c.name;
    }
}

TEST(ExifForJpegSegment, OversizedBlocksShedTheLeastImportantFirst)
{
    const QByteArray small = encodeExif(cameraData(false), Exiv2::littleEndian);
    EXPECT_EQ(exifForJpegSegment(small), small);

    // A maker note of 80000 bytes cannot travel in a JPEG; the rest can.
    Exiv2::ExifData big = cameraData(false);
    Exiv2::DataValue note(Exiv2::undefined);
    const std::vector<Exiv2::byte> bytes(80000, 0x42);
    note.read(bytes.data(), long(bytes.size()));
    big.add(Exiv2::ExifKey("Exif.Image.0xc7a1"), &note); // an unknown private tag
    // Exiv2's EXIF encoder would already shrink it; its TIFF encoder knows no JPEG limit.
    Exiv2::MemIo io;
    // The null pointer and zero size mean there is no earlier block to update, so the whole
    // structure is written from the tags.
    Exiv2::TiffParser::encode(io, nullptr, 0, Exiv2::bigEndian, big, Exiv2::IptcData(), Exiv2::XmpData());
    const QByteArray oversized(reinterpret_cast<const char*>(io.mmap()), qsizetype(io.size()));
    // A JPEG segment's length field counts up to 65535 bytes including its own 2, and the "Exif"
    // prefix takes 6 more, which leaves 65527 for the block. Without this check the test could
    // pass on input that never needed shrinking.
    ASSERT_GT(oversized.size(), 65527);
    const QByteArray fitted = exifForJpegSegment(oversized);
    ASSERT_FALSE(fitted.isEmpty());
    EXPECT_LE(fitted.size(), 65527);
    Tags tags = tagsOf(fitted);
    EXPECT_EQ(tags["Exif.Image.Make"], "Orvane Test Camera");
    EXPECT_EQ(tags["Exif.Photo.PixelXDimension"], "6000");
    EXPECT_EQ(tags["Exif.GPSInfo.GPSLatitude"], "33/1 51/1 3540/100");
    // Counting, unlike the index operator used above, does not insert the missing key.
    EXPECT_EQ(tags.count("Exif.Image.0xc7a1"), 0u);

    // These bytes have no TIFF structure from which tags could be dropped, and they are too long
    // to pass unchanged, so the answer is an empty block.
    EXPECT_TRUE(exifForJpegSegment(QByteArray(70000, 'x')).isEmpty());
}
