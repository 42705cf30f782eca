#include "model/config_document.h"

namespace vedrikon {
namespace {

QString shown_value(const ordered_json& config, const char* key, int fallback) {
    const auto it = config.find(key);
    if (it == config.end() || it->is_null()) return QString::number(fallback);
    if (it->is_number_integer()) return QString::number(it->get<long long>());
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

}  // namespace

Settings parse_settings(const ordered_json& config) {
    Settings settings;
    if (const auto it = config.find("baud_rate"); it != config.end() && it->is_number_integer())
        settings.baud_rate = it->get<int>();
    settings.baud_rate_shown = shown_value(config, "baud_rate", 9600);
    settings.timeout_shown = shown_value(config, "timeout", 5);
    settings.retry_count_shown = shown_value(config, "retry_count", 3);
    return settings;
}

ConfigDocument::ConfigDocument(ordered_json json)
    : json_(std::move(json)), settings_(parse_settings(json_)) {}

void ConfigDocument::replace(ordered_json json) {
    json_ = std::move(json);
    settings_ = parse_settings(json_);
}

void ConfigDocument::set(const std::string& key, ordered_json value) {
    json_[key] = std::move(value);
    settings_ = parse_settings(json_);
}

}  // namespace vedrikon
