// vedrikon-board: one station's board, emulated. An ATmega328P at 16 MHz (simavr) running
// the station firmware, optionally behind a bootloader, with a DS3231 clock on its I2C bus
// and its UART on a pseudo-terminal (the station's port, see SerialBridge), kept in step
// with the wall clock. A test harness: never installed or packaged.
//
//   vedrikon-board --firmware station.elf [--bootloader boot.hex] [--baud 9600]
//                  --record FILE [--slice-us 100] [--unpaced]
//
// The record (EventRecord) has one event a line; times are nanoseconds of emulated time
// since the board was powered, which the pacing keeps on CLOCK_MONOTONIC (and so on the
// real-time clock of `start`) within the pacing error it reports:
//   start REALTIME_NS           the wall-clock instant of emulated time 0
//   port PATH                   the pseudo-terminal the computer opens
//   realtime yes|no             whether the board runs under real-time scheduling
//   power NS | open NS | close NS | reset NS      (reset: a DTR pulse as the port opened)
//   rx NS HEX app|boot|off [garbled]   a byte reached the microcontroller: its stop bit
//                               ended; read by the program, the bootloader, or nobody
//   tx NS HEX | tx-lost NS HEX  a byte from the board reached the computer (or was lost:
//                               port closed, or sent at another rate than the line's)
//   taken NS GAP_US COUNT       COUNT bytes from the computer taken up from the terminal,
//                               on the line from NS; they waited there GAP_US at most
//   clock NS DATE TIME          the firmware set the clock: its second began at NS
//   pacing NS MAX_LATE_US LATE_US CPU_S GAP_US    each second: the most the emulated
//                               time has been behind the wall clock so far and in the last
//                               second, the processor time used, and the longest wall-clock
//                               time in the last second between two looks at the terminal
//                               (how late a byte from the computer can have been taken up,
//                               and so how far the line's times can be off)
//   end NS MAX_LATE_US CPU_S
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "ds3231_clock.h"
#include "event_record.h"
#include "serial_bridge.h"

extern "C" {
#include <sim_cycle_timers.h>
#include <sim_elf.h>
#include <sim_hex.h>
#include <sim_time.h>
}

namespace vedrikon::boards {
namespace {

constexpr std::uint32_t board_frequency = 16000000;
constexpr int mcusr = 0x54;
constexpr std::uint8_t power_on_reset = 1 << 0;
constexpr std::uint8_t external_reset = 1 << 1;
// How far an asleep board with a quiet line may run ahead of the wall clock.
constexpr std::int64_t idle_lead_ns = 1000000;

std::atomic<bool> stopping{false};

struct Options {
    std::string firmware;
    std::string bootloader;
    std::string record;
    int baud_rate = 9600;
    int slice_us = 100;
    bool paced = true;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr,
                 "vedrikon-board: %s\nusage: vedrikon-board --firmware ELF [--bootloader HEX] "
                 "[--baud N] --record FILE [--slice-us N] [--unpaced]\n",
                 why);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(("missing value of " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--firmware") {
            options.firmware = value();
        } else if (arg == "--bootloader") {
            options.bootloader = value();
        } else if (arg == "--record") {
            options.record = value();
        } else if (arg == "--baud") {
            options.baud_rate = std::atoi(value().c_str());
        } else if (arg == "--slice-us") {
            options.slice_us = std::atoi(value().c_str());
        } else if (arg == "--unpaced") {
            options.paced = false;
        } else {
            usage(("unknown argument " + arg).c_str());
        }
    }
    if (options.firmware.empty() || options.record.empty()) usage("--firmware and --record");
    if (options.baud_rate <= 0 || options.slice_us <= 0 || options.slice_us > 100)
        usage("--baud above 0, --slice-us from 1 to 100");
    return options;
}

std::int64_t clock_ns(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// The bootloader's image into the boot section; returns the section's start, where the
// board's reset vector points (BOOTRST programmed, as on every board with a bootloader).
std::uint32_t load_bootloader(avr_t* avr, const std::string& path) {
    ihex_chunk_p chunks = nullptr;
    const int count = read_ihex_chunks(path.c_str(), &chunks);
    if (count <= 0) throw std::runtime_error("cannot read the bootloader " + path);
    std::uint32_t start = avr->flashend + 1;
    for (int i = 0; i < count; ++i) {
        if (chunks[i].baseaddr + chunks[i].size > avr->flashend + 1u) {
            free_ihex_chunks(chunks);
            throw std::runtime_error("the bootloader " + path + " does not fit the flash");
        }
        std::memcpy(avr->flash + chunks[i].baseaddr, chunks[i].data, chunks[i].size);
        start = std::min(start, chunks[i].baseaddr);
    }
    free_ihex_chunks(chunks);
    return start;
}

void no_sleep(avr_t*, avr_cycle_count_t) {}  // the pacing loop keeps time, not simavr

// A sleeping microcontroller jumps to its next timer event; this one comes every slice, so
// that a jump never carries the board past the end of a slice (and past bytes waiting on
// the line).
avr_cycle_count_t slice_tick(avr_t*, avr_cycle_count_t when, void* slice) {
    return when + *static_cast<avr_cycle_count_t*>(slice);
}

int run(const Options& options) {
    EventRecord record(options.record);

    avr_t* avr = avr_make_mcu_by_name("atmega328p");
    if (avr == nullptr) throw std::runtime_error("simavr has no atmega328p");
    avr_init(avr);
    avr->log = LOG_ERROR;
    avr->frequency = board_frequency;
    avr->sleep = &no_sleep;
    auto firmware = std::make_unique<elf_firmware_t>();
    if (elf_read_firmware(options.firmware.c_str(), firmware.get()) != 0)
        throw std::runtime_error("cannot read the firmware " + options.firmware);
    firmware->frequency = board_frequency;
    std::strcpy(firmware->mmcu, "atmega328p");
    avr_load_firmware(avr, firmware.get());
    avr->codeend = avr->flashend;
    std::uint32_t reset_address = 0;
    if (!options.bootloader.empty()) reset_address = load_bootloader(avr, options.bootloader);
    avr->reset_pc = reset_address;

    avr_cycle_count_t slice = avr_usec_to_cycles(avr, options.slice_us);
    const auto reset = [&](std::uint8_t cause) {
        avr_reset(avr);  // which also cancels every cycle timer
        avr->pc = reset_address;
        avr->data[mcusr] = cause;
        avr_cycle_timer_register(avr, slice, &slice_tick, &slice);
    };
    reset(power_on_reset);
    record.add("power 0");

    Ds3231Clock clock(avr, [&](const Ds3231Clock::Setting& setting) {
        record.add("clock " + std::to_string(setting.emulated_ns) + " " + setting.date + " " +
                   setting.time);
    });
    std::unique_ptr<SerialBridge> bridge;
    bridge = std::make_unique<SerialBridge>(avr, options.baud_rate, record, [&] {
        record.add("reset " + std::to_string(avr_cycles_to_nsec(avr, avr->cycle)));
        reset(external_reset);
        bridge->after_reset();
    });
    if (reset_address != 0) bridge->set_boot_start(reset_address);

    // Real-time priority for this thread alone (the record's writer keeps the normal one):
    // a board preempted for a few milliseconds falls behind the wall clock by as much.
    sched_param priority{};
    priority.sched_priority = 10;
    const bool realtime = sched_setscheduler(0, SCHED_FIFO, &priority) == 0;
    record.add(std::string("realtime ") + (realtime ? "yes" : "no"));

    // Emulated time 0 is now: loading is done, the board is powered.
    const avr_cycle_count_t origin = avr->cycle;
    const std::int64_t start_mono = clock_ns(CLOCK_MONOTONIC);
    record.add("start " + std::to_string(clock_ns(CLOCK_REALTIME)));
    record.add("port " + bridge->path());
    std::int64_t max_late = 0;
    std::int64_t late_this_second = 0;
    std::int64_t gap_this_second = 0;
    std::int64_t last_look = 0;
    std::int64_t next_report = 1000000000;
    while (!stopping) {
        const avr_cycle_count_t target = avr->cycle + slice;
        while (avr->cycle < target) {
            const int state = avr_run(avr);
            if (state == cpu_Done || state == cpu_Crashed) {
                record.add("crashed " + std::to_string(avr_cycles_to_nsec(avr, avr->cycle)) +
                           " pc=" + std::to_string(avr->pc));
                return 1;
            }
        }
        const std::int64_t wall = clock_ns(CLOCK_MONOTONIC) - start_mono;
        const std::int64_t since_last_look = wall - last_look;
        gap_this_second = std::max(gap_this_second, since_last_look);
        last_look = wall;
        const auto wall_cycle = origin + static_cast<avr_cycle_count_t>(static_cast<double>(wall) *
                                                                        avr->frequency / 1e9);
        bridge->service(options.paced ? wall_cycle : avr->cycle, since_last_look);
        if (avr_cycle_timer_status(avr, &slice_tick, &slice) == 0)  // a watchdog reset
            avr_cycle_timer_register(avr, slice, &slice_tick, &slice);
        const std::int64_t emulated =
            static_cast<std::int64_t>(avr_cycles_to_nsec(avr, avr->cycle - origin));
        if (!options.paced) continue;
        const std::int64_t late = clock_ns(CLOCK_MONOTONIC) - start_mono - emulated;
        if (late > late_this_second) late_this_second = late;
        // An asleep board with a quiet line does nothing the computer could see before its
        // next interrupt: it may run up to a millisecond ahead of the wall clock, woken early
        // by the computer's bytes, instead of waking every slice.
        const bool idle = avr->state == cpu_Sleeping && bridge->quiet();
        const std::int64_t lead = idle ? idle_lead_ns : 0;
        if (late < -lead) {
            const std::int64_t wait = -late - lead;
            const timespec timeout{static_cast<time_t>(wait / 1000000000),
                                   static_cast<long>(wait % 1000000000)};
            if (idle && bridge->port_open()) {
                pollfd watch{bridge->descriptor(), POLLIN, 0};
                ppoll(&watch, 1, &timeout, nullptr);
                last_look = clock_ns(CLOCK_MONOTONIC) - start_mono;  // it looked all along
            } else {  // a closed port's terminal reports its hang-up at once: no use waiting on it
                clock_nanosleep(CLOCK_MONOTONIC, 0, &timeout, nullptr);
            }
        }
        if (emulated >= next_report) {
            if (late_this_second > max_late) max_late = late_this_second;
            record.add("pacing " + std::to_string(emulated) + " " + number(max_late / 1e3) + " " +
                       number(late_this_second / 1e3) + " " + number(cpu_seconds()) + " " +
                       number(gap_this_second / 1e3));
            late_this_second = 0;
            gap_this_second = 0;
            next_report += 1000000000;
        }
    }
    if (late_this_second > max_late) max_late = late_this_second;
    record.add("end " + std::to_string(avr_cycles_to_nsec(avr, avr->cycle - origin)) + " " +
               number(max_late / 1e3) + " " + number(cpu_seconds()));
    return 0;
}

}  // namespace
}  // namespace vedrikon::boards

int main(int argc, char** argv) {
    const auto options = vedrikon::boards::parse(argc, argv);
    std::signal(SIGTERM, [](int) { vedrikon::boards::stopping = true; });
    std::signal(SIGINT, [](int) { vedrikon::boards::stopping = true; });
    try {
        return vedrikon::boards::run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vedrikon-board: %s\n", error.what());
        return 1;
    }
}
