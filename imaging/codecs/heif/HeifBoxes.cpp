/*
 * Walks the box structure of an ISO media file by hand to tell which kind of picture the leading
 * box declares, and whether the primary item is rotated or mirrored. Offsets count from the start
 * of the file, and a search is bounded by the end of the parent box, so a child cannot reach
 * outside its parent. The brand check reads the first box alone. The transform check goes from the
 * meta box to the primary item's number and the property list, then through the associations that
 * join the two.
 */
#include "HeifBoxes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace imaging::heif {

namespace {

struct Box {
    char type[4];
    std::size_t body;  // offset of the contents, after the header
    std::size_t end;   // offset just past the box
};

bool isType(const Box& b, const char* type)
{
    return std::memcmp(b.type, type, 4) == 0;
}

// The box at `at` within [at, limit), or nothing when its header does not fit.
std::optional<Box> boxAt(Span file, std::size_t at, std::size_t limit)
{
    // The order matters because the values are unsigned: limit - at would wrap to a huge number if
    // at lay past limit.
    if (limit > file.size || at > limit || limit - at < 8)
        return std::nullopt;
    ByteReader r(Span{file.data, limit}, "HEIF");
    r.seek(at);
    std::uint64_t size = r.u32be();
    Box b{};
    std::memcpy(b.type, r.take(4), 4);
    if (size == 1) {
        if (r.remaining() < 8)
            return std::nullopt;
        size = (std::uint64_t(r.u32be()) << 32) | r.u32be();
    } else if (size == 0) {
        // A size of 0 means that the box runs to the end of what contains it.
        size = limit - at;
    }
    b.body = r.pos();
    // The size counts the header too, so it can't be smaller than the header just read. This also
    // puts the end of an accepted box past its start, which keeps the walks below moving forward.
    if (size < b.body - at || size > limit - at)
        return std::nullopt;
    b.end = at + std::size_t(size);
    return b;
}

// The first child of the given type within [from, to).
std::optional<Box> child(Span file, std::size_t from, std::size_t to, const char* type)
{
    std::size_t at = from;
    while (const auto b = boxAt(file, at, to)) {
        if (isType(*b, type))
            return b;
        if (b->end <= at)
            break;
        at = b->end;
    }
    return std::nullopt;
}

bool isHevcBrand(const char* b)
{
    static const char* const kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs"};
    return std::any_of(std::begin(kBrands), std::end(kBrands), [b](const char* k) { return std::memcmp(b, k, 4) == 0; });
}

bool isAv1Brand(const char* b)
{
    return std::memcmp(b, "avif", 4) == 0 || std::memcmp(b, "avis", 4) == 0;
}

bool isGeneralBrand(const char* b)
{
    return std::memcmp(b, "mif1", 4) == 0 || std::memcmp(b, "msf1", 4) == 0 || std::memcmp(b, "miaf", 4) == 0;
}

} // namespace

Brand brandOf(Span file)
{
    const auto ftyp = boxAt(file, 0, file.size);
    if (!ftyp || !isType(*ftyp, "ftyp") || ftyp->end - ftyp->body < 8)
        return Brand::None;
    const char* major = reinterpret_cast<const char*>(file.data + ftyp->body);
    bool av1 = false, hevc = false, general = false;
    // The compatible brands follow the major brand and the minor version, four bytes each. In a
    // 24-byte ftyp box at offset 0, body is 8 and end is 24, so brands are read at 16 and 20.
    for (std::size_t at = ftyp->body + 8; at + 4 <= ftyp->end; at += 4) {
        const char* b = reinterpret_cast<const char*>(file.data + at);
        av1 = av1 || isAv1Brand(b);
        hevc = hevc || isHevcBrand(b);
        general = general || isGeneralBrand(b);
    }
    if (isAv1Brand(major))
        return Brand::Avif;
    if (isHevcBrand(major))
        return Brand::Heif;
    // Reached when the major brand names no codec. Major mif1 with compatible mif1 and avif gives
    // Avif; adding heic to that list gives Heif. Major isom with no image brand in its list falls
    // through to None.
    if (isGeneralBrand(major) || general)
        return av1 && !hevc ? Brand::Avif : (hevc || general ? Brand::Heif : Brand::None);
    return Brand::None;
}

bool primaryItemTransformed(Span file)
{
    try {
        const auto meta = child(file, 0, file.size, "meta");
        if (!meta || meta->end - meta->body < 4)
            return false;
        const std::size_t inner = meta->body + 4;  // version and flags
        const auto pitm = child(file, inner, meta->end, "pitm");
        const auto iprp = child(file, inner, meta->end, "iprp");
        if (!pitm || !iprp)
            return false;
        // The span still starts at the file's first byte and is cut only at its end, so the
        // absolute offsets of the boxes work in seek.
        ByteReader pr(Span{file.data, pitm->end}, "HEIF");
        pr.seek(pitm->body);
        const std::uint8_t pitmVersion = pr.u8();
        pr.skip(3);
        const std::uint32_t primary = pitmVersion == 0 ? pr.u16be() : pr.u32be();

        const auto ipco = child(file, iprp->body, iprp->end, "ipco");
        const auto ipma = child(file, iprp->body, iprp->end, "ipma");
        if (!ipco || !ipma)
            return false;
        // Property indexes count from 1 in the order of the ipco box.
        std::vector<bool> transform;
        std::size_t at = ipco->body;
        while (const auto b = boxAt(file, at, ipco->end)) {
            // Every property gets a slot, whether it turns the picture or not; leaving the others
            // out would shift the numbering that the associations use.
            transform.push_back(isType(*b, "irot") || isType(*b, "imir"));
            if (b->end <= at)
                break;
            at = b->end;
        }
        ByteReader r(Span{file.data, ipma->end}, "HEIF");
        r.seek(ipma->body);
        const std::uint8_t version = r.u8();
        r.skip(2);
        const bool wideIndex = (r.u8() & 1) != 0;
        const std::uint32_t entries = r.u32be();
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint32_t item = version < 1 ? r.u16be() : r.u32be();
            const std::uint8_t count = r.u8();
            for (std::uint8_t a = 0; a < count; ++a) {
                // The top bit is a flag and not part of the index: 0x83 in the narrow form is
                // property 3.
                const std::uint32_t index = wideIndex ? (r.u16be() & 0x7FFFu) : (r.u8() & 0x7Fu);
                // Index 0 stands for no property, hence the lower bound before 1 is subtracted.
                if (item == primary && index >= 1 && index <= transform.size() && transform[index - 1])
                    return true;
            }
        }
    } catch (const ImagingError&) {
        // A box that runs past its parent; libheif says what is wrong with it.
    }
    return false;
}

} // namespace imaging::heif
