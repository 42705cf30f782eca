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

// How long each wait for received bytes lasts when the link takes what has already
// arrived. Linux hands over what the kernel holds in a wait of no time. Qt's Windows code
// learns of received bytes through completion packets, the comm event and then the read
// it starts, and a wait of no time takes only one of them: the bytes the driver holds stay
// unread (a station's banner, then read as part of its answer).
int received_bytes_wait_ms();

// Whether the system still holds received bytes that the port has not taken in. A wait
// above that saw nothing does not prove on Windows that nothing came: the packets that
// announce the bytes come late on a busy computer, and meanwhile the driver holds them.
// Linux hands over everything the kernel holds in each wait: nothing is left there.
bool bytes_left_with_system(QSerialPort& port);

}  // namespace vedrikon
