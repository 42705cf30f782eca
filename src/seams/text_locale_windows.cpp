#include "seams/text_locale.h"

namespace vedrikon {

// Qt speaks to Windows in UTF-16 and reads the console's code page itself: there is no
// locale to choose before it starts.
void choose_utf8_locale() {}

}  // namespace vedrikon
