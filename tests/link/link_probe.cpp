// A program made of the protocol-and-link library alone. It exists so that the libraries it
// needs can be checked: Qt Core and Qt Serial Port, nothing of the GUI, JSON or SQLite.
#include <cstdio>

#include "devices/qt_serial_facility.h"
#include "devices/station_protocol.h"

int main() {
    vedrikon::QtSerialFacility facility;
    const auto ports = facility.list_ports();
    std::printf("%zu ports; %s", ports.size(), vedrikon::get_id_command.constData());
    return 0;
}
