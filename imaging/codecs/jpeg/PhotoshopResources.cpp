/*
 * Walks a block of Photoshop image resources and either pulls the IPTC records out or builds a new
 * block around replacement ones. A single parser, forEachResource, checks the bounds of each
 * resource and hands it to a lambda, both whole and as bare payload. Reading keeps only a payload,
 * while rewriting copies the other resources byte for byte and builds the IPTC one afresh. No
 * state is kept between calls apart from the constant signature.
 */
#include "PhotoshopResources.h"

#include <cstdint>
#include <functional>

namespace imaging::jpeg {

namespace {

constexpr std::uint16_t kIptcResource = 0x0404;

std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

bool knownSignature(const unsigned char* p)
{
    // Besides "8BIM", older and third-party tools used these.
    static const char* const signatures[] = {"8BIM", "PHUT", "AgHg", "DCSR"};
    for (const char* s : signatures)
        if (std::equal(p, p + 4, reinterpret_cast<const unsigned char*>(s)))
            return true;
    return false;
}

// Calls visit(id, whole resource, payload) for each well-formed resource.
void forEachResource(const QByteArray& resources,
                     const std::function<void(std::uint16_t, const QByteArray&, const QByteArray&)>& visit)
{
    const QByteArray& sig = photoshopSignature();
    const qsizetype start = resources.startsWith(sig) ? sig.size() : 0;
    const auto* data = reinterpret_cast<const unsigned char*>(resources.constData());
    const std::uint64_t size = std::uint64_t(resources.size());
    std::uint64_t pos = std::uint64_t(start);
    // Twelve bytes is the smallest resource: signature 4, id 2, an empty padded name 2, size 4.
    while (pos + 12 <= size) {
        const unsigned char* p = data + pos;
        if (!knownSignature(p))
            return;
        const std::uint16_t id = std::uint16_t((p[4] << 8) | p[5]);
        // The name is a length byte plus its characters, padded to an even total: length 0 takes 2
        // bytes, length 4 takes 1 + 4 = 5, padded to 6.
        std::uint64_t nameLength = 1 + std::uint64_t(p[6]);
        nameLength += nameLength & 1;
        const std::uint64_t sizeAt = pos + 6 + nameLength;
        if (sizeAt + 4 > size)
            return;
        // The size comes from the file and can be near 4 GiB; adding it up in 64 bits keeps the
        // bounds check below from wrapping.
        const std::uint64_t payloadSize = be32(data + sizeAt);
        const std::uint64_t payloadAt = sizeAt + 4;
        if (payloadAt + payloadSize > size)
            return;
        // An odd payload is followed by a pad byte that its size does not count. The last resource
        // may lack that byte, so the end is held to the data.
        const std::uint64_t end = std::min(size, payloadAt + payloadSize + (payloadSize & 1));
        visit(id, resources.mid(qsizetype(pos), qsizetype(end - pos)),
              resources.mid(qsizetype(payloadAt), qsizetype(payloadSize)));
        pos = end;
    }
}

QByteArray iptcResource(const QByteArray& iptc)
{
    QByteArray r("8BIM", 4);
    r.append(char(kIptcResource >> 8)).append(char(kIptcResource & 0xFF));
    r.append(2, '\0'); // empty name, padded to an even length
    const auto n = std::uint32_t(iptc.size());
    r.append(char(n >> 24)).append(char((n >> 16) & 0xFF)).append(char((n >> 8) & 0xFF)).append(char(n & 0xFF));
    r.append(iptc);
    // The pad byte is added after the size was written, so n stays the true payload length.
    if (n & 1)
        r.append('\0');
    return r;
}

} // namespace

const QByteArray& photoshopSignature()
{
    static const QByteArray sig("Photoshop 3.0\0", 14);
    return sig;
}

QByteArray iptcFromResources(const QByteArray& resources)
{
    QByteArray iptc;
    forEachResource(resources, [&iptc](std::uint16_t id, const QByteArray&, const QByteArray& payload) {
        // The first IPTC resource with a payload wins; later ones are ignored.
        if (id == kIptcResource && iptc.isEmpty())
            iptc = payload;
    });
    return iptc;
}

QByteArray resourcesWithIptc(const QByteArray& resources, const QByteArray& iptc)
{
    QByteArray out = photoshopSignature();
    bool placed = false;
    forEachResource(resources, [&](std::uint16_t id, const QByteArray& whole, const QByteArray&) {
        // The new records take the place of the first old IPTC resource, and further ones are
        // dropped, so the result holds at most one.
        if (id != kIptcResource) {
            out.append(whole);
        } else if (!placed && !iptc.isEmpty()) {
            out.append(iptcResource(iptc));
            placed = true;
        }
    });
    if (!placed && !iptc.isEmpty())
        out.append(iptcResource(iptc));
    return out;
}

} // namespace imaging::jpeg
