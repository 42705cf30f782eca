/*
 * Pins the exact status line built from a Statistics value, from default figures to a full set.
 * The Cyrillic literals are compared as UTF-8.
 */
#include "app/statistics_text.h"

#include <gtest/gtest.h>

namespace vedrikon {
namespace {

TEST(StatisticsText, TheLineAsTheOperatorReadsIt) {
    struct Case {
        Statistics figures;
        const char* line;
    };
    // Counts are not capped at the total, so 15 gives 15/13, and the time is cut, not rounded:
    // 09:05:59 gives 09:05.
    const Case cases[] = {
        {{}, "БазаДанни: 0/13 | Открити: 0/13 | Назначени: 0/13 | ID: 0/13 | Посл: Никога"},
        {{13, 0, 0, 0, std::nullopt},
         "БазаДанни: 13/13 | Открити: 0/13 | Назначени: 0/13 | ID: 0/13 | Посл: Никога"},
        {{12, 2, 1, 15, QStringLiteral("2025-02-28 09:05:59")},
         "БазаДанни: 12/13 | Открити: 2/13 | Назначени: 1/13 | ID: 15/13 | Посл: 09:05"},
        // A stamp written outside the program is cut the same way, whatever it holds.
        {{1, 13, 13, 13, QStringLiteral("2025-02-28")},
         "БазаДанни: 1/13 | Открити: 13/13 | Назначени: 13/13 | ID: 13/13 | Посл: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statistics_text(c.figures), QString::fromUtf8(c.line)) << c.line;
}

}  // namespace
}  // namespace vedrikon
