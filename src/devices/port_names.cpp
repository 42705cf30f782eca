#include "devices/port_names.h"

namespace vedrikon {

QString fix_com_name(const QString& port_name) { return port_name; }

bool is_port_available(SerialFacility&, const QString&) { return false; }

}  // namespace vedrikon
