#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vedrikon {

// What the program asks of Qt on this platform before the application object exists,
// and what differs in how its window looks (platform_setup_linux.cpp,
// platform_setup_windows.cpp).
void prepare_platform();

// Why no window can open, in the operator's words and one line, when the environment
// says so before Qt is asked (Linux: no X or Wayland display named and no platform
// chosen); nothing when a window may open.
std::optional<QString> missing_display();
// The one line said when Qt could not reach the window system after all.
QString unreachable_display();

// Colour emoji faces put ahead of the system's own fallback fonts in the window's text,
// so that an emoji shows in colour rather than in a symbol font's outline.
QStringList colour_emoji_families();

// The longest port names the operator usually meets here, which the port fields show
// without cutting (/dev/ttyUSB10 on Linux, COM10 on Windows).
QStringList longest_usual_port_names();

}  // namespace vedrikon
