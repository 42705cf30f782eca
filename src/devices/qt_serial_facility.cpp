/*
 * Reports an empty port list and answers every open with a SerialError naming the requested port.
 */
#include "devices/qt_serial_facility.h"

namespace vedrikon {

std::vector<PortInfo> QtSerialFacility::list_ports() { return {}; }

std::unique_ptr<SerialLink> QtSerialFacility::open(const QString& name, const SerialSettings&) {
    throw SerialError(QStringLiteral("could not open port ") + name);
}

}  // namespace vedrikon
