#pragma once

#include "seams/serial_facility.h"

namespace vedrikon {

// The serial facility on real ports: QSerialPortInfo lists, QSerialPort talks.
class QtSerialFacility final : public SerialFacility {
public:
    std::vector<PortInfo> list_ports() override;
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;
};

}  // namespace vedrikon
