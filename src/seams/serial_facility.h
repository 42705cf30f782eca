#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vedrikon {

// One port as the operating system lists it. Every field but the name may be missing.
struct PortInfo {
    QString device;  // the listed name: COM3, /dev/ttyUSB0
    std::optional<QString> description;
    std::optional<QString> manufacturer;
    std::optional<int> vid;
    std::optional<int> pid;
    std::optional<QString> serial_number;
};

// Line parameters of one opening. The line is always 8N1 without flow control.
struct SerialSettings {
    int baud_rate = 9600;
    std::chrono::milliseconds read_timeout{1000};
    // How long a write, and a flush, may wait for the line to take the bytes. None: the
    // longest an exchange allows (longest_write_wait); no link call waits for ever.
    std::optional<std::chrono::milliseconds> write_timeout;
    std::chrono::milliseconds write_limit() const {
        return write_timeout.value_or(longest_write_wait);
    }
    static constexpr std::chrono::milliseconds longest_write_wait{5000};
};

// What went wrong, as far as the operator can act on it: one operator's line per kind,
// whichever call failed (opening, discarding, looking, reading, writing, flushing) and on
// every platform. The link decides it from the system's error code, never from the
// system's wording (a localized system words it in its own language); the message stays
// the facility's text for the log.
enum class SerialErrorKind {
    busy_or_denied,  // another program holds the port, or the user may not use it
    missing,         // the port is not there, has gone (adapter unplugged), or will not open
    timed_out,       // the line did not take the bytes in time
    other,           // anything else: only the message tells
};

// Line errors the driver reported on received bytes (the bytes are read all the same).
struct LineErrors {
    bool framing = false;
    bool parity = false;
    bool overrun = false;  // the driver's or the UART's buffer ran over
    bool any() const { return framing || parity || overrun; }
    LineErrors& operator|=(const LineErrors& more) {
        framing |= more.framing;
        parity |= more.parity;
        overrun |= more.overrun;
        return *this;
    }
    bool operator==(const LineErrors&) const = default;
};

// Every failure of the serial facility.
class SerialError : public std::runtime_error {
  public:
    SerialError(SerialErrorKind kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    SerialErrorKind kind() const { return kind_; }
    const QString& message() const { return message_; }

  private:
    SerialErrorKind kind_;
    QString message_;
};

// An open port. Closing is idempotent; the destructor closes too.
class SerialLink {
  public:
    virtual ~SerialLink() = default;
    virtual void discard_input() = 0;  // drop every received byte not yet read
    // Received bytes waiting now; waits only as long as the system needs to hand over
    // what has arrived (nothing on Linux, some milliseconds on Windows).
    virtual qint64 bytes_waiting() = 0;
    virtual QByteArray read(qint64 count) = 0;  // at most count waiting bytes
    // Both wait at most the settings' write limit, then fail as timed out.
    virtual void write(const QByteArray& bytes) = 0;
    virtual void flush() = 0;  // wait until every written byte is sent
    virtual void close() = 0;
    // The line errors the driver reported since the last call (none where the driver does
    // not tell: a pseudo-terminal, a fake).
    virtual LineErrors take_line_errors() { return {}; }
};

class SerialFacility {
  public:
    virtual ~SerialFacility() = default;
    virtual std::vector<PortInfo> list_ports() = 0;
    virtual std::unique_ptr<SerialLink> open(const QString& name,
                                             const SerialSettings& settings) = 0;
};

}  // namespace vedrikon
