/*
 * Finds a font file that can print Cyrillic and makes it reachable under the fixed name
 * cyrillic_font_name. The system name picks a list of candidate paths, the first existing one is
 * loaded into Qt's font database, and a font substitution then maps the fixed name to the family
 * found. That substitution is state of the whole process, and cyrillic_font_available reads it
 * back. Failures do not leave register_cyrillic_font as exceptions derived from std::exception but
 * as a line of text in its result.
 */
#include "reports/font_registration.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QSysInfo>
#include <stdexcept>

namespace vedrikon {
namespace {

// Registers the file's face and returns its family name; throws with a message the
// operator can act on.
QString add_font_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    }
    // The id is negative when Qt rejects the data; families is then left empty, so both kinds of
    // failure meet in the check below.
    const int id = QFontDatabase::addApplicationFontFromData(file.readAll());
    const QStringList families =
        id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        // Data that was accepted but names no family is taken out again, so a failed call leaves
        // nothing registered.
        if (id >= 0) QFontDatabase::removeApplicationFont(id);
        throw std::runtime_error(
            QStringLiteral("%1: файлът не може да бъде прочетен като шрифт TrueType")
                .arg(path)
                .toStdString());
    }
    return families.first();
}

}  // namespace

QStringList font_search_paths(const QString& os_name) {
    if (os_name == QLatin1String("Windows")) {
        return {QStringLiteral("C:/Windows/Fonts/arial.ttf"),
                QStringLiteral("C:/Windows/Fonts/times.ttf"),
                QStringLiteral("C:/Windows/Fonts/DejaVuSans.ttf")};
    }
    if (os_name == QLatin1String("Linux")) {
        return {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
                QStringLiteral("/usr/share/fonts/truetype/ubuntu/Ubuntu-R.ttf")};
    }
    // Reached for every name other than the two above, such as the kernel name that
    // current_os_name passes through.
    return {QStringLiteral("/Library/Fonts/Arial.ttf"),
            QStringLiteral("/Library/Fonts/Times New Roman.ttf")};
}

QString current_os_name() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("winnt")) return QStringLiteral("Windows");
    if (kernel == QLatin1String("linux")) return QStringLiteral("Linux");
    return kernel;
}

FontRegistration register_cyrillic_font(const QStringList& paths) {
    FontRegistration result;
    try {
        for (const QString& path : paths) {
            if (!QFileInfo::exists(path)) continue;
            const QString family = add_font_file(path);
            // The exports ask for cyrillic_font_name; the font database answers with
            // this family, whose installed bold face (if any) serves bold mark-up.
            QFont::removeSubstitutions(cyrillic_font_name);
            // Inserting appends to a list that already exists, so the removal before it makes this
            // family the only substitute when registration runs again.
            QFont::insertSubstitution(cyrillic_font_name, family);
            result.registered = true;
            result.font_path = path;
            result.family = family;
            result.console_line = QStringLiteral("✅ Регистриран шрифт за кирилица: ") + path;
            return result;
        }
        // Reached only when no path exists, which includes an empty list; registered stays false.
        result.console_line = QStringLiteral(
            "⚠️ Не е намерен шрифт за кирилица, ще се използва "
            "Helvetica");
    } catch (const std::exception& error) {
        result.console_line = QStringLiteral(
                                  "⚠️ Грешка при регистриране на шрифт за "
                                  "кирилица: ") +
                              QString::fromUtf8(error.what());
    }
    return result;
}

bool cyrillic_font_available() {
    return !QFont::substitutes(cyrillic_font_name).isEmpty();
}

}  // namespace vedrikon
