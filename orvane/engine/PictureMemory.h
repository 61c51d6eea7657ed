#pragma once

namespace orvane {

// A batch allocates and frees a picture-sized block (36 MB for a 12-megapixel
// photo) for every file. The C library hands blocks that large straight back
// to the system, so each picture faults its memory in anew, which costs about
// as much as decoding it. Called once at start, this keeps such blocks in the
// heap for the next picture instead; the peak use stays the same.
void KeepPictureMemoryForReuse();

} // namespace orvane
