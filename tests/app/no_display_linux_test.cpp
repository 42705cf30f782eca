// Started where there is no display, the program says so in one line and ends with exit
// status 1, before it makes anything; Qt alone would abort with a core dump.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

struct ProgramRun {
    // Stays -1 when the program had to be killed or crashed, so neither can pass for an ordinary
    // exit status.
    int exit_code = -1;
    QString err;
    // Names of whatever the program left in its working folder; empty when it made nothing.
    QStringList made;
};

// Runs the program in a fresh folder, with only the display variables given here, and collects its
// outcome.
ProgramRun run_without_display(const QString& program, const std::map<QString, QString>& display) {
    QTemporaryDir folder;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed first, so that the desktop session running the tests cannot supply a display; the
    // case's own values go in afterwards.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : display) environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    // The programs are looked for one folder above the test's own executable.
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + program);
    ProgramRun run;
    // A program that did open a window would keep running. After 30 seconds it is killed and
    // waited for, and the untouched defaults are returned.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = QString::fromUtf8(process.readAllStandardError());
    // Has to be listed before returning, because the temporary folder is deleted with its object.
    run.made = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    return run;
}

TEST(NoDisplay, TheProgramsSaySoInOneLineAndEndWithStatusOne) {
    struct Case {
        const char* program;
        std::map<QString, QString> display;
        QString line;
    };
    const QString none = QStringLiteral(
        ": Няма графичен екран (DISPLAY и WAYLAND_DISPLAY не са зададени): "
        "прозорецът не може да се отвори. Стартирайте програмата от графичния "
        "работен плот.\n");
    const QString unreachable = QStringLiteral(
        ": Графичният екран не отговаря (DISPLAY=:4711): прозорецът не може да се отвори.\n");
    const Case cases[] = {
        {"vedrikon", {}, "vedrikon" + none},
        {"vedrikon-demo", {}, "vedrikon-demo" + none},
        // A display named where no X server listens: Qt's own lines are held back.
        {"vedrikon", {{"DISPLAY", ":4711"}}, "vedrikon" + unreachable},
        {"vedrikon", {{"DISPLAY", ":4711"}, {"QT_QPA_PLATFORM", "xcb"}}, "vedrikon" + unreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        SCOPED_TRACE(c.display.empty() ? "nothing named" : c.display.begin()->second.toStdString());
        const ProgramRun run = run_without_display(QString::fromLatin1(c.program), c.display);
        EXPECT_EQ(run.exit_code, 1);
        // All of standard error is compared, so one extra line from Qt fails the case as surely as
        // a wrong message.
        EXPECT_EQ(run.err, c.line);
        EXPECT_EQ(run.made, QStringList());
    }
}

}  // namespace
}  // namespace vedrikon
