// The configuration file, any bytes: loaded at start as the program loads it, the
// settings read from it, saved, and the saved file loaded again to the same document.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "model/app_state.h"
#include "storage/config_file.h"

namespace {

vedrikon::ordered_json load(vedrikon::AppState& state, const QString& path) {
    vedrikon::fuzz::StillClock clock;
    vedrikon::ConfigFile file(state, clock, clock, path);
    file.load_config();
    return state.shared.read([](const vedrikon::SharedState& s) { return s.config.json(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vedrikon;
    static const QString path = fuzz::scratch_path(QStringLiteral("config.json"));
    fuzz::empty_scratch_folder();
    fuzz::write_file(path, data, size);

    AppState state;
    fuzz::StillClock clock;
    ConfigFile file(state, clock, clock, path);
    file.load_config();
    const Settings settings =
        state.shared.read([](const SharedState& s) { return s.config.settings(); });
    if (settings.baud_rate < min_baud_rate || settings.baud_rate > max_baud_rate) std::abort();
    (void)state.baud_rate();
    (void)state.current_time_base();

    if (file.save_config()) {
        const ordered_json saved =
            state.shared.read([](const SharedState& s) { return s.config.json(); });
        AppState reloaded;
        if (load(reloaded, path) != saved) std::abort();
    }
    return 0;
}
