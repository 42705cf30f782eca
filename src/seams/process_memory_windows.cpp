#include "seams/process_memory.h"

namespace vedrikon {

// The Windows heap keeps freed blocks for reuse by itself (low-fragmentation heap): the
// page-by-page mapping and unmapping that glibc does, and that this call prevents there,
// does not happen.
void keep_freed_memory_for_reuse() {}

}  // namespace vedrikon
