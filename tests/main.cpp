#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "seams/text_locale.h"

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    // Qt keeps its runtime files in XDG_RUNTIME_DIR, a folder of the user's own (mode 0700);
    // finding the variable unset, as under CI or ssh, it warns on standard error at every
    // start and falls back to a folder in /tmp. Each test program gets a private one for as
    // long as it runs, made 0700 by QTemporaryDir, whatever the session has: no test touches
    // a desktop session's folder, and the programs a test starts (the demo, the station
    // server) inherit it. Windows has no such variable; setting it there changes nothing.
    // Static, so that it is removed at std::exit too, as a death test's own process ends.
    static const QTemporaryDir runtime_folder(QDir::tempPath() +
                                              QStringLiteral("/vedrikon-test-runtime-XXXXXX"));
    if (runtime_folder.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_folder.path()));
    // Widget tests need a platform; the offscreen one needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
