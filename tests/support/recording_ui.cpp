/*
 * Keeps what operations report, show and ask in plain fields that a test reads afterwards, and
 * answers questions from two queues filled beforehand. The Reporter calls, show_statistics and
 * set_single_device_info take the mutex, so workers may make them concurrently. The dialogs and
 * the other setters take no lock, and neither do reads of the fields, so those need the workers
 * finished or a single thread.
 */
#include "support/recording_ui.h"

#include "app/statistics_text.h"
#include "app/status_colors.h"

namespace vedrikon::testing {

void RecordingUi::add_result(const QString& message) {
    std::lock_guard lock(mutex_);
    log.append(message);
}
void RecordingUi::set_status(const QString& message, StatusColor color) {
    std::lock_guard lock(mutex_);
    statuses.push_back({message, status_color_name(color)});
}
void RecordingUi::start_progress() {
    std::lock_guard lock(mutex_);
    ++progress_starts;
    progress_running = true;
}
// The flag holds only the latest call, not a balance: two starts and one stop leave it false, with
// the counters at 2 and 1.
void RecordingUi::stop_progress() {
    std::lock_guard lock(mutex_);
    ++progress_stops;
    progress_running = false;
}

void RecordingUi::show_info(const QString& title, const QString& text) {
    dialogs.push_back({"info", title, text});
}
void RecordingUi::show_warning(const QString& title, const QString& text) {
    dialogs.push_back({"warning", title, text});
}
void RecordingUi::show_error(const QString& title, const QString& text) {
    dialogs.push_back({"error", title, text});
}
bool RecordingUi::ask_yes_no(const QString& title, const QString& text) {
    dialogs.push_back({"yes_no", title, text});
    return next_answer();
}
bool RecordingUi::ask_ok_cancel(const QString& title, const QString& text) {
    dialogs.push_back({"ok_cancel", title, text});
    return next_answer();
}
// With no scripted path left this returns a null QString, whereas next_answer() falls back to yes.
QString RecordingUi::ask_save_file_name(const SaveFileRequest& request) {
    dialogs.push_back({"save", request.title, request.initial_name});
    save_requests.push_back(request);
    if (save_answers_.empty()) return {};
    QString path = save_answers_.front();
    save_answers_.pop_front();
    return path;
}

void RecordingUi::set_port_lines(const QStringList& lines) {
    port_lines = lines;
}
void RecordingUi::set_ports_count(int count) {
    ports_count = count;
}
void RecordingUi::set_port_choices(const QStringList& ports) {
    port_choices = ports;
}
void RecordingUi::set_discovered_text(const QString& text) {
    discovered_text = text;
}
void RecordingUi::set_assignments_text(const QString& text) {
    assignments_text = text;
}
void RecordingUi::show_statistics(const Statistics& figures) {
    std::lock_guard lock(mutex_);
    stats_text = statistics_text(figures);
}
void RecordingUi::set_single_device_info(const QString& text, StatusColor color) {
    std::lock_guard lock(mutex_);
    single_device_info = text;
    single_device_color = status_color_name(color);
}

// A message "a\nb" gives two lines, and an empty message stays as one empty line.
QStringList RecordingUi::log_lines() const {
    QStringList lines;
    for (const QString& message : log) lines.append(message.split(QLatin1Char('\n')));
    return lines;
}

// Both kinds of question draw on one queue in the order asked: after a single answer(false), the
// first question gets false and the next one true.
bool RecordingUi::next_answer() {
    if (answers_.empty()) return true;
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

}  // namespace vedrikon::testing
