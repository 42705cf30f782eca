#include "sim/in_process_line.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "devices/time_set_timing.h"

namespace vedrikon::sim {

namespace {

using SystemTime = std::chrono::system_clock;

// The texts of the system's own errors, as Qt words them on Windows, where this cable
// stands in for a port most.
SerialError refused(const QString& name) {
    return SerialError(
        SerialErrorKind::busy_or_denied,
        QStringLiteral("could not open port %1: Access is denied. (PermissionError)").arg(name));
}
SerialError not_found(const QString& name) {
    return SerialError(
        SerialErrorKind::missing,
        QStringLiteral(
            "could not open port %1: The system cannot find the file specified. (DeviceNotFoundError)")
            .arg(name));
}
// As the Windows link reads a removed USB device: a port that has gone.
SerialError removed() {
    return SerialError(
        SerialErrorKind::missing,
        QStringLiteral("The device does not recognize the command. (ResourceError)"));
}
SerialError not_open() {
    return SerialError(SerialErrorKind::other, QStringLiteral("Port is not open (NotOpenError)"));
}

}  // namespace

// Bytes on their way to the station, due when their last bit arrives.
struct Delivery {
    TimePoint due;
    QByteArray bytes;
};

// Everything in here is guarded by mutex. The line and its links each hold a shared_ptr, so either
// side may go first.
struct InProcessLine::Cable {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool unplugged = false;
    bool open = false;  // one link at a time: the one not yet closed
    std::deque<Delivery> to_station;
    TimePoint line_free_at;  // when the last byte written so far has left the line
    QByteArray to_computer;  // sent by the station, not yet read by the tool
};

namespace {

// The tool's end of an in-process cable.
class InProcessLink final : public SerialLink {
  public:
    using Cable = InProcessLine::Cable;

    // Opening claims the cable. A throw from here leaves open untouched, because the destructor of
    // an unfinished link does not run: a refused opening cannot free the cable under the link in
    // use. The pulled cable is tested first, so it counts as missing even when held.
    InProcessLink(std::shared_ptr<Cable> cable, const QString& name, const SerialSettings& settings)
        : cable_(std::move(cable)), baud_rate_(settings.baud_rate) {
        std::lock_guard lock(cable_->mutex);
        if (cable_->unplugged) throw not_found(name);
        if (cable_->held || cable_->open) throw refused(name);
        cable_->open = true;
        cable_->to_station.clear();
        cable_->to_computer.clear();
        cable_->line_free_at = SystemTime::now();
        cable_->changed.notify_all();
    }
    ~InProcessLink() override { close(); }

    void discard_input() override {
        std::lock_guard lock(cable_->mutex);
        check_open();
        cable_->to_computer.clear();
    }
    qint64 bytes_waiting() override {
        std::lock_guard lock(cable_->mutex);
        check_open();
        return cable_->to_computer.size();
    }
    QByteArray read(qint64 count) override {
        std::lock_guard lock(cable_->mutex);
        check_open();
        const qsizetype taken = std::min<qsizetype>(count, cable_->to_computer.size());
        QByteArray bytes = cable_->to_computer.left(taken);
        cable_->to_computer.remove(0, taken);
        return bytes;
    }
    void write(const QByteArray& bytes) override {
        if (bytes.isEmpty()) return;
        std::lock_guard lock(cable_->mutex);
        check_open();
        // The adapter's allowance is not added: it is the tool's margin for real hardware,
        // and the line alone decides when the last bit arrives here.
        const auto on_line = line_lead(bytes.size(), baud_rate_) - adapter_allowance;
        // A write starts after the one before it. At 9600 baud and 10 bits a byte, 96 bytes on an
        // idle line are due after 100 ms, and 48 more written at once after 150 ms. Due times in
        // the queue therefore never go backwards, which listen() and close() rely on.
        const TimePoint start = std::max(SystemTime::now(), cable_->line_free_at);
        cable_->line_free_at = start + std::chrono::duration_cast<TimePoint::duration>(on_line);
        cable_->to_station.push_back(Delivery{cable_->line_free_at, bytes});
        cable_->changed.notify_all();
    }
    void flush() override {
        std::unique_lock lock(cable_->mutex);
        check_open();
        // A wait on the cable, so that pulling it ends the wait at once.
        const TimePoint sent = cable_->line_free_at;
        // A loop, because other changes to the cable wake the wait too. An unplug ends it, and
        // check_open() then throws.
        while (SystemTime::now() < sent && !cable_->unplugged)
            cable_->changed.wait_until(lock, sent);
        check_open();
    }
    void close() override {
        std::lock_guard lock(cable_->mutex);
        // The destructor may come after an explicit close. A pulled cable must not make closing
        // fail, so check_open() is not used.
        if (closed_) return;
        cable_->open = false;
        // The driver purges what the line has not sent yet.
        const TimePoint now = SystemTime::now();
        // The latest due times are at the back. A write still under way is dropped whole; those
        // already arrived stay for listen().
        while (!cable_->to_station.empty() && cable_->to_station.back().due > now)
            cable_->to_station.pop_back();
        closed_ = true;
        cable_->changed.notify_all();
    }

  private:
    // The caller must hold the mutex.
    void check_open() const {
        if (closed_) throw not_open();
        if (cable_->unplugged) throw removed();
    }

    std::shared_ptr<Cable> cable_;
    int baud_rate_;
    bool closed_ = false;
};

}  // namespace

InProcessLine::InProcessLine() : cable_(std::make_shared<Cable>()) {}

InProcessLine::~InProcessLine() = default;

QString InProcessLine::where() const {
    return QStringLiteral("simulated in this program");
}

Heard InProcessLine::listen(std::chrono::milliseconds limit) {
    Heard heard;
    std::unique_lock lock(cable_->mutex);
    // The limit runs on the steady clock, so a change of the system time cannot stretch it, while
    // due times are on the system clock. Arrived bytes end the wait early.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const TimePoint now = SystemTime::now();
        while (!cable_->to_station.empty() && cable_->to_station.front().due <= now) {
            heard.bytes += cable_->to_station.front().bytes;
            // The moment the last bit arrived, not the moment this thread woke.
            heard.arrived = cable_->to_station.front().due;
            cable_->to_station.pop_front();
        }
        heard.port_open = cable_->open && !cable_->unplugged;
        const auto left = until - std::chrono::steady_clock::now();
        if (!heard.bytes.isEmpty() || left <= left.zero()) return heard;
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(left);
        if (!cable_->to_station.empty()) {
            // With 100 ms left and the next bytes due in 30 ms, the wait is 30 ms.
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      cable_->to_station.front().due - now));
        }
        cable_->changed.wait_for(lock, wait);
    }
}

qint64 InProcessLine::send(const QByteArray& bytes) {
    std::lock_guard lock(cable_->mutex);
    if (!cable_->open || cable_->unplugged) return 0;
    const qsizetype room = receive_capacity - cable_->to_computer.size();
    // With 4000 bytes unread there is room for 96: of 200 sent, 96 are taken and returned as the
    // count.
    const qsizetype taken = std::clamp<qsizetype>(bytes.size(), 0, room);
    cable_->to_computer += bytes.left(taken);
    return taken;
}

void InProcessLine::drop_unread() {
    std::lock_guard lock(cable_->mutex);
    cable_->to_computer.clear();
}

void InProcessLine::unplug() {
    std::lock_guard lock(cable_->mutex);
    // Nothing resets this flag, so a cable once pulled stays pulled.
    cable_->unplugged = true;
    cable_->to_station.clear();
    cable_->to_computer.clear();
    cable_->changed.notify_all();
}

void InProcessLine::hold() {
    std::lock_guard lock(cable_->mutex);
    // Affects later openings only: a link already open goes on working.
    cable_->held = true;
}

void InProcessLine::release() {
    std::lock_guard lock(cable_->mutex);
    cable_->held = false;
}

std::unique_ptr<SerialLink> InProcessLine::connect(const QString& name,
                                                   const SerialSettings& settings,
                                                   SerialFacility& /*opener*/) {
    // Checked before the cable is touched: without a positive rate there is no line time to
    // compute.
    if (settings.baud_rate <= 0) {
        throw std::invalid_argument("Not a valid baudrate: " + std::to_string(settings.baud_rate));
    }
    return std::make_unique<InProcessLink>(cable_, name, settings);
}

}  // namespace vedrikon::sim
