#pragma once

#include <QString>

#include "model/app_context.h"

namespace vedrikon {

// The "🔌 COM ПОРТОВЕ" section's operations: scanning the ports the system lists,
// repairing the shown names and diagnosing every listed port. UI thread only.
class PortCatalogue {
  public:
    explicit PortCatalogue(const AppContext& ctx) : ctx_(ctx) {}

    void scan_ports();
    void fix_com_names();
    void diagnose_ports();

  private:
    const AppContext& ctx_;
};

// " [SN:{first 8 characters}]" for a non-empty serial number, else empty.
QString serial_info(const std::optional<QString>& serial_number);
// "{vid}:{pid}" in decimal when both are present and not zero, else "N/A".
QString vid_pid_text(const PortInfo& port);

}  // namespace vedrikon
