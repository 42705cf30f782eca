/*
 * Turns the program's arguments into an answer on the console and an exit status. The raw
 * arguments are decoded from the local 8-bit encoding, read into one action with an error text
 * where needed, and answered by printing help, version or usage. An empty result means that
 * nothing was asked and the caller should go on starting.
 */
#include "app/command_line.h"

#include <QFileInfo>

#include "seams/console.h"

namespace vedrikon {

// Three words are all it knows, so it reads them itself: Qt's parser words its errors its
// own way and ends the process with status 1, where a usage error is status 2.
CommandLine read_command_line(const QStringList& arguments) {
    CommandLine asked;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // The first request wins: "--version --help" shows the version. The loop still reads
            // on, so "--help --bad" ends as a usage error.
            if (asked.action == CommandLine::run) asked.action = CommandLine::help;
        } else if (argument == QLatin1String("--version")) {
            if (asked.action == CommandLine::run) asked.action = CommandLine::version;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // A lone "-" ends here too, while an empty argument counts as an unexpected one below.
            return {CommandLine::usage_error,
                    QStringLiteral("unknown option \"%1\"").arg(argument)};
        } else {
            return {CommandLine::usage_error,
                    QStringLiteral("unexpected argument \"%1\"").arg(argument)};
        }
    }
    return asked;
}

QString program_usage(const QString& program) {
    return QStringLiteral("Usage: %1 [--help] [--version]").arg(program);
}

QString program_help(const QString& program) {
    return program_usage(program) +
           QStringLiteral(
               "\n"
               "\n"
               "Sets the clocks of the RFID writer stations of a course, each on its own USB\n"
               "serial port, to the local time of this computer. The window is in Bulgarian.\n"
               "The program keeps its files in four folders below the current folder, which\n"
               "it creates when they are missing: data (configuration and database), exports,\n"
               "instructions and logs.\n"
               "\n"
               "  -h, --help     show this text and exit\n"
               "      --version  show the version and exit\n");
}

QString version_line(const QString& program) {
    return QStringLiteral("%1 %2").arg(program, QStringLiteral(VEDRIKON_VERSION));
}

std::optional<int> answer_command_line(int argc, char** argv) {
    // Drops the folder and the last suffix, so "bin/vedrikon.exe" is shown as "vedrikon"; argv[0]
    // must exist.
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command_line = read_command_line(arguments);
    if (command_line.action == CommandLine::run) return std::nullopt;

    use_parent_console();
    switch (command_line.action) {
        case CommandLine::help:
            // Cuts the help text's final line break, so it is handed over without one, like the
            // version and error texts.
            console_out(program_help(program).chopped(1));
            return 0;
        case CommandLine::version:
            console_out(version_line(program));
            return 0;
        default:
            // One arg() call fills all three places in a single pass, so a "%1" typed by the user
            // and quoted in the error stays as typed.
            console_err(QStringLiteral("%1: %2\n%3\nTry '%1 --help' for more information.")
                            .arg(program, command_line.error, program_usage(program)));
            return 2;
    }
}

}  // namespace vedrikon
