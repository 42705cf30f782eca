// A program made of the protocol-and-link library alone. It exists so that the libraries it
// needs can be checked: Qt Core and Qt Serial Port, nothing of the GUI, JSON or SQLite.
#include <cstdio>

#include "devices/station_protocol.h"
#include "devices/system_serial_facility.h"

int main() {
    vedrikon::SystemSerialFacility facility;
    const auto ports = facility.list_ports();
    std::printf("%zu ports; %s", ports.size(), vedrikon::get_id_command.constData());
    return 0;
}
