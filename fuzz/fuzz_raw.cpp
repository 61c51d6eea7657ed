// The camera RAW reader: the content probe (LibRaw's identification of
// TIFF-structured files included), the header, the full and the half-size
// development.
#include "FuzzReader.h"

#include "imaging/codecs/raw/RawCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const imaging::Span span{data, size};
    imaging::raw::probe(span);
    std::int64_t pixels = 0;
    try {
        imaging::DecodedPicture header;
        imaging::raw::decode(span, header, true);
        pixels = std::int64_t(header.params.width) * header.params.height;
    } catch (const imaging::ImagingError&) {
    }
    if (pixels > fuzzreader::kMaxPixels)
        return 0;
    for (const bool half : {false, true}) {
        try {
            imaging::DecodedPicture out;
            if (half)
                imaging::raw::decodeReduced(span, out, [](const imaging::EncodingParams& h) {
                    return QSize(h.width / 2, h.height / 2);
                });
            else
                imaging::raw::decode(span, out, false);
        } catch (const imaging::ImagingError&) {
        }
    }
    return 0;
}
