#pragma once
// Shared body of the reader harnesses: decode the input as one format, both
// header-only and in full. Errors are expected; crashes, hangs and leaks are
// what the fuzzer looks for.
#include "imaging/FormatRegistry.h"
#include "imaging/ImagingError.h"

#include <QGuiApplication>
#include <cstdint>

namespace fuzzreader {
// A picture whose header claims more pixels than this is only read header-only:
// a few bytes can legally claim tens of megapixels, and decoding those under the
// sanitizers takes the fuzzer's whole time limit without reaching code that
// smaller pictures do not.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 22;
} // namespace fuzzreader

#define ORVANE_FUZZ_READER(FILETYPE)                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                     \
    {                                                                                            \
        static const imaging::FormatInfo* format = imaging::formatByType(FILETYPE);             \
        const imaging::Span span{data, size};                                                   \
        std::int64_t pixels = 0;                                                                \
        try {                                                                                    \
            imaging::DecodedPicture header;                                                     \
            format->decode(span, header, true);                                                 \
            pixels = std::int64_t(header.params.width) * header.params.height;                  \
        } catch (const imaging::ImagingError&) {                                                \
        }                                                                                        \
        if (pixels > fuzzreader::kMaxPixels)                                                    \
            return 0;                                                                            \
        try {                                                                                    \
            imaging::DecodedPicture out;                                                        \
            format->decode(span, out, false);                                                   \
        } catch (const imaging::ImagingError&) {                                                \
        }                                                                                        \
        /* A reader that can deliver a smaller picture: a quarter of each side asked for. */    \
        if (format->decodeReduced) {                                                             \
            try {                                                                                \
                imaging::DecodedPicture out;                                                    \
                format->decodeReduced(span, out, [](const imaging::EncodingParams& p) {          \
                    return QSize(p.width / 4, p.height / 4);                                     \
                });                                                                              \
            } catch (const imaging::ImagingError&) {                                            \
            }                                                                                    \
        }                                                                                        \
        return 0;                                                                                \
    }
