#pragma once

#include <QString>

namespace vedrikon {

// Console lines (standard output and standard error), written whole and flushed, safe
// from any thread.
void console_out(const QString& line);
void console_err(const QString& line);

}  // namespace vedrikon
