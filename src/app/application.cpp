#include "app/application.h"

#include "app/vedrikon_real_time.h"
#include "seams/console.h"
#include "seams/process_memory.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace vedrikon {

int run_application(int argc, char** argv, SerialFacility& serial) {
    keep_freed_memory_for_reuse();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vedrikon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ведрикон"));

    QTranslator qt_translator;
    if (qt_translator.load(QLocale(QLocale::Bulgarian), QStringLiteral("qtbase"),
                           QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_translator);
    }

    static SystemClock clock;
    static KernelClockState clock_state;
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
