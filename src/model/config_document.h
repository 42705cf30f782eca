#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vedrikon {

using ordered_json = nlohmann::ordered_json;

// The serial speeds the program opens ports at: what real adapters offer, from the
// slowest teleprinter rate to the fastest USB bridges. Outside it a port either refuses
// the rate or, on a line that ignores it, the send timing would be planned for a line
// that does not exist.
inline constexpr int min_baud_rate = 110;
inline constexpr int max_baud_rate = 4'000'000;
inline constexpr int default_baud_rate = 9600;

// A whole number in [min_baud_rate, max_baud_rate], or nothing.
std::optional<int> usable_baud_rate(long long value);

// The configuration values the program reads.
struct Settings {
    // Serial speed of every exchange but the availability probe; 9600 when the key is
    // absent or holds anything but a usable rate.
    int baud_rate = default_baud_rate;
    // The stored value as JSON text, when the key is present but holds no usable rate
    // (the fall-back is in use then).
    std::optional<QString> refused_baud_rate;
    // The settings dialog's first three fields as the document holds them: numbers and
    // texts as they are, the fall-back when absent.
    QString baud_rate_shown = QStringLiteral("9600");
    QString timeout_shown = QStringLiteral("5");
    QString retry_count_shown = QStringLiteral("3");
};

Settings parse_settings(const ordered_json& config);

// The results-log line that says the stored baud rate is not used, or nothing.
std::optional<QString> refused_baud_rate_line(const Settings& settings);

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
