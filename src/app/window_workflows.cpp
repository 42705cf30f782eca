// The main window's side of the synchronisation workflows.
#include "app/vedrikon_real_time.h"

namespace vedrikon {

void VedrikonRealTime::update_assignments_display() {}
void VedrikonRealTime::distribute_devices() {}
void VedrikonRealTime::set_manual_assignment() {}
void VedrikonRealTime::clear_all_assignments() {}
void VedrikonRealTime::sync_single_device_ui() {}
void VedrikonRealTime::start_sync_all() {}
void VedrikonRealTime::update_all_devices_time() {}
void VedrikonRealTime::test_connections() {}

}  // namespace vedrikon
