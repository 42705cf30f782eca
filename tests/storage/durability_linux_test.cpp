// What is saved is on the disk when the program says so, as a power cut would find it: each
// operation runs in a process of its own under strace, and the file system calls it made
// are read back in order. A file's bytes survive a cut once the file is flushed (fsync or
// fdatasync on it); a name made, renamed or removed is an entry of its folder, and only a
// flush of that folder makes the entry survive. So a file that takes a name by a rename is
// flushed before it, and the folder after it.
//
// The operations are the probes in durability_probes_linux.cpp, which this test program
// runs in itself, traced.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

// One call strace recorded: its name and its text (arguments and result).
struct Call {
    QString name;
    QString text;

    bool succeeded() const {
        static const QRegularExpression success(QStringLiteral(R"(\)\s*= \d+(<[^>]*>)?$)"));
        return success.match(text).hasMatch();
    }
};

bool is_flush(const Call& c) {
    return (c.name == QLatin1String("fsync") || c.name == QLatin1String("fdatasync")) &&
           c.succeeded();
}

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
        environment.insert(QStringLiteral("VEDRIKON_DURABILITY_FOLDER"), folder_.path());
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
                                      "linkat,unlink,unlinkat,mkdir,mkdirat,ftruncate,openat,"
                                      "write,pwrite64"),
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

    // How strace -y names a descriptor open on the file or folder at relative.
    QString descriptor(const QString& relative) const {
        return QLatin1Char('<') + path(relative) + QLatin1Char('>');
    }

    // Whether c is a flush of the file or folder at relative.
    bool is_flush_of(const Call& c, const QString& relative) const {
        return is_flush(c) && c.text.contains(descriptor(relative));
    }

    // Whether a flush of the file or folder at relative comes after the call at index,
    // before any call for which until_next holds (the next operation of the same kind).
    bool flushed_after(std::size_t index, const QString& relative,
                       const std::function<bool(const Call&)>& until_next) const {
        for (std::size_t i = index + 1; i < calls_.size(); ++i) {
            if (is_flush_of(calls_[i], relative)) return true;
            if (until_next(calls_[i])) return false;
        }
        return false;
    }

    // Whether the file at relative, written before the call at index, was flushed after
    // its last write and before that call.
    bool flushed_before(std::size_t index, const QString& relative) const {
        const QString file = descriptor(relative);
        std::size_t i = index;
        const auto writes_to_file = [&file](const Call& c) {
            // "5</path/of/the/file>, ...": the descriptor written to comes first.
            return c.name.contains(QLatin1String("write")) &&
                   c.text.mid(c.text.indexOf(QLatin1Char('<'))).startsWith(file);
        };
        while (i > 0 && !writes_to_file(calls_[i - 1])) --i;
        if (i == 0) return false;  // never written
        for (; i < index; ++i)
            if (is_flush_of(calls_[i], relative)) return true;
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

bool is_rename(const Call& c) {
    return renames.contains(c.name);
}

// The names a rename's text gives, from and to, as written (relative to the probe's folder).
QStringList renamed_names(const Call& c) {
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    QStringList names;
    for (auto match = quoted.globalMatch(c.text); match.hasNext();)
        names << match.next().captured(1);
    return names;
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
    EXPECT_TRUE(probe.flushed_after(made[0], QStringLiteral("."), never)) << trace_of(probe);
}

// Every file that takes its name by a rename (a configuration save, an export) is flushed
// after its last write and before the rename, and the rename is flushed into the folder
// before the next one: the name never leads to a file that a cut would find empty.
TEST(Durability, EverySaveAndExportIsFlushedBeforeItsRenameAndIntoItsFolderAfter) {
    const struct {
        const char* probe;
        QString name;  // what each save or export renames its side file to
        QString folder;
        std::size_t renames;
    } cases[] = {
        // The defaults, then the learned ID.
        {"ConfigurationSave", QStringLiteral("data/config.json"), QStringLiteral("data"), 2},
        // The first export, then one over it.
        {"Exports", QStringLiteral("exports/results.txt"), QStringLiteral("exports"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        const TracedProbe probe(QString::fromLatin1(c.probe));
        const std::vector<std::size_t> done =
            probe.find(renames, QLatin1Char('/') + QFileInfo(c.name).fileName() + QLatin1Char('"'));
        ASSERT_EQ(done.size(), c.renames) << trace_of(probe);
        for (const std::size_t rename : done) {
            const QStringList names = renamed_names(probe.calls()[rename]);
            ASSERT_EQ(names.size(), 2) << probe.calls()[rename].text.toStdString();
            EXPECT_EQ(probe.path(names[1]), probe.path(c.name));
            EXPECT_TRUE(probe.flushed_before(rename, names[0])) << names[0].toStdString() << '\n'
                                                                << trace_of(probe);
            EXPECT_TRUE(probe.flushed_after(rename, c.folder, is_rename)) << trace_of(probe);
        }
    }
}

// An export takes its name by a rename of its own side file (no link beside it that a cut
// could leave behind), and nothing else is left in the folder.
TEST(Durability, AnExportLeavesNothingButItsName) {
    const TracedProbe probe(QStringLiteral("Exports"));
    EXPECT_TRUE(probe.find({"link", "linkat"}, QStringLiteral("results.txt")).empty())
        << trace_of(probe);
    EXPECT_EQ(QDir(probe.path(QStringLiteral("exports"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("results.txt")});
}

// What is found where the configuration should be and cannot be opened is moved aside at
// start; the move is flushed into the data folder before the start goes on to anything
// that could be saved over the name.
TEST(Durability, AConfigurationMovedAsideIsFlushedIntoTheDataFolder) {
    const TracedProbe probe(QStringLiteral("UnreadableConfigurationMovedAside"));
    const std::vector<std::size_t> moved =
        probe.find(renames, QStringLiteral("data/config_unreadable_"));
    ASSERT_EQ(moved.size(), 1u) << trace_of(probe);
    EXPECT_TRUE(probe.flushed_after(moved[0], QStringLiteral("data"), is_rename))
        << trace_of(probe);
}

// A plain file that cannot be used is copied aside at start: the copy is flushed (its
// bytes) and its name is flushed into the data folder before the start says where it is
// kept ("💾 …" on the console), so that what it says holds after a cut.
TEST(Durability, AConfigurationCopiedAsideIsOnTheDiskBeforeItIsAnnounced) {
    const TracedProbe probe(QStringLiteral("UnreadableConfigurationCopiedAside"));
    std::vector<std::size_t> named =
        probe.find({"linkat", "link"}, QStringLiteral("data/config_unreadable_"));
    for (const std::size_t renamed : probe.find(renames, QStringLiteral("data/config_unreadable_")))
        named.push_back(renamed);
    ASSERT_EQ(named.size(), 1u) << trace_of(probe);
    const auto announcement = [](const Call& c) {
        return c.name == QLatin1String("write") && c.text.startsWith(QLatin1String("1<"));
    };
    EXPECT_TRUE(probe.flushed_after(named[0], QStringLiteral("data"), announcement))
        << trace_of(probe);
}

// A commit in the journal's truncating mode ends when the journal is cut to nothing; the
// journal is flushed right after (its size is the file's own, not an entry of the folder),
// before the journal is written again or anything else is written, so no cut can bring its
// content back and roll the commit back. The journal's name is flushed into the folder
// before the first commit ends and is never removed again. A database an earlier version
// kept in the deleting mode is committed to the same way.
TEST(Durability, EveryDatabaseCommitEndsWithTheEmptiedJournalFlushed) {
    const struct {
        const char* probe;
        std::size_t commits;  // at least
    } cases[] = {
        {"DatabaseCommits", 5},  // the tables, the stations, then each of the three rows
        {"DatabaseFromAnEarlierVersion", 3},
    };
    const QString journal = QStringLiteral("data/rfid_database.db-journal");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        const TracedProbe probe(QString::fromLatin1(c.probe));
        const QString journal_descriptor = probe.descriptor(journal);
        std::vector<std::size_t> commits;
        for (const std::size_t cut : probe.find({"ftruncate"}, journal_descriptor))
            if (probe.calls()[cut].text.contains(QStringLiteral(", 0)"))) commits.push_back(cut);
        ASSERT_GE(commits.size(), c.commits) << trace_of(probe);
        for (const std::size_t commit : commits)
            EXPECT_TRUE(probe.flushed_after(commit, journal, [](const Call& call) {
                return call.name.contains(QLatin1String("write")) ||
                       call.name == QLatin1String("ftruncate");
            })) << trace_of(probe);

        const std::vector<std::size_t> made =
            probe.find({"openat"}, QStringLiteral("rfid_database.db-journal\", O_RDWR|O_CREAT"));
        ASSERT_FALSE(made.empty()) << trace_of(probe);
        EXPECT_TRUE(probe.flushed_after(made[0], QStringLiteral("data"), [&](const Call& call) {
            return call.name == QLatin1String("ftruncate");
        })) << trace_of(probe);
        for (const std::size_t removed :
             probe.find(unlinks, QStringLiteral("rfid_database.db-journal")))
            EXPECT_LT(removed, commits[0]) << trace_of(probe);  // the earlier version's only
        EXPECT_EQ(QFileInfo(probe.path(journal)).size(), 0);
    }
}

}  // namespace
}  // namespace vedrikon
