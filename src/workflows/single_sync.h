#pragma once

#include <QString>

#include "model/app_context.h"
#include "workflows/worker_starter.h"

namespace vedrikon {

// The button of the single-station section: checks the chosen port, asks, and starts
// one worker for the station. UI thread.
void sync_single_device_ui(const AppContext& ctx, int device_id, const QString& com_port,
                           WorkerStarter& workers);

// The worker: one time-set with its retries, its lines, the database record, the
// information label and the final status.
void perform_single_sync_thread(const AppContext& ctx, int device_id, const QString& com_port);

}  // namespace vedrikon
