#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace vedrikon {

using ordered_json = nlohmann::ordered_json;

// The configuration values the program reads.
struct Settings {
    // Serial speed of every exchange but the availability probe; 9600 when the key is
    // absent or not a whole number.
    int baud_rate = 9600;
    // The settings dialog's first three fields as the document holds them: numbers and
    // texts as they are, the fall-back when absent.
    QString baud_rate_shown = QStringLiteral("9600");
    QString timeout_shown = QStringLiteral("5");
    QString retry_count_shown = QStringLiteral("3");
};

Settings parse_settings(const ordered_json& config);

// The working copy of data/config.json: the document as the file holds it (key order,
// unknown keys and every value kept for the next save, byte for byte) and the settings
// parsed from it. Every change goes through replace or set, which parse again, so the
// two never disagree.
class ConfigDocument {
  public:
    ConfigDocument() : ConfigDocument(ordered_json::object()) {}
    explicit ConfigDocument(ordered_json json);

    const ordered_json& json() const { return json_; }
    const Settings& settings() const { return settings_; }

    void replace(ordered_json json);
    // Sets one key; a new key goes to the end, an existing one keeps its place.
    void set(const std::string& key, ordered_json value);

  private:
    ordered_json json_;
    Settings settings_;
};

}  // namespace vedrikon
