#include "sim/simulated_station.h"

#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/station_firmware.h"

namespace vedrikon::sim {

namespace {

using Steady = std::chrono::steady_clock;

// How long the station listens at a time while somebody has its port open, and while
// nobody has.
constexpr std::chrono::milliseconds busy_listen{5};
constexpr std::chrono::milliseconds idle_listen{10};
// Chatter a flooding station keeps queued at most, so it fills the line as fast as the
// reader empties it without holding the whole megabyte in memory.
constexpr qsizetype flood_chunk = 4096;

}  // namespace

struct SimulatedStation::Shared {
    explicit Shared(const StationConfig& config) : firmware(config) {}
    mutable std::mutex mutex;
    StationFirmware firmware;
    QByteArray received;
    // The thread has started (and a busy station has tried to take its port).
    std::condition_variable started_changed;
    bool started = false;
    std::string hold_error;
    // DTR as reported (report_dtr), oldest first, not yet taken by the station's thread.
    std::vector<bool> dtr_reports;
};

SimulatedStation::SimulatedStation(const StationConfig& config, StationTransport transport)
    : config_(config),
      transport_(transport),
      line_(make_station_line(transport)),
      path_(line_->where()),
      shared_(std::make_unique<Shared>(config)) {
    thread_ = QThread::create([this] {
        // A busy station's port is held by "another program" from the start.
        std::string hold_error;
        if (config_.fault == FaultMode::busy) {
            try {
                line_->hold();
            } catch (const std::runtime_error& error) {
                hold_error = error.what();
            }
        }
        {
            std::lock_guard lock(shared_->mutex);
            shared_->started = true;
            shared_->hold_error = hold_error;
        }
        shared_->started_changed.notify_all();
        if (!hold_error.empty()) return;
        run();
        line_->release();
    });
    thread_->setObjectName(QStringLiteral("sim-station"));  // the system's name for the thread
    thread_->start();
    std::string hold_error;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->started_changed.wait(lock, [this] { return shared_->started; });
        hold_error = shared_->hold_error;
    }
    if (!hold_error.empty()) {
        stop();
        throw std::runtime_error(hold_error);
    }
}

SimulatedStation::~SimulatedStation() {
    stop();
}

void SimulatedStation::stop() {
    stopping_ = true;
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
    line_.reset();
}

std::unique_ptr<SerialLink> SimulatedStation::connect(const QString& name,
                                                      const SerialSettings& settings,
                                                      SerialFacility& opener) const {
    if (!line_) {
        throw SerialError(
            SerialErrorKind::missing,
            QStringLiteral("could not open port %1: the station is stopped").arg(name));
    }
    return line_->connect(name, settings, opener);
}

void SimulatedStation::report_dtr(bool high) {
    std::lock_guard lock(shared_->mutex);
    shared_->dtr_reports.push_back(high);
}

QByteArray SimulatedStation::received() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->received;
}

std::optional<StationClock> SimulatedStation::clock() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->firmware.clock();
}

std::optional<double> SimulatedStation::clock_offset_ms() const {
    const auto station_clock = clock();
    if (!station_clock) return std::nullopt;
    return station_clock->offset_from_local_time(std::chrono::system_clock::now()) * 1000.0;
}

void SimulatedStation::run() {
    const bool restarts_on_open = transport_ != StationTransport::pseudo_terminal_with_dtr;
    bool open = false;
    bool dtr = false;  // the station's view of DTR, where it is reported
    // Since the last restart; a station that has not restarted yet sends no banner.
    std::optional<Steady::time_point> restarted_at;
    bool banner_sent = false;
    std::size_t flood_sent = 0;
    std::uint64_t chatter_line = 0;
    std::deque<std::pair<Steady::time_point, QByteArray>> scheduled;
    QByteArray out;

    const auto restart = [&](Steady::time_point now) {
        // What it was about to send and half a command are gone with the station's memory.
        restarted_at = now;
        banner_sent = false;
        flood_sent = 0;
        scheduled.clear();
        out.clear();
        ++restarts_;
        std::lock_guard lock(shared_->mutex);
        shared_->firmware.restart();
    };

    while (!stopping_) {
        // Taken before listening, so every report taken happened before what this listen
        // sees: a rise taken with the open belongs to that opening, and reports from an
        // opening that has closed since are dropped with it.
        std::vector<bool> dtr_reports;
        {
            std::lock_guard lock(shared_->mutex);
            dtr_reports.swap(shared_->dtr_reports);
        }
        if (unplugged_) {  // nothing left to do but wait for stop()
            line_->listen(idle_listen * 4);
            continue;
        }
        const Heard heard = line_->listen(open ? busy_listen : idle_listen);
        const auto now = Steady::now();

        if (heard.port_open && !open) {
            open = true;
            ++opens_;
            if (restarts_on_open) {
                restart(now);
            } else if (restarted_at && now >= *restarted_at + config_.banner_delay) {
                banner_sent = true;  // printed while nobody had the port open: lost
            }
        } else if (!heard.port_open && open) {
            open = false;
            scheduled.clear();
            out.clear();
            line_->drop_unread();
        }
        if (!open) {
            dtr = false;
            continue;
        }
        if (!restarts_on_open) {
            for (const bool high : dtr_reports) {
                if (high && !dtr) restart(now);
                dtr = high;
            }
        }

        if (!heard.bytes.isEmpty()) {
            QByteArray replies;
            {
                std::lock_guard lock(shared_->mutex);
                shared_->received += heard.bytes;
                replies = shared_->firmware.receive(heard.bytes, heard.arrived);
            }
            if (!replies.isEmpty()) {
                const auto delay = config_.fault == FaultMode::late ? config_.late_delay
                                                                    : std::chrono::milliseconds{0};
                scheduled.emplace_back(now + delay, replies);
            }
        }

        if (restarted_at && !banner_sent && now >= *restarted_at + config_.banner_delay) {
            banner_sent = true;
            std::lock_guard lock(shared_->mutex);
            scheduled.emplace_back(now, shared_->firmware.banner());
        }
        while (!scheduled.empty() && scheduled.front().first <= now) {
            out += scheduled.front().second;
            scheduled.pop_front();
        }
        if (config_.fault == FaultMode::flood && banner_sent && flood_sent < config_.flood_bytes) {
            while (out.size() < flood_chunk && flood_sent < config_.flood_bytes) {
                const QByteArray line = "DBG:RFID field scan, no card, loop " +
                                        QByteArray::number(++chatter_line) + "\r\n";
                out += line;
                flood_sent += static_cast<std::size_t>(line.size());
            }
        }

        if (config_.fault == FaultMode::unplug && restarted_at &&
            now >= *restarted_at + config_.unplug_after) {
            line_->unplug();
            unplugged_ = true;
            continue;
        }

        if (!out.isEmpty()) out.remove(0, line_->send(out));
    }
}

}  // namespace vedrikon::sim
