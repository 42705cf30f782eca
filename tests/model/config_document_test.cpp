#include "model/config_document.h"

#include <gtest/gtest.h>

namespace vedrikon {
namespace {

// What the program reads from a document, whatever the document holds.
TEST(ConfigDocument, SettingsAsParsedFromTheDocument) {
    struct Case {
        const char* json;
        int baud_rate;
        const char* baud_shown;
        const char* timeout_shown;
        const char* retries_shown;
    };
    const Case cases[] = {
        {R"({})", 9600, "9600", "5", "3"},
        {R"({"baud_rate": 115200, "timeout": 7, "retry_count": 1})", 115200, "115200", "7", "1"},
        {R"({"baud_rate": "57600", "timeout": null, "retry_count": 2.5})", 9600, "57600", "5",
         "2.5"},
        {R"({"baud_rate": 9600.0, "timeout": [1], "retry_count": "много"})", 9600, "9600.0", "[1]",
         "много"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Settings settings = ConfigDocument(ordered_json::parse(c.json)).settings();
        EXPECT_EQ(settings.baud_rate, c.baud_rate);
        EXPECT_EQ(settings.baud_rate_shown, QString::fromUtf8(c.baud_shown));
        EXPECT_EQ(settings.timeout_shown, QString::fromUtf8(c.timeout_shown));
        EXPECT_EQ(settings.retry_count_shown, QString::fromUtf8(c.retries_shown));
    }
}

// Only whole numbers in the range real adapters offer are used; anything else stored
// falls back to 9600 and is named, as stored, in the line the operator is shown.
TEST(ConfigDocument, OnlyUsableBaudRatesAreTakenFromTheDocument) {
    struct Case {
        const char* value;  // as stored in the file
        int baud_rate;      // in use
        bool refused;
    };
    const Case cases[] = {
        {"110", 110, false},
        {"4000000", 4000000, false},
        {"115200", 115200, false},
        {"109", 9600, true},
        {"4000001", 9600, true},
        {"0", 9600, true},
        {"-9600", 9600, true},
        {"1", 9600, true},
        {"4294977296", 9600, true},  // 2^32 + 10000: must not wrap to 10000
        {"18446744073709551615", 9600, true},
        {"-9223372036854775808", 9600, true},
        {"9600.0", 9600, true},
        {"57600.5", 9600, true},
        {"1e5", 9600, true},
        {R"("57600")", 9600, true},
        {"null", 9600, true},
        {"true", 9600, true},
        {"[9600]", 9600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string json = std::string(R"({"baud_rate": )") + c.value + "}";
        const Settings settings = ConfigDocument(ordered_json::parse(json)).settings();
        EXPECT_EQ(settings.baud_rate, c.baud_rate);
        const std::optional<QString> line = refused_baud_rate_line(settings);
        if (!c.refused) {
            EXPECT_FALSE(line);
            continue;
        }
        ASSERT_TRUE(line);
        const QString stored = QString::fromStdString(ordered_json::parse(c.value).dump());
        EXPECT_EQ(*line, QStringLiteral("⚠️ baud_rate в конфигурацията (") + stored +
                             ") не е цяло число между 110 и 4000000; използва се 9600");
    }
    EXPECT_FALSE(refused_baud_rate_line(ConfigDocument().settings())) << "absent key";
    // A long or odd text is named by its beginning, shown visibly.
    const std::string long_text = R"({"baud_rate": ")" + std::string(60, 'x') + "\u2028\"}";
    EXPECT_EQ(refused_baud_rate_line(ConfigDocument(ordered_json::parse(long_text)).settings()),
              QStringLiteral("⚠️ baud_rate в конфигурацията (\"") + QString(39, 'x') +
                  "…) не е цяло число между 110 и 4000000; използва се 9600");
    EXPECT_EQ(refused_baud_rate_line(
                  ConfigDocument(ordered_json::parse(R"({"baud_rate": "\u2028"})")).settings()),
              QStringLiteral("⚠️ baud_rate в конфигурацията (\"\\u2028\") не е цяло число "
                             "между 110 и 4000000; използва се 9600"));
    // The dialog shows what is stored, unwrapped.
    EXPECT_EQ(ConfigDocument(ordered_json::parse(R"({"baud_rate": 18446744073709551615})"))
                  .settings()
                  .baud_rate_shown,
              "18446744073709551615");
}

// A change of one key reaches the settings at once, and the document keeps its order,
// its unknown keys and every value it was not asked to change.
TEST(ConfigDocument, ASetKeepsOrderAndUnknownKeysAndParsesAgain) {
    ConfigDocument document(ordered_json::parse(
        R"({"zeta": {"x": [1, "два"]}, "baud_rate": "бързо", "alpha": 1.50, "timeout": 9})"));
    EXPECT_EQ(document.settings().baud_rate, 9600);
    document.set("baud_rate", 19200);
    document.set("new_key", true);
    EXPECT_EQ(document.settings().baud_rate, 19200);
    EXPECT_EQ(document.settings().baud_rate_shown, "19200");
    EXPECT_EQ(
        document.json().dump(),
        R"({"zeta":{"x":[1,"два"]},"baud_rate":19200,"alpha":1.5,"timeout":9,"new_key":true})");
    document.replace(ordered_json::object());
    EXPECT_EQ(document.settings().baud_rate, 9600);
}

}  // namespace
}  // namespace vedrikon
