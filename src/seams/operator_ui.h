#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace vedrikon {

// The colour a status text is shown in: blue while working, green for success, orange
// for a partial or cautionary outcome, red for failure.
enum class StatusColor { blue, green, orange, red };

// How operations tell the operator what happens: the results log, the status line and
// the progress indicator of the main window.
class Reporter {
  public:
    virtual ~Reporter() = default;
    virtual void add_result(const QString& message) = 0;
    virtual void set_status(const QString& message, StatusColor color) = 0;
    virtual void start_progress() = 0;
    virtual void stop_progress() = 0;
};

struct SaveFileRequest {
    QString title;
    QString initial_dir;
    QString initial_name;
    QString default_suffix;  // without the dot: "txt"
    QStringList filters;     // "Text files (*.txt)", ...
};

// Questions and message boxes. Titles and texts are the operator's words, given whole.
class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual void show_info(const QString& title, const QString& text) = 0;
    virtual void show_warning(const QString& title, const QString& text) = 0;
    virtual void show_error(const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(const QString& title, const QString& text) = 0;
    virtual bool ask_ok_cancel(const QString& title, const QString& text) = 0;
    // The chosen path, or an empty text when the operator cancelled.
    virtual QString ask_save_file_name(const SaveFileRequest& request) = 0;
};

// The figures of the statistics line: stations of the roster active in the database, and
// the counts of discovered stations, assignments and learned IDs.
struct Statistics {
    std::int64_t in_database = 0;
    std::int64_t discovered = 0;
    std::int64_t assigned = 0;
    std::int64_t learned_ids = 0;
    std::optional<QString> last_sync_time;  // newest "yyyy-MM-dd HH:mm:ss" stamp, if any
    friend bool operator==(const Statistics&, const Statistics&) = default;
};

// The boxes and labels of the left panel that operations refill.
class View {
  public:
    virtual ~View() = default;
    virtual void set_port_lines(const QStringList& lines) = 0;
    virtual void set_ports_count(int count) = 0;  // "Налични портове: {count}"
    // Both port drop-downs get these values; when the list is not empty both show its
    // first entry, otherwise they keep the text they showed.
    virtual void set_port_choices(const QStringList& ports) = 0;
    virtual void set_discovered_text(const QString& text) = 0;
    virtual void set_assignments_text(const QString& text) = 0;
    virtual void show_statistics(const Statistics& figures) = 0;
    virtual void set_single_device_info(const QString& text, StatusColor color) = 0;
};

}  // namespace vedrikon
