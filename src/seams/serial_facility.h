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
    std::optional<std::chrono::milliseconds> write_timeout;  // none: no limit
};

// What went wrong, as far as the operator can act on it. The link sets it where the
// system's own error kind is known; the message stays the facility's text for the log.
enum class SerialErrorKind {
    busy_or_denied,  // another program holds the port, or the user may not open it
    missing,         // the port is not there, or would not open for another reason
    timed_out,       // the line did not take the bytes in time
    other,           // anything else: only the message tells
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
    virtual void write(const QByteArray& bytes) = 0;
    virtual void flush() = 0;  // wait until every written byte is sent
    virtual void close() = 0;
};

class SerialFacility {
  public:
    virtual ~SerialFacility() = default;
    virtual std::vector<PortInfo> list_ports() = 0;
    virtual std::unique_ptr<SerialLink> open(const QString& name,
                                             const SerialSettings& settings) = 0;
};

}  // namespace vedrikon
