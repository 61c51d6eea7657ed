#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::jxl {

bool probe(Span file);
// The first frame, upright, 8 bits per channel; the colour profile of the
// decoded pixels when they are not sRGB; EXIF and XMP of the container.
void decode(Span file, DecodedPicture& out, bool headerOnly);

} // namespace imaging::jxl
