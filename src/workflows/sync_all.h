#pragma once

#include <QStringList>
#include <functional>
#include <vector>

#include "model/app_context.h"
#include "workflows/worker_starter.h"

namespace vedrikon {

// The button "Синхро.всички": checks, clears the log, writes the header and starts the
// worker. UI thread.
void start_sync_all(const AppContext& ctx, const std::function<void()>& clear_results,
                    WorkerStarter& workers);

// The worker: every assigned station in route order, each with the second its own command
// arrives at.
void perform_sync_thread(const AppContext& ctx);

// The summary block after a walk, as lines; current_time is the local time "%H:%M:%S".
QStringList sync_summary_lines(int synced_count, int failed_count, int total_devices,
                               const QString& current_time);
// After the summary: one line naming every station of the course whose time-set failed,
// one naming every station of the course that had no assignment and so was never sent the
// time; a line only when it names someone.
QStringList unreached_station_lines(const std::vector<int>& failed,
                                    const std::vector<int>& unassigned);
void show_sync_summary(const AppContext& ctx, int synced_count, int failed_count,
                       int total_devices);

}  // namespace vedrikon
