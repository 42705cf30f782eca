#include "app/application.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <exception>
#include <vector>

#include "app/platform_setup.h"
#include "app/title_room_style.h"
#include "app/vedrikon_real_time.h"
#include "seams/console.h"
#include "seams/process_memory.h"
#include "seams/text_locale.h"

// Resources of a static library are only linked in when something initialises them.
static void init_app_resources() {
    Q_INIT_RESOURCE(app);
}

namespace vedrikon {
namespace {

// While Qt connects to the window system, its messages are held back: when the
// connection fails (a display named but not answering), Qt would write several lines
// and abort with a core dump; the operator gets one line and exit status 1 instead.
// When it succeeds, the held messages go out as Qt wrote them.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QtMessageHandler qt_message_handler = nullptr;
std::vector<HeldMessage> held_messages;

QString program_name;  // as started, for the line said when no window can open

void hold_or_end(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        console_err(program_name + QStringLiteral(": ") + unreachable_display());
        std::_Exit(1);
    }
    held_messages.push_back({type, QByteArray(context.category), text});
}

void release_held_messages() {
    qInstallMessageHandler(qt_message_handler);
    for (const HeldMessage& message : held_messages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_handler(message.type, context, message.text);
    }
    held_messages.clear();
}

// Every font of the window, the application's default and those the widgets ask for by
// name, tries the colour emoji faces before the system's own fallbacks.
void prefer_colour_emoji() {
    const QStringList emoji = colour_emoji_families();
    if (emoji.isEmpty()) return;
    QFont font = QApplication::font();
    // Named as installed ("Sans Serif" is an alias, which a list of families does not
    // resolve: every letter would come from the emoji face).
    QStringList families{QFontInfo(font).family()};
    for (const QString& family : emoji)
        if (!families.contains(family)) families << family;
    font.setFamilies(families);
    QApplication::setFont(font);
}

}  // namespace

QIcon program_icon() {
    init_app_resources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vedrikon-%1.png").arg(size), QSize(size, size));
    return icon;
}

void prepare_application(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("vedrikon"));
    // No display name: Qt's platform plugins append it to every window title that does not
    // end with it (" — Ведрикон"), and the titles must read exactly as they are written.
    // The desktop file name ties the windows to the menu entry and its icon instead.
    QGuiApplication::setDesktopFileName(QStringLiteral("vedrikon"));
    // Every window's own icon, for task bars and window switchers that do not look the
    // desktop file up (and for the program started outside any menu).
    QApplication::setWindowIcon(program_icon());
    prefer_colour_emoji();
    QApplication::setStyle(new TitleRoomStyle);  // owned by the application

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
    program_name = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    if (const auto missing = missing_display()) {
        console_err(program_name + QStringLiteral(": ") + *missing);
        return 1;
    }
    prepare_platform();
    qt_message_handler = qInstallMessageHandler(hold_or_end);
    QApplication app(argc, argv);
    release_held_messages();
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
