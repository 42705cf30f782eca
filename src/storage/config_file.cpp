#include "storage/config_file.h"

namespace vedrikon {

void ConfigFile::load_config() {}
bool ConfigFile::save_config() { return false; }
void ConfigFile::save_device_assignments() {}
void ConfigFile::save_port_mapping() {}

}  // namespace vedrikon
