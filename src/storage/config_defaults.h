#pragma once

#include <nlohmann/json.hpp>

namespace vedrikon {

// The fifteen keys of a new configuration file, in the order they are written.
nlohmann::ordered_json default_config();

}  // namespace vedrikon
