/*
 * Both functions ignore their arguments and return a value-initialised SyncResult.
 */
#include "devices/time_set_exchange.h"

namespace vedrikon {

SyncResult sync_single_device(const AppContext&, int, const QString&, int) { return {}; }

SyncResult sync_single_device_with_retry(const AppContext&, int, const QString&) { return {}; }

}  // namespace vedrikon
