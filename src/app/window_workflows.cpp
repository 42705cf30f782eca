// The main window's side of the synchronisation workflows.
#include <QComboBox>

#include "app/vedrikon_real_time.h"
#include "workflows/assignments.h"
#include "workflows/bulk_update.h"
#include "workflows/connection_test.h"
#include "workflows/single_sync.h"
#include "workflows/sync_all.h"

namespace vedrikon {

void VedrikonRealTime::update_assignments_display() {
    // The vedrikon:: qualifier is needed: inside the class the plain name finds this member, which
    // takes no context, and hides the free function.
    vedrikon::update_assignments_display(context_);
}

void VedrikonRealTime::distribute_devices() {
    vedrikon::distribute_devices(context_);
}

void VedrikonRealTime::set_manual_assignment() {
    // Both texts go on exactly as the boxes hold them at this moment.
    vedrikon::set_manual_assignment(context_, manual_device_combo->currentText(),
                                    manual_port_combo->currentText());
}

void VedrikonRealTime::clear_all_assignments() {
    vedrikon::clear_all_assignments(context_);
}

void VedrikonRealTime::sync_single_device_ui() {
    // toInt gives 0 for text that is not a whole number, so "15" becomes 15 and "abc" becomes 0.
    vedrikon::sync_single_device_ui(context_, device_id_combo->currentText().toInt(),
                                    port_combo->currentText(), workers_);
}

void VedrikonRealTime::start_sync_all() {
    // Clearing the log is handed over as a callback, which leaves its moment to the workflow.
    vedrikon::start_sync_all(
        context_, [this] { clear_results(); }, workers_);
}

void VedrikonRealTime::update_all_devices_time() {
    vedrikon::update_all_devices_time(context_);
}

void VedrikonRealTime::test_connections() {
    vedrikon::test_connections(context_);
}

}  // namespace vedrikon
