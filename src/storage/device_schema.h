#pragma once

#include <array>

namespace vedrikon {

// The two tables of the device database. Operators open the file with their own SQLite
// tools, so names, declared types and defaults are part of the interface.
extern const char* const create_devices_table;
extern const char* const create_sync_logs_table;

// One row the database is seeded with when its device_id is absent.
struct SeedDevice {
    int device_id;
    const char* device_type;
    const char* description;
    int is_start_device;
    int is_final_device;
    int is_intermediate_final;
    int route_order;
    int target_block;
};

// In insertion order: on a new file the rows get ids 1 to 15 in this order.
extern const std::array<SeedDevice, 15> seed_devices;

}  // namespace vedrikon
