#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/station_clock.h"
#include "sim/station_config.h"
#include "sim/station_line.h"

class QThread;

namespace vedrikon::sim {

// A station at the end of its line (a pseudo-terminal, or a cable inside this program).
// On its own thread it behaves as the firmware does: it restarts when the port is opened
// (the system raises DTR with the open), sends its banner `banner_delay` after restarting,
// and answers commands. On a line with reported DTR it restarts only when DTR rises; an
// open without a rise finds it running on, answering without a banner. What it sends
// while nobody has the port open is dropped, as a USB serial adapter drops it.
//
// Construction starts the thread; stop() (or destruction) ends it and closes everything:
// no descriptor, thread or lock file stays behind. Throws std::runtime_error when the line
// cannot be had (no pseudo-terminal) or a busy station cannot take its port.
class SimulatedStation {
  public:
    explicit SimulatedStation(const StationConfig& config,
                              StationTransport transport = native_station_transport());
    ~SimulatedStation();
    SimulatedStation(const SimulatedStation&) = delete;
    SimulatedStation& operator=(const SimulatedStation&) = delete;

    // Ends the station and closes its line; call it once nobody opens the port any more.
    void stop();

    const StationConfig& config() const { return config_; }
    StationTransport transport() const { return transport_; }
    // Where the computer reaches the station: a terminal's path, or a note that the cable
    // is inside the program.
    QString path() const { return path_; }
    // Opens the computer's side of the station's port, listed as `name`; `opener` opens
    // device paths. Throws SerialError as a real port does.
    std::unique_ptr<SerialLink> connect(const QString& name, const SerialSettings& settings,
                                        SerialFacility& opener) const;
    // An unplugging station that has gone: its port no longer exists.
    bool unplugged() const { return unplugged_; }
    // How many times the port was seen opened.
    int opens() const { return opens_; }
    // How many times the station restarted (DTR rose: at every open, or as reported).
    int restarts() const { return restarts_; }
    // The computer set the port's DTR line high or low, as seen by whoever watches it
    // (under wine, the modem-line library). Any thread, any time, even before the station
    // has noticed the open it belongs to. Heard only on a line with reported DTR
    // (StationTransport::pseudo_terminal_with_dtr); elsewhere every open restarts.
    void report_dtr(bool high);
    // Every byte the station received, in order, over all openings.
    QByteArray received() const;
    // The clock set by the last accepted time-set command, if any.
    std::optional<StationClock> clock() const;
    // How far the station's clock is from the computer's local time now, in milliseconds
    // (positive: the station is ahead). Its second began when the last byte of the
    // time-set command arrived. A pseudo-terminal passes bytes on at once, where a serial
    // line takes their transmission time, so a command timed for the line arrives early
    // there and the station reads about that lead ahead (some 30 ms at 9600 baud); the
    // in-process cable keeps the line's time.
    std::optional<double> clock_offset_ms() const;

  private:
    struct Shared;
    void run();

    StationConfig config_;
    StationTransport transport_;
    std::unique_ptr<StationLine> line_;
    QString path_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> unplugged_{false};
    std::atomic<int> opens_{0};
    std::atomic<int> restarts_{0};
    std::unique_ptr<Shared> shared_;
    QThread* thread_ = nullptr;
};

}  // namespace vedrikon::sim
