#pragma once

#include <QStringList>

namespace vedrikon {

// The 21 entries the results log opens with.
QStringList welcome_message_lines();

}  // namespace vedrikon
