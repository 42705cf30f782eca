/*
 * Runs emulated boards as child processes and turns the record file each one writes into data that
 * tests can question. Building a BoardCourse starts one EmulatedBoard per configuration; each
 * constructor spawns the program and waits until its record names a port, which the course then
 * offers under a COM name. From there on, what a board did is known only through that file:
 * record() parses it afresh, so a BoardRecord is a snapshot that does not grow. Event times count
 * in nanoseconds from the board's start, and start_realtime_ns ties them to the wall clock.
 * Destroying a board ends its process and waits for it.
 */
#include "boards/board_course.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

// Handed to posix_spawn so that the board program inherits this process's environment.
extern char** environ;

namespace vedrikon::testing {

namespace {

constexpr int start_limit_ms = 10000;
constexpr int start_poll_ms = 10;

QString image(const QString& name) {
    return QStringLiteral(VEDRIKON_BOARD_IMAGES) + '/' + name;
}

// Seconds of the local day at a wall-clock instant, with its fraction, and the local date.
double local_seconds_of_day(qint64 realtime_ns, QString* date) {
    // The division drops the fraction of a second, which is added back in the result: 12:00:01.5
    // gives 43201.5.
    const std::time_t seconds = static_cast<std::time_t>(realtime_ns / 1000000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    // Zero-padded, year first, so that comparing two such dates as text also orders them in time,
    // which clock_offset_ms relies on.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    if (date) *date = QString::fromLatin1(text);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(realtime_ns % 1000000000) / 1e9;
}

}  // namespace

// These names are also the file names of the bootloader images, less ".hex", so a changed text
// needs a renamed image.
const char* bootloader_name(Bootloader bootloader) {
    switch (bootloader) {
        case Bootloader::none:
            return "none";
        case Bootloader::optiboot:
            return "optiboot";
        case Bootloader::atmegaboot:
            return "atmegaboot";
        case Bootloader::optiboot_2s:
            return "optiboot-2s";
        case Bootloader::optiboot_4s:
            return "optiboot-4s";
    }
    return "?";
}

// Except for prompt, whose image has no suffix, the name is part of the firmware's file name.
const char* startup_name(Startup startup) {
    switch (startup) {
        case Startup::prompt:
            return "prompt";
        case Startup::slow_before_serial:
            return "slow-before-serial";
        case Startup::slow_after_serial:
            return "slow-after-serial";
    }
    return "?";
}

QByteArray BoardRecord::received_in_opening(std::size_t n) const {
    QByteArray bytes;
    if (n >= opens.size()) return bytes;
    const qint64 from = opens[n];
    // An opening with no matching close runs to the end of the record. Openings and closings are
    // paired by their position.
    const qint64 until = n < closes.size() ? closes[n] : std::numeric_limits<qint64>::max();
    for (const LineByte& byte : received) {
        if (byte.ns >= from && byte.ns <= until) bytes.append(byte.byte);
    }
    return bytes;
}

// The pointer leads into this record's own list, so it is valid only while the record lives and
// the list is unchanged. It is null when nothing had arrived by then; a byte at exactly the given
// instant counts.
const BoardRecord::LineByte* BoardRecord::last_received_before(qint64 ns) const {
    const LineByte* last = nullptr;
    for (const LineByte& byte : received) {
        if (byte.ns <= ns) last = &byte;
    }
    return last;
}

double BoardRecord::late_ms_around(qint64 ns) const {
    double late = 0;
    for (const Pacing& second : pacing) {
        // For an event at 10 s this takes the entries from 9.9 s up to, but not including, 11 s,
        // and the worst of them is returned. With no entry in that span the result is 0.
        if (second.ns >= ns - 100000000 && second.ns < ns + 1000000000)
            late = std::max(late, second.late_ms);
    }
    return late;
}

// Looks at the same span as late_ms_around, but for the longest gap.
double BoardRecord::gap_ms_around(qint64 ns) const {
    double gap = 0;
    for (const Pacing& second : pacing) {
        if (second.ns >= ns - 100000000 && second.ns < ns + 1000000000)
            gap = std::max(gap, second.gap_ms);
    }
    return gap;
}

double BoardRecord::take_up_gap_ms_before(qint64 ns) const {
    double gap = 0;
    for (const Take& take : takes) {
        // Each match replaces the one before, so the result is the gap of the last take-up at or
        // before the instant, not the largest; it is 0 when there was none.
        if (take.ns <= ns) gap = take.gap_ms;
    }
    return gap;
}

// Positive when the station is ahead: set to 12:00:00 while the computer reads 11:59:59.998, it is
// 2 ms ahead.
double BoardRecord::clock_offset_ms(const ClockSetting& setting) const {
    QString computer_date;
    const double computer = local_seconds_of_day(start_realtime_ns + setting.ns, &computer_date);
    const QStringList hms = setting.time.split(':');
    double station =
        hms.value(0).toInt() * 3600.0 + hms.value(1).toInt() * 60.0 + hms.value(2).toInt();
    double offset = station - computer;
    // Corrects for midnight. A station at 00:00:00 of the next day against 23:59:59.998 gives
    // -86399.998 s, and adding a day's 86400 s makes it 2 ms.
    if (setting.date != computer_date) offset += (setting.date < computer_date ? -1 : 1) * 86400.0;
    return offset * 1000.0;
}

EmulatedBoard::EmulatedBoard(const BoardConfig& config, const QString& record_path)
    : config_(config), record_path_(record_path) {
    std::vector<std::string> args = {
        VEDRIKON_BOARD_PROGRAM,
        "--firmware",
        image(config.startup == Startup::prompt ? QStringLiteral("station-%1.elf").arg(config.id)
                                                : QStringLiteral("station-%1-%2.elf")
                                                      .arg(config.id)
                                                      .arg(startup_name(config.startup)))
            .toStdString(),
        "--record",
        record_path.toStdString(),
        "--baud",
        "9600"};
    if (config.bootloader != Bootloader::none) {
        args.push_back("--bootloader");
        args.push_back(
            image(QString::fromLatin1(bootloader_name(config.bootloader)) + ".hex").toStdString());
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must therefore not be changed or extended
    // from here on.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The board's standard output is discarded; its standard error still reaches the test's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The error number is the return value, not errno. The program's path is used as it stands,
    // without a search through PATH.
    const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + args[0]);
    const QDeadlineTimer deadline(start_limit_ms);
    while (path_.isEmpty()) {
        // Until the board has written its port, or even its file, the record comes back with an
        // empty port and the loop goes on.
        path_ = record().port;
        if (!path_.isEmpty()) break;
        int status = 0;
        // WNOHANG makes this a mere look. A board that has already exited is reported at once
        // instead of after the full time limit.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the board " + std::to_string(config.id) + " did not start");
        }
        if (deadline.hasExpired()) throw std::runtime_error("the board did not come up");
        QThread::msleep(start_poll_ms);
    }
}

EmulatedBoard::~EmulatedBoard() {
    // kill() with 0 or -1 would signal a whole group of processes rather than one, so only a real
    // process id may go further.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Blocks until the board has exited, so that no finished child is left behind.
    waitpid(pid_, &status, 0);
}

BoardRecord EmulatedBoard::record() const {
    return read_board_record(record_path_);
}

BoardRecord read_board_record(const QString& path) {
    BoardRecord record;
    QFile file(path);
    // A file that does not exist yet gives a record with its defaults, which the start-up loop
    // counts on.
    if (!file.open(QIODevice::ReadOnly)) return record;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        const QByteArray& kind = f.value(0);
        // value() yields an empty array for a missing field and toLongLong() yields 0 for text, so
        // this does no harm on lines such as "port", which make no use of it.
        const qint64 ns = f.value(1).toLongLong();
        if (kind == "start") {
            record.start_realtime_ns = ns;
        } else if (kind == "port") {
            record.port = QString::fromLocal8Bit(f.value(1));
        } else if (kind == "realtime") {
            record.realtime = f.value(1) == "yes";
        } else if (kind == "open") {
            record.opens.push_back(ns);
        } else if (kind == "close") {
            record.closes.push_back(ns);
        } else if (kind == "reset") {
            record.resets.push_back(ns);
        } else if (kind == "rx" && f.size() >= 4) {
            // The reader may be one word or two, and a second word is joined with a space. The
            // byte is written in hexadecimal, so 41 becomes 'A'.
            QByteArray reader = f.value(3);
            if (f.size() > 4) reader += ' ' + f.value(4);
            record.received.push_back(
                {ns, static_cast<char>(f.value(2).toInt(nullptr, 16)), reader});
        } else if (kind == "tx" && f.size() >= 3) {
            record.sent.push_back({ns, static_cast<char>(f.value(2).toInt(nullptr, 16)), {}});
        } else if (kind == "taken" && f.size() >= 3) {
            // The file's figure is divided by 1000 to give milliseconds: 2500 becomes 2.5.
            record.takes.push_back({ns, f.value(2).toDouble() / 1000.0});
        } else if (kind == "clock" && f.size() >= 4) {
            record.settings.push_back(
                {ns, QString::fromLatin1(f.value(2)), QString::fromLatin1(f.value(3))});
        } else if ((kind == "pacing" || kind == "end") && f.size() >= 4) {
            // Each such line replaces the totals, so they stand as of the latest one read.
            record.max_late_ms = f.value(2).toDouble() / 1000.0;
            if (kind == "pacing") {
                record.pacing.push_back(
                    {ns, f.value(3).toDouble() / 1000.0, f.value(5).toDouble() / 1000.0});
            }
            // The processor time is the fifth field of a "pacing" line but the fourth of an "end"
            // line.
            record.cpu_s = f.value(kind == "pacing" ? 4 : 3).toDouble();
            record.paced_ns = ns;
        }
    }
    return record;
}

BoardCourse::BoardCourse(const std::vector<BoardConfig>& boards) {
    if (!records_.isValid()) throw std::runtime_error("no folder for the boards' records");
    int number = 3;
    for (const BoardConfig& config : boards) {
        // Returns only once the board's port is known, so the boards come up one after another and
        // path() is ready for use below.
        auto board = std::make_unique<EmulatedBoard>(
            config, records_.filePath(QStringLiteral("board-%1.record").arg(config.id)));
        PortInfo info;
        // Numbers follow the order of the configurations, not the ids: on the full route station
        // 13 is COM3 and station 1 is COM4.
        info.device = QStringLiteral("COM%1").arg(number++);
        info.description = QStringLiteral("USB-SERIAL CH340");
        info.manufacturer = QStringLiteral("wch.cn");
        info.vid = 0x1A86;
        info.pid = 0x7523;
        facility_.add_port(info, board->path());
        // Kept in step with boards_, since port_name() finds a name by its board's index.
        names_.push_back(info.device);
        boards_.push_back(std::move(board));
    }
}

// An unknown id gives an empty name here, whereas board() throws.
QString BoardCourse::port_name(int id) const {
    for (std::size_t i = 0; i < boards_.size(); ++i) {
        if (boards_[i]->config().id == id) return names_[i];
    }
    return {};
}

EmulatedBoard& BoardCourse::board(int id) const {
    for (const auto& board : boards_) {
        if (board->config().id == id) return *board;
    }
    throw std::out_of_range("no board " + std::to_string(id));
}

std::vector<BoardConfig> route_course(std::size_t count, Bootloader bootloader) {
    static const int route[] = {13, 1, 2, 3, 4, 5, 14, 6, 7, 8, 9, 10, 15};
    std::vector<BoardConfig> configs;
    // A count above 13 yields just the 13 stations of the route; a count of 3 yields 13, 1 and 2.
    for (std::size_t i = 0; i < count && i < std::size(route); ++i) {
        configs.push_back(BoardConfig{route[i], bootloader});
    }
    return configs;
}

}  // namespace vedrikon::testing
