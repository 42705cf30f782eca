#include "seams/console.h"

namespace vedrikon {

// A program started from a terminal writes to it already.
void use_parent_console() {}

}  // namespace vedrikon
