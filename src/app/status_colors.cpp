/*
 * Turns a status colour into a style sheet rule for labels, with the colour name as the middle
 * step.
 */
#include "app/status_colors.h"

namespace vedrikon {

QString status_color_name(StatusColor color) {
    // No default branch, so compilers can warn when a new colour lacks a case.
    switch (color) {
        case StatusColor::blue:
            return QStringLiteral("blue");
        case StatusColor::green:
            return QStringLiteral("green");
        case StatusColor::orange:
            return QStringLiteral("orange");
        case StatusColor::red:
            return QStringLiteral("red");
    }
    return QStringLiteral("black");  // not reached: every colour is named above
}

QString status_style(StatusColor color) {
    // Green gives "color: green;".
    return QStringLiteral("color: %1;").arg(status_color_name(color));
}

}  // namespace vedrikon
