/*
 * Turns the JSON snapshot of a station server into StationRecords that tests look up by station
 * ID. Construction accepts a snapshot of any age; refresh() then polls the file until it holds one
 * taken after the call began. Both go through read(), which replaces the records only once a whole
 * snapshot has been converted.
 */
#include "support/remote_course.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace vedrikon::testing {

namespace {

// The server writes a snapshot every tenth of a second while anything changes, and at
// least once a second.
constexpr int fresh_snapshot_limit_ms = 5000;
constexpr int snapshot_poll_ms = 20;

QString text_of(const nlohmann::json& value) {
    return QString::fromStdString(value.get<std::string>());
}

}  // namespace

// A variable that is set but empty counts as not set. Once a path is given, an unreadable snapshot
// throws from the constructor instead of giving nothing.
std::optional<RemoteCourse> RemoteCourse::from_environment() {
    const QString path = qEnvironmentVariable("VEDRIKON_COM_COURSE");
    if (path.isEmpty()) return std::nullopt;
    return RemoteCourse(path);
}

RemoteCourse::RemoteCourse(QString snapshot_path) : path_(std::move(snapshot_path)) {
    // A limit of 0 lets through even a snapshot without taken_at_ms, whose default of 0 is not
    // below it.
    if (!read(0)) {
        throw std::runtime_error("cannot read the station server's snapshot " +
                                 path_.toStdString());
    }
}

void RemoteCourse::refresh() {
    // Taken before the first read, so older snapshots are refused: with 10000 here, one stamped
    // 9950 is passed over and one stamped 10040 accepted. This compares wall-clock times, so the
    // server's clock has to agree with this one.
    const qint64 asked_at = QDateTime::currentMSecsSinceEpoch();
    const QDeadlineTimer deadline(fresh_snapshot_limit_ms);
    while (!read(asked_at)) {
        if (deadline.hasExpired()) {
            throw std::runtime_error("the station server wrote no new snapshot in " +
                                     path_.toStdString());
        }
        QThread::msleep(snapshot_poll_ms);
    }
}

bool RemoteCourse::read(qint64 not_before_ms) {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // With exceptions turned off, a half-written file gives a discarded value, and refresh()
    // simply tries again. A file that parses but lacks a station field still throws, from at().
    const auto snapshot = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (snapshot.is_discarded() || snapshot.value("taken_at_ms", qint64{0}) < not_before_ms)
        return false;
    std::vector<StationRecord> stations;
    for (const auto& entry : snapshot.at("stations")) {
        StationRecord station;
        station.port = text_of(entry.at("port"));
        station.device = text_of(entry.at("device"));
        station.id = entry.at("id").get<int>();
        station.fault = text_of(entry.at("fault"));
        station.opens = entry.at("opens").get<int>();
        station.restarts = entry.at("restarts").get<int>();
        station.unplugged = entry.at("unplugged").get<bool>();
        // Bytes travel as Latin-1 text: one character a byte.
        station.received = text_of(entry.at("received")).toLatin1();
        if (!entry.at("clock_offset_ms").is_null())
            station.clock_offset_ms = entry.at("clock_offset_ms").get<double>();
        stations.push_back(std::move(station));
    }
    stations_ = std::move(stations);
    return true;
}

// The pointer leads into stations_, so the next successful refresh() leaves it dangling. If an ID
// occurs twice, the first entry is returned.
const StationRecord* RemoteCourse::station(int id) const {
    for (const StationRecord& station : stations_) {
        if (station.id == id) return &station;
    }
    return nullptr;
}

QString RemoteCourse::port_name(int id) const {
    const StationRecord* found = station(id);
    return found ? found->port : QString();
}

}  // namespace vedrikon::testing
