// The operator's whole path through the real main window, offscreen, over a course of
// simulated stations: by default the course of this platform, in this program (thirteen
// stations on pseudo-terminals through the real Qt serial code on Linux, or on the
// in-process cable on Windows); with VEDRIKON_COM_COURSE, a course another program serves
// on COM ports, reached through the real serial facility (the Windows build under wine,
// the Windows link). The real clock and the real waits.
// Scan, identify, distribute, sync all, update every station's time, test the connections,
// export the results log as text and as PDF; then the stored files, the stations' clocks,
// the bytes each station received and its restarts (DTR) are checked.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/vedrikon_real_time.h"
#include "devices/system_serial_facility.h"
#include "seams/clock.h"
#include "sim/demo_course.h"
#include "support/database_rows.h"
#include "support/fixed_clock_state.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/remote_course.h"
#include "support/station_clock_tolerance.h"
#include "support/working_folder.h"

namespace vedrikon::testing {
namespace {

// The stations the window talks to, and what each of them went through.
class CourseUnderTest {
  public:
    virtual ~CourseUnderTest() = default;
    virtual SerialFacility& facility() = 0;
    virtual QString port_name(int id) const = 0;
    // Brings the stations' records up to what has happened so far.
    virtual void refresh() {}
    // Station `id` as of the last refresh.
    virtual StationRecord station(int id) const = 0;
    // How far a station's clock may be from the computer's on this course's line.
    virtual double clock_tolerance_ms() const = 0;
};

// The simulated course of this platform, in this program.
class LocalCourse final : public CourseUnderTest {
  public:
    explicit LocalCourse(const sim::CourseOptions& options) : course_(options) {}
    SerialFacility& facility() override { return course_.facility(); }
    QString port_name(int id) const override { return course_.port_name(id); }
    StationRecord station(int id) const override {
        const sim::SimulatedStation& station = *course_.station(id);
        StationRecord record;
        record.id = id;
        record.port = course_.port_name(id);
        record.opens = station.opens();
        record.restarts = station.restarts();
        record.received = station.received();
        record.clock_offset_ms = station.clock_offset_ms();
        return record;
    }
    double clock_tolerance_ms() const override {
        return course_.stations().front()->transport() == sim::StationTransport::in_process
                   ? in_process_clock_tolerance_ms
                   : station_clock_tolerance_ms;
    }

  private:
    sim::DemoCourse course_;
};

// A course another program serves on COM ports, reached through the real serial facility.
// Its stations and faults are the server's: they must be those the test asks for.
class ServedCourse final : public CourseUnderTest {
  public:
    ServedCourse(RemoteCourse course, const sim::CourseOptions& options)
        : course_(std::move(course)) {
        QStringList wanted;
        QStringList served;
        for (const sim::StationConfig& config : options.stations)
            wanted << QStringLiteral("%1:%2").arg(config.id).arg(
                sim::fault_mode_name(config.fault));
        for (const StationRecord& station : course_.stations())
            served << QStringLiteral("%1:%2").arg(station.id).arg(station.fault);
        std::sort(wanted.begin(), wanted.end());
        std::sort(served.begin(), served.end());
        if (wanted != served) {
            ADD_FAILURE() << "the station server serves " << served.join(' ').toStdString()
                          << ", the test needs " << wanted.join(' ').toStdString();
        }
    }
    SerialFacility& facility() override { return facility_; }
    QString port_name(int id) const override { return course_.port_name(id); }
    void refresh() override { course_.refresh(); }
    StationRecord station(int id) const override {
        const StationRecord* station = course_.station(id);
        return station ? *station : StationRecord{};
    }
    // A pseudo-terminal passes a command on at once, so a station there reads the
    // command's time on the line ahead.
    double clock_tolerance_ms() const override { return station_clock_tolerance_ms; }

  private:
    RemoteCourse course_;
    SystemSerialFacility facility_;
};

std::unique_ptr<CourseUnderTest> serve(const sim::CourseOptions& options) {
    if (auto served = RemoteCourse::from_environment())
        return std::make_unique<ServedCourse>(std::move(*served), options);
    return std::make_unique<LocalCourse>(options);
}

// The time-set commands among the bytes a station received, in order.
QStringList time_set_commands(const QByteArray& received) {
    QStringList commands;
    for (const QByteArray& line : received.split('\n')) {
        if (line.startsWith("SET_TIME:")) commands << QString::fromLatin1(line.trimmed());
    }
    return commands;
}

const QString finished_status = QStringLiteral("Статус: Синхронизацията завърши");

// The rows of sync_logs as "device|status", in the order they were written.
QStringList sync_log_rows() {
    QStringList rows;
    for (const QStringList& row :
         database_rows("SELECT device_id, status FROM sync_logs ORDER BY id"))
        rows << row.join(QLatin1Char('|'));
    return rows;
}

// A text file as the platform reads text (CR LF is a line end on Windows).
QString read_text(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll())
                                                            : QString();
}

// The lines of an exported log without their time stamps, blank lines left out.
QStringList entry_lines(const QString& text) {
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] ?"));
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(stamp);
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

// The block of `lines` that starts at the line `first`, `count` lines long.
QStringList block_from(const QStringList& lines, const QString& first, qsizetype count) {
    const qsizetype at = lines.indexOf(first);
    return at < 0 ? QStringList() : lines.mid(at, count);
}

// The course with every writer on its usual port, listed under Latin names.
sim::CourseOptions full_course() {
    sim::CourseOptions options = sim::CourseOptions::full();
    options.cyrillic_port = false;
    return options;
}

class DemoCourseWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder.is_valid()); }
    void TearDown() override {
        window.reset();
        course.reset();
    }

    void open(const sim::CourseOptions& options) {
        course = serve(options);
        window = std::make_unique<VedrikonRealTime>(course->facility(), clock, clock_state, &ui);
    }
    void click(const char* name) {
        auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // Sync all runs on a worker: let the window take its posts until the final status is
    // shown and the progress indicator has stopped.
    bool wait_for_sync_end(int limit_ms) {
        auto* status = window->findChild<QLabel*>(QStringLiteral("status_label"));
        auto* progress = window->findChild<QProgressBar*>(QStringLiteral("progress"));
        if (status == nullptr || progress == nullptr) return false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < limit_ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (status->text() == finished_status && progress->maximum() != 0) return true;
        }
        return false;
    }
    // Exports the results log both ways; returns the text file's lines.
    QStringList export_both() {
        const QString text_path = QDir(folder.path()).filePath("exports/run.txt");
        ui.answer_save(text_path);
        click("export_results");
        ui.answer_save(pdf_path());
        click("export_results_pdf");
        return entry_lines(read_text(text_path));
    }
    QString pdf_path() const { return QDir(folder.path()).filePath("exports/run.pdf"); }
    // Every station's clock follows the computer's, but those of `except`.
    // The spread is printed for the log: how close the course came, not only that it did.
    void expect_clocks_follow_the_computer(std::initializer_list<int> except = {}) const {
        course->refresh();
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -lowest;
        for (const int id : sim::course_station_ids()) {
            if (std::find(except.begin(), except.end(), id) != except.end()) continue;
            const auto offset_ms = course->station(id).clock_offset_ms;
            ASSERT_TRUE(offset_ms) << id;
            EXPECT_LE(std::abs(*offset_ms), course->clock_tolerance_ms())
                << id << ": " << *offset_ms << " ms";
            lowest = std::min(lowest, *offset_ms);
            highest = std::max(highest, *offset_ms);
        }
        std::printf("station clocks: %+.1f to %+.1f ms from the computer's\n", lowest, highest);
    }
    // The PDF's text through poppler's pdftotext, or nothing where the test cannot run it
    // (a Windows build under wine cannot start the host's tools): then only the file's
    // kind is checked.
    std::optional<QString> pdf_text() const {
        QFile pdf(pdf_path());
        EXPECT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {pdf_path(), QStringLiteral("-")});
        if (!pdftotext.waitForStarted(10000)) return std::nullopt;
        EXPECT_TRUE(pdftotext.waitForFinished(60000));
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

    testing::WorkingFolder folder;
    SystemClock clock;
    FixedClockState clock_state;  // unknown unless a test sets it
    RecordingUi ui;
    std::unique_ptr<CourseUnderTest> course;
    std::unique_ptr<VedrikonRealTime> window;
};

TEST_F(DemoCourseWindowTest, HealthyCourseIsLearnedSynchronisedUpdatedTestedAndReported) {
    clock_state.answer = {ClockSync::unsynchronised, std::nullopt};
    open(full_course());
    click("scan_ports");
    // The scan lists the course's ports as the system names them, sorted as text (COM10
    // before COM3).
    QStringList course_ports;
    for (const int id : sim::course_station_ids()) course_ports << course->port_name(id);
    std::sort(course_ports.begin(), course_ports.end());
    const auto* port_list = window->findChild<QListWidget*>(QStringLiteral("ports_listbox"));
    ASSERT_NE(port_list, nullptr);
    QStringList listed;
    for (int row = 0; row < port_list->count(); ++row)
        listed << port_list->item(row)->text().section(QStringLiteral(" - "), 0, 0);
    EXPECT_EQ(listed, course_ports);
    click("auto_discover_devices");
    click("distribute_devices");
    click("start_sync_all");
    ASSERT_TRUE(wait_for_sync_end(600000)) << window->results_content().toStdString();

    expect_clocks_follow_the_computer();

    // The bulk update and the connection test hold the window until they end. The bulk
    // update sends each station the second its own command arrives at, so after a minute
    // and a half of it the last station is no further off than the first.
    click("update_all_devices_time");
    expect_clocks_follow_the_computer();
    click("test_connections");
    const QStringList lines = export_both();

    // Each station received two time-sets (sync all's and the update's), for its own ID,
    // and restarted (DTR) when its port was opened for an exchange, as a real one does.
    course->refresh();
    for (const int id : sim::course_station_ids()) {
        const StationRecord station = course->station(id);
        const QStringList commands = time_set_commands(station.received);
        ASSERT_EQ(commands.size(), 2) << id << ": " << commands.join(' ').toStdString() << "\n"
                                      << window->results_content().toStdString();
        for (const QString& command : commands)
            EXPECT_EQ(command.section(QLatin1Char(':'), 2, 2), QString::number(id))
                << command.toStdString();
        // Identification, two time-sets and the connection test each held the port open
        // for seconds; a quick look of the availability probe may pass unseen.
        EXPECT_GE(station.restarts, 4) << id;
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("📊 РЕЗУЛТАТ: Успешно обновени: 13, Неуспешни: 0")));
    EXPECT_EQ(lines.filter(QStringLiteral("   ✅ Успешно обновено")).size(), 13);
    // The connection test: every station answered its status request.
    EXPECT_TRUE(lines.contains(QStringLiteral("📊 РЕЗУЛТАТИ ОТ ТЕСТА: 13/13 работят")));
    EXPECT_EQ(lines
                  .filter(QRegularExpression(QStringLiteral("   ✅ Отговор: STATUS:OK ID:\\d+ "
                                                            "TIME:\\d\\d:\\d\\d:\\d\\d EPOCH=1")))
                  .size(),
              13);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("status_label"))->text(),
              QStringLiteral("Статус: Всички връзки работят"));

    // Under the computer's start time: that the stations get an untrusted time.
    const auto start_time = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.trimmed().startsWith(QStringLiteral("Форматирано: "));
    });
    ASSERT_NE(start_time, lines.end());
    ASSERT_NE(start_time + 1, lines.end());
    EXPECT_EQ(*(start_time + 1),
              QStringLiteral("⚠️ Часовникът на компютъра НЕ е синхронизиран с точно време — "
                             "станциите ще получат неговото време"));

    // One success per station, in route order: sync all's, then the bulk update's.
    QStringList expected_rows;
    for (int run = 0; run < 2; ++run) {
        for (const int id : {13, 1, 2, 3, 4, 5, 14, 6, 7, 8, 9, 10, 15})
            expected_rows << QStringLiteral("%1|SUCCESS").arg(id);
    }
    EXPECT_EQ(sync_log_rows(), expected_rows);

    // The learned IDs are kept for the next session.
    const auto config =
        nlohmann::json::parse(read_text(QStringLiteral("data/config.json")).toStdString());
    nlohmann::json expected_ids = nlohmann::json::object();
    for (const int id : sim::course_station_ids())
        expected_ids[course->port_name(id).toStdString()] = id;
    EXPECT_EQ(config.at("actual_device_ids"), expected_ids);

    EXPECT_EQ(block_from(lines, QStringLiteral("Успешно синхронизирани устройства: 13"), 12),
              (QStringList{
                  QStringLiteral("Успешно синхронизирани устройства: 13"),
                  QStringLiteral("Неуспешни устройства: 0"),
                  QStringLiteral("Общо разпределени устройства: 13"),
                  QStringLiteral("Процент успех: 100.0%"),
                  QStringLiteral("🎉 ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО СИНХРОНИЗИРАНИ!"),
                  QStringLiteral("🎯 Устройствата са готови за запис с реално време!"),
                  QStringLiteral("💡 ПРЕПОРЪКИ:"),
                  QStringLiteral("1. Всички устройства са готови за работа"),
                  QStringLiteral("2. Поставете карта за тест - зелен светодиод = успешен запис"),
                  QStringLiteral("📁 Експортираните файлове се записват в:"),
                  QStringLiteral("   • TXT: exports/"),
                  QStringLiteral("   • PDF: exports/"),
              }));
    EXPECT_EQ(lines.filter(QStringLiteral("✅ УСПЕШНА СИНХРОНИЗАЦИЯ!")).size(), 13);
    EXPECT_TRUE(lines.filter(QStringLiteral("❌")).isEmpty());

    if (const auto pdf = pdf_text()) {
        EXPECT_TRUE(pdf->contains(QStringLiteral("ОБОБЩЕНИЕ НА СИНХРОНИЗАЦИЯТА")))
            << pdf->toStdString();
        EXPECT_TRUE(pdf->contains(QStringLiteral("ВСИЧКИ РАЗПРЕДЕЛЕНИ УСТРОЙСТВА СА УСПЕШНО")));
    }
}

// The IDs were learned in an earlier session; today three stations misbehave: one is
// silent, one is unplugged once its port opens, and one port is held by another program.
TEST_F(DemoCourseWindowTest, ThreeFaultyStationsAreCountedRecordedAndAdvisedOn) {
    sim::CourseOptions options = full_course();
    options.station(2)->fault = sim::FaultMode::silent;
    options.station(6)->fault = sim::FaultMode::unplug;
    options.station(10)->fault = sim::FaultMode::busy;
    course = serve(options);
    {
        nlohmann::ordered_json config;
        for (const int id : sim::course_station_ids())
            config["actual_device_ids"][course->port_name(id).toStdString()] = id;
        QDir().mkpath(QStringLiteral("data"));
        QFile file(QStringLiteral("data/config.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(config.dump(2)));
    }
    window = std::make_unique<VedrikonRealTime>(course->facility(), clock, clock_state, &ui);
    click("scan_ports");
    click("distribute_devices");
    click("start_sync_all");
    ASSERT_TRUE(wait_for_sync_end(600000)) << window->results_content().toStdString();
    const QStringList lines = export_both();

    QStringList expected_rows;
    for (const int id : {13, 1, 2, 3, 4, 5, 14, 6, 7, 8, 9, 10, 15}) {
        const bool faulty = id == 2 || id == 6 || id == 10;
        expected_rows << QStringLiteral("%1|%2").arg(id).arg(faulty ? "ERROR" : "SUCCESS");
    }
    EXPECT_EQ(sync_log_rows(), expected_rows);
    expect_clocks_follow_the_computer({2, 6, 10});
    // Every healthy station was set once: none of their answers went unread.
    for (const int id : sim::course_station_ids()) {
        if (id == 2 || id == 6 || id == 10) continue;
        const QStringList commands = time_set_commands(course->station(id).received);
        EXPECT_EQ(commands.size(), 1) << id << ": " << commands.join(' ').toStdString();
    }

    EXPECT_EQ(block_from(lines, QStringLiteral("Успешно синхронизирани устройства: 10"), 13),
              (QStringList{
                  QStringLiteral("Успешно синхронизирани устройства: 10"),
                  QStringLiteral("Неуспешни устройства: 3"),
                  QStringLiteral("Общо разпределени устройства: 13"),
                  QStringLiteral("Процент успех: 76.9%"),
                  QStringLiteral("✅ 10 устройства са успешно синхронизирани"),
                  QStringLiteral("💡 ПРЕПОРЪКИ:"),
                  QStringLiteral("1. Проверете дали всички устройства са включени"),
                  QStringLiteral("2. Уверете се, че COM портовете не се използват"),
                  QStringLiteral("3. Рестартирайте проблемните устройства"),
                  QStringLiteral("4. Използвайте 'Автоматично разпознаване' за да откриете "
                                 "реалните ID-та"),
                  QStringLiteral("📁 Експортираните файлове се записват в:"),
                  QStringLiteral("   • TXT: exports/"),
                  QStringLiteral("   • PDF: exports/"),
              }));
    EXPECT_EQ(lines.filter(QStringLiteral("✅ УСПЕШНА СИНХРОНИЗАЦИЯ!")).size(), 10);
    EXPECT_EQ(lines.filter(QStringLiteral("   ❌ ГРЕШКА: ")).size(), 3);
    EXPECT_TRUE(lines.filter(QStringLiteral("🎉")).isEmpty());
    if (const auto pdf = pdf_text()) {
        EXPECT_TRUE(pdf->contains(QStringLiteral("Неуспешни устройства: 3"))) << pdf->toStdString();
    }
}

}  // namespace
}  // namespace vedrikon::testing
