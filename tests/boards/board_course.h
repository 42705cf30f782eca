#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "sim/simulated_facility.h"

namespace vedrikon::testing {

// What sits in a board's boot section.
enum class Bootloader {
    none,        // the station's firmware starts at once
    optiboot,    // the Uno's (115200 baud; leaves through the watchdog after about 1 s)
    atmegaboot,  // the older one many Nano clones carry (57600 baud, its own time-out)
    // Optiboot built with a longer watchdog, as some boards ship it: it listens 2 s or 4 s
    // after every reset before the firmware starts.
    optiboot_2s,
    optiboot_4s,
};
const char* bootloader_name(Bootloader bootloader);

// How the station firmware's set-up goes before it answers.
enum class Startup {
    prompt,  // the serial line at once, then the banner
    // 1.5 s of other set-up (an RFID reader, a display) before Serial.begin: until then the
    // UART is off and what comes in is lost.
    slow_before_serial,
    // The same after Serial.begin: what comes in waits in the receive buffer until the
    // set-up ends, and is answered late.
    slow_after_serial,
};
const char* startup_name(Startup startup);

struct BoardConfig {
    int id = 13;  // the station firmware's ID
    Bootloader bootloader = Bootloader::optiboot;
    Startup startup = Startup::prompt;
};

// What a board's record says (see tests/boards/harness/board_main.cpp for its lines).
// Times are nanoseconds of the board's emulated time since power-up.
struct BoardRecord {
    struct LineByte {
        qint64 ns;
        char byte;
        QByteArray reader;  // towards the board: app, boot or off (+ " garbled")
    };
    struct ClockSetting {
        qint64 ns;     // the clock's second began here
        QString date;  // YYYY-MM-DD
        QString time;  // HH:MM:SS
    };
    qint64 start_realtime_ns = 0;  // the wall-clock instant of emulated time 0
    QString port;
    bool realtime = false;
    std::vector<qint64> opens, closes, resets;
    std::vector<LineByte> received;  // every byte that reached the board
    std::vector<LineByte> sent;      // every byte the board's side gave the computer
    std::vector<ClockSetting> settings;
    struct Take {
        qint64 ns;      // the bytes were on the line from here
        double gap_ms;  // the most they can have waited in the terminal before
    };
    std::vector<Take> takes;  // every time bytes from the computer were taken up
    struct Pacing {
        qint64 ns;       // the end of the second it covers
        double late_ms;  // the most the board was behind the wall clock in that second
        double gap_ms;   // the longest the board went without looking at its terminal
    };
    std::vector<Pacing> pacing;
    double max_late_ms = 0;  // the most the board has been behind the wall clock
    double cpu_s = 0;        // processor time used so far
    qint64 paced_ns = 0;     // emulated time covered by the pacing reports

    // The bytes received between the `n`-th opening of the port and its closing.
    QByteArray received_in_opening(std::size_t n) const;
    // The last byte received before `ns`, or nothing.
    const LineByte* last_received_before(qint64 ns) const;
    // In the seconds around `ns` (the command travelled in and the clock was set in): the
    // most the board was behind the wall clock, and the longest it went without taking up
    // the computer's bytes, which is how far the line's times can be off.
    double late_ms_around(qint64 ns) const;
    double gap_ms_around(qint64 ns) const;
    // The most the bytes taken up last before `ns` can have waited in the terminal: how far
    // their times on the line, and a clock they set, can be off. 0 when none was taken.
    double take_up_gap_ms_before(qint64 ns) const;
    // How far the clock of `setting` is from this computer's local time, in ms (the
    // station ahead: positive), taken at the instant its second began.
    double clock_offset_ms(const ClockSetting& setting) const;
};

// The record a board has written to `path` so far (empty when there is none).
BoardRecord read_board_record(const QString& path);

// One emulated board: vedrikon-board with the station firmware of `config`, its port on a
// pseudo-terminal. Construction waits until the board has powered up; destruction stops
// it (and its process). Throws std::runtime_error when it does not start.
class EmulatedBoard {
  public:
    EmulatedBoard(const BoardConfig& config, const QString& record_path);
    ~EmulatedBoard();
    EmulatedBoard(const EmulatedBoard&) = delete;
    EmulatedBoard& operator=(const EmulatedBoard&) = delete;

    const BoardConfig& config() const { return config_; }
    QString path() const { return path_; }
    // The record as written so far.
    BoardRecord record() const;

  private:
    BoardConfig config_;
    QString record_path_;
    QString path_;
    pid_t pid_ = -1;
};

// A course of emulated boards, listed with made-up USB fields under COM names, each
// opened on its pseudo-terminal through the real Qt serial code.
class BoardCourse {
  public:
    explicit BoardCourse(const std::vector<BoardConfig>& boards);

    sim::SimulatedFacility& facility() { return facility_; }
    QString port_name(int id) const;
    EmulatedBoard& board(int id) const;
    const std::vector<std::unique_ptr<EmulatedBoard>>& boards() const { return boards_; }

  private:
    QTemporaryDir records_;
    sim::SimulatedFacility facility_;
    std::vector<std::unique_ptr<EmulatedBoard>> boards_;
    std::vector<QString> names_;
};

// The thirteen stations in route order, each behind `bootloader`; the first `count`.
std::vector<BoardConfig> route_course(std::size_t count, Bootloader bootloader);

}  // namespace vedrikon::testing
