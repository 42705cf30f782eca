#pragma once

namespace vedrikon {

// Asks the C library to keep memory the program frees for reuse instead of handing it back
// to the system at once. Called once at start-up, before any window or export.
void keep_freed_memory_for_reuse();

}  // namespace vedrikon
