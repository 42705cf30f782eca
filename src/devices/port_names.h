#pragma once

#include <QString>

#include "seams/serial_facility.h"

namespace vedrikon {

// Turns Cyrillic look-alike capitals С, М, О into Latin C, M, O and trims; names under
// /dev/ are returned untouched.
QString fix_com_name(const QString& port_name);

// Whether port_name (already repaired) is the repaired form of a listed port and opens at
// 9600 baud. Never throws, writes nothing.
bool is_port_available(SerialFacility& serial, const QString& port_name);

}  // namespace vedrikon
