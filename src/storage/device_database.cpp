#include "storage/device_database.h"

namespace vedrikon {

bool DeviceDatabase::setup_database(Prompter&) { return false; }
void DeviceDatabase::update_device_in_db(Reporter&, int, const QString&, const QString&, int,
                                         std::int64_t, bool, std::optional<int>) {}
void DeviceDatabase::log_sync_error(int, const QString&, int, std::int64_t, const QString&) {}
void DeviceDatabase::load_statistics(View&) {}
void DeviceDatabase::update_database(Reporter&) {}
void DeviceDatabase::close() {}

}  // namespace vedrikon
