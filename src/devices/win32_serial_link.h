#pragma once

#include <QString>
#include <cstdint>

#include "devices/win32_serial_calls.h"
#include "seams/serial_facility.h"

namespace vedrikon {

// The Windows link: one open COM port through the plain, synchronous serial calls (no
// overlapped I/O, no comm events, no completion port), made through a table of calls
// (win32::SerialCalls) so that every platform's tests can script them. A look at the port
// asks the driver how many bytes it holds and a read takes them at once, so nothing
// depends on the driver signalling their arrival (drivers that never complete a wait for
// received characters exist: redirected and some virtual COM ports, wine on a terminal
// without modem lines). The exchanges sleep their fixed waits themselves, so a read that
// never waits is all they need. No call waits longer than the settings' write limit,
// whatever the driver does. Whichever thread calls, one at a time, as any link.
class Win32SerialLink final : public SerialLink {
  public:
    // Queues asked of the driver (SetupComm): more than any exchange sends or receives.
    static constexpr std::uint32_t queue_size = 4096;
    // How often a flush asks the driver what it still holds.
    static constexpr std::uint32_t drain_poll_ms = 5;

    // Throws SerialError (step opening) when the port does not open or take its settings.
    Win32SerialLink(const win32::SerialCalls& calls, const QString& name,
                    const SerialSettings& settings);
    ~Win32SerialLink() override;
    Win32SerialLink(const Win32SerialLink&) = delete;
    Win32SerialLink& operator=(const Win32SerialLink&) = delete;

    void discard_input() override;
    qint64 bytes_waiting() override;
    QByteArray read(qint64 count) override;
    void write(const QByteArray& bytes) override;
    void flush() override;
    void close() override;
    LineErrors take_line_errors() override;

  private:
    void configure(const SerialSettings& settings);
    win32::PortStatus port_status(SerialStep step);  // ClearCommError, its errors kept
    void require_open() const;
    [[noreturn]] void fail(SerialStep step);
    [[noreturn]] void fail(SerialStep step, std::uint32_t code);

    const win32::SerialCalls& calls_;
    QString name_;
    win32::Handle handle_ = win32::invalid_handle;
    std::uint32_t write_limit_ms_ = 0;
    LineErrors line_errors_;
};

}  // namespace vedrikon
