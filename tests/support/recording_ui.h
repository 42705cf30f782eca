#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "seams/operator_ui.h"

namespace vedrikon::testing {

// Stands in for the main window: records everything operations report, show and ask,
// and answers questions from a script (Yes/OK when the script has run out).
class RecordingUi final : public Reporter, public Prompter, public View {
  public:
    struct Dialog {
        QString kind;  // "info", "warning", "error", "yes_no", "ok_cancel", "save"
        QString title;
        QString text;
    };
    struct Status {
        QString message;
        QString color;
    };

    // Reporter
    void add_result(const QString& message) override;
    void set_status(const QString& message, StatusColor color) override;
    void start_progress() override;
    void stop_progress() override;

    // Prompter
    void show_info(const QString& title, const QString& text) override;
    void show_warning(const QString& title, const QString& text) override;
    void show_error(const QString& title, const QString& text) override;
    bool ask_yes_no(const QString& title, const QString& text) override;
    bool ask_ok_cancel(const QString& title, const QString& text) override;
    QString ask_save_file_name(const SaveFileRequest& request) override;

    // View
    void set_port_lines(const QStringList& lines) override;
    void set_ports_count(int count) override;
    void set_port_choices(const QStringList& ports) override;
    void set_discovered_text(const QString& text) override;
    void set_assignments_text(const QString& text) override;
    void show_statistics(const Statistics& figures) override;
    void set_single_device_info(const QString& text, StatusColor color) override;

    // Script
    void answer(bool yes) { answers_.push_back(yes); }
    void answer_save(const QString& path) { save_answers_.push_back(path); }

    // Record
    QStringList log;  // messages as passed to add_result
    std::vector<Status> statuses;
    std::vector<Dialog> dialogs;
    std::vector<SaveFileRequest> save_requests;
    int progress_starts = 0;
    int progress_stops = 0;
    bool progress_running = false;
    QStringList port_lines;
    std::optional<int> ports_count;
    QStringList port_choices;
    QString discovered_text;
    QString assignments_text;
    QString stats_text;
    QString single_device_info;
    QString single_device_color;

    // Every line of the log as the results area shows it (multi-line messages split).
    QStringList log_lines() const;
    std::optional<Status> last_status() const {
        return statuses.empty() ? std::nullopt : std::optional<Status>(statuses.back());
    }

  private:
    bool next_answer();
    std::mutex mutex_;
    std::deque<bool> answers_;
    std::deque<QString> save_answers_;
};

}  // namespace vedrikon::testing
