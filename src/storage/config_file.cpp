#include "storage/config_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <stdexcept>

#include "seams/console.h"
#include "storage/atomic_file.h"
#include "storage/config_defaults.h"
#include "storage/side_file_cleanup.h"

namespace vedrikon {
namespace {

// A loading failure with a message of our own (the JSON reader brings its own).
class LoadError : public std::runtime_error {
  public:
    explicit LoadError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

QString json_text(const ordered_json& value) {
    return QString::fromStdString(
        value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

QString message_of(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

std::optional<int> whole_int(const ordered_json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return {};
        return static_cast<int>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return {};
        return static_cast<int>(number);
    }
    return {};
}

TimeBase time_base_from(const ordered_json& value, const Clock& clock) {
    if (!value.is_number_integer())
        throw LoadError(QStringLiteral("base_year не е цяло число: ") + json_text(value));
    const std::optional<int> year = whole_int(value);
    const std::optional<TimeBase> base = year ? TimeBase::for_year(*year, clock) : std::nullopt;
    if (!base)
        throw LoadError(QStringLiteral("base_year %1: полунощ на 1 януари не може да бъде "
                                       "изчислена")
                            .arg(json_text(value)));
    return *base;
}

// The learned IDs of the file. Entries that are not whole numbers are left out and named
// on the console; the caller keeps the file so that they are not lost.
OrderedMap<QString, int> learned_ids_from(const ordered_json& value, bool& skipped) {
    OrderedMap<QString, int> ids;
    if (!value.is_object()) {
        console_out(QStringLiteral("⚠️ actual_device_ids в конфигурацията не е речник и "
                                   "е "
                                   "пропуснат: ") +
                    json_text(value));
        skipped = true;
        return ids;
    }
    for (const auto& [port, id] : value.items()) {
        if (const std::optional<int> number = whole_int(id)) {
            ids.set(QString::fromStdString(port), *number);
        } else {
            console_out(QStringLiteral("⚠️ Пропуснат запис в actual_device_ids: \"%1\": %2 "
                                       "(не е цяло число)")
                            .arg(QString::fromStdString(port), json_text(id)));
            skipped = true;
        }
    }
    return ids;
}

QByteArray read_whole_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw LoadError(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw LoadError(file.errorString());
    return bytes;
}

}  // namespace

void ConfigFile::remove_interrupted_saves() {
    const QStringList failures = remove_abandoned_side_files(path_, clock_.now());
    if (!failures.isEmpty())
        console_out(QStringLiteral("⚠️ Остатък от прекъснат запис на конфигурацията не може да "
                                   "бъде изтрит: ") +
                    failures.join(QStringLiteral(", ")));
}

void ConfigFile::load_config() {
    if (!QFileInfo::exists(path_)) {
        state_.shared.write([](SharedState& s) { s.config.replace(default_config()); });
        save_config();
        return;
    }
    try {
        const QByteArray bytes = read_whole_file(path_);
        // The reader checks the UTF-8 as it goes: invalid bytes fail the load.
        apply_loaded(ordered_json::parse(bytes.begin(), bytes.end()));
    } catch (const std::exception& error) {
        console_out(QStringLiteral("❌ Грешка при зареждане на конфигурация: ") +
                    message_of(error));
        state_.shared.write([](SharedState& s) { s.config.replace(default_config()); });
        keep_before_save_ = KeepReason::unreadable;
    }
}

void ConfigFile::apply_loaded(ordered_json loaded) {
    if (!loaded.is_object())
        throw LoadError(QStringLiteral("съдържанието не е JSON обект, а ") +
                        QString::fromUtf8(loaded.type_name()));
    if (const auto ids = loaded.find("actual_device_ids"); ids != loaded.end()) {
        bool skipped = false;
        OrderedMap<QString, int> learned = learned_ids_from(*ids, skipped);
        if (skipped) keep_before_save_ = KeepReason::skipped_entries;
        state_.shared.write([&](SharedState& s) { s.actual_device_ids = std::move(learned); });
    }
    std::optional<TimeBase> base;
    if (const auto year = loaded.find("base_year"); year != loaded.end())
        base = time_base_from(*year, clock_);

    // The year and its instant change together with the document.
    state_.shared.write([&](SharedState& s) {
        s.config.replace(std::move(loaded));
        if (base) s.time_base = *base;
    });
}

bool ConfigFile::save_config() {
    QByteArray text;
    try {
        text = state_.shared.write([](SharedState& s) {
            ordered_json ids = ordered_json::object();
            for (const auto& [port, id] : s.actual_device_ids) ids[port.toStdString()] = id;
            s.config.set("actual_device_ids", std::move(ids));
            s.config.set("base_year", s.time_base.base_year);
            return QByteArray::fromStdString(
                s.config.json().dump(4, ' ', false, ordered_json::error_handler_t::replace));
        });
    } catch (const std::exception& error) {
        console_out(QStringLiteral("❌ Грешка при запазване на конфигурация: ") +
                    message_of(error));
        return false;
    }

    QString error;
    if (!keep_previous_file(error)) {
        console_out(QStringLiteral("❌ Грешка при запазване на конфигурация: ") + error);
        return false;
    }
    if (const std::optional<QString> failure =
            write_file_atomically(path_, text, sleeper_, FileKind::text)) {
        console_out(QStringLiteral("❌ Грешка при запазване на конфигурация: ") + *failure);
        return false;
    }
    return true;
}

// A file that could not be used at start may hold what the operator needs (the learned
// station IDs above all): before the first save replaces it, it is copied beside itself
// under a name that says why. When the copy cannot be made, the save does not go ahead.
bool ConfigFile::keep_previous_file(QString& error) {
    if (keep_before_save_ == KeepReason::none) return true;
    if (!QFileInfo::exists(path_)) {
        keep_before_save_ = KeepReason::none;
        return true;
    }
    const bool unreadable = keep_before_save_ == KeepReason::unreadable;
    const QFileInfo info(path_);
    const QString stem = info.dir().filePath(
        info.completeBaseName() +
        (unreadable ? QStringLiteral("_unreadable_") : QStringLiteral("_skipped_entries_")) +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QString kept = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(kept); ++n) kept = stem + QStringLiteral("_%1.json").arg(n);

    QFile original(path_);
    if (!original.copy(kept)) {
        error = QStringLiteral(
                    "предишният файл не може да бъде съхранен като %1 (%2); "
                    "не е презаписан")
                    .arg(kept, original.errorString());
        return false;
    }
    keep_before_save_ = KeepReason::none;
    console_out((unreadable ? QStringLiteral("💾 Нечетимият конфигурационен файл е запазен като ")
                            : QStringLiteral("💾 Конфигурационният файл с пропуснати записи е "
                                             "запазен като ")) +
                kept);
    return true;
}

void ConfigFile::save_device_assignments() {
    QStringList pairs;
    state_.shared.write([&](SharedState& s) {
        ordered_json assignments = ordered_json::object();
        for (const auto& [device_id, port] : s.device_assignments) {
            assignments[std::to_string(device_id)] = port.toStdString();
            pairs << QStringLiteral("%1: '%2'").arg(device_id).arg(port);
        }
        s.config.set("device_assignments", std::move(assignments));
    });
    if (save_config())
        console_out(QStringLiteral("✅ Назначенията са запазени: {") + pairs.join(", ") +
                    QLatin1Char('}'));
}

void ConfigFile::save_port_mapping() {
    state_.shared.write([](SharedState& s) {
        ordered_json mapping = ordered_json::object();
        // A port assigned to several stations ends with the one assigned last.
        for (const auto& [device_id, port] : s.device_assignments)
            if (!port.isEmpty()) mapping[port.toStdString()] = device_id;
        s.config.set("port_device_mapping", std::move(mapping));
    });
    if (save_config()) console_out(QStringLiteral("✅ Мапването на портове е запазено"));
}

}  // namespace vedrikon
