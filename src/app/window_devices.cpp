// The main window's side of the device link: port catalogue and identification.
#include "app/vedrikon_real_time.h"
#include "workflows/device_identification.h"
#include "workflows/port_catalogue.h"

namespace vedrikon {

void VedrikonRealTime::scan_ports() {
    // The catalogue object lives for this one call; whatever must last longer has to be kept
    // through context_.
    PortCatalogue(context_).scan_ports();
}

void VedrikonRealTime::fix_com_names() {
    PortCatalogue(context_).fix_com_names();
}

void VedrikonRealTime::diagnose_ports() {
    PortCatalogue(context_).diagnose_ports();
}

void VedrikonRealTime::auto_discover_devices() {
    // The callback refreshes the assignments first and the statistics second; it captures this, so
    // the window must be alive whenever it runs.
    DeviceIdentification(context_).auto_discover_devices([this] {
        update_assignments_display();
        load_statistics();
    });
}

void VedrikonRealTime::update_discovered_display() {
    DeviceIdentification(context_).update_discovered_display();
}

}  // namespace vedrikon
