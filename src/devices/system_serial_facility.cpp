/*
 * Lists the computer's serial ports through Qt and opens one by name through the platform's link.
 * Listing copies each QSerialPortInfo into a PortInfo; opening checks the baud rate before the
 * name and settings are handed on. No state is kept between calls.
 */
#include "devices/system_serial_facility.h"

#include <QSerialPortInfo>
#include <stdexcept>
#include <string>

#include "devices/serial_platform.h"

namespace vedrikon {
namespace {

// Qt gives an empty string for a text it does not know; here that becomes nullopt.
std::optional<QString> present(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

std::vector<PortInfo> SystemSerialFacility::list_ports() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PortInfo port;
        port.device = listed_port_name(info);
        port.description = present(info.description());
        port.manufacturer = present(info.manufacturer());
        // Without this check a missing identifier would be stored as 0, as if the adapter had
        // reported it.
        if (info.hasVendorIdentifier()) port.vid = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.pid = info.productIdentifier();
        port.serial_number = present(info.serialNumber());
        ports.push_back(std::move(port));
    }
    return ports;
}

std::unique_ptr<SerialLink> SystemSerialFacility::open(const QString& name,
                                                       const SerialSettings& settings) {
    if (settings.baud_rate <= 0) {
        throw std::invalid_argument("Not a valid baudrate: " + std::to_string(settings.baud_rate));
    }
    return open_serial_link(name, settings);
}

}  // namespace vedrikon
