#pragma once

namespace vedrikon {

// What the program asks of Qt on this platform before the application object exists
// (platform_setup_linux.cpp, platform_setup_windows.cpp).
void prepare_platform();

}  // namespace vedrikon
