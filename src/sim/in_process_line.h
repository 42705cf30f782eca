#pragma once

#include <memory>

#include "sim/station_line.h"

namespace vedrikon::sim {

// A station's cable inside this program, for systems without pseudo-terminals. The tool
// gets a SerialLink of its own (connect()) that behaves as a port on a USB serial adapter:
//  - bytes written reach the station when their last bit would on the line (10 bits a byte
//    at the opening's baud rate, one write after another), so a time-set command timed for
//    the line starts the station's second when it would on a real one; flush() returns
//    once the line has sent everything;
//  - only one opening at a time, and none while another program holds the port;
//  - what the station sends waits in a receive buffer of `receive_capacity` bytes;
//  - once the cable is pulled, the port is missing and an open link fails every call.
class InProcessLine final : public StationLine {
  public:
    static constexpr qsizetype receive_capacity = 4096;

    InProcessLine();
    ~InProcessLine() override;

    QString where() const override;
    Heard listen(std::chrono::milliseconds limit) override;
    qint64 send(const QByteArray& bytes) override;
    void drop_unread() override;
    void unplug() override;
    void hold() override;
    void release() override;
    std::unique_ptr<SerialLink> connect(const QString& name, const SerialSettings& settings,
                                        SerialFacility& opener) override;

    struct Cable;

  private:
    std::shared_ptr<Cable> cable_;  // shared with the links opened on it
};

}  // namespace vedrikon::sim
