/*
 * Names ports by device path, which QtSerialLink accepts as is; a failed open leaves its
 * constructor as SerialError.
 */
#include "devices/qt_serial_link.h"
#include "devices/serial_platform.h"

namespace vedrikon {

QString listed_port_name(const QSerialPortInfo& info) {
    return info.systemLocation();
}

std::unique_ptr<SerialLink> open_serial_link(const QString& name, const SerialSettings& settings) {
    return std::make_unique<QtSerialLink>(name, settings);
}

}  // namespace vedrikon
