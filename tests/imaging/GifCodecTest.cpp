/*
 * Checks the GIF codec against known pixels, ImageMagick and giftopnm. Pictures are encoded in
 * memory, decoded again and compared by pixels and by reported parameters; other tests patch bytes
 * of an encoded file, or build a whole GIF by hand, to reach cases the encoder does not produce.
 * GIF compression is lossless, so once the colours are reduced the comparisons allow no
 * difference. The external tools must be installed, and one test sets a memory limit in the
 * environment and clears it at its end.
 */
#include "BmpGifTiffSupport.h"

#include "imaging/Quantize.h"

#include <gtest/gtest.h>

#include <QFile>
#include <map>
#include <vector>

using namespace imaging;
using testsupport::maxChannelDiff;

namespace {

QByteArray encodeGif(const QImage& picture, const EncodingParams& params)
{
    return encodePicture(picture, params, FileType::GIF);
}

// Turns a quantized picture into ARGB for comparison with a decoded one. Pixels of the transparent
// index become 0 in all four channels, and the others are forced opaque whatever alpha the palette
// entry holds.
QImage expandIndexed(const IndexedPicture& ip)
{
    QImage img(ip.width, ip.height, QImage::Format_ARGB32);
    for (int y = 0; y < ip.height; ++y)
        for (int x = 0; x < ip.width; ++x) {
            // Indices lie row after row without padding, so pixel (x, y) is at y * width + x,
            // unlike QImage scan lines, which are aligned.
            const int i = ip.indices[std::size_t(y) * std::size_t(ip.width) + std::size_t(x)];
            img.setPixel(x, y, i == ip.transparentIndex ? 0u : (ip.palette[i] | 0xFF000000u));
        }
    return img;
}

} // namespace

TEST(GifCodec, RoundTripWritesTheColourTableTheDepthAsksFor)
{
    QImage indexed(31, 9, QImage::Format_Indexed8);
    QVector<QRgb> table;
    // Forty entries keep every channel in range: the last one is red 255 - 39 * 6 = 21 and green
    // 39 * 3 = 117.
    for (int i = 0; i < 40; ++i)
        table.append(qRgb(255 - i * 6, i * 3, 90));
    indexed.setColorTable(table);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 31; ++x)
            indexed.setPixel(x, y, uint((x + y * 5) % 40));
    const QImage photo = testsupport::makePhotoLike(70, 50, 4);

    struct Case {
        QString name;
        QImage picture;
        EncodingParams params;
        QImage expected;
        // Bits per pixel the decoder must report, which follow from the size of the colour table
        // written.
        int bits;
        QImage::Format format;
    };
    QList<Case> cases;
    for (int bits = 1; bits <= 8; ++bits) {
        // Two colours at 1 bit up to 256 at 8 bits, so each table size that GIF allows is filled
        // exactly and no colour is lost.
        const QImage few = bgt::fewColours(45, 21, 1 << bits);
        cases.append({QStringLiteral("%1 bits").arg(bits), few, bgt::depth(bits, 1), few, bits, QImage::Format_RGB888});
    }
    cases.append({"black and white", bgt::blackWhite(29, 17, true), bgt::depth(1, 1), bgt::blackWhite(29, 17, true), 1,
                  QImage::Format_Mono});
    cases.append({"true colour becomes 256", photo, bgt::depth(8, 3), reduceColors(photo, 256), 8,
                  QImage::Format_RGB888});
    cases.append({"photo in 16", photo, bgt::depth(4, 1), reduceColors(photo, 16), 4, QImage::Format_RGB888});
    cases.append({"photo in black and white", photo, bgt::depth(1, 1), ditherToMono(photo), 1, QImage::Format_Mono});
    // Asks for 8 bits and 3 samples but gets 6 bits: an indexed picture keeps its 40 colours, and
    // the smallest power of two that holds them is 64.
    cases.append({"indexed keeps its table", indexed, bgt::depth(8, 3), indexed, 6, QImage::Format_RGB888});

    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QByteArray bytes = encodeGif(c.picture, c.params);
        EXPECT_TRUE(bytes.startsWith("GIF87a")); // nothing needs the newer version
        const DecodedPicture d = bgt::decodeBytes(bytes, "x.gif");
        EXPECT_EQ(d.params.fileType, FileType::GIF);
        EXPECT_EQ(d.params.bitsPerSample, c.bits);
        EXPECT_EQ(d.params.samplesPerPixel, 1);
        EXPECT_EQ(d.params.typeDetail, QString());
        // Two colours alone do not give a Mono picture: the "1 bits" case comes back as RGB888,
        // and only the black and white cases as Mono.
        EXPECT_EQ(d.image.format(), c.format);
        EXPECT_EQ(maxChannelDiff(d.image, c.expected), 0);
        const QString path = dir.file(QStringLiteral("%1.gif").arg(c.name));
        ASSERT_TRUE(testsupport::writeBytes(path, bytes));
        // A second decoder reads the same bytes, so an error made alike by our encoder and decoder
        // cannot cancel out.
        EXPECT_EQ(maxChannelDiff(testsupport::magickDecode(path), c.expected), 0);
    }
}

TEST(GifCodec, TransparencyCommentsAndInterlaceSurviveTheRoundTrip)
{
    const QImage argb = bgt::withAlpha(48, 32); // alpha from 0 at the left to 255 at the right
    EncodingParams params = bgt::depth(5, 1);
    // The second comment is longer than the 255 bytes a GIF sub-block can hold, so it has to be
    // split, here into 255 and 45 bytes, and joined again when read.
    params.metadata.comments = {QStringLiteral("made by a test"), QString(300, QLatin1Char('x'))};
    params.progressive = true;
    const QByteArray bytes = encodeGif(argb, params);
    // Comments and transparency are extensions of the 1989 version, so the signature must change
    // from the GIF87a of the plain pictures.
    EXPECT_TRUE(bytes.startsWith("GIF89a"));

    const DecodedPicture d = bgt::decodeBytes(bytes, "x.gif");
    ASSERT_EQ(d.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(d.params.bitsPerSample, 5);
    EXPECT_EQ(d.params.typeDetail, QStringLiteral("Interlaced"));
    EXPECT_TRUE(d.params.progressive);
    EXPECT_EQ(d.params.metadata.comments, params.metadata.comments);
    // A depth of 5 bits leaves 32 table entries, and 128 is the alpha below which a pixel becomes
    // transparent. The encoder is expected to reach the same palette and indices.
    const QImage expected = expandIndexed(toIndexedWithTransparency(argb, 32, 128));
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            // GIF knows only transparent or opaque: alpha 127 comes back as 0 and alpha 128 as
            // 255.
            const bool transparent = qAlpha(argb.pixel(x, y)) < 128;
            ASSERT_EQ(qAlpha(d.image.pixel(x, y)), transparent ? 0 : 255) << x << "," << y;
            // The colour of a transparent pixel has no meaning, so only opaque pixels are compared
            // by colour.
            if (!transparent) {
                ASSERT_EQ(d.image.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
            }
        }

    testsupport::TempDir dir;
    const QString path = dir.file("t.gif");
    ASSERT_TRUE(testsupport::writeBytes(path, bytes));
    EXPECT_EQ(bgt::identify("%[interlace]", path), QStringLiteral("GIF"));
    const QImage theirs = testsupport::magickDecode(path);
    ASSERT_FALSE(theirs.isNull());
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            ASSERT_EQ(qAlpha(theirs.pixel(x, y)), qAlpha(d.image.pixel(x, y))) << x << "," << y;
            if (qAlpha(theirs.pixel(x, y)) == 255) {
                ASSERT_EQ(theirs.pixel(x, y), d.image.pixel(x, y)) << x << "," << y;
            }
        }
}

TEST(GifCodec, ReadsWhatImageMagickWrites)
{
    testsupport::TempDir dir;
    QImage withWhite = bgt::fewColours(50, 40, 30);
    // A white band across rows 10 to 19 gives ImageMagick a region of known position to make
    // transparent.
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 50; ++x)
            withWhite.setPixel(x, y, qRgb(255, 255, 255));
    const QString src = bgt::savePng(dir, "src.png", withWhite);
    const QString second = bgt::savePng(dir, "second.png", bgt::fewColours(50, 40, 7));

    // Transparent white: those pixels come back with alpha 0.
    const QString transparent = dir.file("transparent.gif");
    ASSERT_TRUE(bgt::magick({src, "-transparent", "white", transparent}));
    DecodedPicture d = readPicture(transparent);
    ASSERT_EQ(d.image.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool white = y >= 10 && y < 20;
            ASSERT_EQ(qAlpha(d.image.pixel(x, y)), white ? 0 : 255) << x << "," << y;
            if (!white) {
                ASSERT_EQ(d.image.pixel(x, y), withWhite.pixel(x, y) | 0xFF000000u);
            }
        }

    // Interlaced, and an animation whose first frame is what we get.
    const QString interlaced = dir.file("interlaced.gif");
    ASSERT_TRUE(bgt::magick({src, "-interlace", "GIF", interlaced}));
    d = readPicture(interlaced);
    EXPECT_EQ(d.params.typeDetail, QStringLiteral("Interlaced"));
    EXPECT_EQ(maxChannelDiff(d.image, withWhite), 0);
    const QString animated = dir.file("animated.gif");
    // ImageMagick repeats the comment before every frame: the second one is the second frame's.
    ASSERT_TRUE(bgt::magick({"-delay", "10", src, second, "-set", "comment", "two frames", animated}));
    d = readPicture(animated);
    EXPECT_EQ(maxChannelDiff(d.image, withWhite), 0);
    EXPECT_EQ(d.params.metadata.comments, QList<QString>{QStringLiteral("two frames")});

    // A first picture smaller than the screen sits on a transparent canvas.
    const QString framed = dir.file("framed.gif");
    ASSERT_TRUE(bgt::magick({"-size", "20x10", "xc:red", "-repage", "60x50+30+25", framed}));
    d = readPicture(framed);
    ASSERT_EQ(d.image.size(), QSize(60, 50));
    // The frame itself is opaque red, yet the result needs alpha because the canvas around it is
    // transparent.
    ASSERT_EQ(d.image.format(), QImage::Format_ARGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
            // The 20 x 10 frame at offset (30, 25) covers columns 30 to 49 and rows 25 to 34; the
            // upper bounds are exclusive.
            const bool inside = x >= 30 && x < 50 && y >= 25 && y < 35;
            ASSERT_EQ(d.image.pixel(x, y), inside ? qRgb(255, 0, 0) : 0u) << x << "," << y;
        }
}

TEST(GifCodec, DamagedFilesGiveAClearError)
{
    const QByteArray good = encodeGif(testsupport::makePhotoLike(60, 40, 8), bgt::depth(8, 1));
    // Cut anywhere before the end of the picture's data.
    for (qsizetype cut : {qsizetype(0), qsizetype(5), qsizetype(12), qsizetype(400), good.size() / 2, good.size() - 4}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(bgt::decodeBytes(good.left(cut), "x.gif"), ImagingError);
    }
    for (const QByteArray& bad : bgt::damagedVariants(good)) {
        // Overwritten bytes may still form a readable picture, so both a result and an
        // ImagingError are accepted. Another kind of exception leaves the loop and fails the test.
        try {
            bgt::decodeBytes(bad, "x.gif");
        } catch (const ImagingError&) {
        }
    }
    // A screen of 65535 x 65535 declared by a file of a few hundred bytes.
    QByteArray huge = encodeGif(bgt::fewColours(8, 8, 4), bgt::depth(2, 1));
    // Bytes 6 to 9 hold the screen's width and height, two little-endian 16-bit numbers. All set
    // to 0xFF they give 65535 each.
    huge[6] = huge[7] = huge[8] = huge[9] = char(0xFF);
    try {
        bgt::decodeBytes(huge, "x.gif");
        // Decoding without an error must fail the test here, since the check on the message runs
        // only inside the catch block.
        ADD_FAILURE() << "no error";
    } catch (const ImagingError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("too large"))) << e.what();
    }
    // Screen, no picture, trailer.
    QByteArray empty = good.left(13 + 3 * 256);
    // What is kept is 13 bytes of signature and screen descriptor and 768 bytes of colour table,
    // 781 in all. The trailer then follows where an image descriptor should be.
    empty.append(';');
    EXPECT_THROW(bgt::decodeBytes(empty, "x.gif"), ImagingError);
}

TEST(GifCodec, HeaderOnlyStopsShortOfThePixels)
{
    EncodingParams params = bgt::depth(3, 1);
    params.progressive = true;
    const QByteArray bytes = encodeGif(bgt::fewColours(90, 70, 8), params);
    const DecodedPicture d = bgt::decodeBytes(bytes, "x.gif", true);
    EXPECT_TRUE(d.image.isNull());
    EXPECT_EQ(d.params.width, 90);
    EXPECT_EQ(d.params.height, 70);
    EXPECT_EQ(d.params.bitsPerSample, 3);
    // The interlace flag is stored in the image descriptor, behind the global colour table, so a
    // header read has to go on that far before it stops.
    EXPECT_EQ(d.params.typeDetail, QStringLiteral("Interlaced"));
}

namespace {

// The offset of the first image descriptor (the byte 0x2C) of a GIF.
qsizetype imageDescriptorAt(const QByteArray& gif)
{
    // Six bytes of signature and seven of screen descriptor come first. Bit 0x80 of byte 10
    // announces a global table of 2 << n entries, n being the low three bits: n = 7 gives 256
    // entries, 768 bytes, and moves the offset to 781.
    qsizetype at = 13;
    if (uchar(gif[10]) & 0x80)
        at += 3 * (qsizetype(2) << (uchar(gif[10]) & 7));
    while (at < gif.size() && gif[at] == '!') { // extensions: label, then sub-blocks
        at += 2;
        // Each sub-block is a length byte followed by that many bytes, and a length of 0 ends the
        // extension. The cast matters where char is signed: a length above 127 would otherwise
        // step backwards.
        while (at < gif.size() && gif[at] != 0)
            at += 1 + uchar(gif[at]);
        ++at;
    }
    // Without a descriptor this may be the end of the data or another byte, so the caller checks
    // for ',' before it patches anything.
    return at;
}

// Overwrites two bytes in the little-endian order GIF uses. Both must already exist, and value
// must fit in 16 bits.
void putU16(QByteArray& bytes, qsizetype at, int value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

// A GIF of w x h pixels with a global table of 256 colours whose LZW codes
// fill the whole table of 4096 codes and go on without a clear code, as
// encoders that defer the clear code write.
QByteArray fullCodeTableGif(int w, int h, std::vector<int>& pixels)
{
    pixels.resize(std::size_t(w) * std::size_t(h));
    // A fixed seed gives the same noise on each run. Noise repeats little, so new strings keep
    // filling the code table.
    std::uint32_t seed = 12345;
    for (int& p : pixels) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 become a palette index from 0 to 255; the low bits of such a generator
        // repeat after short periods.
        p = int((seed >> 16) & 0xFF);
    }
    std::vector<std::pair<int, int>> codes; // (code, bits)
    std::map<std::pair<int, int>, int> table;  // (prefix code, byte) -> code
    // With 8-bit pixels, codes 0 to 255 stand for single bytes, 256 clears the table and 257 ends
    // the data. The first free code is therefore 258, and codes start 9 bits wide.
    int size = 9, next = 258;
    codes.push_back({256, size});
    int prefix = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const auto key = std::pair{prefix, pixels[i]};
        // While the string so far plus the next pixel is in the table, the string only grows and
        // no code is written.
        if (const auto it = table.find(key); it != table.end()) {
            prefix = it->second;
            continue;
        }
        codes.push_back({prefix, size});
        // Once 4096 codes exist the table is left as it is: no entry is added and no clear code
        // sent, so the remaining pixels use the full table at 12 bits.
        if (next < 4096) {
            table[key] = next++;
            // The width grows once the code just assigned no longer fits. After code 512 is given
            // out, next is 513 > 512, and the following code takes 10 bits. A decoder switches at
            // the same point, so a shift by one would garble all later codes.
            if (next > (1 << size) && size < 12)
                ++size;
        }
        prefix = pixels[i];
    }
    // The string still being matched when the pixels run out has not been written yet; it goes out
    // before the end code 257.
    codes.push_back({prefix, size});
    codes.push_back({257, size});
    // Filling the table takes 4096 - 258 = 3838 new strings. A picture with too few of them would
    // not test what the name promises.
    EXPECT_EQ(next, 4096) << "the picture is too small to fill the code table";
    QByteArray data;
    std::uint32_t bits = 0;
    int count = 0;
    for (const auto& [code, n] : codes) {
        // Codes are packed from the lowest bit up. At most 7 bits wait from before, and with 12
        // new ones that makes 19, well inside the 32-bit buffer.
        bits |= std::uint32_t(code) << count;
        count += n;
        for (; count >= 8; count -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
    }
    // The last bits rarely end on a byte boundary, so the remainder goes out as a byte padded with
    // zero bits.
    if (count > 0)
        data.append(char(bits & 0xFF));
    QByteArray gif("GIF89a");
    gif.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8));
    // 0xF7 sets bit 0x80 for a global table and 7 in the low three bits for 256 entries.
    // Background index and aspect ratio stay 0.
    gif.append(char(0xF7)).append('\0').append('\0');
    for (int i = 0; i < 256; ++i)
        gif.append(char(i)).append(char((i * 7) & 0xFF)).append(char(255 - i));
    // The image descriptor places the frame at (0, 0) with the size of the screen. Its flags byte
    // is 0: no local colour table and no interlacing.
    gif.append(',').append(4, '\0');
    gif.append(char(w & 0xFF)).append(char(w >> 8)).append(char(h & 0xFF)).append(char(h >> 8)).append('\0');
    // The minimum code size of 8 tells the decoder to start at 9 bits, matching the size used
    // above.
    gif.append(char(8));
    // A sub-block's length is one byte, so the code stream is cut into pieces of up to 255 bytes.
    // The zero after the loop ends the sequence.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray chunk = data.mid(i, 255);
        gif.append(char(chunk.size())).append(chunk);
    }
    gif.append('\0').append(';');
    return gif;
}

} // namespace

TEST(GifCodec, FramesAreClippedToTheLogicalScreen)
{
    const QImage frame = bgt::fewColours(20, 10, 5);
    const QByteArray plain = encodeGif(frame, bgt::depth(8, 1));
    const qsizetype desc = imageDescriptorAt(plain);
    // The offsets patched below are counted from this byte; if it were not the descriptor, the
    // cases would damage other data.
    ASSERT_EQ(plain[desc], ',');
    struct Case {
        const char* name;
        int screenW, screenH, left, top;
    } cases[] = {
        {"larger than the screen", 12, 8, 0, 0},
        {"partly outside", 20, 10, 5, 4},
        {"wholly outside", 20, 10, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = plain;
        // Only the declared geometry changes: the screen size at bytes 6 and 8, the frame's left
        // and top right after the ','. The compressed pixels stay those of the 20 x 10 frame.
        putU16(bytes, 6, c.screenW);
        putU16(bytes, 8, c.screenH);
        putU16(bytes, desc + 1, c.left);
        putU16(bytes, desc + 3, c.top);
        const DecodedPicture d = bgt::decodeBytes(bytes, "x.gif");
        ASSERT_EQ(d.image.size(), QSize(c.screenW, c.screenH));
        EXPECT_EQ(d.params.width, c.screenW);
        EXPECT_EQ(d.params.height, c.screenH);
        for (int y = 0; y < c.screenH; ++y)
            for (int x = 0; x < c.screenW; ++x) {
                // Screen coordinates become frame coordinates. In the "partly outside" case screen
                // pixel (5, 4) shows frame pixel (0, 0), and only 15 x 6 pixels of the frame are
                // visible.
                const int fx = x - c.left, fy = y - c.top;
                const bool inFrame = fx >= 0 && fy >= 0 && fx < frame.width() && fy < frame.height();
                const QRgb got = d.image.pixel(x, y);
                if (inFrame)
                    ASSERT_EQ(got, frame.pixel(fx, fy)) << x << "," << y;
                else
                    ASSERT_EQ(qAlpha(got), 0) << x << "," << y;
            }
    }
}

TEST(GifCodec, AFrameLargerThanTheScreenCostsOnlyTheScreen)
{
    // A fuzzer's file of 69 bytes: a 20 x 10 screen and a frame of 61445 x 3944
    // pixels whose data ends at once. Only the screen's part of the frame is
    // kept, so even a budget of 16 MB is not what refuses it.
    const QString path = testsupport::fixturePath(QStringLiteral("gif/fuzz-huge-frame.gif"));
    // At even one byte per pixel the whole frame would take 61445 * 3944 bytes, about 242 million,
    // far beyond 16 MB. Setting it aside in full would run into the limit.
    qputenv("ORVANE_MAX_MEMORY_MB", "16");
    try {
        const DecodedPicture d = readPicture(path);
        EXPECT_EQ(d.image.size(), QSize(20, 10));
    } catch (const ImagingError& e) {
        // Rejecting the file for its missing pixel data is fine; a message that names the memory
        // setting would mean the frame's full size was counted.
        EXPECT_FALSE(e.message().contains(QLatin1String("ORVANE_MAX_MEMORY_MB"))) << e.what();
    }
    // The variable belongs to the whole process, so it is removed before other tests in the same
    // run can meet the small limit.
    qunsetenv("ORVANE_MAX_MEMORY_MB");
}

TEST(GifCodec, ReadsAFileThatFillsTheCodeTable)
{
    std::vector<int> pixels;
    // 12000 noise pixels are enough to fill the table and leave many more to be coded after it is
    // full.
    const QByteArray bytes = fullCodeTableGif(120, 100, pixels);
    testsupport::TempDir dir;
    const QString path = dir.file("full.gif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Debian's reference decoder reads it.
    QByteArray ppm;
    ASSERT_EQ(testsupport::runTool(QStringLiteral("giftopnm"), {path}, &ppm), 0);
    const QImage reference = QImage::fromData(ppm, "PPM");
    ASSERT_EQ(reference.size(), QSize(120, 100));

    const DecodedPicture d = readPicture(path);
    ASSERT_EQ(d.image.size(), QSize(120, 100));
    EXPECT_EQ(maxChannelDiff(d.image, reference), 0);
    // Also compares with the values the file was built from, without any decoder in between: pixel
    // (7, 3) is number 3 * 120 + 7 = 367, and its colour follows the palette formula in
    // fullCodeTableGif.
    EXPECT_EQ(d.image.pixel(7, 3), qRgb(pixels[3 * 120 + 7], (pixels[3 * 120 + 7] * 7) & 0xFF, 255 - pixels[3 * 120 + 7]));
}
