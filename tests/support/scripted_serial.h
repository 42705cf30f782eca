#pragma once

#include "seams/serial_facility.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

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
        std::optional<QString> open_error;   // every open fails with this message
        std::optional<QString> write_error;  // every write fails with this message
        std::optional<QString> read_error;   // every read fails with this message
        int opens_before_failure = -1;       // >= 0: opens after that many succeed fail
        bool close_fails = false;
    };

    void add_port(const PortInfo& info) { add_port(info, Station{}); }
    void add_port(const PortInfo& info, Station station);
    void add_unlisted_station(const QString& name, Station station);  // opens, not listed
    void remove_port(const QString& name);

    std::vector<PortInfo> list_ports() override;
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;

    QStringList calls() const;
    void clear_calls();
    int open_links() const;  // links opened and not closed
    std::optional<std::runtime_error> list_error;

    void record(const QString& call);
    void link_closed();

private:
    mutable std::mutex mutex_;
    std::vector<PortInfo> ports_;
    std::map<QString, Station> stations_;
    std::map<QString, int> opens_;
    QStringList calls_;
    int open_links_ = 0;
};

// Helpers for the common stations.
ScriptedSerial::Station answering_station(const QByteArray& reply, const QByteArray& banner = {});
PortInfo port_info(const QString& name, const QString& description = QStringLiteral("USB Serial"),
                   std::optional<QString> serial_number = std::nullopt);

}  // namespace vedrikon::testing
