/*
 * Fuzzes the JXL reader: header first, then full decoding up to 4,194,304 pixels.
 */
#include "FuzzReader.h"

ORVANE_FUZZ_READER(imaging::FileType::JXL)
