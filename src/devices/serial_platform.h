#pragma once

#include <QSerialPortInfo>
#include <QString>
#include <memory>

#include "seams/serial_facility.h"

namespace vedrikon {

// Where serial ports differ between the platforms (serial_platform_linux.cpp,
// serial_platform_windows.cpp).

// The name the operator knows a port by: COM3 on Windows, its device path elsewhere.
QString listed_port_name(const QSerialPortInfo& info);

// The platform's link on port `name` (a listed name, or a device path), 8N1, no flow
// control, DTR raised; settings.baud_rate is positive. Throws SerialError when the port
// does not open. Linux: Qt's serial port (QtSerialLink). Windows: the system's own serial
// calls, synchronous, with no comm events: what an exchange takes is what the driver holds
// when it looks, however the driver signals (or does not signal) received bytes.
std::unique_ptr<SerialLink> open_serial_link(const QString& name, const SerialSettings& settings);

}  // namespace vedrikon
