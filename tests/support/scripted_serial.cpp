/*
 * Plays serial ports from a script: each name maps to a Station that says what arrives on opening,
 * how writes are answered and which calls fail. open() hands out a ScriptedLink with its own copy
 * of that Station, and the link reports its calls back to the facility, which keeps them in one
 * list across all ports. Links also register a receiver, through which deliver() can add input at
 * any moment. The facility must outlive its links, since they hold a reference to it.
 */
#include "support/scripted_serial.h"

namespace vedrikon::testing {
namespace {

SerialError missing_port(const QString& name) {
    return SerialError(
        SerialErrorKind::missing,
        QStringLiteral("could not open port %1: No such file or directory (DeviceNotFoundError)")
            .arg(name));
}

class ScriptedLink final : public SerialLink {
  public:
    // pending_ is filled from station_, not from the moved-from parameter, which relies on
    // station_ being declared first.
    ScriptedLink(ScriptedSerial& facility, const QString& name, ScriptedSerial::Station station)
        : facility_(facility), station_(std::move(station)), pending_(station_.on_open) {
        facility_.link_opened(name, [this](const QByteArray& bytes) { pending_ += bytes; }, this);
    }
    // A scripted close failure must not leave a destructor, so it is swallowed here. Unregistering
    // comes afterwards in every case, because the receiver captures this link and deliver() would
    // otherwise call into a destroyed object.
    ~ScriptedLink() override {
        try {
            close();
        } catch (const SerialError&) {
        }
        facility_.link_gone(this);
    }

    // As in the other calls, the record is made before the scripted error is thrown, so failed
    // attempts appear in calls() too. The pending bytes survive a failed discard.
    void discard_input() override {
        facility_.record(QStringLiteral("discard"));
        if (station_.discard_error) throw *station_.discard_error;
        pending_.clear();
    }
    qint64 bytes_waiting() override {
        facility_.record(QStringLiteral("waiting %1").arg(pending_.size()));
        if (station_.waiting_error) throw *station_.waiting_error;
        return pending_.size();
    }
    // Returns at once with what is there, without waiting for the read timeout: with 5 bytes
    // pending, read(3) gives 3 and a second read(3) gives the remaining 2.
    QByteArray read(qint64 count) override {
        facility_.record(QStringLiteral("read %1").arg(count));
        if (station_.read_error) throw *station_.read_error;
        const QByteArray bytes = pending_.left(count);
        pending_.remove(0, bytes.size());
        return bytes;
    }
    void write(const QByteArray& bytes) override {
        facility_.record(QStringLiteral("write ") + QString::fromLatin1(bytes));
        if (station_.write_error) throw *station_.write_error;
        // The answer is queued behind any bytes not yet read, so an unread banner comes out first.
        if (station_.on_write) pending_ += station_.on_write(bytes);
    }
    void flush() override {
        facility_.record(QStringLiteral("flush"));
        if (station_.flush_error) throw *station_.flush_error;
    }
    void close() override {
        if (closed_) return;
        // Set before anything can throw, so a failed close still lowers the open count exactly
        // once and the destructor's own close() does nothing.
        closed_ = true;
        facility_.record(QStringLiteral("close"));
        facility_.link_closed();
        if (station_.close_fails) {
            throw SerialError(SerialErrorKind::other, QStringLiteral("close failed"));
        }
    }

  private:
    ScriptedSerial& facility_;
    ScriptedSerial::Station station_;
    QByteArray pending_;
    bool closed_ = false;
};

}  // namespace

void ScriptedSerial::add_port(const PortInfo& info, Station station) {
    std::lock_guard lock(mutex_);
    ports_.push_back(info);
    stations_[info.device] = std::move(station);
}

void ScriptedSerial::add_unlisted_station(const QString& name, Station station) {
    std::lock_guard lock(mutex_);
    stations_[name] = std::move(station);
}

// Links already open carry on with their own copy of the station. The count in opens_ is kept, so
// a port added again under the same name continues from it.
void ScriptedSerial::remove_port(const QString& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(ports_, [&](const PortInfo& p) { return p.device == name; });
    stations_.erase(name);
}

std::vector<PortInfo> ScriptedSerial::list_ports() {
    record(QStringLiteral("list"));
    if (list_error) throw *list_error;
    std::lock_guard lock(mutex_);
    return ports_;
}

std::unique_ptr<SerialLink> ScriptedSerial::open(const QString& name,
                                                 const SerialSettings& settings) {
    record(QStringLiteral("open %1 baud=%2 read=%3 write=%4")
               .arg(name)
               .arg(settings.baud_rate)
               .arg(settings.read_timeout.count())
               .arg(settings.write_timeout ? QString::number(settings.write_timeout->count())
                                           : QStringLiteral("none")));
    std::unique_lock lock(mutex_);
    const auto it = stations_.find(name);
    if (it == stations_.end()) {
        throw missing_port(name);
    }
    Station station = it->second;
    // Counted before the scripted failures, so a refused attempt counts as well; only names
    // without a station are left out.
    const int count = ++opens_[name];
    if (station.open_error) throw *station.open_error;
    // With opens_before_failure at 2, the first two attempts pass and the third reports the port
    // missing; 0 refuses from the start and a negative value turns this off.
    if (station.opens_before_failure >= 0 && count > station.opens_before_failure) {
        throw missing_port(name);
    }
    // With close_fails_from at 2, the first link closes normally and links from the second attempt
    // on fail to close. Only this link's copy is changed.
    if (station.close_fails_from > 0 && count >= station.close_fails_from) {
        station.close_fails = true;
    }
    ++open_links_;
    // The link's constructor calls link_opened(), which takes mutex_ itself, so the lock has to be
    // released first.
    lock.unlock();
    return std::make_unique<ScriptedLink>(*this, name, std::move(station));
}

QStringList ScriptedSerial::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void ScriptedSerial::clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int ScriptedSerial::open_links() const {
    std::lock_guard lock(mutex_);
    return open_links_;
}

void ScriptedSerial::record(const QString& call) {
    std::lock_guard lock(mutex_);
    calls_.append(call);
}

// Every link registered under the name gets the bytes; with none, they are dropped. Receivers run
// with mutex_ held, so they must not call back into the facility.
void ScriptedSerial::deliver(const QString& name, const QByteArray& bytes) {
    std::lock_guard lock(mutex_);
    for (const Receiver& receiver : receivers_) {
        if (receiver.name == name) receiver.receive(bytes);
    }
}

void ScriptedSerial::link_opened(const QString& name,
                                 std::function<void(const QByteArray&)> receiver, const void* key) {
    std::lock_guard lock(mutex_);
    receivers_.push_back(Receiver{name, key, std::move(receiver)});
}

void ScriptedSerial::link_gone(const void* key) {
    std::lock_guard lock(mutex_);
    std::erase_if(receivers_, [&](const Receiver& r) { return r.key == key; });
}

void ScriptedSerial::link_closed() {
    std::lock_guard lock(mutex_);
    --open_links_;
}

// Gives the same reply to every write, whatever was written; the banner is already waiting when
// the port opens.
ScriptedSerial::Station answering_station(const QByteArray& reply, const QByteArray& banner) {
    ScriptedSerial::Station station;
    station.on_open = banner;
    station.on_write = [reply](const QByteArray&) { return reply; };
    return station;
}

PortInfo port_info(const QString& name, const QString& description,
                   std::optional<QString> serial_number) {
    PortInfo info;
    info.device = name;
    info.description = description;
    info.manufacturer = QStringLiteral("FTDI");
    info.vid = 1027;
    info.pid = 24577;
    info.serial_number = std::move(serial_number);
    return info;
}

}  // namespace vedrikon::testing
