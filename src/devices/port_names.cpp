/*
 * Repairs port names typed with Cyrillic capitals and probes whether a port can be opened, using
 * the same repair on listed names so that both sides compare equal.
 */
#include "devices/port_names.h"

#include "devices/station_protocol.h"

namespace vedrikon {

QString fix_com_name(const QString& port_name) {
    if (port_name.startsWith(QStringLiteral("/dev/"))) return port_name;
    QString repaired = port_name;
    repaired.replace(QChar(0x0421), QLatin1Char('C'));  // Cyrillic Es
    repaired.replace(QChar(0x041C), QLatin1Char('M'));  // Cyrillic Em
    repaired.replace(QChar(0x041E), QLatin1Char('O'));  // Cyrillic O
    // Cyrillic "СОМ3" with a trailing space becomes Latin "COM3".
    return repaired.trimmed();
}

bool is_port_available(SerialFacility& serial, const QString& port_name) {
    try {
        bool listed = false;
        for (const PortInfo& port : serial.list_ports()) {
            if (fix_com_name(port.device) == port_name) {
                listed = true;
                break;
            }
        }
        // An unlisted port is never opened.
        if (!listed) return false;
        const auto link = serial.open(port_name, exchange::availability_probe.settings(9600));
        link->close();
        return true;
    } catch (...) {
        // A failed listing and a failed open both count as unavailable.
        return false;
    }
}

}  // namespace vedrikon
