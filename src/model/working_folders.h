#pragma once

#include <QString>

namespace vedrikon {

// Creates data, logs, exports and instructions below the current directory, in this
// order; existing folders stay, new ones are made to survive a power cut. Throws std::runtime_error
// naming the folder that could not be created (a file of that name, a read-only parent).
void create_directories(const QString& base = QStringLiteral("."));

}  // namespace vedrikon
