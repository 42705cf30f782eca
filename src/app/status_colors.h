#pragma once

#include <QString>

#include "seams/operator_ui.h"

namespace vedrikon {

// The colour name the window styles a status text with: "blue", "green", "orange", "red".
QString status_color_name(StatusColor color);
// The style sheet of a label shown in that colour: "color: green;".
QString status_style(StatusColor color);

}  // namespace vedrikon
