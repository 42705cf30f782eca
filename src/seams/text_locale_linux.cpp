#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "seams/text_locale.h"

namespace vedrikon {
namespace {

// The character set the environment gives, read without leaving the process's locale
// changed.
bool environment_codeset_is_utf8() {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    const bool utf8 =
        std::setlocale(LC_CTYPE, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::setlocale(LC_CTYPE, before.c_str());
    return utf8;
}

}  // namespace

void choose_utf8_locale() {
    if (environment_codeset_is_utf8()) return;
    // LC_ALL outranks every category: its choice goes to each category by name, so that
    // the character set alone changes.
    const char* all = std::getenv("LC_ALL");
    if (all != nullptr && *all != '\0') {
        const std::string chosen = all;
        for (const char* category :
             {"LC_COLLATE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME", "LC_PAPER",
              "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
            ::setenv(category, chosen.c_str(), 1);
        }
        ::unsetenv("LC_ALL");
    }
    // Built into the C library (glibc 2.35 and later): present on every system.
    ::setenv("LC_CTYPE", "C.UTF-8", 1);
}

}  // namespace vedrikon
