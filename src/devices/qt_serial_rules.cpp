#include "devices/qt_serial_rules.h"

namespace vedrikon {

SerialErrorKind serial_error_kind(QSerialPort::SerialPortError error, bool opening) {
    // Also a port that another program holds: Qt reports its lock as a refused permission.
    if (error == QSerialPort::PermissionError) return SerialErrorKind::busy_or_denied;
    // A port that will not open is one the operator cannot use, whatever the cause.
    if (opening) return SerialErrorKind::missing;
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::ResourceError:  // the device went while open (unplugged)
            return SerialErrorKind::missing;
        case QSerialPort::TimeoutError:
            return SerialErrorKind::timed_out;
        default:
            return SerialErrorKind::other;
    }
}

}  // namespace vedrikon
