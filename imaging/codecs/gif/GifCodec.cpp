/*
 * Reads the first picture of a GIF, placed on its logical screen, together with its comments, and
 * writes single-picture GIFs, both through giflib with callbacks that work on memory. decode walks
 * the records in file order: extensions before the picture supply comments and the transparent
 * index, and the walk goes on afterwards to find trailing comments. encode reduces the picture to
 * a palette, then writes screen, comments, transparency and rows in the order the format needs.
 * Smart pointers close the giflib handles when an exception passes, and fail turns giflib error
 * codes into ImagingError.
 */
#include "GifCodec.h"

#include "imaging/codecs/RasterSupport.h"
#include "imaging/Limits.h"
#include "imaging/Quantize.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace imaging::gif {

namespace {

constexpr const char* kFormat = "GIF";
// First row and row step of the four interlace passes, used for reading and writing. Eight rows
// are stored as 0, then 4, then 2 and 6, then 1, 3, 5 and 7.
constexpr int kInterlacedOffset[] = {0, 4, 2, 1};
constexpr int kInterlacedJump[] = {8, 8, 4, 2};

// Reached by giflib through UserData, so it has to outlive the handle; decode declares it first
// for that reason.
struct ReadState {
    Span file;
    // Never passes file.size, since readFromSpan caps each step; the subtraction there cannot
    // wrap.
    std::size_t pos = 0;
};

// At the end of the data it returns fewer bytes than asked for, or 0, which giflib reports as a
// read error.
int readFromSpan(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* state = static_cast<ReadState*>(gif->UserData);
    if (length <= 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(length), state->file.size - state->pos);
    std::memcpy(buffer, state->file.data + state->pos, n);
    state->pos += n;
    return int(n);
}

// Also runs while an exception unwinds, so a close error is dropped instead of thrown.
struct DecoderCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using DecoderPtr = std::unique_ptr<GifFileType, DecoderCloser>;

// Serves the failure paths; encode takes the handle back for its regular close. Closing may still
// write to the output array, which must therefore outlive the handle.
struct EncoderCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
using EncoderPtr = std::unique_ptr<GifFileType, EncoderCloser>;

// giflib makes its own copy of the colour table for the screen, so this one remains ours to free.
struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

// Separates lack of memory from damaged data. GifErrorString returns null for a code it does not
// know, and the bare number is shown then.
[[noreturn]] void fail(int error)
{
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM || error == E_GIF_ERR_NOT_ENOUGH_MEM)
        throw ImagingError(QStringLiteral("Not enough memory for the GIF picture."));
    const char* text = GifErrorString(error);
    throw ImagingError(QStringLiteral("The GIF file is damaged (%1).")
                           .arg(text ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(error)));
}

QString commentText(const QByteArray& bytes)
{
    // GIF comments are meant to be ASCII; take UTF-8 where it is valid,
    // Latin-1 otherwise.
    QString text = QString::fromUtf8(bytes);
    // Qt puts the replacement character where bytes are not valid UTF-8. A lone byte 0xE9 ends up
    // here and is read again as Latin-1, giving é.
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    return text;
}

// Reads the data blocks of an extension whose first block has been returned.
QByteArray readExtensionBlocks(GifFileType* gif, GifByteType* block, std::size_t& total)
{
    QByteArray data;
    while (block) {
        // block[0] is the length and the payload follows it. The total belongs to the caller and
        // runs on across all comments, so the limit applies to their sum, and it is checked before
        // the data grows.
        total += block[0];
        checkHeaderBytes(total, kFormat);
        data.append(reinterpret_cast<const char*>(block + 1), block[0]);
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            fail(gif->Error);
    }
    return data;
}

// Steps over the compressed blocks without unpacking them, which leaves giflib at the next record.
// The null block marks the end.
void skipImageData(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        fail(gif->Error);
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            fail(gif->Error);
}

// True for exactly two entries, pure black and pure white in either order; decode then uses one
// bit per pixel. A missing table gives false.
bool isBlackWhite(const ColorMapObject* map)
{
    if (!map || map->ColorCount != 2)
        return false;
    const GifColorType a = map->Colors[0], b = map->Colors[1];
    const bool aBlack = a.Red == 0 && a.Green == 0 && a.Blue == 0;
    const bool aWhite = a.Red == 255 && a.Green == 255 && a.Blue == 255;
    const bool bBlack = b.Red == 0 && b.Green == 0 && b.Blue == 0;
    const bool bWhite = b.Red == 255 && b.Green == 255 && b.Blue == 255;
    return (aBlack && bWhite) || (aWhite && bBlack);
}

} // namespace

bool probe(Span file)
{
    return file.size >= 6 && std::memcmp(file.data, "GIF8", 4) == 0 && (file.data[4] == '7' || file.data[4] == '9')
        && file.data[5] == 'a';
}

void decode(Span file, DecodedPicture& out, bool headerOnly)
{
    ReadState state{file, 0};
    int error = 0;
    DecoderPtr gif(DGifOpen(&state, readFromSpan, &error));
    if (!gif)
        fail(error);

    EncodingParams& p = out.params;
    GraphicsControlBlock gcb{};
    // Zero from the initialiser would make colour 0 transparent; this value means that there is
    // none.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    bool haveImage = false;
    std::size_t commentBytes = 0;
    // Comments before the first picture are its own; those after it only
    // when no further picture follows (they could be the next frame's).
    QList<QString> comments, trailingComments;

    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            if (haveImage)
                break; // damage after the first picture does not matter
            fail(gif->Error);
        }
        if (type == TERMINATE_RECORD_TYPE)
            break;
        // Covers the extensions and the descriptor. Once a picture has been read, an error here
        // ends the walk and keeps what was collected; before that it is passed on. The picture
        // data itself is read outside this block, so damage there fails the whole call.
        try {
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                    fail(gif->Error);
                if (code == COMMENT_EXT_FUNC_CODE) {
                    (haveImage ? trailingComments : comments)
                        .append(commentText(readExtensionBlocks(gif.get(), block, commentBytes)));
                } else {
                    // Takes the transparent index from the control blocks ahead of the first
                    // picture; later ones belong to other frames. A block that is too short leaves
                    // the defaults in place.
                    if (code == GRAPHICS_EXT_FUNC_CODE && !haveImage && block && block[0] >= 4)
                        DGifExtensionToGCB(block[0], block + 1, &gcb);
                    // The remaining blocks have to be consumed, or the next record type would be
                    // read from the middle of this extension.
                    while (block)
                        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                            fail(gif->Error);
                }
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE)
                continue;
            if (haveImage) {
                trailingComments.clear();
                break; // the frames of an animation after the first are not read
            }
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
                fail(gif->Error);
        } catch (const ImagingError&) {
            if (haveImage)
                break;
            throw;
        }

        // The first picture.
        haveImage = true;
        // The copy is shallow: a colour table it points to still belongs to giflib and lasts until
        // the next image descriptor or the close. Neither happens while map is in use. The frame's
        // own table takes precedence over the screen's.
        const GifImageDesc desc = gif->Image;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        // The picture is the logical screen; a frame reaching beyond it is
        // clipped. Only a file without a screen size takes the frame's.
        const std::int64_t canvasW = gif->SWidth > 0 ? gif->SWidth : std::int64_t(desc.Left) + desc.Width;
        const std::int64_t canvasH = gif->SHeight > 0 ? gif->SHeight : std::int64_t(desc.Top) + desc.Height;
        // The frame is checked as well as the screen, because the row buffer and the decoding loop
        // depend on the frame's size even where it is clipped.
        checkDimensions(desc.Width, desc.Height, kFormat);
        checkDimensions(canvasW, canvasH, kFormat);
        p.width = int(canvasW);
        p.height = int(canvasH);
        // Without a table the indices serve as 256 grey levels, hence 8 bits.
        p.bitsPerSample = map ? std::clamp(map->BitsPerPixel, 1, 8) : 8;
        p.samplesPerPixel = 1;
        p.progressive = desc.Interlace;
        p.typeDetail = desc.Interlace ? QStringLiteral("Interlaced") : QString();
        // The data is skipped instead of ending the loop, so comments after the picture are found
        // in this mode too.
        if (headerOnly) {
            skipImageData(gif.get());
            continue;
        }

        // Indices of the part of the frame on the screen, rows in picture
        // order; the rest of a larger frame is decoded a row at a time and dropped.
        const int fw = desc.Width, fh = desc.Height;
        const int cw = int(canvasW), ch = int(canvasH);
        // On a screen 100 wide, a frame 50 wide at Left 80 shows 20 columns; at Left 120 the clamp
        // gives 0 instead of a negative width.
        const int visibleW = int(std::clamp<std::int64_t>(canvasW - desc.Left, 0, fw));
        const int visibleH = int(std::clamp<std::int64_t>(canvasH - desc.Top, 0, fh));
        // Adds up the kept indices, one full frame row and the result at four bytes per pixel, the
        // largest of the formats used below. It has to precede these allocations.
        checkMemory(addBytes(mulBytes(std::uint64_t(visibleW), std::uint64_t(visibleH)) + std::uint64_t(fw),
                             pictureBytes(p.width, p.height, 4)),
                    kFormat);
        // Rows in this array are visibleW apart, not the frame width.
        std::vector<GifPixelType> indices(checkedMul(std::size_t(visibleW), std::size_t(visibleH)));
        std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
        // Decodes one full row and keeps its visible start. Hidden rows are decoded too: the
        // compression runs on across rows, and giflib moves past the data only after the last
        // pixel has been read.
        auto readRow = [&](int y) {
            if (DGifGetLine(gif.get(), line.data(), fw) == GIF_ERROR)
                fail(gif->Error);
            if (y < visibleH && visibleW > 0) // a frame right of the screen has no indices to keep
                std::memcpy(indices.data() + std::size_t(y) * std::size_t(visibleW), line.data(), std::size_t(visibleW));
        };
        // Rows arrive in pass order, but y names the place in the picture, so the indices end up
        // from top to bottom.
        if (desc.Interlace) {
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kInterlacedOffset[pass]; y < fh; y += kInterlacedJump[pass])
                    readRow(y);
        } else {
            for (int y = 0; y < fh; ++y)
                readRow(y);
        }

        // With 256 entries any index byte is a valid position; indices beyond the file's table
        // come out black.
        std::array<QRgb, 256> colors;
        colors.fill(qRgb(0, 0, 0));
        if (map) {
            for (int i = 0; i < std::min(map->ColorCount, 256); ++i)
                colors[std::size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
        } else {
            for (int i = 0; i < 256; ++i)
                colors[std::size_t(i)] = qRgb(i, i, i); // no colour table at all: grey levels
        }
        const int transparent = gcb.TransparentColor;
        // True when the frame fills the screen exactly. The opaque branches below depend on it:
        // they loop over cw and ch while stepping through rows of visibleW.
        const bool covers = desc.Left == 0 && desc.Top == 0 && visibleW == cw && visibleH == ch;
        bool usesTransparent = false;
        // Declaring a transparent index is not enough; a visible pixel has to use it. Otherwise
        // the picture can stay in an opaque format.
        if (transparent >= 0)
            for (int y = 0; y < visibleH && !usesTransparent; ++y) {
                const GifPixelType* row = indices.data() + std::size_t(y) * std::size_t(visibleW);
                usesTransparent = std::find(row, row + visibleW, GifPixelType(transparent)) != row + visibleW;
            }

        if (!covers || usesTransparent) {
            // The screen outside the first picture is transparent black.
            QImage img = raster::newImage(cw, ch, QImage::Format_ARGB32, kFormat);
            img.fill(Qt::transparent);
            for (int y = 0; y < visibleH; ++y) {
                const GifPixelType* src = indices.data() + std::size_t(y) * std::size_t(visibleW);
                // The clipping above keeps Top + y and Left + x inside the screen.
                auto* dst = reinterpret_cast<QRgb*>(img.scanLine(desc.Top + y)) + desc.Left;
                // A transparent pixel keeps its palette colour and loses just its alpha:
                // 0xFF336699 becomes 0x00336699.
                for (int x = 0; x < visibleW; ++x)
                    dst[x] = src[x] == transparent ? (colors[src[x]] & 0x00FFFFFFu) : colors[src[x]];
            }
            out.image = img;
        } else if (isBlackWhite(map)) {
            QImage img = raster::newImage(cw, ch, QImage::Format_Mono, kFormat);
            // Takes the colours in file order, so index bits can be stored unchanged whether black
            // or white comes first.
            img.setColorTable({colors[0], colors[1]});
            for (int y = 0; y < ch; ++y) {
                const GifPixelType* src = indices.data() + std::size_t(y) * std::size_t(visibleW);
                uchar* dst = img.scanLine(y);
                // The loop only sets bits, so the row must start at zero.
                std::memset(dst, 0, std::size_t(img.bytesPerLine()));
                // The leftmost pixel is the highest bit: x = 10 goes to byte 1 with mask 0x20.
                for (int x = 0; x < cw; ++x)
                    if (src[x] & 1)
                        dst[x >> 3] |= uchar(0x80u >> (x & 7));
            }
            out.image = img;
        } else {
            QImage img = raster::newImage(cw, ch, QImage::Format_RGB888, kFormat);
            for (int y = 0; y < ch; ++y) {
                const GifPixelType* src = indices.data() + std::size_t(y) * std::size_t(visibleW);
                // Fetched anew for each row because Qt may pad rows beyond three bytes per pixel.
                uchar* dst = img.scanLine(y);
                for (int x = 0; x < cw; ++x, dst += 3) {
                    const QRgb c = colors[src[x]];
                    dst[0] = uchar(qRed(c));
                    dst[1] = uchar(qGreen(c));
                    dst[2] = uchar(qBlue(c));
                }
            }
            out.image = img;
        }
    }
    // Reached by a file that ends properly after nothing but extensions.
    if (!haveImage)
        throw ImagingError(QStringLiteral("The GIF file holds no picture."));
    p.metadata.comments = comments + trailingComments;
}

namespace {

// Returning the full length tells giflib that the write succeeded.
int writeToArray(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Smallest bit count whose power of two holds the colours, from 1 to 8: 2 colours need 1 bit, 5
// need 3, and 0 or 1 still give 1.
int bitsFor(int colors)
{
    int bits = 1;
    while ((1 << bits) < colors && bits < 8)
        ++bits;
    return bits;
}

} // namespace

QByteArray encode(const QImage& picture, const EncodingParams& params)
{
    if (picture.isNull())
        throw ImagingError(QStringLiteral("There is no picture to write."));
    // GIF stores width and height in 16 bits.
    if (picture.width() > 65535 || picture.height() > 65535)
        throw ImagingError(QStringLiteral("The picture is too large for a GIF file (at most 65535 x 65535 pixels)."));
    const int w = picture.width(), h = picture.height();

    // A true-colour picture gets the palette the depth asks for (256 colours
    // when it asks for true colour); a palette picture keeps its own.
    const bool paletteSource = picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_MonoLSB
        || picture.format() == QImage::Format_Indexed8;
    int wanted = params.paletteColors();
    if (wanted <= 0)
        wanted = 256;
    IndexedPicture indexed;
    if (!paletteSource && picture.hasAlphaChannel())
        indexed = toIndexedWithTransparency(picture, wanted, 128);
    // The first conversion is kept only if it reports a transparent index. If it was skipped or
    // found none, the palette is built from the picture without one.
    if (indexed.transparentIndex < 0)
        indexed = raster::indexedForWriting(picture, wanted);
    // The table the depth asks for, even for a black-and-white picture; a
    // palette picture without a depth keeps the size of its own table.
    const int asked = params.paletteColors() > 0 || !paletteSource ? wanted : 2;
    // The larger number wins so that no palette entry is lost: 2 asked for with 5 in the palette
    // gives 3 bits, 16 asked for with 3 gives 4.
    const int bits = bitsFor(std::max<int>(asked, int(indexed.palette.size())));

    // giflib accepts only tables whose size is a power of two; entries beyond the palette stay
    // black.
    std::vector<GifColorType> table(std::size_t(1) << bits, GifColorType{0, 0, 0});
    for (int i = 0; i < int(indexed.palette.size()) && i < int(table.size()); ++i) {
        const QRgb c = indexed.palette[i];
        table[std::size_t(i)] = GifColorType{GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    MapPtr map(GifMakeMapObject(int(table.size()), table.data()));
    if (!map)
        throw ImagingError(QStringLiteral("Not enough memory to write the GIF picture."));

    // Declared before the encoder so that it still exists when an exception closes the handle.
    QByteArray out;
    int error = 0;
    EncoderPtr gif(EGifOpen(&out, writeToArray, &error));
    if (!gif)
        fail(error);
    const QList<QString>& comments = params.metadata.comments;
    // Comments and transparency are extensions of the 89a version. The choice must be made before
    // the screen descriptor, because the signature is written with it.
    EGifSetGifVersion(gif.get(), indexed.transparentIndex >= 0 || !comments.isEmpty());
    // The palette goes out as the global table, which is why the image descriptor below gets none
    // of its own.
    if (EGifPutScreenDesc(gif.get(), w, h, 8, 0, map.get()) == GIF_ERROR)
        fail(gif->Error);
    // Written ahead of the picture, where decode counts them as belonging to it. Empty ones are
    // left out.
    for (const QString& comment : comments) {
        const QByteArray text = comment.toUtf8();
        if (!text.isEmpty() && EGifPutComment(gif.get(), text.constData()) == GIF_ERROR)
            fail(gif->Error);
    }
    // A graphics control extension applies to the picture that follows, so it has to stand between
    // the comments and the image descriptor.
    if (indexed.transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = indexed.transparentIndex;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
            fail(gif->Error);
    }
    const bool interlace = params.progressive;
    if (EGifPutImageDesc(gif.get(), 0, 0, w, h, interlace, nullptr) == GIF_ERROR)
        fail(gif->Error);
    // giflib writes rows in the order given; an interlaced file stores them pass by pass.
    auto putRow = [&](int y) {
        // Index rows lie w apart without padding. The cast is needed because EGifPutLine takes a
        // non-const pointer.
        auto* row = const_cast<GifPixelType*>(indexed.indices.data() + std::size_t(y) * std::size_t(w));
        if (EGifPutLine(gif.get(), row, w) == GIF_ERROR)
            fail(gif->Error);
    };
    // The four passes together visit each row exactly once, as giflib expects w * h pixels in all.
    if (interlace) {
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kInterlacedOffset[pass]; y < h; y += kInterlacedJump[pass])
                putRow(y);
    } else {
        for (int y = 0; y < h; ++y)
            putRow(y);
    }
    // Closing writes the end of the file, so its result has to be checked here, which the deleter
    // does not do. The handle is released first because giflib frees it, and a second close by the
    // deleter would touch freed memory.
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR)
        fail(error);
    return out;
}

} // namespace imaging::gif
