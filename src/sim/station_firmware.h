#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

#include "sim/station_clock.h"
#include "sim/station_config.h"

namespace vedrikon::sim {

// What a station's firmware makes of the bytes it receives: the commands it knows, the
// clock it keeps, and its fault's effect on what it sends. No I/O here; the simulated
// station feeds it and carries its replies to the port.
//
// Replies end with CR LF, as Arduino's println writes them:
//   "GET_ID"                       -> "Device ID: {id}"
//   "SET_TIME:{s}:{id}:{unix}"     -> "TIME_SYNC_OK:{id}:{HH:MM:SS}", clock set;
//                                     another station's ID -> "ERROR:ID_MISMATCH:{id}", clock kept
//   "GET_STATUS"                   -> "STATUS:OK ID:{id} TIME:{HH:MM:SS} EPOCH={0|1}"
//   anything else                  -> "ERROR:UNKNOWN_COMMAND"
// Commands end with LF; a CR before it is ignored.
class StationFirmware {
  public:
    explicit StationFirmware(const StationConfig& config);

    // The ready banner "WRITER_READY:{id}" as the station sends it (fault applied).
    QByteArray banner();
    // Bytes from the computer; returns what the station sends back (fault applied).
    QByteArray receive(const QByteArray& bytes, TimePoint now);
    // The station restarted: a half-received command is lost (the clock is kept, as a
    // real-time clock chip keeps it).
    void restart() { line_.clear(); }

    const std::optional<StationClock>& clock() const { return clock_; }

  private:
    QByteArray answer(const QByteArray& command, TimePoint now);
    QByteArray set_time(const QByteArray& command, TimePoint now);
    QByteArray clock_text(TimePoint now) const;
    QByteArray present(const QByteArray& message);
    QByteArray noise(int length);

    StationConfig config_;
    QByteArray line_;
    std::optional<StationClock> clock_;
    std::uint32_t noise_state_;
};

}  // namespace vedrikon::sim
