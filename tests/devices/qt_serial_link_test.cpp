#include <gtest/gtest.h>

#include "devices/qt_serial_rules.h"

namespace vedrikon {
namespace {

// Which of Qt's errors the operator reads as a busy port, a port that cannot be opened or
// a time-out. Opening keeps every cause but a refusal under "cannot be opened".
TEST(QtSerialLink, ErrorKindsFromQtErrors) {
    using enum SerialErrorKind;
    struct Case {
        QSerialPort::SerialPortError error;
        bool opening;
        SerialErrorKind kind;
    };
    const Case cases[] = {
        {QSerialPort::PermissionError, true, busy_or_denied},
        {QSerialPort::DeviceNotFoundError, true, missing},
        {QSerialPort::OpenError, true, missing},
        {QSerialPort::TimeoutError, true, missing},
        {QSerialPort::UnknownError, true, missing},
        {QSerialPort::PermissionError, false, busy_or_denied},
        {QSerialPort::DeviceNotFoundError, false, missing},
        {QSerialPort::TimeoutError, false, timed_out},
        {QSerialPort::ResourceError, false, missing},  // unplugged
        {QSerialPort::ReadError, false, other},
        {QSerialPort::WriteError, false, other},
        {QSerialPort::NotOpenError, false, other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serial_error_kind(c.error, c.opening), c.kind)
            << "error " << c.error << (c.opening ? " opening" : "");
    }
}

}  // namespace
}  // namespace vedrikon
