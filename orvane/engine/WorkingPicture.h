#pragma once
#include "imaging/FormatRegistry.h"

namespace orvane {

// The picture a run or preview works on, with the parameters that travel from
// the reader to the writer. The image is Format_RGB888 (true colour),
// Format_Mono (black and white) or Format_ARGB32 (with alpha).
using WorkingPicture = imaging::DecodedPicture;

} // namespace orvane
