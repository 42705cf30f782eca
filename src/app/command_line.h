#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vedrikon {

// What the program's own command line asks for. Read before anything else happens, so
// that an answer on the terminal neither opens the window nor makes the working folders.
struct CommandLine {
    enum Action { run, help, version, usage_error };
    Action action = run;
    QString error;  // for usage_error: what was wrong, in one line
};

// Reads the arguments that follow the program's name: --help (-h), --version, nothing
// else. An unknown option or any other argument is a usage error.
CommandLine read_command_line(const QStringList& arguments);

// "Usage: vedrikon [--help] [--version]"
QString program_usage(const QString& program);
// The --help text, ending with a line break.
QString program_help(const QString& program);
// The --version line, "vedrikon 3.0", with the program's name as it was started.
QString version_line(const QString& program);

// Answers --help, --version and a usage error on the console (standard output, or the
// usage on standard error with exit status 2) and returns the exit status; nothing when
// the program is to run. On Windows a window program first takes its parent's console.
std::optional<int> answer_command_line(int argc, char** argv);

}  // namespace vedrikon
