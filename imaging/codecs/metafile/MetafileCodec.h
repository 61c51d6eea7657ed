/*
 * Recognises and decodes WMF and EMF metafiles, with headerOnly stopping short of drawing the
 * picture.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::metafile {

bool probeWmf(Span file);
bool probeEmf(Span file);
void decodeWmf(Span file, DecodedPicture& out, bool headerOnly);
void decodeEmf(Span file, DecodedPicture& out, bool headerOnly);

} // namespace imaging::metafile
