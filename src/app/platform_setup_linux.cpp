#include "app/platform_setup.h"

namespace vedrikon {

// Qt's defaults serve on Linux: xcb or Wayland, fontconfig's fonts and fallbacks.
void prepare_platform() {}

}  // namespace vedrikon
