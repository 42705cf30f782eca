// Results export of a 10,000-line log, to text or to PDF (VEDRIKON_BENCH_MODE), through
// the same operation the export buttons call. Time and peak resident memory of this
// process; the log itself is left in log.txt for the ReportLab reference to lay out.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <cstdio>

#include "bench_output.h"
#include "model/app_state.h"
#include "reports/font_registration.h"
#include "reports/results_export.h"
#include "seams/clock.h"
#include "seams/operator_ui.h"
#include "seams/process_memory.h"
#include "seams/text_locale.h"

namespace vedrikon::bench {
namespace {

constexpr int log_lines = 10'000;

// Answers the save dialog with a fixed path and remembers what the export reported.
class FixedPathPrompter final : public Prompter {
  public:
    explicit FixedPathPrompter(QString path) : path_(std::move(path)) {}
    // Empty means the export raised no warning or error. Both kinds land here, a later one
    // replacing an earlier, and main() turns the text into the exit status.
    QString error;
    void show_info(const QString&, const QString&) override {}
    void show_warning(const QString&, const QString& text) override { error = text; }
    void show_error(const QString&, const QString& text) override { error = text; }
    bool ask_yes_no(const QString&, const QString&) override { return true; }
    bool ask_ok_cancel(const QString&, const QString&) override { return true; }
    QString ask_save_file_name(const SaveFileRequest&) override { return path_; }

  private:
    QString path_;
};

// A results log as synchronisation writes it: headers, rules, stamped and indented lines.
QString sample_log() {
    QString log;
    int line = 0;
    int second = 8 * 3600;
    // Each call gives the current second and moves on by one, starting from 08:00:00. The braced
    // list below is evaluated from left to right, so the stamps rise down a block.
    auto stamp = [&second] {
        const int s = second++;
        return QStringLiteral("[%1:%2:%3] ")
            .arg(s / 3600 % 24, 2, 10, QLatin1Char('0'))
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    while (line < log_lines) {
        const int device = line / 8 % 13 + 1;
        const QStringList block = {
            stamp(),
            QStringLiteral("🔄 СИНХРОНИЗАЦИЯ НА УСТРОЙСТВО %1 (опит 1/3)").arg(device),
            stamp() + QString(60, QLatin1Char('=')),
            stamp() + QStringLiteral("🔍 Опит 1 за устройство %1 на /dev/ttyUSB%2")
                          .arg(device)
                          .arg(device),
            stamp() + QStringLiteral("   📤 Изпратено: SET_TIME:%1:%2:%3")
                          .arg(30000 + line)
                          .arg(device)
                          .arg(29'000'000 + line),
            stamp() + QStringLiteral("   📥 Получено: TIME_SYNC_OK:%1 Device ID:%2 <ok> & done")
                          .arg(30000 + line)
                          .arg(device),
            stamp() + QStringLiteral("   ✅ Устройство %1 синхронизирано успешно").arg(device),
            stamp() + QStringLiteral("   💾 Записано в базата данни"),
        };
        for (const QString& text : block) {
            // Cuts the last block short when the count is not a multiple of eight; 10,000 lines
            // are exactly 1,250 blocks, so here the outer loop ends the log.
            if (line++ >= log_lines) break;
            log += text + QLatin1Char('\n');
        }
    }
    return log + QLatin1Char('\n');
}

}  // namespace
}  // namespace vedrikon::bench

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    using namespace vedrikon;
    using namespace vedrikon::bench;
    keep_freed_memory_for_reuse();  // as the program does at start-up
    // Registering fonts needs the GUI application object; a QCoreApplication would not be enough.
    QGuiApplication app(argc, argv);
    // Only the exact word "text" selects the text export; another value takes the PDF branch and
    // is still written to the figures as given.
    const QString mode = qEnvironmentVariable("VEDRIKON_BENCH_MODE", QStringLiteral("pdf"));

    AppState state;
    state.cyrillic_font_registered =
        register_cyrillic_font(font_search_paths(current_os_name())).registered;
    SystemClock clock;
    const QString log = sample_log();
    {
        // The inner scope closes the file before the first memory reading and the timer.
        QFile file(QStringLiteral("log.txt"));
        if (file.open(QIODevice::WriteOnly)) file.write(log.toUtf8());
    }

    QJsonObject figures;
    figures["mode"] = mode;
    figures["lines"] = log_lines;
    figures["cyrillic_font"] = state.cyrillic_font_registered;
    figures["rss_before_mb"] = status_mib("VmRSS");
    const QString path = QDir::current().absoluteFilePath(mode == QLatin1String("text")
                                                              ? QStringLiteral("results.txt")
                                                              : QStringLiteral("results.pdf"));
    FixedPathPrompter prompter(path);
    QElapsedTimer timer;
    // Font, log and log.txt are ready by now, so the time covers the export call alone.
    timer.start();
    if (mode == QLatin1String("text")) {
        export_results(state, prompter, clock, [&log] { return log; });
    } else {
        export_results_pdf(state, prompter, clock, [&log] { return log; });
    }
    figures["seconds"] = timer.nsecsElapsed() / 1e9;
    // VmHWM is the highest point since the process began, so it covers building the log as well as
    // the export.
    figures["peak_rss_mb"] = status_mib("VmHWM");
    figures["file_bytes"] = QFileInfo(path).size();
    // A failed export still writes its figures; this key and exit status 1 mark it.
    if (!prompter.error.isEmpty()) figures["error"] = prompter.error;
    write_figures(figures);
    return prompter.error.isEmpty() ? 0 : 1;
}
