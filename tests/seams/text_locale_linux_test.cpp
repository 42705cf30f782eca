/*
 * Checks choose_utf8_locale by setting the process's locale variables, calling it and reading back
 * what a freshly started program would get. The fixture saves the variables before each test and
 * restores them afterwards, because the environment is shared by the whole process.
 */
#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "seams/text_locale.h"

namespace vedrikon {
namespace {

const char* const locale_variables[] = {
    "LANG",        "LC_ALL",       "LC_CTYPE",       "LC_COLLATE",       "LC_MESSAGES",
    "LC_MONETARY", "LC_NUMERIC",   "LC_TIME",        "LC_PAPER",         "LC_NAME",
    "LC_ADDRESS",  "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};

using Environment = std::map<std::string, std::string>;

// Variables that are not set are left out of the map, while one set to an empty string is kept, so
// the two can be told apart and restored exactly.
Environment locale_environment() {
    Environment set;
    for (const char* name : locale_variables) {
        if (const char* value = std::getenv(name)) set[name] = value;
    }
    return set;
}

void replace_locale_environment(const Environment& wanted) {
    // Everything is cleared first, so a variable missing from the wanted set can't linger from an
    // earlier case.
    for (const char* name : locale_variables) ::unsetenv(name);
    for (const auto& [name, value] : wanted) ::setenv(name.c_str(), value.c_str(), 1);
}

// What a program started now would get from its environment, as Qt reads it.
struct Effective {
    std::string codeset;
    std::string numeric;
};
// The current locale names are copied into strings because a later setlocale call may overwrite
// the returned text. An empty name makes the C library read the environment; if that names an
// unknown locale the call returns null and the field stays empty. The old locale is put back at
// the end.
Effective effective_locale() {
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    Effective effective;
    if (std::setlocale(LC_CTYPE, "") != nullptr) effective.codeset = nl_langinfo(CODESET);
    if (const char* name = std::setlocale(LC_NUMERIC, "")) effective.numeric = name;
    std::setlocale(LC_CTYPE, ctype.c_str());
    std::setlocale(LC_NUMERIC, numeric.c_str());
    return effective;
}

class TextLocale : public ::testing::Test {
  protected:
    void TearDown() override { replace_locale_environment(saved); }
    // Filled when the fixture is constructed, before a test body can change the environment.
    Environment saved = locale_environment();
};

// An environment without UTF-8 gets it for the character set alone: numbers, dates and
// messages keep the locale it named.
TEST_F(TextLocale, AnEnvironmentWithoutUtf8GetsItForTheCharacterSetAlone) {
    // LC_ALL overrides LC_CTYPE, which overrides LANG. That is why LC_ALL=POSIX with LANG=C.UTF-8
    // still counts as lacking UTF-8.
    const Environment cases[] = {
        {},
        {{"LANG", "C"}},
        {{"LANG", "POSIX"}},
        {{"LC_ALL", "C"}},
        {{"LC_ALL", "POSIX"}, {"LANG", "C.UTF-8"}},
        {{"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}},
        {{"LC_ALL", "no_SUCH.locale"}},
    };
    for (const Environment& environment : cases) {
        std::string shown;
        for (const auto& [name, value] : environment) shown += name + "=" + value + " ";
        SCOPED_TRACE(shown);
        replace_locale_environment(environment);
        const std::string numeric_before = effective_locale().numeric;
        // Confirms that the case really starts without UTF-8; otherwise the check after the call
        // would prove nothing.
        ASSERT_NE(effective_locale().codeset, "UTF-8");

        choose_utf8_locale();

        EXPECT_EQ(effective_locale().codeset, "UTF-8");
        // When LC_ALL=POSIX is removed, LANG=C.UTF-8 would take over the numbers too, so their
        // earlier locale has to be carried over.
        EXPECT_EQ(effective_locale().numeric, numeric_before);
        // LC_ALL must be gone, as it would override the character set chosen through any other
        // variable.
        EXPECT_EQ(std::getenv("LC_ALL"), nullptr);
    }
}

TEST_F(TextLocale, AUtf8EnvironmentIsLeftAsItIs) {
    const Environment cases[] = {
        {{"LANG", "C.UTF-8"}},
        {{"LC_ALL", "C.UTF-8"}, {"LANG", "C"}},
        {{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}, {"LC_NUMERIC", "POSIX"}},
    };
    for (const Environment& environment : cases) {
        SCOPED_TRACE(environment.begin()->second);
        replace_locale_environment(environment);
        choose_utf8_locale();
        // Comparing the whole map also catches variables that were added, not just changed ones.
        EXPECT_EQ(locale_environment(), environment);
    }
}

}  // namespace
}  // namespace vedrikon
