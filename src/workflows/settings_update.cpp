/*
 * Turns the text typed in the settings dialog into checked values, applies them to the shared
 * state and has the configuration file written. Reading and checking change nothing: the check
 * returns either a full set of values or one message, and saving goes on only with the full set.
 * Shared state is changed under its write lock before the saver runs, so a failed file write
 * leaves the new values in effect for the current run. Clearing the stored station IDs follows the
 * same path, after a question to the operator.
 */
#include "workflows/settings_update.h"

#include <QRegularExpression>
#include <QStringList>

#include "devices/visible_text.h"
#include "model/roster.h"

namespace vedrikon {
namespace {

QString not_whole_number(const QString& label, const QString& text) {
    // The two-argument form of arg() fills both places in one pass, so a typed text that itself
    // contains "%1" is shown as typed and not filled in again.
    return QStringLiteral("Невалидна стойност в полето „%1“: „%2“ не е цяло число.")
        .arg(label, text.trimmed());
}

const QString baud_label = QStringLiteral("Baud Rate:");

// Serves two cases in check_settings: digits that do not fit an int, and an int that
// usable_baud_rate refuses.
QString baud_rate_out_of_range() {
    return QStringLiteral(
               "Невалидна стойност в полето „%1“: скоростта трябва да е цяло число "
               "между %2 и %3.")
        .arg(baud_label)
        .arg(min_baud_rate)
        .arg(max_baud_rate);
}
const QString timeout_label = QStringLiteral("Timeout (секунди):");
const QString retry_label = QStringLiteral("Брой повторни опити:");
const QString year_label = QStringLiteral("Базова година за UNIX:");

// Decimal digits with an optional sign and surrounding white space, of any length.
bool is_whole_number_text(const QString& text) {
    // Static, so the pattern is compiled once. At least one digit is needed: " +9600 " matches
    // after trimming, while an empty field, "+" and "9.6" do not.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    return whole.match(text.trimmed()).hasMatch();
}

}  // namespace

SettingsView read_settings(const AppState& state) {
    // One read covers all the fields, so the dialog opens with values from the same moment. The
    // year comes from the time base in effect, not from the configuration.
    return state.shared.read([](const SharedState& s) {
        SettingsView view;
        view.fields.baud_rate = s.config.settings().baud_rate_shown;
        view.fields.timeout = s.config.settings().timeout_shown;
        view.fields.retry_count = s.config.settings().retry_count_shown;
        view.fields.base_year = QString::number(s.time_base.base_year);
        view.stored_ids = stored_ids_text(s.actual_device_ids);
        return view;
    });
}

QString stored_ids_text(const OrderedMap<QString, int>& actual_device_ids) {
    // One line per ID, with no line break after the last: the box is five lines tall, and
    // a break after the fifth would open a sixth, empty line and a scroll bar.
    QStringList lines;
    for (const auto& [port, id] : actual_device_ids) {
        // Seven stored entries give five lines and four breaks; an empty map gives an empty text.
        if (lines.size() == 5) break;
        const QString name =
            is_roster_device(id) ? get_device_name(id) : QStringLiteral("ID:%1").arg(id);
        // A port's name as the configuration file held it: made visible, so that one
        // holding a line break cannot show as two lines of the box.
        lines << visible_text(port) + QStringLiteral(" → ") + name;
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<int> parse_whole_number(const QString& text) {
    if (!is_whole_number_text(text)) return std::nullopt;
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // The pattern sets no limit on length, so "2147483648" gets this far and fails here because it
    // is one above the largest int.
    if (!ok) return std::nullopt;
    return value;
}

// The first failure ends the check. The three numbers are all parsed before any range is tested,
// so a bad timeout text is reported ahead of a baud rate outside the range.
SettingsCheck check_settings(const SettingsFields& fields, const Clock& clock) {
    SettingsCheck check;
    CheckedSettings values;
    // Pairs each typed text with the member that receives it. The labels below are matched by
    // index, so both arrays must keep the same order.
    const std::pair<const QString*, int*> numbers[] = {
        {&fields.baud_rate, &values.baud_rate},
        {&fields.timeout, &values.timeout},
        {&fields.retry_count, &values.retry_count},
    };
    const QString* labels[] = {&baud_label, &timeout_label, &retry_label};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> value = parse_whole_number(*numbers[i].first);
        if (!value) {
            // A rate of more digits than a whole number of ours holds is still a number.
            const bool baud_beyond_range =
                numbers[i].first == &fields.baud_rate && is_whole_number_text(fields.baud_rate);
            check.error = baud_beyond_range ? baud_rate_out_of_range()
                                            : not_whole_number(*labels[i], *numbers[i].first);
            return check;
        }
        *numbers[i].second = *value;
    }
    if (!usable_baud_rate(values.baud_rate)) {
        check.error = baud_rate_out_of_range();
        return check;
    }
    // Parsing accepts a sign, so "0" and "-2" reach this test and are refused; "1" is the smallest
    // count that passes.
    if (values.retry_count < 1) {
        check.error = QStringLiteral("Невалидна стойност в полето „%1“: нужен е поне един опит.")
                          .arg(retry_label);
        return check;
    }
    const std::optional<int> year = parse_whole_number(fields.base_year);
    if (!year) {
        check.error = not_whole_number(year_label, fields.base_year);
        return check;
    }
    const std::optional<TimeBase> base = TimeBase::for_year(*year, clock);
    if (!base) {
        check.error = QStringLiteral(
                          "Невалидна стойност в полето „%1“: за година %2 не може да "
                          "се изчисли началото на 1 януари.")
                          .arg(year_label)
                          .arg(*year);
        return check;
    }
    values.time_base = *base;
    // Set only after the last check, so every earlier return leaves values empty, which is how
    // save_settings recognises a refusal.
    check.values = values;
    return check;
}

void save_settings(AppState& state, Prompter& prompter, const Clock& clock,
                   const ConfigSaver& save_config, const SettingsFields& fields,
                   const std::function<void()>& close_dialog) {
    const SettingsCheck check = check_settings(fields, clock);
    if (!check.values) {
        prompter.show_error(QStringLiteral("Грешка"), check.error);
        return;
    }
    const CheckedSettings& values = *check.values;
    // A single write keeps the configuration, max_retries and the time base in step: a reader
    // under the lock never sees a new year with the old base.
    state.shared.write([&](SharedState& s) {
        s.config.set("baud_rate", values.baud_rate);
        s.config.set("timeout", values.timeout);
        s.config.set("retry_count", values.retry_count);
        s.max_retries = values.retry_count;
        s.config.set("base_year", values.time_base.base_year);
        s.time_base = values.time_base;
    });
    const bool written = save_config();
    // Closed whether or not the file was written, because the values are already applied; the
    // message boxes come afterwards.
    close_dialog();
    if (!written) {
        // The values are in effect for this run; the operator must know they will not
        // be there at the next start.
        prompter.show_error(QStringLiteral("Грешка"),
                            QStringLiteral("Настройките са приложени, но не можаха да бъдат "
                                           "записани във файла %1.")
                                .arg(state.config_path));
        return;
    }
    prompter.show_info(QStringLiteral("Настройки"),
                       QStringLiteral("Настройките са запазени успешно!"));
}

void clear_actual_ids(AppState& state, Prompter& prompter, const ConfigSaver& save_config,
                      const std::function<void()>& close_dialog) {
    if (!prompter.ask_yes_no(
            QStringLiteral("Потвърждение"),
            QStringLiteral("Наистина ли искате да изчистите запаметените ID-та?"))) {
        return;
    }
    // The IDs are held twice, in the map and in the configuration, and both are emptied together.
    // The configuration gets an empty object, not null.
    state.shared.write([](SharedState& s) {
        s.actual_device_ids.clear();
        s.config.set("actual_device_ids", ordered_json::object());
    });
    if (save_config()) {
        prompter.show_info(QStringLiteral("Информация"), QStringLiteral("ID-тата са изчистени"));
    } else {
        // A failed write does not bring the IDs back; they stay cleared in memory.
        prompter.show_error(QStringLiteral("Грешка"),
                            QStringLiteral("ID-тата са изчистени, но промяната не можа да бъде "
                                           "записана във файла %1.")
                                .arg(state.config_path));
    }
    close_dialog();
}

}  // namespace vedrikon
