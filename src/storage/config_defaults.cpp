/*
 * Builds the starting configuration as an ordered JSON object, so the keys are written out in the
 * order they are assigned here. ConfigFile takes it whole when the file is missing or cannot be
 * loaded; a file that did load is not filled up from it.
 */
#include "storage/config_defaults.h"

namespace vedrikon {

nlohmann::ordered_json default_config() {
    using nlohmann::ordered_json;
    ordered_json config = ordered_json::object();
    config["baud_rate"] = 9600;
    config["timeout"] = 5;
    config["retry_count"] = 3;
    config["auto_sync_interval"] = 300;
    config["enable_logging"] = true;
    config["last_com_port"] = "";
    config["device_configs"] = ordered_json::object();
    config["device_assignments"] = ordered_json::object();
    config["port_device_mapping"] = ordered_json::object();
    config["actual_device_ids"] = ordered_json::object();
    config["use_detection"] = true;
    config["verify_write"] = false;
    // A save writes the base year of the time base in use over this value.
    config["base_year"] = 2025;
    // The commands on the wire are fixed in the station protocol; these are kept for the
    // operator's reference only.
    config["custom_commands"] = ordered_json::object();
    config["custom_commands"]["sync"] = "SET_TIME:{}:{}:{}";
    config["custom_commands"]["status"] = "GET_STATUS";
    config["custom_commands"]["id"] = "GET_ID";
    config["expected_responses"] = ordered_json::object();
    config["expected_responses"]["sync_ok"] = "TIME_SYNC_OK";
    config["expected_responses"]["writer_ready"] = "WRITER_READY";
    config["expected_responses"]["status"] = "STATUS:";
    return config;
}

}  // namespace vedrikon
