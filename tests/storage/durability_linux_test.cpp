// What is saved is on the disk when the program says so, as a power cut would find it: each
// operation runs in a process of its own under strace, and the file system calls it made
// are read back in order. A name made, renamed or removed is an entry of its folder, and
// only a flush of that folder (fsync or fdatasync on it) makes the entry survive a cut.
//
// The operations are the probes below, which this test program runs in itself, traced, in
// a folder the checking test makes and removes (elsewhere they skip).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "model/working_folders.h"
#include "reports/export_file.h"
#include "storage/config_file.h"
#include "storage/device_database.h"
#include "support/qstring_printer.h"
#include "support/recording_ui.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

const char* const folder_variable = "VEDRIKON_DURABILITY_FOLDER";

// The probes run only inside the traced process, in the folder it was given.
bool enter_probe_folder() {
    const QString folder = qEnvironmentVariable(folder_variable);
    return !folder.isEmpty() && QDir::setCurrent(folder);
}

TEST(DurabilityProbe, WorkingFolders) {
    if (!enter_probe_folder()) GTEST_SKIP() << "run by the Durability tests only";
    create_directories();
}

TEST(DurabilityProbe, ConfigurationSave) {
    if (!enter_probe_folder()) GTEST_SKIP() << "run by the Durability tests only";
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    testing::VirtualTime time;
    AppState state;
    ConfigFile config(state, time, time);
    config.load_config();  // writes the defaults
    state.shared.write([](SharedState& s) { s.actual_device_ids.set(QStringLiteral("COM3"), 13); });
    ASSERT_TRUE(config.save_config());
}

TEST(DurabilityProbe, Exports) {
    if (!enter_probe_folder()) GTEST_SKIP() << "run by the Durability tests only";
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("exports")));
    for (const char* content : {"first\n", "second, over the first\n"})
        write_export_file(QStringLiteral("exports/results.txt"), ExportFileKind::text,
                          [&](QIODevice& file) { file.write(content); });
}

TEST(DurabilityProbe, DatabaseCommits) {
    if (!enter_probe_folder()) GTEST_SKIP() << "run by the Durability tests only";
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("data")));
    testing::VirtualTime time;
    testing::RecordingUi ui;
    AppState state;
    DeviceDatabase database(state, time);
    ASSERT_TRUE(database.setup_database(ui));
    for (const int device : {13, 1, 2})
        database.update_device_in_db(ui, device, QStringLiteral("COM3"), QStringLiteral("ok"),
                                     36000, 1000);
}

// One call strace recorded: its name and its text (arguments and result).
struct Call {
    QString name;
    QString text;

    bool succeeded() const {
        static const QRegularExpression success(QStringLiteral(R"(\)\s*= 0$)"));
        return success.match(text).hasMatch();
    }
};

class TracedProbe {
  public:
    // Runs the probe in a fresh folder under strace; the calls are those of every thread, in
    // the order they were made.
    explicit TracedProbe(const QString& probe) {
        EXPECT_TRUE(folder_.isValid());
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty()) {
            ADD_FAILURE() << "strace is missing (scripts/bootstrap.sh installs it)";
            return;
        }
        const QString log = QDir(folder_.path()).filePath(QStringLiteral("strace.log"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(folder_variable), folder_.path());
        // LeakSanitizer stops the process's threads through ptrace, which strace holds.
        QStringList asan = environment.value(QStringLiteral("ASAN_OPTIONS"))
                               .split(QLatin1Char(':'), Qt::SkipEmptyParts);
        asan << QStringLiteral("detect_leaks=0");
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan.join(QLatin1Char(':')));
        process.setProcessEnvironment(environment);
        process.start(strace,
                      {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                       QStringLiteral("-o"), log, QStringLiteral("-e"),
                       QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2,link,"
                                      "linkat,unlink,unlinkat,mkdir,mkdirat"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=DurabilityProbe.") + probe});
        if (!process.waitForFinished(60'000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the probe did not end";
            return;
        }
        output_ = QString::fromUtf8(process.readAll());
        EXPECT_EQ(process.exitCode(), 0)
            << "strace or the probe failed (is ptrace allowed here?):\n"
            << output_.toStdString();
        QFile file(log);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        static const QRegularExpression call(QStringLiteral(R"(^\d+\s+([a-z0-9_]+)\((.*)$)"));
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = call.match(line);
            if (match.hasMatch()) calls_.push_back({match.captured(1), match.captured(2)});
        }
    }

    // An absolute path inside the probe's folder.
    QString path(const QString& relative) const {
        return QDir::cleanPath(QDir(folder_.path()).absoluteFilePath(relative));
    }
    const std::vector<Call>& calls() const { return calls_; }
    const QString& output() const { return output_; }

    // Whether the call at index is followed by a flush of folder before any call from
    // until_next (the next operation of the same kind) comes.
    bool folder_flushed_after(std::size_t index, const QString& folder,
                              const std::function<bool(const Call&)>& until_next) const {
        const QString descriptor = QLatin1Char('<') + path(folder) + QLatin1Char('>');
        for (std::size_t i = index + 1; i < calls_.size(); ++i) {
            const Call& c = calls_[i];
            if ((c.name == QLatin1String("fsync") || c.name == QLatin1String("fdatasync")) &&
                c.text.contains(descriptor) && c.succeeded())
                return true;
            if (until_next(c)) return false;
        }
        return false;
    }

    // The indexes of the successful calls named name whose text holds text.
    std::vector<std::size_t> find(const QStringList& names, const QString& text) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < calls_.size(); ++i)
            if (names.contains(calls_[i].name) && calls_[i].text.contains(text) &&
                calls_[i].succeeded())
                found.push_back(i);
        return found;
    }

  private:
    QTemporaryDir folder_;  // made and removed here, never by the traced process
    std::vector<Call> calls_;
    QString output_;
};

const QStringList renames = {"rename", "renameat", "renameat2"};
const QStringList unlinks = {"unlink", "unlinkat"};
const QStringList mkdirs = {"mkdir", "mkdirat"};

bool never(const Call&) {
    return false;
}

std::string trace_of(const TracedProbe& probe) {
    std::string text;
    for (const Call& c : probe.calls()) text += (c.name + ' ' + c.text + '\n').toStdString();
    return text + probe.output().toStdString();
}

TEST(Durability, NewWorkingFoldersAreFlushedIntoTheirParent) {
    const TracedProbe probe(QStringLiteral("WorkingFolders"));
    const std::vector<std::size_t> made = probe.find(mkdirs, QStringLiteral("instructions"));
    ASSERT_EQ(made.size(), 1u) << trace_of(probe);
    EXPECT_TRUE(probe.folder_flushed_after(made[0], QStringLiteral("."), never)) << trace_of(probe);
}

TEST(Durability, AConfigurationSaveFlushesTheRenameIntoTheDataFolder) {
    const TracedProbe probe(QStringLiteral("ConfigurationSave"));
    const std::vector<std::size_t> saves = probe.find(renames, QStringLiteral("config.json\""));
    ASSERT_EQ(saves.size(), 2u) << trace_of(probe);  // the defaults, then the learned ID
    for (const std::size_t save : saves)
        EXPECT_TRUE(probe.folder_flushed_after(save, QStringLiteral("data"), [](const Call& c) {
            return renames.contains(c.name);
        })) << trace_of(probe);
}

// Each export takes its name by a rename of its own side file (no link beside it that a cut
// could leave behind), flushed into the folder before the next one starts.
TEST(Durability, AnExportsNameIsFlushedIntoItsFolder) {
    const TracedProbe probe(QStringLiteral("Exports"));
    const std::vector<std::size_t> exports = probe.find(renames, QStringLiteral("results.txt\""));
    ASSERT_EQ(exports.size(), 2u) << trace_of(probe);
    for (const std::size_t done : exports)
        EXPECT_TRUE(probe.folder_flushed_after(done, QStringLiteral("exports"), [](const Call& c) {
            return renames.contains(c.name);
        })) << trace_of(probe);
    EXPECT_TRUE(probe.find({"link", "linkat"}, QStringLiteral("results.txt")).empty())
        << trace_of(probe);
    EXPECT_EQ(QDir(probe.path(QStringLiteral("exports"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("results.txt")});
}

// A commit in the journal's mode ends when the journal is deleted; the deletion is flushed
// into the data folder before the next transaction, so no cut can bring the journal back
// and roll the commit back.
TEST(Durability, EveryDatabaseCommitIsFlushedIntoTheDataFolder) {
    const TracedProbe probe(QStringLiteral("DatabaseCommits"));
    const std::vector<std::size_t> commits =
        probe.find(unlinks, QStringLiteral("rfid_database.db-journal\""));
    // The tables, the stations, then each of the three rows.
    ASSERT_GE(commits.size(), 3u) << trace_of(probe);
    for (const std::size_t commit : commits)
        EXPECT_TRUE(probe.folder_flushed_after(commit, QStringLiteral("data"), [](const Call& c) {
            return unlinks.contains(c.name);
        })) << trace_of(probe);
}

}  // namespace
}  // namespace vedrikon
