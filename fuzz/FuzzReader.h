#pragma once
// Shared body of the reader harnesses: decode the input as one format, both
// header-only and in full. Errors are expected; crashes, hangs and leaks are
// what the fuzzer looks for.
#include "imaging/FormatRegistry.h"
#include "imaging/ImagingError.h"

#include <QGuiApplication>
#include <cstdint>

#define ORVANE_FUZZ_READER(FILETYPE)                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                     \
    {                                                                                            \
        static const imaging::FormatInfo* format = imaging::formatByType(FILETYPE);             \
        const imaging::Span span{data, size};                                                   \
        for (bool headerOnly : {true, false}) {                                                 \
            try {                                                                                \
                imaging::DecodedPicture out;                                                    \
                format->decode(span, out, headerOnly);                                          \
            } catch (const imaging::ImagingError&) {                                            \
            }                                                                                    \
        }                                                                                        \
        return 0;                                                                                \
    }
