// Our LZW encoder against libtiff's, the plain encoder every TIFF program
// uses: the same bytes in, libtiff decodes ours back to them, and below the
// length at which libtiff starts checking its ratio (where it may clear its
// table early) both give the very same code stream.
#include "imaging/codecs/Lzw.h"
#include "imaging/PictureIO.h"

#include "BusyPool.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <vector>

using imaging::codecs::LzwEncoder;

namespace {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// A one-row grey TIFF as wide as the data.
TiffPtr openStrip(const QByteArray& path, std::size_t width, const char* mode)
{
    TiffPtr t(TIFFOpen(path.constData(), mode));
    if (t && *mode == 'w') {
        TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, 1u);
    }
    return t;
}

std::vector<std::uint8_t> decodedByLibtiff(const QByteArray& path, std::size_t size)
{
    TiffPtr t = openStrip(path, size, "r");
    std::vector<std::uint8_t> back(size + 16, 0xEE);
    if (!t || TIFFReadEncodedStrip(t.get(), 0, back.data(), tmsize_t(size)) != tmsize_t(size))
        return {};
    back.resize(size);
    return back;
}

std::vector<std::uint8_t> encodedByLibtiff(const QByteArray& path, const std::vector<std::uint8_t>& data)
{
    {
        TiffPtr t = openStrip(path, data.size(), "w");
        std::vector<std::uint8_t> copy = data;
        TIFFWriteEncodedStrip(t.get(), 0, copy.data(), tmsize_t(copy.size()));
    }
    TiffPtr t = openStrip(path, data.size(), "r");
    std::vector<std::uint8_t> raw(std::size_t(TIFFRawStripSize(t.get(), 0)));
    TIFFReadRawStrip(t.get(), 0, raw.data(), tmsize_t(raw.size()));
    return raw;
}

} // namespace

TEST(Lzw, LibtiffReadsBackWhatWeEncodeAndItsOwnEncoderAgrees)
{
    testsupport::TempDir dir;
    const QByteArray ours = dir.file(QStringLiteral("ours.tif")).toLocal8Bit();
    const QByteArray theirs = dir.file(QStringLiteral("theirs.tif")).toLocal8Bit();
    std::mt19937 random(11);
    auto noise = [&](std::size_t n, int levels) {
        std::vector<std::uint8_t> v(n);
        for (auto& b : v)
            b = std::uint8_t(random() % unsigned(levels));
        return v;
    };
    const QImage photo = testsupport::makePhotoLike(300, 40, 3);
    std::vector<std::uint8_t> photoRows(photo.constBits(), photo.constBits() + photo.sizeInBytes());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    std::vector<Case> cases = {
        {"one byte", {7}},
        {"two equal bytes", {9, 9}},
        {"one value repeated (strings grow to the end of the table)", std::vector<std::uint8_t>(200000, 42)},
        {"noise of every byte value (the table fills again and again)", noise(300000, 256)},
        {"noise of four values", noise(100000, 4)},
        {"photo rows", photoRows},
    };
    // Noise fills the table within a few thousand bytes: every length around
    // that point ends with the table full at one of the last codes.
    for (std::size_t n = 4000; n <= 4400; ++n)
        cases.push_back({"noise ending near a full table", noise(n, 256)});

    LzwEncoder lzw; // one encoder for all, as a writer uses it strip after strip
    int identical = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << c.data.size() << " bytes");
        std::vector<std::uint8_t> coded{0xAB}; // appended after what is there
        lzw.append(c.data.data(), c.data.size(), coded);
        ASSERT_EQ(coded[0], 0xAB);
        coded.erase(coded.begin());
        {
            TiffPtr t = openStrip(ours, c.data.size(), "w");
            ASSERT_TRUE(t);
            ASSERT_GE(TIFFWriteRawStrip(t.get(), 0, coded.data(), tmsize_t(coded.size())), 0);
        }
        EXPECT_EQ(decodedByLibtiff(ours, c.data.size()), c.data);
        const std::vector<std::uint8_t> plain = encodedByLibtiff(theirs, c.data);
        if (c.data.size() < 10000) {
            EXPECT_EQ(coded, plain);
            ++identical;
        } else {
            // libtiff may clear its table early when its ratio drops: a few
            // bytes either way.
            EXPECT_NEAR(double(coded.size()), double(plain.size()), 0.02 * double(plain.size()));
        }
    }
    EXPECT_GT(identical, 400);
}

TEST(Lzw, HorizontalDifferenceIsTheTiffPredictor)
{
    const std::uint8_t row[] = {10, 20, 30, 15, 25, 5, 255, 0, 1, 0};
    struct Case {
        int stride;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {3, {10, 20, 30, 5, 5, 231, 240, 231, 252, 1}},
        {1, {10, 10, 10, 241, 10, 236, 250, 1, 1, 255}},
        {4, {10, 20, 30, 15, 15, 241, 225, 241, 232, 251}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> out(std::size(row));
        imaging::codecs::horizontalDifference(row, std::size(row), c.stride, out.data());
        EXPECT_EQ(out, c.expected) << "stride " << c.stride;
    }
}

// The strips of a large picture are encoded side by side when the pool has
// idle threads; the file is byte for byte the one a busy pool leaves to the
// calling thread alone.
TEST(Lzw, TiffStripsEncodedSideBySideGiveTheSameFile)
{
    const QImage photo = testsupport::makePhotoLike(1500, 1000, 4);
    imaging::EncodingParams params;
    params.tiffCompression = imaging::TiffCompression::Lzw;
    const QByteArray parallel = imaging::encodePicture(photo, params, imaging::FileType::TIFF);

    QByteArray alone;
    {
        const imagingtest::BusyPool busy;
        alone = imaging::encodePicture(photo, params, imaging::FileType::TIFF);
    }

    EXPECT_EQ(parallel, alone);
    const imaging::DecodedPicture back = imaging::decodePicture(
        imaging::Span{reinterpret_cast<const unsigned char*>(parallel.constData()), std::size_t(parallel.size())},
        QStringLiteral("a.tif"), imaging::ReadScope::Orvane, false);
    EXPECT_EQ(back.image.convertToFormat(QImage::Format_RGB888), photo);
}
