#pragma once

#include <QDeadlineTimer>
#include <QSerialPort>
#include <functional>
#include <memory>
#include <optional>

#include "devices/port_thread.h"
#include "devices/qt_serial_rules.h"
#include "seams/serial_facility.h"

namespace vedrikon {

// The Linux link: one open QSerialPort behind the link interface. The port lives on a
// thread of its own without an event loop (PortThread), whichever thread uses the link:
// every wait is one of QSerialPort's blocking waitFor* calls, bounded by the settings'
// time-outs. Failures throw SerialError with the kind read from Qt's error enum, so that a
// refused permission, a missing port and a time-out are told apart whatever the system's
// language; the message ends with the name of Qt's kind ("... (PermissionError)") for the
// log. A call fails by what it returns, and every error it leaves is read or cleared by
// that call. No call waits longer than the settings' write limit, whatever the driver does.
class QtSerialLink final : public SerialLink {
  public:
    // The line errors a driver has counted since the port appeared (TIOCGICOUNT).
    struct ErrorCounts {
        int frame = 0;
        int parity = 0;
        int overrun = 0;  // the UART's and the driver's buffer together
    };
    // What the link asks the terminal beyond Qt: replaced in tests by a driver that never
    // drains, or one that counts line errors (a pseudo-terminal does neither).
    struct TerminalQueries {
        // Written bytes the driver has not sent yet (TIOCOUTQ); below 0 when it cannot tell.
        std::function<int(int descriptor)> unsent_bytes;
        // None where the driver keeps no counts (a pseudo-terminal, most USB adapters).
        std::function<std::optional<ErrorCounts>(int descriptor)> error_counts;
    };
    static TerminalQueries kernel_queries();

    // name: a port name (COM3, ttyUSB0) or a device path (/dev/pts/7). 8N1, no flow control,
    // DTR raised.
    QtSerialLink(const QString& name, const SerialSettings& settings,
                 TerminalQueries queries = kernel_queries());
    ~QtSerialLink() override;

    void discard_input() override;
    qint64 bytes_waiting() override;
    QByteArray read(qint64 count) override;
    void write(const QByteArray& bytes) override;
    void flush() override;
    void close() override;
    LineErrors take_line_errors() override;

    // Runs call(port) on the port's thread: for a look at the port that the link does not
    // offer.
    template <typename Call>
    auto with_port(Call&& call) {
        return thread_.run([this, &call] { return call(*port_); });
    }

  private:
    void open_port(const QString& name);
    void raise_data_terminal_ready();
    void pull_received();  // move what the system holds into the port's buffer
    void drain_writes(const QDeadlineTimer& deadline);  // Qt's buffer into the kernel
    void drain_line(const QDeadlineTimer& deadline);    // the kernel's queue onto the line
    void fail_unless_timed_out();  // after a failed return: throws but for a time-out
    [[noreturn]] void fail(const QString& prefix = {}, bool opening = false);

    // Declared first, so that it outlives the port, which is destroyed on it. Qt's Unix
    // code takes received bytes and line errors through socket notifiers whenever the
    // port's thread runs its event loop, and the window's operations run the window's loop
    // while they wait: a port living there would be read, and left with errors, between the
    // link's calls by code the link does not call. On a thread of its own every byte and
    // every error comes through the link's own blocking calls.
    PortThread thread_;
    std::unique_ptr<QSerialPort> port_;
    SerialSettings settings_;
    TerminalQueries queries_;
    std::optional<ErrorCounts> counted_;  // the driver's counts at the last look
};

// "{errorString} ({SerialPortError name})" of the port's current error.
QString serial_error_text(const QSerialPort& port);

}  // namespace vedrikon
