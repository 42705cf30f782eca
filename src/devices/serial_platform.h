#pragma once

#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>

namespace vedrikon {

// Where serial ports differ between the platforms (serial_platform_linux.cpp,
// serial_platform_windows.cpp).

// The name the operator knows a port by: COM3 on Windows, its device path elsewhere.
QString listed_port_name(const QSerialPortInfo& info);

// Returns once the bytes handed to the system have left the line.
void wait_until_transmitted(QSerialPort& port);

}  // namespace vedrikon
