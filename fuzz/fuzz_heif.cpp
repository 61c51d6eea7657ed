#include "FuzzReader.h"

// HEIF and AVIF share the reader; the corpus holds both.
ORVANE_FUZZ_READER(imaging::FileType::HEIF)
