#include "storage/config_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "devices/visible_text.h"
#include "seams/console.h"
#include "seams/side_files.h"
#include "storage/atomic_file.h"
#include "storage/config_defaults.h"
#include "storage/ordered_json_reader.h"

namespace vedrikon {
namespace {

// A loading failure with a message of our own (the JSON reader brings its own).
class LoadError : public std::runtime_error {
  public:
    // toStdString gives UTF-8 and message_of reads what() back as UTF-8, so Cyrillic text survives
    // the trip through the exception.
    explicit LoadError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Text from the file (keys, values, what the JSON reader quotes of it) reaches the console,
// the window and the exports: made visible first, so none of it can start a line there.
QString file_text(const QString& text) {
    return visible_text(text);
}

QString json_text(const ordered_json& value) {
    return file_text(
        QString::fromStdString(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace)));
}

QString message_of(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Empty unless the value is a JSON integer that fits an int. A number written with a fraction is
// refused even when it is whole, as 5.0 is.
std::optional<int> whole_int(const ordered_json& value) {
    // Unsigned values come first because is_number_integer is true for them too. Read as a signed
    // 64-bit number, 18446744073709551615 would become -1 and pass the range test below.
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
    // The year can fail in two ways that share one message: it does not fit an int, or for_year
    // has no base for it with this clock.
    const std::optional<int> year = whole_int(value);
    const std::optional<TimeBase> base = year ? TimeBase::for_year(*year, clock) : std::nullopt;
    if (!base)
        throw LoadError(QStringLiteral("base_year %1: полунощ на 1 януари не може да бъде "
                                       "изчислена")
                            .arg(json_text(value)));
    return *base;
}

// The learned IDs of the file. Entries that are not whole numbers are left out, named on
// the console and described in skipped; the caller keeps the file so that they are not lost.
OrderedMap<QString, int> learned_ids_from(const ordered_json& value, QStringList& skipped) {
    OrderedMap<QString, int> ids;
    if (!value.is_object()) {
        console_out(QStringLiteral("⚠️ actual_device_ids в конфигурацията не е речник и "
                                   "е "
                                   "пропуснат: ") +
                    json_text(value));
        skipped << QStringLiteral("actual_device_ids (не е речник)");
        return ids;
    }
    for (const auto& [port, id] : value.items()) {
        if (const std::optional<int> number = whole_int(id)) {
            ids.set(QString::fromStdString(port), *number);
        } else {
            const QString entry = QStringLiteral("\"%1\": %2")
                                      .arg(file_text(QString::fromStdString(port)), json_text(id));
            console_out(QStringLiteral("⚠️ Пропуснат запис в actual_device_ids: %1 "
                                       "(не е цяло число)")
                            .arg(entry));
            skipped << entry;
        }
    }
    return ids;
}

// An object of the pairs, whose keys are known to differ, built in one step (setting them
// one by one looks each new key up among all before it).
template <typename Pairs, typename Convert>
ordered_json object_of_distinct_keys(const Pairs& pairs, Convert convert) {
    // The ordered object is a vector of pairs underneath, and its range constructor does not look
    // for repeated keys: two equal keys given here would both reach the file.
    std::vector<std::pair<std::string, ordered_json>> members;
    members.reserve(pairs.size());
    for (const auto& [key, value] : pairs) members.push_back(convert(key, value));
    return ordered_json(ordered_json::object_t(std::make_move_iterator(members.begin()),
                                               std::make_move_iterator(members.end())));
}

// Why the file found was not read, in the operator's words.
QString refusal_text(const PlainFileRead& found, const QString& path) {
    switch (found.status) {
        case PlainFileRead::Status::not_plain:
            return QStringLiteral("%1 не е обикновен файл (%2)").arg(path, file_text(found.what));
        case PlainFileRead::Status::outside_folder:
            return QStringLiteral("%1 е връзка към файл извън папката си (%2)")
                .arg(path, file_text(found.what));
        case PlainFileRead::Status::too_large:
            return QStringLiteral("%1 е по-голям от %2 MB")
                .arg(path)
                .arg(ConfigFile::max_bytes / (1024 * 1024));
        default:
            return QStringLiteral("%1: %2").arg(path, file_text(found.what));
    }
}

// Names in the window's lines: at most a few, then how many more.
QString some_of(const QStringList& items) {
    constexpr qsizetype shown = 5;
    QString text = items.mid(0, shown).join(QStringLiteral(", "));
    // Seven names give the first five followed by " и още 2".
    if (items.size() > shown) text += QStringLiteral(" и още %1").arg(items.size() - shown);
    return text;
}

// The kept copy's name after the file's own: config_unreadable_….json and the like.
QString kept_copy_infix(ConfigFile::KeepReason reason) {
    switch (reason) {
        case ConfigFile::KeepReason::unreadable:
            return QStringLiteral("_unreadable_");
        case ConfigFile::KeepReason::skipped_entries:
            return QStringLiteral("_skipped_entries_");
        default:
            return QStringLiteral("_duplicate_keys_");
    }
}

QString kept_copy_line(ConfigFile::KeepReason reason) {
    switch (reason) {
        case ConfigFile::KeepReason::unreadable:
            return QStringLiteral("💾 Нечетимият конфигурационен файл е запазен като ");
        case ConfigFile::KeepReason::skipped_entries:
            return QStringLiteral("💾 Конфигурационният файл с пропуснати записи е запазен като ");
        default:
            return QStringLiteral("💾 Конфигурационният файл с повторени ключове е запазен като ");
    }
}

// Comparing the sizes first spares reading files that must differ, and lets the loop watch the end
// of the first file only. A file that cannot be opened counts as different, which costs one more
// copy rather than a lost one.
bool same_bytes(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size()) return false;
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)) return false;
    while (!first.atEnd()) {
        if (first.read(64 * 1024) != second.read(64 * 1024)) return false;
    }
    return true;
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
    const PlainFileRead found = read_plain_file(path_, QFileInfo(path_).absolutePath(), max_bytes);
    if (found.status == PlainFileRead::Status::missing) {
        state_.shared.write([](SharedState& s) { s.config.replace(default_config()); });
        if (!save_config()) notices_ << save_failure_line();
        return;
    }
    QStringList skipped;
    std::vector<std::string> duplicates;
    try {
        if (found.status != PlainFileRead::Status::read) {
            // Not opened, or not read to its end: moved aside rather than copied. A folder
            // stays where it is (nothing saves over it).
            const QFileInfo entry(path_);
            move_to_keep_ = (found.status != PlainFileRead::Status::failed && !entry.isDir()) ||
                            (entry.isSymLink() && !entry.exists());  // a link to nothing
            throw LoadError(refusal_text(found, path_));
        }
        // The reader checks the UTF-8 as it goes: invalid bytes fail the load.
        apply_loaded(read_ordered_json(found.bytes, max_depth, &duplicates), skipped);
    } catch (const ordered_json::exception& error) {
        // The reader quotes what it read last ("last read: '…'"), the file's own bytes.
        load_failed(file_text(message_of(error)));
        return;
    } catch (const std::exception& error) {
        load_failed(message_of(error));
        return;
    }
    if (skipped.isEmpty() && duplicates.empty()) return;
    // One copy keeps the file as found, whatever the reasons; each is said.
    keep_before_save_ =
        skipped.isEmpty() ? KeepReason::duplicate_keys : KeepReason::skipped_entries;
    QString keep_error;
    const bool kept = keep_previous_file(keep_error);
    if (!skipped.isEmpty())
        say_unusable(QStringLiteral("⚠️ Пропуснати записи в конфигурацията (не са цели числа): ") +
                         some_of(skipped) + QLatin1Char('.'),
                     kept, keep_error);
    if (!duplicates.empty()) {
        QStringList keys;
        for (const std::string& key : duplicates) keys << file_text(QString::fromStdString(key));
        console_out(QStringLiteral("⚠️ Ключове, записани повече от веднъж в конфигурацията: ") +
                    keys.join(QStringLiteral(", ")));
        // The last occurrence is used, as other JSON readers do, so the file means here
        // what it means in an editor's or a browser's view; the copy keeps the earlier.
        say_unusable(QStringLiteral("⚠️ Ключ, записан повече от веднъж в конфигурацията: ") +
                         some_of(keys) +
                         QStringLiteral("; използва се последното срещане, следващият запис "
                                        "пази само него."),
                     kept, keep_error);
    }
}

void ConfigFile::load_failed(const QString& reason) {
    console_out(QStringLiteral("❌ Грешка при зареждане на конфигурация: ") + reason);
    state_.shared.write([](SharedState& s) { s.config.replace(default_config()); });
    keep_before_save_ = KeepReason::unreadable;
    QString keep_error;
    const bool kept = keep_previous_file(keep_error);
    say_unusable(QStringLiteral("⚠️ Конфигурацията не можа да бъде прочетена: ") + reason +
                     QStringLiteral("; програмата работи с настройките по подразбиране."),
                 kept, keep_error);
}

// Adds to the line what became of the file. Call it after keep_previous_file, which sets kept_as_
// or the error text.
void ConfigFile::say_unusable(const QString& line, bool kept, const QString& keep_error) {
    notices_ << line + (kept ? QStringLiteral(" Копие: ") + kept_as_
                             : QStringLiteral(" Копие не можа да бъде направено (%1); файлът "
                                              "няма да бъде презаписан.")
                                   .arg(keep_error));
}

QStringList ConfigFile::take_notices() {
    return std::exchange(notices_, {});
}

QString ConfigFile::save_failure_line() const {
    return QStringLiteral(
               "⚠️ Конфигурацията не можа да бъде записана в %1: %2; промените "
               "важат само до затварянето на програмата.")
        .arg(path_, last_save_failure_);
}

void ConfigFile::apply_loaded(ordered_json loaded, QStringList& skipped) {
    // A file holding [1] is valid JSON but is refused here, named as "array".
    if (!loaded.is_object())
        throw LoadError(QStringLiteral("съдържанието не е JSON обект, а ") +
                        QString::fromUtf8(loaded.type_name()));
    // Stored before base_year is looked at. A bad year fails the load and brings in the default
    // document, yet the learned IDs read here stay in use and go into the next save.
    if (const auto ids = loaded.find("actual_device_ids"); ids != loaded.end()) {
        OrderedMap<QString, int> learned = learned_ids_from(*ids, skipped);
        state_.shared.write([&](SharedState& s) { s.actual_device_ids = std::move(learned); });
    }
    // Without the key, base stays empty and the time base already in the state is left alone; a
    // key with a bad value throws.
    std::optional<TimeBase> base;
    if (const auto year = loaded.find("base_year"); year != loaded.end())
        base = time_base_from(*year, clock_);

    // The year and its instant change together with the document.
    state_.shared.write([&](SharedState& s) {
        // The document is moved away here, so the IDs and the year have to be taken out of it
        // beforehand.
        s.config.replace(std::move(loaded));
        if (base) s.time_base = *base;
    });
}

// On failure the reason is left in last_save_failure_ for save_failure_line. When keeping or
// writing the file is what failed, the document in memory already holds the new values, and a
// later save writes them.
bool ConfigFile::save_config() {
    const auto failed = [this](const QString& why) {
        last_save_failure_ = why;
        console_out(QStringLiteral("❌ Грешка при запазване на конфигурация: ") + why);
        return false;
    };
    QByteArray text;
    try {
        // The text is made inside the one shared write, so the IDs, the year and the other keys
        // belong to the same moment. The disk work, with its pauses between attempts, waits until
        // that write is over.
        text = state_.shared.write([](SharedState& s) {
            s.config.set(
                "actual_device_ids",
                object_of_distinct_keys(s.actual_device_ids, [](const QString& port, int id) {
                    return std::pair<std::string, ordered_json>(port.toStdString(), id);
                }));
            s.config.set("base_year", s.time_base.base_year);
            return QByteArray::fromStdString(
                s.config.json().dump(4, ' ', false, ordered_json::error_handler_t::replace));
        });
    } catch (const std::exception& error) {
        return failed(message_of(error));
    }

    QString error;
    // Has to come before the write, which puts the new file in the old one's place.
    if (!keep_previous_file(error)) return failed(error);
    if (const std::optional<QString> failure =
            write_file_atomically(path_, text, sleeper_, FileKind::text))
        return failed(*failure);
    return true;
}

// A file that could not be used at start may hold what the operator needs (the learned
// station IDs above all): it is kept beside itself under a name that says why, at start
// and, should that fail, again before each save. When it cannot be kept, the save does
// not go ahead.
bool ConfigFile::keep_previous_file(QString& error) {
    if (keep_before_save_ == KeepReason::none) return true;
    const QFileInfo info(path_);
    if (!info.exists() && !info.isSymLink()) {
        keep_before_save_ = KeepReason::none;
        return true;
    }
    const KeepReason reason = keep_before_save_;
    const QString stem = info.dir().filePath(info.completeBaseName() + kept_copy_infix(reason));
    const QString kept = copy_to_keep(stem, error);
    if (kept.isEmpty()) return false;
    keep_before_save_ = KeepReason::none;
    kept_as_ = kept;
    console_out(kept_copy_line(reason) + kept);
    return true;
}

// The kept file's name: stem, the moment, ".json". A copy the same as one kept before (the
// program started again on the same file) is not made twice. Empty, error set, on failure.
QString ConfigFile::copy_to_keep(const QString& stem, QString& error) const {
    const QFileInfo stem_info(stem);
    if (!move_to_keep_) {
        const QFileInfoList earlier = stem_info.dir().entryInfoList(
            QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
        for (const QFileInfo& candidate : earlier) {
            if (candidate.fileName().startsWith(stem_info.fileName()) &&
                candidate.fileName().endsWith(QStringLiteral(".json")) &&
                same_bytes(candidate.filePath(), path_))
                return QDir(QFileInfo(path_).path()).filePath(candidate.fileName());
        }
    }
    const QString dated =
        stem + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString kept = dated + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = dated + QStringLiteral("_%1.json").arg(n);

    if (move_to_keep_) {
        if (const std::optional<QString> failure = rename_without_replacing(path_, kept)) {
            error = QStringLiteral(
                        "предишният файл не може да бъде преместен като %1 (%2); "
                        "не е презаписан")
                        .arg(kept, *failure);
            return {};
        }
        return kept;
    }
    QFile original(path_);
    if (!original.copy(kept)) {
        error = QStringLiteral(
                    "предишният файл не може да бъде съхранен като %1 (%2); "
                    "не е презаписан")
                    .arg(kept, original.errorString());
        return {};
    }
    // The copy is announced, and the original may be saved over, only once both the copy
    // and its name in the folder are on the disk: a power cut right after must not leave
    // the announced copy empty or missing.
    // A copy of a write-protected file is write-protected too; Linux flushes it through a
    // descriptor opened for reading. Where that cannot be done the copy is still kept.
    QFile copy(kept);
    if (copy.open(QIODevice::ReadWrite) || copy.open(QIODevice::ReadOnly)) sync_to_disk(copy);
    copy.close();
    sync_folder(QFileInfo(kept).absolutePath());
    return kept;
}

bool ConfigFile::save_device_assignments() {
    QStringList pairs;
    state_.shared.write([&](SharedState& s) {
        // JSON keys are strings, so station 7 on COM3 is stored as "7": "COM3". The console line
        // is gathered during the same pass and shows the very pairs that were stored.
        s.config.set(
            "device_assignments",
            object_of_distinct_keys(s.device_assignments, [&](int device_id, const QString& port) {
                pairs << QStringLiteral("%1: '%2'").arg(device_id).arg(port);
                return std::pair<std::string, ordered_json>(std::to_string(device_id),
                                                            port.toStdString());
            }));
    });
    if (!save_config()) return false;
    console_out(QStringLiteral("✅ Назначенията са запазени: {") + pairs.join(", ") +
                QLatin1Char('}'));
    return true;
}

// Turns the assignments round: station 7 on COM3 becomes "COM3": 7, and a station with an empty
// port is left out. Ports can repeat, so the keys are set one at a time and not through
// object_of_distinct_keys.
bool ConfigFile::save_port_mapping() {
    state_.shared.write([](SharedState& s) {
        ordered_json mapping = ordered_json::object();
        // A port assigned to several stations ends with the one assigned last.
        for (const auto& [device_id, port] : s.device_assignments)
            if (!port.isEmpty()) mapping[port.toStdString()] = device_id;
        // The mapping is replaced whole, so a port that is no longer assigned drops out.
        s.config.set("port_device_mapping", std::move(mapping));
    });
    if (!save_config()) return false;
    console_out(QStringLiteral("✅ Мапването на портове е запазено"));
    return true;
}

}  // namespace vedrikon
