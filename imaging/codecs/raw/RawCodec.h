#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::raw {

// Camera RAW files LibRaw reads: by their own signatures (CR3, RAF, ORF,
// RW2, CRW, MRW, X3F), and among TIFF-structured files (DNG, CR2, NEF, ARW,
// PEF, ...) those LibRaw takes for a camera's sensor data (only DNGs when
// LibRaw cannot be loaded: their readers then say that it is missing).
bool probe(Span file);
// Developed to 8-bit sRGB with the camera's white balance, turned upright as
// the file says.
void decode(Span file, DecodedPicture& out, bool headerOnly);
// The same at half size when the hint allows it (a quarter of the work).
void decodeReduced(Span file, DecodedPicture& out, const SizeHint& hint);

} // namespace imaging::raw
