/*
 * Turns error codes, port names and settings into plain values without calling the system or
 * keeping state, so each result follows from the arguments alone. A failed call's code and step
 * pass through win32_serial_error, which takes the kind and name from classify_win32_error and
 * builds the message around them. Win32SerialLink also classifies a failed write directly, to
 * replace a time-out with serial_write_timed_out. The other two functions serve the opening of a
 * port.
 */
#include "devices/win32_serial_rules.h"

#include <algorithm>
#include <limits>

namespace vedrikon {

// The order of the checks decides the answer. Refusals and unknown names are settled first,
// whatever the step; an opening then gives OpenError for every code left. So 31 is OpenError while
// opening but ResourceError while reading, and 5 is PermissionError in both.
SerialFailureClass classify_win32_error(std::uint32_t code, SerialStep step) {
    using namespace win32_error;
    switch (code) {
        case access_denied:
        case sharing_violation:
            // Another program holds the port, or the user may not use it.
            return {SerialErrorKind::busy_or_denied, QStringLiteral("PermissionError")};
        case file_not_found:
        case path_not_found:
        case invalid_name:
            return {SerialErrorKind::missing, QStringLiteral("DeviceNotFoundError")};
        default:
            break;
    }
    // A port that will not open is one the operator cannot use, whatever the cause.
    if (step == SerialStep::opening) return {SerialErrorKind::missing, QStringLiteral("OpenError")};
    switch (code) {
        case timeout:
        case sem_timeout:
            return {SerialErrorKind::timed_out, QStringLiteral("TimeoutError")};
        case invalid_handle:
        case not_ready:
        case bad_command:
        case gen_failure:
        case operation_aborted:
        case device_not_connected:
        case device_removed:  // the adapter went, or its driver stopped serving it
            return {SerialErrorKind::missing, QStringLiteral("ResourceError")};
        default:
            break;
    }
    switch (step) {
        case SerialStep::looking:
        case SerialStep::reading:
            return {SerialErrorKind::other, QStringLiteral("ReadError")};
        case SerialStep::writing:
        case SerialStep::flushing:
            return {SerialErrorKind::other, QStringLiteral("WriteError")};
        // Discarding ends here; an opening has already returned above.
        default:
            return {SerialErrorKind::other, QStringLiteral("UnknownError")};
    }
}

SerialError win32_serial_error(std::uint32_t code, SerialStep step, const QString& port,
                               const QString& system_text) {
    const SerialFailureClass failure = classify_win32_error(code, step);
    QString text = system_text.trimmed();
    if (text.isEmpty()) text = QStringLiteral("System error %1.").arg(code);
    // Both values go in with one arg call: chained calls could replace a place marker contained in
    // the system's text.
    QString message = QStringLiteral("%1 (%2)").arg(text, failure.name);
    if (step == SerialStep::opening) {
        message = QStringLiteral("could not open port %1: ").arg(port) + message;
    }
    return SerialError(failure.kind, message);
}

SerialError serial_write_timed_out() {
    return SerialError(SerialErrorKind::timed_out, QStringLiteral("Write timeout (TimeoutError)"));
}

QString win32_device_path(const QString& port_name) {
    if (port_name.startsWith(QLatin1String("\\\\")) || port_name.contains(QLatin1Char('/')))
        return port_name;
    return QStringLiteral("\\\\.\\") + port_name;
}

CommTimeoutValues comm_timeouts(const SerialSettings& settings) {
    // The largest 32-bit interval with both read totals 0 is what makes a read return at once; a
    // non-zero total would let it wait. The write limit is clamped to 1 to 4294967294, so a limit
    // of 0 becomes 1 ms.
    constexpr std::uint32_t at_once = std::numeric_limits<std::uint32_t>::max();
    // 0 would mean no limit; the longest limit the system takes is one below "at once".
    const auto write_limit = static_cast<std::uint32_t>(
        std::clamp<long long>(settings.write_limit().count(), 1, at_once - 1));
    return CommTimeoutValues{.read_interval = at_once,
                             .read_total_multiplier = 0,
                             .read_total_constant = 0,
                             .write_total_multiplier = 0,
                             .write_total_constant = write_limit};
}

}  // namespace vedrikon
