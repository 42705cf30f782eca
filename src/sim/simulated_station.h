#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "sim/station_clock.h"
#include "sim/station_config.h"

class QThread;

namespace vedrikon::sim {

// A station on a Linux pseudo-terminal. The tool opens the terminal's slave side (`path`)
// as a serial port; the station, on its own thread, holds the master side and behaves as
// the firmware does: it notices the port being opened (the master stops reporting a
// hang-up), sends its banner after `banner_delay`, and answers commands. What it sends
// while nobody has the port open is dropped, as a USB serial adapter drops it.
//
// Construction starts the thread; stop() (or destruction) ends it and closes everything:
// no descriptor, thread or lock file stays behind. Throws std::runtime_error when no
// pseudo-terminal can be had.
class SimulatedStation {
  public:
    explicit SimulatedStation(const StationConfig& config);
    ~SimulatedStation();
    SimulatedStation(const SimulatedStation&) = delete;
    SimulatedStation& operator=(const SimulatedStation&) = delete;

    void stop();

    const StationConfig& config() const { return config_; }
    QString path() const { return path_; }
    // An unplugging station that has gone: its terminal no longer exists.
    bool unplugged() const { return unplugged_; }
    // How many times the port was seen opened.
    int opens() const { return opens_; }
    // Every byte the station received, in order, over all openings.
    QByteArray received() const;
    // The clock set by the last accepted time-set command, if any.
    std::optional<StationClock> clock() const;
    // How far the station's clock is from the computer's local time now, in milliseconds
    // (positive: the station is ahead). Its second began when the last byte of the
    // time-set command arrived. A pseudo-terminal passes bytes on at once, where a serial
    // line takes their transmission time, so a command timed for the line arrives early
    // here and the station reads about that lead ahead (some 30 ms at 9600 baud).
    std::optional<double> clock_offset_ms() const;

  private:
    struct Shared;
    void run();

    StationConfig config_;
    QString path_;
    int master_fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> unplugged_{false};
    std::atomic<int> opens_{0};
    std::unique_ptr<Shared> shared_;
    QThread* thread_ = nullptr;
};

}  // namespace vedrikon::sim
