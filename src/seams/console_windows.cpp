#include <windows.h>

#include <cstdio>

#include "seams/console.h"

namespace vedrikon {
namespace {

bool leads_somewhere(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void use_parent_console() {
    // Redirected output (a pipe, a file) is kept as it is: a script or a test reads it.
    if (leads_somewhere(STD_OUTPUT_HANDLE) && leads_somewhere(STD_ERROR_HANDLE)) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console
    // The lines are UTF-8; the console shows them so.
    SetConsoleOutputCP(CP_UTF8);
    if (!leads_somewhere(STD_OUTPUT_HANDLE)) std::freopen("CONOUT$", "w", stdout);
    if (!leads_somewhere(STD_ERROR_HANDLE)) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace vedrikon
