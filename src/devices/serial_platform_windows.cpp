#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "devices/serial_platform.h"

namespace vedrikon {

QString listed_port_name(const QSerialPortInfo& info) {
    // systemLocation is \\.\COM3; the operator knows the port as COM3.
    return info.portName();
}

void wait_until_transmitted(QSerialPort& port) {
    // On a serial handle FlushFileBuffers returns once the driver has sent every byte.
    ::FlushFileBuffers(reinterpret_cast<HANDLE>(port.handle()));
}

int received_bytes_wait_ms() {
    // Enough for the packets of bytes that are there already, which come at once; a few
    // milliseconds more per look when nothing came.
    return 20;
}

bool bytes_left_with_system(QSerialPort& port) {
    // The driver's count of received bytes that no read has taken yet, asked as Qt itself
    // asks it. A port whose driver will not tell has nothing to wait for.
    COMSTAT status{};
    return ::ClearCommError(reinterpret_cast<HANDLE>(port.handle()), nullptr, &status) != 0 &&
           status.cbInQue > 0;
}

}  // namespace vedrikon
