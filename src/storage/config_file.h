#pragma once

#include "model/app_state.h"

namespace vedrikon {

// data/config.json: loading at start, and the savers. Reports on standard output only.
class ConfigFile {
public:
    explicit ConfigFile(AppState& state) : state_(state) {}

    void load_config();
    bool save_config();
    void save_device_assignments();
    void save_port_mapping();

private:
    AppState& state_;
};

}  // namespace vedrikon
