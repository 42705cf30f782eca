#include <QtGlobal>

#include "app/platform_setup.h"

namespace vedrikon {

void prepare_platform() {
    // Text through DirectWrite rather than GDI: the emoji that open most of the window's
    // texts show in colour, and a fallback font is found through DirectWrite's own font
    // fallback. GDI's fallback may land on a bitmap font that has no character map, which
    // Qt 6.4 reads without checking (seen under wine: a crash while the window is built).
    // A platform chosen from outside (QT_QPA_PLATFORM, as the tests set it) is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
}

// A Windows desktop always has a window system.
std::optional<QString> missing_display() {
    return std::nullopt;
}

QString unreachable_display() {
    return QStringLiteral("Прозорецът не може да се отвори.");
}

// DirectWrite's own fallback finds Segoe UI Emoji, in colour.
QStringList colour_emoji_families() {
    return {};
}

// The fields are as wide as written: COM1 to COM99.
QStringList longest_usual_port_names() {
    return {QStringLiteral("COM10")};
}

}  // namespace vedrikon
