// One operator's line per fault, on both platforms, at every step of the link: the Windows
// link's system codes and the Linux link's Qt errors side by side. The line follows the
// error's kind, so a system that words its errors in Bulgarian gives the same lines.
// Runs on every platform (under wine too).
#include <gtest/gtest.h>

#include <QMetaEnum>

#include "devices/qt_serial_rules.h"
#include "devices/station_protocol.h"
#include "devices/win32_serial_rules.h"
#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

namespace e = win32_error;

struct Fault {
    const char* name;
    std::vector<std::uint32_t> win32_codes;
    std::vector<QSerialPort::SerialPortError> qt_errors;
    QString line_once_open;  // %1: the system's text as the message carries it
    QString line_opening;
};

const std::vector<Fault>& faults() {
    static const std::vector<Fault> table = {
        {"busy or denied",
         {e::access_denied, e::sharing_violation},
         {QSerialPort::PermissionError},
         "Порт COM7 е зает/няма достъп (опит 3)",
         "Порт COM7 е зает/няма достъп (опит 3)"},
        {"gone",
         {e::file_not_found, e::bad_command, e::gen_failure, e::device_removed,
          e::device_not_connected, e::operation_aborted},
         {QSerialPort::DeviceNotFoundError, QSerialPort::ResourceError},
         "Порт COM7 не може да се отвори (опит 3)",
         "Порт COM7 не може да се отвори (опит 3)"},
        {"timed out",
         {e::timeout, e::sem_timeout},
         {QSerialPort::TimeoutError},
         "Таймаут при свързване с COM7 (опит 3)",
         "Порт COM7 не може да се отвори (опит 3)"},
        {"other",
         {e::not_supported, 87},
         {QSerialPort::UnknownError, QSerialPort::UnsupportedOperationError},
         "Serial грешка: %1",
         "Порт COM7 не може да се отвори (опит 3)"},
    };
    return table;
}

constexpr SerialStep steps[] = {SerialStep::opening, SerialStep::discarding, SerialStep::looking,
                                SerialStep::reading, SerialStep::writing,    SerialStep::flushing};

TEST(SerialFaultLines, EachFaultReadsTheSameOnBothPlatformsAtEveryStep) {
    // The same cause as an English and a Bulgarian Windows word it.
    const QString texts[] = {QStringLiteral("Access is denied.\r\n"),
                             QStringLiteral("Достъпът е отказан.\r\n")};
    for (const Fault& fault : faults()) {
        for (const SerialStep step : steps) {
            const bool opening = step == SerialStep::opening;
            const QString expected = opening ? fault.line_opening : fault.line_once_open;
            SCOPED_TRACE(std::string(fault.name) + ", step " + std::to_string(int(step)));
            for (const std::uint32_t code : fault.win32_codes) {
                for (const QString& text : texts) {
                    const SerialError error = win32_serial_error(code, step, "COM7", text);
                    const QString line = classify_serial_failure(error, "COM7", 3);
                    if (expected.contains("%1")) {
                        EXPECT_TRUE(line.startsWith("Serial грешка: " + text.trimmed() + " ("))
                            << code << ": " << line.toStdString();
                    } else {
                        EXPECT_EQ(line, expected) << code;
                    }
                }
            }
            for (const QSerialPort::SerialPortError qt_error : fault.qt_errors) {
                const SerialError error(serial_error_kind(qt_error, opening),
                                        QStringLiteral("Qt's text"));
                const QString line = classify_serial_failure(error, "COM7", 3);
                EXPECT_EQ(line, QString(expected).replace("%1", "Qt's text (опит 3)"))
                    << QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(qt_error);
            }
        }
    }
}

}  // namespace
}  // namespace vedrikon
