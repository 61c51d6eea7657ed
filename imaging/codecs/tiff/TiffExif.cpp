#include "TiffExif.h"

// Exiv2 0.27 still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace imaging::tiff {

namespace {

// Tags of the first directory that belong to this file's pixels or to the
// blocks read separately; copied into another file they would lie.
bool isLayoutTag(std::uint16_t tag)
{
    static constexpr std::uint16_t kTags[] = {
        0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108, 0x0109, 0x010A,
        0x0111, 0x0115, 0x0116, 0x0117, 0x0118, 0x0119, 0x011C, 0x0122, 0x0123, 0x0124, 0x0125,
        0x012D, 0x013D, 0x0140, 0x0141, 0x0142, 0x0143, 0x0144, 0x0145, 0x014A, 0x014C, 0x0150,
        0x0152, 0x0153, 0x0154, 0x0155, 0x0156, 0x015B, 0x0200, 0x0201, 0x0202, 0x0203, 0x0205,
        0x0206, 0x0207, 0x0208, 0x0209, 0x0211, 0x0212, 0x0213, 0x0214, 0x02BC, 0x83BB, 0x8649,
        0x8773, 0x935C,
    };
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// Directories that describe other pictures of the file (pages, thumbnails).
bool isOtherPicture(const std::string& group)
{
    if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0)
        return true;
    return group.size() > 5 && group.rfind("Image", 0) == 0; // Image2, Image3, ...: later pages
}

} // namespace

QByteArray exifBlockFromTiff(Span file)
{
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(file.data, long(file.size));
        if (!image.get())
            return {};
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        for (auto it = exif.begin(); it != exif.end();) {
            const std::string group = it->groupName();
            if ((group == "Image" && isLayoutTag(it->tag())) || isOtherPicture(group))
                it = exif.erase(it);
            else
                ++it;
        }
        if (exif.empty())
            return {};
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, image->byteOrder() == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian,
                                  exif);
        return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace imaging::tiff

#pragma GCC diagnostic pop
