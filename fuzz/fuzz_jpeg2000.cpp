#include "FuzzReader.h"

// JP2 and code streams share one decoder, which tells them apart by signature.
ORVANE_FUZZ_READER(imaging::FileType::JP2)
