#pragma once
#include "imaging/ByteIO.h"

namespace imaging::heif {

// What the file type box says the file holds.
enum class Brand { None, Heif, Avif };

// From the leading 'ftyp' box: AVIF when its main brand is an AV1 one, or a
// general image brand with an AV1 brand among the compatible ones and no
// HEVC brand; HEIF for the other still-image and sequence brands; None for
// anything else (other ISO media files such as MP4 or Canon's CR3 included).
Brand brandOf(Span file);

// True when the primary item has a rotation ('irot') or mirror ('imir')
// property, which libheif applies while it decodes. A structure it cannot
// follow counts as none.
bool primaryItemTransformed(Span file);

} // namespace imaging::heif
