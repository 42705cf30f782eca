#include "app/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <exception>

#include "app/platform_setup.h"
#include "app/vedrikon_real_time.h"
#include "seams/console.h"
#include "seams/process_memory.h"
#include "seams/text_locale.h"

namespace vedrikon {

void prepare_application(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("vedrikon"));
    // No display name: Qt's platform plugins append it to every window title that does not
    // end with it (" — Ведрикон"), and the titles must read exactly as they are written.
    // The desktop file name ties the windows to the menu entry and its icon instead.
    QGuiApplication::setDesktopFileName(QStringLiteral("vedrikon"));

    auto* qt_translator = new QTranslator(&app);
    if (qt_translator->load(QLocale(QLocale::Bulgarian), QStringLiteral("qtbase"),
                            QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(qt_translator);
    }
}

int run_application(int argc, char** argv, SerialFacility& serial) {
    choose_utf8_locale();
    keep_freed_memory_for_reuse();
    prepare_platform();
    QApplication app(argc, argv);
    prepare_application(app);

    static SystemClock clock;
    static OsClockState clock_state;
    VedrikonRealTime* window = nullptr;
    try {
        window = new VedrikonRealTime(serial, clock, clock_state);
    } catch (const std::exception& error) {
        console_err(QStringLiteral("Грешка при стартиране: ") + QString::fromUtf8(error.what()));
        return 1;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    return QApplication::exec();
}

}  // namespace vedrikon
