#pragma once

#include "seams/serial_facility.h"

namespace vedrikon {

// The serial facility on the computer's own ports: QSerialPortInfo lists them (COM3 on
// Windows, the device path elsewhere), the platform's link talks (devices/serial_platform).
// open() also takes any device path, so pseudo-terminals open through the same code as
// real ports.
class SystemSerialFacility final : public SerialFacility {
  public:
    std::vector<PortInfo> list_ports() override;
    // Throws std::invalid_argument for a baud rate that is not positive, SerialError when
    // the port does not open.
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;
};

}  // namespace vedrikon
