#pragma once

#include <QDir>
#include <QTemporaryDir>

#include "model/app_context.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/recording_ui.h"
#include "support/scripted_serial.h"
#include "support/virtual_time.h"

namespace vedrikon::testing {

// A complete operation context over scripted ports and virtual time, run inside a
// scratch folder so that anything saved lands there.
struct DeviceTestContext {
    DeviceTestContext() : previous_dir(QDir::currentPath()) {
        QDir::setCurrent(scratch.path());
        QDir().mkpath(QStringLiteral("data"));
    }
    ~DeviceTestContext() { QDir::setCurrent(previous_dir); }

    QTemporaryDir scratch;
    QString previous_dir;
    AppState state;
    RecordingUi ui;
    VirtualTime time;
    ScriptedSerial serial;
    SleepRecorder sleeper{serial, time};
    ConfigFile config_file{state};
    DeviceDatabase database{state, time};
    AppContext ctx{state, ui, ui, ui, sleeper, time, serial, config_file, database};
};

}  // namespace vedrikon::testing
