#include "sim/simulated_station.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QSerialPort>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>
#include <utility>

#include "sim/station_firmware.h"

namespace vedrikon::sim {

namespace {

using Steady = std::chrono::steady_clock;

// How often the station looks at its port while nobody has it open, and how long it waits
// for bytes while somebody has.
constexpr std::chrono::milliseconds idle_tick{10};
constexpr int busy_poll_ms = 5;
// Chatter a flooding station keeps queued at most, so it fills the terminal as fast as
// the reader empties it without holding the whole megabyte in memory.
constexpr qsizetype flood_chunk = 4096;

void throw_errno(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

struct SimulatedStation::Shared {
    explicit Shared(const StationConfig& config) : firmware(config) {}
    mutable std::mutex mutex;
    StationFirmware firmware;
    QByteArray received;
    // The thread has started (and a busy station's holder has tried its open).
    std::condition_variable started_changed;
    bool started = false;
    QString holder_error;
};

SimulatedStation::SimulatedStation(const StationConfig& config)
    : config_(config), shared_(std::make_unique<Shared>(config)) {
    int slave_fd = -1;
    char name[128] = {};
    if (openpty(&master_fd_, &slave_fd, name, nullptr, nullptr) != 0) throw_errno("openpty");
    // A fresh terminal echoes and waits for whole lines; a serial line does neither. The
    // setting stays with the terminal after this descriptor is closed.
    termios raw{};
    tcgetattr(slave_fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_fd, TCSANOW, &raw);
    ::close(slave_fd);
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    path_ = QString::fromLocal8Bit(name);

    // A busy station's port is held by "another program" from the start: a serial port
    // opened on the station's own thread, so the tool's open meets Qt's lock.
    thread_ = QThread::create([this] {
        std::unique_ptr<QSerialPort> holder;
        QString holder_error;
        if (config_.fault == FaultMode::busy) {
            holder = std::make_unique<QSerialPort>(path_);
            if (!holder->open(QIODevice::ReadWrite)) holder_error = holder->errorString();
        }
        {
            std::lock_guard lock(shared_->mutex);
            shared_->started = true;
            shared_->holder_error = holder_error;
        }
        shared_->started_changed.notify_all();
        if (!holder_error.isEmpty()) return;
        run();
        if (holder) holder->close();
    });
    thread_->setObjectName(QStringLiteral("sim-station"));  // the system's name for the thread
    thread_->start();
    QString holder_error;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->started_changed.wait(lock, [this] { return shared_->started; });
        holder_error = shared_->holder_error;
    }
    if (!holder_error.isEmpty()) {
        stop();
        throw std::runtime_error("cannot hold " + path_.toStdString() + ": " +
                                 holder_error.toStdString());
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
    if (master_fd_ >= 0) {
        ::close(master_fd_);
        master_fd_ = -1;
    }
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
    bool open = false;
    Steady::time_point opened_at;
    bool banner_sent = false;
    std::size_t flood_sent = 0;
    std::uint64_t chatter_line = 0;
    std::deque<std::pair<Steady::time_point, QByteArray>> scheduled;
    QByteArray out;

    while (!stopping_) {
        if (master_fd_ < 0) {  // unplugged: nothing left to do but wait for stop()
            std::this_thread::sleep_for(idle_tick * 4);
            continue;
        }
        pollfd watch{master_fd_, POLLIN, 0};
        ::poll(&watch, 1, busy_poll_ms);
        const bool now_open = (watch.revents & POLLHUP) == 0;
        const auto now = Steady::now();

        if (now_open && !open) {
            open = true;
            opened_at = now;
            banner_sent = false;
            flood_sent = 0;
            ++opens_;
        } else if (!now_open && open) {
            open = false;
            scheduled.clear();
            out.clear();
            // Bytes the station wrote that the closed port never read are dropped.
            tcflush(master_fd_, TCIOFLUSH);
            std::lock_guard lock(shared_->mutex);
            shared_->firmware.port_closed();
        }
        if (!open) {
            std::this_thread::sleep_for(idle_tick);
            continue;
        }

        if (watch.revents & POLLIN) {
            QByteArray bytes;
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(master_fd_, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
            if (!bytes.isEmpty()) {
                QByteArray replies;
                {
                    std::lock_guard lock(shared_->mutex);
                    shared_->received += bytes;
                    replies = shared_->firmware.receive(bytes, std::chrono::system_clock::now());
                }
                if (!replies.isEmpty()) {
                    const auto delay = config_.fault == FaultMode::late
                                           ? config_.late_delay
                                           : std::chrono::milliseconds{0};
                    scheduled.emplace_back(now + delay, replies);
                }
            }
        }

        if (!banner_sent && now >= opened_at + config_.banner_delay) {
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

        if (config_.fault == FaultMode::unplug && now >= opened_at + config_.unplug_after) {
            // The cable is pulled: the terminal goes away under the open port.
            ::close(master_fd_);
            master_fd_ = -1;
            unplugged_ = true;
            continue;
        }

        if (!out.isEmpty()) {
            const ssize_t written = ::write(master_fd_, out.constData(), out.size());
            if (written > 0) out.remove(0, written);
        }
    }
}

}  // namespace vedrikon::sim
