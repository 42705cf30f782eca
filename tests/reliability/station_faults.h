#pragma once

// The simulated stations' fault modes, and the facility failures behind them, as scripted
// stations: the rows of the reliability matrices.

#include <optional>
#include <vector>

#include "support/scripted_serial.h"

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

// What each operation makes of a faulty station: the expected outcome of every row.
struct Outcome {
    bool time_set;                  // the time-set exchange succeeds (sync all, bulk update)
    bool connection_works;          // the connection test counts the port as working
    bool diagnosis_opens;           // the diagnosis finds the port accessible
    std::optional<int> identified;  // the ID identification learns for the port
};

struct Fault {
    const char* name;
    ScriptedSerial::Station station;
    Outcome expected;
};

// The simulated stations' fault modes, and the facility failures behind them, as scripts.
// A station that answers anything at all has its time set (the reply is not judged), and a
// silent one is still a working connection (the test only needs the port to open). A port
// that cannot be closed fails the availability probe, so no exchange is tried on it, and
// it records no ID (identification closes the port before it records). Identification
// discards what waits after opening, so a station that only ever sends its banner tells
// no ID.
inline std::vector<Fault> faults() {
    std::vector<Fault> all;
    auto add = [&all](const char* name, ScriptedSerial::Station station, Outcome expected) {
        all.push_back({name, std::move(station), expected});
    };
    constexpr bool yes = true, no = false;
    //                                                       time   conn   diag   learned
    add("healthy", answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n", "WRITER_READY:4\r\n"),
        {yes, yes, yes, 4});
    add("silent", ScriptedSerial::Station{}, {no, yes, yes, {}});
    add("garbage", answering_station(noise(), noise()), {yes, yes, yes, {}});
    add("flood",
        answering_station(QByteArray(1 << 20, 'x') + "TIME_SYNC_OK:4:1", QByteArray(1 << 20, 'y')),
        {yes, yes, yes, {}});
    add("wrong_id",
        answering_station("TIME_SYNC_OK:11:1\r\nDevice ID: 11\r\n", "WRITER_READY:11\r\n"),
        {yes, yes, yes, 11});
    // A station that restarts at every command never confirms a time-set.
    add("banner_only", answering_station("WRITER_READY:4\r\n", "WRITER_READY:4\r\n"),
        {no, yes, yes, {}});
    ScriptedSerial::Station busy;
    busy.open_error = fault_permission;
    add("busy", busy, {no, no, no, {}});
    ScriptedSerial::Station gone;
    gone.open_error = fault_missing;
    add("missing", gone, {no, no, no, {}});
    ScriptedSerial::Station unplug = answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n");
    unplug.waiting_error = fault_unplugged;
    unplug.read_error = fault_unplugged;
    add("unplug_while_open", unplug, {no, no, yes, {}});
    ScriptedSerial::Station write_fails = answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n");
    write_fails.write_error = fault_timeout;
    add("write_timeout", write_fails, {no, no, yes, {}});
    ScriptedSerial::Station flush_fails = answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n");
    flush_fails.flush_error = fault_timeout;
    add("flush_timeout", flush_fails, {no, no, yes, {}});
    ScriptedSerial::Station discard_fails =
        answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n");
    discard_fails.discard_error = fault_unplugged;
    add("discard_fails", discard_fails, {no, no, yes, {}});
    ScriptedSerial::Station close_fails = answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n");
    close_fails.close_fails = true;
    add("close_fails", close_fails, {no, no, no, {}});
    ScriptedSerial::Station second_open_fails =
        answering_station("TIME_SYNC_OK:4:1\r\nDevice ID: 4\r\n");
    second_open_fails.opens_before_failure = 1;  // the first open succeeds, later ones fail
    add("unplugged_after_probe", second_open_fails, {no, no, yes, 4});
    return all;
}

}  // namespace vedrikon::testing
