// The program's command line: --help and --version answered on the terminal before
// anything is made, anything else refused with the usage.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

// Each row holds the arguments without the program name, the action they must lead to and the
// exact error text, which is empty unless the action is usage_error.
TEST(CommandLine, ReadsHelpVersionAndRefusesTheRest) {
    struct Case {
        QStringList arguments;
        CommandLine::Action action;
        QString error;
    };
    // Between --help and --version the first one wins, but a bad argument anywhere beats both:
    // "--help -x" is an error about -x. When several are bad the first is named, so "-platform
    // offscreen" complains of -platform. A word without a leading dash gets the other wording,
    // "unexpected argument".
    const Case cases[] = {
        {{}, CommandLine::run, {}},
        {{"--help"}, CommandLine::help, {}},
        {{"-h"}, CommandLine::help, {}},
        {{"--version"}, CommandLine::version, {}},
        {{"--version", "--help"}, CommandLine::version, {}},  // the first asked is answered
        {{"--frobnicate"}, CommandLine::usage_error, "unknown option \"--frobnicate\""},
        {{"--help=yes"}, CommandLine::usage_error, "unknown option \"--help=yes\""},
        {{"-platform", "offscreen"}, CommandLine::usage_error, "unknown option \"-platform\""},
        {{"--help", "-x"}, CommandLine::usage_error, "unknown option \"-x\""},
        {{"COM3"}, CommandLine::usage_error, "unexpected argument \"COM3\""},
    };
    for (const Case& c : cases) {
        // EXPECT failures do not stop the loop, so the trace tells which row failed.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine read = read_command_line(c.arguments);
        EXPECT_EQ(read.action, c.action);
        EXPECT_EQ(read.error, c.error);
    }
}

// The built program, at the top of the build folder.
QString program() {
    // The tests run from a folder one level below the program. The bare name is returned without
    // checking that it exists.
    const QString base = QCoreApplication::applicationDirPath() + QStringLiteral("/../vedrikon");
    return QFileInfo::exists(base + QStringLiteral(".exe")) ? base + QStringLiteral(".exe") : base;
}

struct ProgramRun {
    // Stays -1 when the program did not start, crashed or ran out of time, so such a run cannot
    // pass for exit status 0 or 2.
    int exit_code = -1;
    QString out;
    QString err;
    QStringList made;  // what the run left in its working folder
};

// Runs the program in an empty folder of its own, with no display named: an answer on
// the terminal needs none.
ProgramRun run_program(const QStringList& arguments) {
    // Declared before the process so that it is destroyed after it. The folder is deleted on
    // return, which is why its contents are listed into the result first.
    QTemporaryDir folder;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(program(), arguments);
    ProgramRun run;
    // A run that has not ended within 30 seconds is killed, and the second wait lets it end before
    // the QProcess is destroyed.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, so the exit status is asked first.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Line ends are reduced to "\n" so that the same expected texts hold on Windows.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).replace("\r\n", "\n");
    run.err = QString::fromUtf8(process.readAllStandardError()).replace("\r\n", "\n");
    run.made = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    return run;
}

TEST(ProgramCommandLine, HelpAndVersionAnswerOnStandardOutputAndMakeNothing) {
    // Stops with the path looked for; without it a missing program would only show up as exit code
    // -1 and empty output.
    ASSERT_TRUE(QFileInfo::exists(program())) << program().toStdString();
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const ProgramRun help = run_program({QString::fromLatin1(option)});
        EXPECT_EQ(help.exit_code, 0);
        // This ties the output to program_help, which would also pass if that text itself were
        // wrong. The two literal checks below pin the wording.
        EXPECT_EQ(help.out, program_help(QStringLiteral("vedrikon")));
        EXPECT_TRUE(help.out.startsWith("Usage: vedrikon [--help] [--version]\n\n"));
        EXPECT_TRUE(help.out.contains("  -h, --help     show this text and exit\n"));
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.made, QStringList());
    }
    const ProgramRun version = run_program({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // The version is written out here, so a new program version needs this line changed too.
    EXPECT_EQ(version.out, "vedrikon 3.0\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.made, QStringList());
}

TEST(ProgramCommandLine, AnythingElseIsAUsageErrorWithExitStatusTwo) {
    const ProgramRun unknown = run_program({"--colour"});
    EXPECT_EQ(unknown.exit_code, 2);
    // The whole message is pinned once here. The stray argument below checks only its first line,
    // the part that differs.
    EXPECT_EQ(unknown.err,
              "vedrikon: unknown option \"--colour\"\n"
              "Usage: vedrikon [--help] [--version]\n"
              "Try 'vedrikon --help' for more information.\n");
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(unknown.made, QStringList());

    const ProgramRun stray = run_program({"data"});
    EXPECT_EQ(stray.exit_code, 2);
    EXPECT_TRUE(stray.err.startsWith("vedrikon: unexpected argument \"data\"\n"))
        << stray.err.toStdString();
    EXPECT_EQ(stray.made, QStringList());
}

}  // namespace
}  // namespace vedrikon
