#pragma once

namespace vedrikon {

// Makes the character set of the process's locale UTF-8 before Qt starts, when the
// environment (LC_ALL, LC_CTYPE, LANG) names none, as a bare environment (a service, a
// container, `env -i`) does; the other categories keep what the environment chose. Qt
// reads text in the locale's character set and, finding it is not UTF-8, switches by
// itself with a warning on standard error, which the operator and a script reading the
// program's output would take for a fault. Programs started from this one inherit the
// choice. Called first in every main, before any thread (it changes the environment).
// Windows has no such locale to choose (text_locale_windows.cpp).
void choose_utf8_locale();

}  // namespace vedrikon
