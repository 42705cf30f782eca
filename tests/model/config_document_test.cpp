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
