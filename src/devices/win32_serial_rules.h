#pragma once

#include <QString>
#include <cstdint>

#include "devices/serial_step.h"
#include "seams/serial_facility.h"

namespace vedrikon {

// What the Windows serial link makes of the system's answers and of the settings, kept
// apart from the calls themselves so that every platform's tests can check it.

// The system's error codes the link tells apart, as winerror.h numbers them.
namespace win32_error {
inline constexpr std::uint32_t file_not_found = 2;
inline constexpr std::uint32_t path_not_found = 3;
inline constexpr std::uint32_t access_denied = 5;
inline constexpr std::uint32_t invalid_handle = 6;
inline constexpr std::uint32_t not_ready = 21;
inline constexpr std::uint32_t bad_command = 22;
inline constexpr std::uint32_t gen_failure = 31;
inline constexpr std::uint32_t sharing_violation = 32;
inline constexpr std::uint32_t not_supported = 50;
inline constexpr std::uint32_t sem_timeout = 121;
inline constexpr std::uint32_t invalid_name = 123;
inline constexpr std::uint32_t operation_aborted = 995;
inline constexpr std::uint32_t device_not_connected = 1167;
inline constexpr std::uint32_t timeout = 1460;
inline constexpr std::uint32_t device_removed = 1617;
}  // namespace win32_error

// A failure as the operator's log tells it: its kind, and the name shown after the
// system's own text ("Access is denied. (PermissionError)"), the names the log has always
// used for these causes. Both follow the code alone: the system's text is in the user's
// language. A cause reads the same at every step, as Qt's errors do on Linux
// (qt_serial_rules): a refusal is a busy or forbidden port, a time-out a time-out, a device
// gone a missing port; only an opening makes every other cause "cannot be opened".
struct SerialFailureClass {
    SerialErrorKind kind;
    QString name;
};
SerialFailureClass classify_win32_error(std::uint32_t code, SerialStep step);

// The failure of `step` on `port` with the system's text for `code` (as FormatMessage gives
// it, line breaks and all; empty when the system has none): "could not open port COM5:
// Access is denied. (PermissionError)" for an opening, "{text} ({name})" for the rest.
SerialError win32_serial_error(std::uint32_t code, SerialStep step, const QString& port,
                               const QString& system_text);

// A write (or a flush) the line did not take within the write time-out.
SerialError serial_write_timed_out();

// The name CreateFile opens a port by: \\.\COM10, which every COM port answers to (the
// plain name only reaches COM1 to COM9). A name already in that form, or a path, is kept.
QString win32_device_path(const QString& port_name);

// The COMMTIMEOUTS of an opening, in milliseconds.
struct CommTimeoutValues {
    std::uint32_t read_interval;
    std::uint32_t read_total_multiplier;
    std::uint32_t read_total_constant;
    std::uint32_t write_total_multiplier;
    std::uint32_t write_total_constant;
    bool operator==(const CommTimeoutValues&) const = default;
};
// A read returns at once with what the driver holds (the exchanges sleep their fixed waits
// themselves and then take what has come); a write gives up after the settings' write
// limit (never 0, which would mean no limit).
CommTimeoutValues comm_timeouts(const SerialSettings& settings);

}  // namespace vedrikon
