#include <cstdlib>  // defines __GLIBC__ where the C library is glibc (not musl)

#include "seams/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vedrikon {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    // Qt's PDF engine allocates and frees each page's content and compression buffers as it
    // writes the page. With glibc's defaults the larger ones are fresh mappings and the top
    // of the heap goes back to the system after every page, so every page faults its memory
    // in anew: a third of the time of a long PDF export. Kept for reuse instead, the same
    // memory serves every page; the peak stays what it was.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}

}  // namespace vedrikon
