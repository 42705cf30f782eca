#include <termios.h>

#include <cerrno>

#include "devices/serial_platform.h"

namespace vedrikon {

QString listed_port_name(const QSerialPortInfo& info) {
    return info.systemLocation();
}

void wait_until_transmitted(QSerialPort& port) {
    while (::tcdrain(port.handle()) != 0 && errno == EINTR) {
    }
}

int received_bytes_wait_ms() {
    return 0;
}

bool bytes_left_with_system(QSerialPort& /*port*/) {
    return false;
}

}  // namespace vedrikon
