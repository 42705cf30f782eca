#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

#include "seams/clock.h"
#include "seams/serial_facility.h"

namespace vedrikon::sim {

// How the computer reaches a simulated station.
enum class StationTransport {
    // A pseudo-terminal per station, opened by the real Qt serial code (where the system
    // has them).
    pseudo_terminal,
    // A pseudo-terminal whose DTR line is reported to the station from outside
    // (SimulatedStation::report_dtr): the station restarts when DTR rises, as an Arduino
    // does, and not when the port is opened. For programs that raise DTR themselves where
    // a pseudo-terminal has none (the Windows build under wine, whose modem-line library
    // reports it), so that a program forgetting to raise DTR gets no banner. A busy
    // station locks its terminal, which no program opens then, wine's included.
    pseudo_terminal_with_dtr,
    // A pseudo-terminal served to other programs (the Windows build under wine) whose
    // station restarts whenever its terminal is opened: the stations behind a driver that
    // answers no modem-line query, whose DTR never reaches them as a report. A busy station
    // locks its terminal, as above.
    pseudo_terminal_restarting_on_open,
    // A cable inside this program: the tool's link hands its bytes to the station as a
    // 9600 baud line would, each one arriving when its last bit would. Works everywhere.
    in_process,
};

// What a station heard while it listened.
struct Heard {
    bool port_open = false;  // the computer has the port open now
    QByteArray bytes;        // what arrived, in order; empty when nothing did
    TimePoint arrived;       // when the last of `bytes` reached the station
};

// The station's end of its cable. The station's own thread listens and sends; the
// computer's side is opened with connect(), from any thread.
class StationLine {
  public:
    virtual ~StationLine() = default;

    // Where the computer's side is, for the demo's summary: a terminal's path, or a note
    // that the cable is inside the program.
    virtual QString where() const = 0;
    // Waits up to `limit` for bytes from the computer.
    virtual Heard listen(std::chrono::milliseconds limit) = 0;
    // Hands bytes to the computer; returns how many it took (its receive buffer is finite).
    virtual qint64 send(const QByteArray& bytes) = 0;
    // The computer closed the port: what the station sent and nobody read is dropped, as a
    // USB serial adapter drops it.
    virtual void drop_unread() = 0;
    // The cable is pulled: the port disappears under the computer, open or not.
    virtual void unplug() = 0;
    // Another program takes the port and keeps it until release(), so every open of the
    // tool is refused. Called on the station's thread; throws std::runtime_error when the
    // port cannot be taken.
    virtual void hold() = 0;
    virtual void release() = 0;
    // Opens the computer's side, listed as `name`; `opener` opens device paths. Throws
    // SerialError as a real port does (busy, missing).
    virtual std::unique_ptr<SerialLink> connect(const QString& name, const SerialSettings& settings,
                                                SerialFacility& opener) = 0;
};

// The transport of this platform: pseudo-terminals where there are any.
StationTransport native_station_transport();
// A new line of the given transport; throws std::runtime_error where there is none of it.
std::unique_ptr<StationLine> make_station_line(StationTransport transport);

}  // namespace vedrikon::sim
