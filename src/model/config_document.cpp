/*
 * Derives the settings the program uses from the JSON working copy. parse_settings reads the baud
 * rate twice, once checked for use and once as text for display; the time-out and retry count are
 * only turned into text, with no range check. ConfigDocument parses the whole document again after
 * each change, so its settings depend on the current JSON alone.
 */
#include "model/config_document.h"

#include <cstdint>

#include "devices/station_protocol.h"
#include "devices/visible_text.h"

namespace vedrikon {
namespace {

QString json_text(const ordered_json& value) {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw.
    return QString::fromStdString(
        value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

QString shown_value(const ordered_json& config, const char* key, int fallback) {
    const auto it = config.find(key);
    if (it == config.end() || it->is_null()) return QString::number(fallback);
    // Unsigned is tested first because is_number_integer is true for unsigned values too, and
    // reading 2^63 or more as int64_t would give a negative number.
    if (it->is_number_unsigned()) return QString::number(it->get<std::uint64_t>());
    if (it->is_number_integer()) return QString::number(it->get<std::int64_t>());
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return json_text(*it);
}

// A refused value as the log line names it: its JSON text, at most 40 characters of it,
// made visible (a string may hold anything).
QString shown_refused_value(const ordered_json& value) {
    constexpr int shown_characters = 40;
    const QString text = json_text(value);
    const QString cut = preview(text, shown_characters);
    // The lengths are compared before visible_text runs, so its changes to the text cannot affect
    // the ellipsis.
    return visible_text(cut) + (cut.size() < text.size() ? QStringLiteral("…") : QString());
}

// The rate a JSON value names when it is a whole number in range. Unsigned values are
// read as such, so that none wraps into range on the way (4294977296 is not 10000).
std::optional<int> baud_rate_of(const ordered_json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(max_baud_rate)) return std::nullopt;
        return usable_baud_rate(static_cast<long long>(number));
    }
    // Fractions and strings fail this test, so 9600.0 and "9600" are both refused.
    if (value.is_number_integer()) return usable_baud_rate(value.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

std::optional<int> usable_baud_rate(long long value) {
    if (value < min_baud_rate || value > max_baud_rate) return std::nullopt;
    return static_cast<int>(value);
}

Settings parse_settings(const ordered_json& config) {
    Settings settings;
    // An absent key keeps the default without a refusal; a present null counts as refused. A
    // stored 50 gives baud_rate 9600, while refused_baud_rate and baud_rate_shown both hold "50".
    if (const auto it = config.find("baud_rate"); it != config.end()) {
        const std::optional<int> rate = baud_rate_of(*it);
        settings.baud_rate = rate.value_or(default_baud_rate);
        if (!rate) settings.refused_baud_rate = shown_refused_value(*it);
    }
    settings.baud_rate_shown = shown_value(config, "baud_rate", 9600);
    settings.timeout_shown = shown_value(config, "timeout", 5);
    settings.retry_count_shown = shown_value(config, "retry_count", 3);
    return settings;
}

std::optional<QString> refused_baud_rate_line(const Settings& settings) {
    if (!settings.refused_baud_rate) return std::nullopt;
    return QStringLiteral(
               "⚠️ baud_rate в конфигурацията (%1) не е цяло число между %2 и %3; "
               "използва се %4")
        .arg(*settings.refused_baud_rate)
        .arg(min_baud_rate)
        .arg(max_baud_rate)
        .arg(default_baud_rate);
}

// json_ must stay declared before settings_: members are initialised in declaration order, and
// settings_ is parsed from the member, not from the moved-from parameter.
ConfigDocument::ConfigDocument(ordered_json json)
    : json_(std::move(json)), settings_(parse_settings(json_)) {}

void ConfigDocument::replace(ordered_json json) {
    json_ = std::move(json);
    settings_ = parse_settings(json_);
}

void ConfigDocument::set(const std::string& key, ordered_json value) {
    // A null document becomes an object here; an array or a scalar makes operator[] throw.
    json_[key] = std::move(value);
    settings_ = parse_settings(json_);
}

}  // namespace vedrikon
