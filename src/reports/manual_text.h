#pragma once

#include <QString>

namespace vedrikon {

// The operator manual shown by the instructions window: a fixed text built into the
// program. It opens with an empty line and ends with a line break after its last rule.
QString manual_text();

}  // namespace vedrikon
