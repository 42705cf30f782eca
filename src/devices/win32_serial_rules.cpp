#include "devices/win32_serial_rules.h"

#include <algorithm>
#include <limits>

namespace vedrikon {

SerialFailureClass classify_win32_error(std::uint32_t code, SerialStep step) {
    using namespace win32_error;
    const bool opening = step == SerialStep::opening;
    switch (code) {
        case access_denied:
        case sharing_violation:
            // Opening: another program holds the port, or the user may not open it. Later,
            // the driver refuses a port whose adapter has gone.
            if (opening)
                return {SerialErrorKind::busy_or_denied, QStringLiteral("PermissionError")};
            return {SerialErrorKind::other, QStringLiteral("ResourceError")};
        case file_not_found:
        case path_not_found:
        case invalid_name:
            return {SerialErrorKind::missing, QStringLiteral("DeviceNotFoundError")};
        default:
            break;
    }
    // A port that will not open is one the operator cannot use, whatever the cause.
    if (opening) return {SerialErrorKind::missing, QStringLiteral("OpenError")};
    switch (code) {
        case timeout:
        case sem_timeout:
            return {
                step == SerialStep::writing ? SerialErrorKind::timed_out : SerialErrorKind::other,
                QStringLiteral("TimeoutError")};
        case invalid_handle:
        case bad_command:
        case gen_failure:
        case operation_aborted:
        case device_removed:  // the adapter went, or its driver stopped serving it
            return {SerialErrorKind::other, QStringLiteral("ResourceError")};
        default:
            break;
    }
    switch (step) {
        case SerialStep::reading:
            return {SerialErrorKind::other, QStringLiteral("ReadError")};
        case SerialStep::writing:
            return {SerialErrorKind::other, QStringLiteral("WriteError")};
        default:
            return {SerialErrorKind::other, QStringLiteral("UnknownError")};
    }
}

SerialError win32_serial_error(std::uint32_t code, SerialStep step, const QString& port,
                               const QString& system_text) {
    const SerialFailureClass failure = classify_win32_error(code, step);
    QString text = system_text.trimmed();
    if (text.isEmpty()) text = QStringLiteral("System error %1.").arg(code);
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
    constexpr std::uint32_t at_once = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t write_limit = 0;  // no limit
    if (settings.write_timeout) {
        // 0 would mean no limit; the longest limit the system takes is one below "at once".
        const auto ms = std::clamp<long long>(settings.write_timeout->count(), 1, at_once - 1);
        write_limit = static_cast<std::uint32_t>(ms);
    }
    return CommTimeoutValues{.read_interval = at_once,
                             .read_total_multiplier = 0,
                             .read_total_constant = 0,
                             .write_total_multiplier = 0,
                             .write_total_constant = write_limit};
}

}  // namespace vedrikon
