#pragma once

#include <QSerialPort>
#include <atomic>

#include "devices/qt_serial_facility.h"
#include "devices/qt_serial_link.h"

namespace vedrikon::testing {

// The real serial facility on ports whose driver will not tell the state of the modem
// lines, as some virtual COM ports do not (wine's COM ports answer no such query, and a
// pseudo-terminal has no modem lines at all): every port it opens is asked for DTR and RTS
// straight away, which leaves an error in Qt's port although the opening went well.
class LineStateRefusingFacility final : public SerialFacility {
  public:
    std::vector<PortInfo> list_ports() override { return real_.list_ports(); }
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override {
        auto link = real_.open(name, settings);
        const bool refused = dynamic_cast<QtSerialLink&>(*link).with_port([](QSerialPort& port) {
            port.isDataTerminalReady();
            port.isRequestToSend();
            return port.error() != QSerialPort::NoError;
        });
        if (refused) ++refusals_;
        return link;
    }
    // How many openings were left with the error: what a test needs to have happened.
    int refusals() const { return refusals_; }

  private:
    QtSerialFacility real_;
    std::atomic<int> refusals_{0};
};

}  // namespace vedrikon::testing
