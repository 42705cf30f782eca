#pragma once

// The simulated stations' fault modes, and the facility failures behind them, as scripted
// stations: the rows of the reliability matrices.

#include "support/scripted_serial.h"

#include <vector>

namespace vedrikon::testing {

inline const SerialError fault_permission(
    SerialErrorKind::busy_or_denied,
    QStringLiteral("could not open port COM4: Permission error while locking the device "
                   "(PermissionError)"));
inline const SerialError fault_missing(
    SerialErrorKind::missing,
    QStringLiteral("could not open port COM4: No such file or directory (DeviceNotFoundError)"));
inline const SerialError fault_timeout(SerialErrorKind::timed_out,
                                       QStringLiteral("Operation timed out (TimeoutError)"));
inline const SerialError fault_unplugged(SerialErrorKind::other,
                                         QStringLiteral("Input/output error (ResourceError)"));

inline QByteArray noise() {
    QByteArray bytes;
    for (int i = 0; i < 512; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    return bytes;
}

struct Fault {
    const char* name;
    ScriptedSerial::Station station;
};

// The simulated stations' fault modes, and the facility failures behind them, as scripts.
inline std::vector<Fault> faults() {
    std::vector<Fault> all;
    auto add = [&all](const char* name, ScriptedSerial::Station station) {
        all.push_back({name, std::move(station)});
    };
    add("healthy", answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n",
                                              "WRITER_READY:4\r\n"));
    add("silent", ScriptedSerial::Station{});
    add("garbage", answering_station(noise(), noise()));
    add("flood", answering_station(QByteArray(1 << 20, 'x') + "TIME_SYNC_OK:4:1",
                                            QByteArray(1 << 20, 'y')));
    add("wrong_id", answering_station("TIME_SYNC_OK:11:1\r\nDevice ID: 11\r\n",
                                               "WRITER_READY:11\r\n"));
    add("banner_only", answering_station("WRITER_READY:4\r\n", "WRITER_READY:4\r\n"));
    ScriptedSerial::Station busy;
    busy.open_error = fault_permission;
    add("busy", busy);
    ScriptedSerial::Station gone;
    gone.open_error = fault_missing;
    add("missing", gone);
    ScriptedSerial::Station unplug = answering_station("TIME_SYNC_OK:4:1");
    unplug.waiting_error = fault_unplugged;
    unplug.read_error = fault_unplugged;
    add("unplug_while_open", unplug);
    ScriptedSerial::Station write_fails = answering_station("TIME_SYNC_OK:4:1");
    write_fails.write_error = fault_timeout;
    add("write_timeout", write_fails);
    ScriptedSerial::Station flush_fails = answering_station("TIME_SYNC_OK:4:1");
    flush_fails.flush_error = fault_timeout;
    add("flush_timeout", flush_fails);
    ScriptedSerial::Station discard_fails = answering_station("TIME_SYNC_OK:4:1");
    discard_fails.discard_error = fault_unplugged;
    add("discard_fails", discard_fails);
    ScriptedSerial::Station close_fails = answering_station("TIME_SYNC_OK:4:1");
    close_fails.close_fails = true;
    add("close_fails", close_fails);
    ScriptedSerial::Station second_open_fails = answering_station("TIME_SYNC_OK:4:1");
    second_open_fails.opens_before_failure = 1;  // the probe opens, the exchange does not
    second_open_fails.open_error = fault_missing;
    add("unplugged_after_probe", second_open_fails);
    return all;
}

}  // namespace vedrikon::testing
