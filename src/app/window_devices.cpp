// The main window's side of the device link: port catalogue and identification.
#include "app/vedrikon_real_time.h"

namespace vedrikon {

void VedrikonRealTime::scan_ports() {}
void VedrikonRealTime::fix_com_names() {}
void VedrikonRealTime::diagnose_ports() {}
void VedrikonRealTime::auto_discover_devices() {}
void VedrikonRealTime::update_discovered_display() {}

}  // namespace vedrikon
