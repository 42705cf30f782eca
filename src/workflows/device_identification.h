#pragma once

#include <QString>
#include <functional>

#include "devices/station_protocol.h"
#include "model/app_context.h"

namespace vedrikon {

// Asks the station behind every listed port for its ID and records the answers
// (actual_device_ids, discovered_devices, the stored port_device_mapping). UI thread only.
class DeviceIdentification {
  public:
    explicit DeviceIdentification(const AppContext& ctx) : ctx_(ctx) {}

    // One identification run. refresh_others redraws the assignments box and the
    // statistics line; it is called after the discovered-devices box and before the
    // final status.
    void auto_discover_devices(const std::function<void()>& refresh_others = {});
    void update_discovered_display();

  private:
    // The ID the station on port reported, logging each step; nothing when none.
    std::optional<int> identify(const PortInfo& port);
    // After a GET_ID reply without an ID: a station that was still starting (its banner in
    // that reply, or coming within banner_wait_limit of the opening) is asked once more;
    // otherwise the log says why no ID came.
    std::optional<int> ask_again_once_started(SerialLink& link, TimePoint opened,
                                              const PendingRead& reply);

    const AppContext& ctx_;
};

// The content of the discovered-devices box.
QString discovered_display_text(const std::map<int, DiscoveryRecord>& discovered);

}  // namespace vedrikon
