#include "PictureMemory.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvane {

void KeepPictureMemoryForReuse()
{
#if defined(__GLIBC__)
    // Blocks below 256 MB come from the heap; up to 128 MB free at its top is
    // kept rather than returned, so one picture's memory serves the next.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace orvane
