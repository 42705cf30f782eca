#pragma once

#include "model/app_context.h"

namespace vedrikon {

// The button "Обнови време": one time-set attempt per assigned station in route order,
// on the UI thread. Each station receives the second its own command arrives at.
void update_all_devices_time(const AppContext& ctx);

}  // namespace vedrikon
