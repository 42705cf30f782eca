// The database file, any bytes (a damaged or foreign file where the program keeps its
// own): opened and set up as at start, then used as the operations use it. Every failure
// must come back as the program's own report, never as a crash.
#include <cstdint>

#include "fuzz_support.h"
#include "model/app_state.h"
#include "storage/device_database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vedrikon;
    static const QString path = fuzz::scratch_path(QStringLiteral("rfid_database.db"));
    fuzz::empty_scratch_folder();
    fuzz::write_file(path, data, size);

    AppState state;
    state.shared.write([](SharedState& s) { s.device_assignments.set(5, QStringLiteral("COM3")); });
    fuzz::StillClock clock;
    fuzz::SilentUi ui;
    {
        DeviceDatabase database(state, clock, path);
        database.setup_database(ui);
        database.update_device_in_db(ui, 5, QStringLiteral("COM3"), QStringLiteral("Device 5"),
                                     54403, 14310403, true, 7);
        database.log_sync_error(14, QStringLiteral("COM7"), 54403, 14310403,
                                QStringLiteral("Няма отговор"));
        (void)database.load_statistics();
        database.update_database(ui, ui);
        database.close();
    }
    return 0;
}
