#pragma once

#include "seams/serial_facility.h"

namespace vedrikon {

// The serial facility on real ports: QSerialPortInfo lists (COM3 on Windows, the device
// path elsewhere), QtSerialLink talks. open() also takes any device path, so pseudo-
// terminals open through the same code as real ports.
class QtSerialFacility final : public SerialFacility {
  public:
    std::vector<PortInfo> list_ports() override;
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;
};

}  // namespace vedrikon
