#pragma once

// What the fuzz targets share: an operator who answers nothing, a clock that stands still,
// a scratch folder for the files an input becomes.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "seams/clock.h"
#include "seams/operator_ui.h"
#include "support/silent_ui.h"

namespace vedrikon::fuzz {

using testing::SilentUi;

// 2025-06-15 15:06:40 UTC, always: a run's outcome depends on its input alone.
class StillClock final : public Clock, public Sleeper {
  public:
    TimePoint now() const override { return TimePoint{std::chrono::seconds{1'750'000'000}}; }
    void sleep_for(std::chrono::milliseconds) override {}
};

// A scratch folder for the files of one input, the same for the whole process; paths
// into it are absolute, since libFuzzer reads and writes its corpus relative to the
// current directory. Emptied between inputs.
inline QString scratch_path(const QString& name) {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vedrikon-fuzz-XXXXXX"));
    if (!dir.isValid()) std::abort();
    return dir.filePath(name);
}

inline void empty_scratch_folder() {
    QDir folder(scratch_path(QStringLiteral(".")));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

inline void write_file(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    if (file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
        static_cast<qint64>(size))
        std::abort();
}

}  // namespace vedrikon::fuzz
