#pragma once

#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

#include "seams/serial_facility.h"

namespace vedrikon::bench {

// The thirteen stations a synchronisation benchmark runs its workflows over, on one kind
// of line: the simulated stations on pseudo-terminals (sim_bench_course.cpp), or our
// station firmware on emulated boards (tests/boards/board_bench_course.cpp). Each
// benchmark program is linked with one of them.
class BenchCourse {
  public:
    virtual ~BenchCourse() = default;
    virtual SerialFacility& facility() = 0;
    // The station's listed port, or an empty text when the course has no such station.
    virtual QString port_name(int id) const = 0;
    // How far the station's clock is from the computer's, in ms (ahead: positive), as its
    // last time-set left it; nothing when it was never set.
    virtual std::optional<double> clock_offset_ms(int id) const = 0;
    // Whether some stations start slowly (a long bootloader or set-up): they restart under
    // a first command and need the retries, which the bulk update does not make.
    virtual bool has_slow_starters() const { return false; }
    // What else the line has to tell, written with the figures.
    virtual QJsonObject line_figures() const { return {}; }
};

std::unique_ptr<BenchCourse> make_bench_course();

}  // namespace vedrikon::bench
