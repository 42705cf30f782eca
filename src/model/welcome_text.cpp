/*
 * Supplies the fixed welcome text as a list with one string per line. log_rule sets off the
 * heading, the instructions and the folder list, and the empty strings, the last one included, are
 * entries of their own. The station count, button captions and folder names are literal text, so
 * they must be edited here when those change.
 */
#include "model/welcome_text.h"

#include "model/log_text.h"

namespace vedrikon {

QStringList welcome_message_lines() {
    return {
        QStringLiteral("🎯 ВЕДРИКОН v3.0"),
        log_rule,
        QStringLiteral("Автоматична синхронизация на 13 RFID устройства"),
        QStringLiteral("Версия 3.0 - Реално време от компютъра (база 2025г.)"),
        QString(),
        QStringLiteral("⚠️ ВАЖНО: Всяко Arduino има твърдо кодиран Device ID!"),
        QStringLiteral("Синхронизацията ще работи само ако изпратим правилното ID."),
        QString(),
        QStringLiteral("Инструкции:"),
        QStringLiteral("1. Натиснете 'Автоматично разпознаване' за да откриете реалните ID-та"),
        QStringLiteral("2. Натиснете 'Разпредели устройства'"),
        QStringLiteral("3. Натиснете 'Синхр. всички'"),
        log_rule,
        QString(),
        QStringLiteral("📁 Пътища за файлове:"),
        QStringLiteral("   • Инструкции: instructions/"),
        QStringLiteral("   • Резултати: exports/"),
        QStringLiteral("   • База данни: data/"),
        QStringLiteral("   • Логове: logs/"),
        log_rule,
        QString(),
    };
}

}  // namespace vedrikon
