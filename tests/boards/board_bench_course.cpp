/*
 * Gives the benchmark a course of thirteen emulated boards and sums up how well their emulation
 * kept pace. Bootloaders and start-up behaviour are all settled before the BoardCourse is
 * constructed, because that is when the boards start. From then on port names and the serial
 * facility come straight from the course, while clock offsets and line figures are worked out from
 * records read anew at each call.
 */
#include <algorithm>

#include "bench_course.h"
#include "boards/board_course.h"

namespace vedrikon::bench {

namespace {

// A variable that is set but empty counts as not asked; any other value, even 0, counts as asked.
bool slow_starters_asked() {
    return !qEnvironmentVariableIsEmpty("VEDRIKON_BENCH_SLOW_STARTERS");
}

// Our station firmware on thirteen emulated boards, alternately behind optiboot and
// ATmegaBOOT, on lines that spend each byte's frame time. With VEDRIKON_BENCH_SLOW_STARTERS
// set, two of them start slowly: station 5 behind optiboot with a 4 s watchdog, station 9
// with 1.5 s of set-up after Serial.begin.
class BoardBenchCourse final : public BenchCourse {
  public:
    BoardBenchCourse() {
        std::vector<testing::BoardConfig> configs =
            testing::route_course(13, testing::Bootloader::optiboot);
        // Every second board along the route changes, from index 1: stations 1, 3, 5, 6, 8 and 10
        // get ATmegaBOOT, while 13, 2, 4, 14, 7, 9 and 15 keep optiboot.
        for (std::size_t i = 1; i < configs.size(); i += 2)
            configs[i].bootloader = testing::Bootloader::atmegaboot;
        // Must follow the alternation, which would otherwise overwrite station 5's bootloader, as
        // it stands at the odd index 5.
        if (slow_starters_asked()) {
            slow_starters_ = true;
            for (testing::BoardConfig& config : configs) {
                if (config.id == 5) config.bootloader = testing::Bootloader::optiboot_4s;
                if (config.id == 9) config.startup = testing::Startup::slow_after_serial;
            }
        }
        course_ = std::make_unique<testing::BoardCourse>(configs);
    }
    SerialFacility& facility() override { return course_->facility(); }
    bool has_slow_starters() const override { return slow_starters_; }
    QString port_name(int id) const override { return course_->port_name(id); }
    // Judges the latest setting only and gives no value for a clock never set. An id outside the
    // course makes board() throw.
    std::optional<double> clock_offset_ms(int id) const override {
        const testing::BoardRecord record = course_->board(id).record();
        if (record.settings.empty()) return std::nullopt;
        return record.clock_offset_ms(record.settings.back());
    }
    QJsonObject line_figures() const override {
        double cpu = 0, seconds = 0, late = 0, late_at_settings = 0, late_after_start = 0,
               gap_at_settings = 0;
        bool realtime = true;
        for (const auto& board : course_->boards()) {
            // One snapshot serves all of this board's figures, so they agree with each other even
            // if the board is still running.
            const testing::BoardRecord record = board->record();
            cpu += record.cpu_s;
            seconds += record.paced_ns / 1e9;
            late = std::max(late, record.max_late_ms);
            realtime = realtime && record.realtime;
            for (const auto& setting : record.settings) {
                late_at_settings = std::max(late_at_settings, record.late_ms_around(setting.ns));
                gap_at_settings =
                    std::max(gap_at_settings, record.take_up_gap_ms_before(setting.ns));
            }
            // The first second holds the start-up of every board at once.
            for (const auto& second : record.pacing)
                if (second.ns > 1500000000)
                    late_after_start = std::max(late_after_start, second.late_ms);
        }
        QJsonObject figures;
        figures["boards"] = static_cast<int>(course_->boards().size());
        figures["pacing_error_max_ms"] = late;
        figures["pacing_error_after_start_max_ms"] = late_after_start;
        figures["pacing_error_at_settings_max_ms"] = late_at_settings;
        figures["line_gap_at_settings_max_ms"] = gap_at_settings;
        // Both sums run over all boards, so this is the average for one: 39 s of processor time
        // over 13 boards of 60 s each is 39 / 780, or 5 percent. The condition avoids dividing by
        // zero before any pacing was recorded.
        figures["cpu_percent_per_board"] = seconds > 0 ? 100.0 * cpu / seconds : 0.0;
        figures["realtime"] = realtime;
        return figures;
    }

  private:
    std::unique_ptr<testing::BoardCourse> course_;
    bool slow_starters_ = false;
};

}  // namespace

std::unique_ptr<BenchCourse> make_bench_course() {
    return std::make_unique<BoardBenchCourse>();
}

}  // namespace vedrikon::bench
