#pragma once
#include "JobSettings.h"
#include "imaging/FormatRegistry.h"

#include <QSize>

namespace orvane {

// How small a reader may deliver a picture with this header for these
// settings: twice the size of the first resampling the run gives it (the new
// resolution, else the resize), so the chosen filter still finds every detail
// the output can show. Empty when the picture is needed whole: no resampling,
// a crop straight from the picture, or a reduction by less than two on
// either axis.
QSize DecodeSizeHint(const JobSettings& settings, const imaging::EncodingParams& header);

// The same, in the form the read API takes.
imaging::SizeHint DecodeSizeHintFor(const JobSettings& settings);

} // namespace orvane
