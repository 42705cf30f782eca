#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "seams/clock.h"
#include "seams/serial_facility.h"

namespace vedrikon::testing {

// A serial facility made of scripted stations. Every call on it and on the links it opens
// is recorded as one line, in order, so a test can compare the exact exchange:
//   "list", "open COM3 baud=9600 read=5000 write=5000", "discard", "waiting 12",
//   "read 12", "write SET_TIME:...\r\n", "flush", "close".
class ScriptedSerial final : public SerialFacility {
  public:
    // One station behind a port.
    struct Station {
        QByteArray on_open;  // bytes waiting right after every open (a banner)
        // Reply queued for each write, given the written bytes.
        std::function<QByteArray(const QByteArray& written)> on_write;
        std::optional<SerialError> open_error;     // every open fails with this error
        std::optional<SerialError> write_error;    // every write fails with this error
        std::optional<SerialError> read_error;     // every read fails with this error
        std::optional<SerialError> waiting_error;  // every count of waiting bytes fails
        std::optional<SerialError> discard_error;  // every discard fails
        std::optional<SerialError> flush_error;    // every flush fails
        int opens_before_failure = -1;             // >= 0: opens after that many succeed fail
        bool close_fails = false;
        int close_fails_from = 0;  // > 0: closing fails for that open and later ones
    };

    void add_port(const PortInfo& info) { add_port(info, Station{}); }
    void add_port(const PortInfo& info, Station station);
    void add_unlisted_station(const QString& name, Station station);  // opens, not listed
    void remove_port(const QString& name);

    std::vector<PortInfo> list_ports() override;
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;

    // Bytes that arrive now on every open link of the port (a reply sent late).
    void deliver(const QString& name, const QByteArray& bytes);

    QStringList calls() const;
    void clear_calls();
    int open_links() const;  // links opened and not closed
    std::optional<std::runtime_error> list_error;

    void record(const QString& call);
    void link_closed();
    // Links register themselves while open, so that deliver() reaches them.
    void link_opened(const QString& name, std::function<void(const QByteArray&)> receiver,
                     const void* key);
    void link_gone(const void* key);

  private:
    mutable std::mutex mutex_;
    std::vector<PortInfo> ports_;
    std::map<QString, Station> stations_;
    std::map<QString, int> opens_;
    QStringList calls_;
    int open_links_ = 0;
    struct Receiver {
        QString name;
        const void* key;
        std::function<void(const QByteArray&)> receive;
    };
    std::vector<Receiver> receivers_;
};

// A sleeper that writes each wait into the facility's call record ("sleep 1000") before
// passing it on, so one list shows port calls and waits in their order.
class SleepRecorder final : public Sleeper {
  public:
    SleepRecorder(ScriptedSerial& serial, Sleeper& inner) : serial_(serial), inner_(inner) {}
    void sleep_for(std::chrono::milliseconds duration) override {
        serial_.record(QStringLiteral("sleep %1").arg(duration.count()));
        if (on_sleep) on_sleep(duration);
        inner_.sleep_for(duration);
    }
    // Called at every wait, before it passes (a station speaking during that wait).
    std::function<void(std::chrono::milliseconds)> on_sleep;

  private:
    ScriptedSerial& serial_;
    Sleeper& inner_;
};

// Helpers for the common stations.
ScriptedSerial::Station answering_station(const QByteArray& reply, const QByteArray& banner = {});
PortInfo port_info(const QString& name, const QString& description = QStringLiteral("USB Serial"),
                   std::optional<QString> serial_number = std::nullopt);

}  // namespace vedrikon::testing
