/*
 * Holds the SQL that creates the two tables and the station rows a database is seeded with. The
 * seed rows are filled in by position, so their values must follow the field order of SeedDevice:
 * the row for 13 has the start flag set, route_order 2 and target_block 20.
 */
#include "storage/device_schema.h"

namespace vedrikon {

// IF NOT EXISTS leaves a table already in the file exactly as it is, so a column added here does
// not appear in existing databases. id is SQLite's own row number; device_id is the station number
// and may occur only once.
const char* const create_devices_table = R"sql(
CREATE TABLE IF NOT EXISTS devices (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    device_id INTEGER UNIQUE,
    device_type TEXT,
    com_port TEXT,
    description TEXT,
    is_active BOOLEAN DEFAULT 1,
    last_sync_time TIMESTAMP,
    last_sync_unix_time INTEGER DEFAULT 0,
    last_sync_seconds INTEGER DEFAULT 0,
    is_start_device BOOLEAN DEFAULT 0,
    is_final_device BOOLEAN DEFAULT 0,
    is_intermediate_final BOOLEAN DEFAULT 0,
    route_order INTEGER DEFAULT 0,
    firmware_version TEXT,
    last_seen TIMESTAMP,
    sync_count INTEGER DEFAULT 0,
    serial_number TEXT,
    vid_pid TEXT,
    target_block INTEGER DEFAULT 0,
    actual_device_id INTEGER DEFAULT 0
))sql";

// SQLite checks the foreign key only on connections where foreign_keys is switched on.
const char* const create_sync_logs_table = R"sql(
CREATE TABLE IF NOT EXISTS sync_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    device_id INTEGER,
    sync_time TIMESTAMP,
    unix_time INTEGER,
    seconds_time INTEGER,
    com_port TEXT,
    status TEXT,
    error_message TEXT,
    verified BOOLEAN DEFAULT 0,
    FOREIGN KEY (device_id) REFERENCES devices (device_id)
))sql";

// route_order numbers the rows in this (seed) order, 14 after 10; nothing reads it.
const std::array<SeedDevice, 15> seed_devices{{
    {0, "Device Reads", "Основно устройство за четене", 0, 0, 0, 1, 0},
    {13, "Device Writes", "Устройство за старт (13)", 1, 0, 0, 2, 20},
    {1, "Device Writes", "Устройство 1", 0, 0, 0, 3, 4},
    {2, "Device Writes", "Устройство 2", 0, 0, 0, 4, 5},
    {3, "Device Writes", "Устройство 3", 0, 0, 0, 5, 6},
    {4, "Device Writes", "Устройство 4", 0, 0, 0, 6, 8},
    {5, "Device Writes", "Устройство 5", 0, 0, 0, 7, 9},
    {6, "Device Writes", "Устройство 6", 0, 0, 0, 8, 10},
    {7, "Device Writes", "Устройство 7", 0, 0, 0, 9, 12},
    {8, "Device Writes", "Устройство 8", 0, 0, 0, 10, 13},
    {9, "Device Writes", "Устройство 9", 0, 0, 0, 11, 14},
    {10, "Device Writes", "Устройство 10", 0, 0, 0, 12, 16},
    {14, "Device Writes", "Междинен Финал (МФ14)", 0, 0, 1, 13, 21},
    {15, "Device Writes", "Устройство за финал (15)", 0, 1, 0, 14, 22},
    {99, "Device Cleans", "Устройство за изчистване", 0, 0, 0, 99, 0},
}};

}  // namespace vedrikon
