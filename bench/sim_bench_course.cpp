#include "bench_course.h"
#include "sim/demo_course.h"
#include "sim/simulated_station.h"

namespace vedrikon::bench {

namespace {

// The demo course: simulated stations on pseudo-terminals, which pass a command on at
// once, so every station reads about the line's lead ahead.
class SimulatedBenchCourse final : public BenchCourse {
  public:
    SerialFacility& facility() override { return course_.facility(); }
    QString port_name(int id) const override { return course_.port_name(id); }
    std::optional<double> clock_offset_ms(int id) const override {
        const auto* station = course_.station(id);
        return station ? station->clock_offset_ms() : std::nullopt;
    }

  private:
    sim::DemoCourse course_;
};

}  // namespace

std::unique_ptr<BenchCourse> make_bench_course() {
    return std::make_unique<SimulatedBenchCourse>();
}

}  // namespace vedrikon::bench
