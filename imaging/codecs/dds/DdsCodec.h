/*
 * Declares how DirectDraw surfaces are recognised and decoded into a picture.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::dds {

bool probe(Span file);
void decode(Span file, DecodedPicture& out, bool headerOnly);

} // namespace imaging::dds
