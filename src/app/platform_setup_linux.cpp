#include <QtGlobal>

#include "app/platform_setup.h"

namespace vedrikon {

// Qt's defaults serve on Linux: xcb or Wayland, fontconfig's fonts and fallbacks.
void prepare_platform() {}

std::optional<QString> missing_display() {
    // A platform chosen from outside (offscreen, as the tests choose) needs no display.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return std::nullopt;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    return QStringLiteral(
        "Няма графичен екран (DISPLAY и WAYLAND_DISPLAY не са зададени): прозорецът не може "
        "да се отвори. Стартирайте програмата от графичния работен плот.");
}

QString unreachable_display() {
    const QString display =
        qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty()
            ? QStringLiteral("DISPLAY=") + qEnvironmentVariable("DISPLAY")
            : QStringLiteral("WAYLAND_DISPLAY=") + qEnvironmentVariable("WAYLAND_DISPLAY");
    return QStringLiteral("Графичният екран не отговаря (%1): прозорецът не може да се отвори.")
        .arg(display);
}

// fontconfig ranks Symbola, an outline face, ahead of Noto Color Emoji for most emoji.
QStringList colour_emoji_families() {
    return {QStringLiteral("Noto Color Emoji")};
}

// USB serial adapters (FTDI, CH340, CP210x) and boards with USB of their own (CDC ACM)
// count from 0; a course of thirteen reaches two digits.
QStringList longest_usual_port_names() {
    return {QStringLiteral("/dev/ttyUSB10"), QStringLiteral("/dev/ttyACM10")};
}

}  // namespace vedrikon
