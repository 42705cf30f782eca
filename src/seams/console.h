#pragma once

#include <QString>

namespace vedrikon {

// Console lines (standard output and standard error), written whole and flushed, safe
// from any thread.
void console_out(const QString& line);
void console_err(const QString& line);

// Makes the console lines reach the terminal the program was started from. A Windows
// window program has no console of its own: where its standard output leads nowhere, it
// takes its parent's console (console_windows.cpp). Elsewhere, and where the output is
// already redirected (a pipe, a file), nothing changes.
void use_parent_console();

}  // namespace vedrikon
