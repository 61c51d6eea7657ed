#pragma once
#include <cstdint>

namespace imaging::jpeg {

// The quality (1..100, on the IJG scale) whose scaled standard tables come
// closest to the given quantisation tables (64 values each, natural order).
// chroma may be null for grey files. Exact for files written by libjpeg and
// its descendants; a close estimate for other encoders.
int estimateQuality(const std::uint16_t* luma, const std::uint16_t* chroma);

} // namespace imaging::jpeg
