#pragma once

#include <QSerialPort>

#include "seams/serial_facility.h"

namespace vedrikon {

// The kind of one of Qt's serial errors (the Linux link's), chosen by Qt's error enum and
// never by its text; opening: the error came from opening the port. Kept apart from the
// link so that every platform's tests can set it beside the Windows link's rules.
SerialErrorKind serial_error_kind(QSerialPort::SerialPortError error, bool opening);

}  // namespace vedrikon
