/*
 * Declares three bool checks on a file's bytes and a decode call.
 */
#pragma once
#include "imaging/FormatRegistry.h"

namespace imaging::qt {

bool probeXpm(Span file);
bool probeMng(Span file);
bool probeJng(Span file);
void decode(Span file, DecodedPicture& out, bool headerOnly);

} // namespace imaging::qt
