/*
 * Exports the operator manual as a text file or a PDF. Both exports take the same path: ask for a
 * file name, build the whole content in memory from the time, the base year and the manual text,
 * write it, then tell the operator how it went. The two builders take plain values and touch
 * neither files nor dialogs. The text version copies the manual unchanged, while the PDF version
 * splits it into lines and gives each a style according to its classification.
 */
#include "reports/instructions_export.h"

#include <exception>

#include "reports/export_common.h"
#include "reports/pdf_writer.h"
#include "reports/text_file.h"

namespace vedrikon {
namespace {

// Serves as the heading of both exports and as the title in the PDF's document properties.
const QString instructions_title = QStringLiteral("Ведрикон - Инструкции");

QString base_year_line(int base_year) {
    return QStringLiteral("Базова година за UNIX: %1").arg(base_year);
}

}  // namespace

QStringList paths_block_lines() {
    return {QStringLiteral("📄 Инструкции (TXT): instructions/ (текущата папка)"),
            QStringLiteral("📑 Инструкции (PDF): instructions/ (текущата папка)"),
            QStringLiteral("📊 Резултати (TXT): exports/"),
            QStringLiteral("📊 Резултати (PDF): exports/"),
            QStringLiteral("🗄️ База данни: data/rfid_database.db"),
            QStringLiteral("⚙️ Конфигурация: data/config.json"),
            QStringLiteral("📋 Логове: logs/")};
}

// The first match wins: a line that starts with a heading mark and also contains "ПРОБЛЕМ:" is a
// heading. With leading spaces, "СТЪПКА" no longer matches and the line becomes body, while
// "ПРОБЛЕМ:" and "РЕШЕНИЕ:" are found anywhere in the line.
InstructionLine classify_instruction_line(const QString& line) {
    if (is_blank(line)) return InstructionLine::blank;
    for (const char* mark : {"📋", "🎯", "🔌", "📁"}) {
        if (line.startsWith(QString::fromUtf8(mark))) return InstructionLine::heading;
    }
    if (line.startsWith(QStringLiteral("СТЪПКА")) || line.contains(QStringLiteral("ПРОБЛЕМ:")) ||
        line.contains(QStringLiteral("РЕШЕНИЕ:"))) {
        return InstructionLine::bold;
    }
    // Twenty "=" at the start are enough, whatever follows; a line of 19 is printed as body text.
    if (line.startsWith(export_rule(20))) return InstructionLine::rule;
    return InstructionLine::body;
}

QString instructions_text_file(const QString& now, int base_year,
                               const QString& instructions_text) {
    QString text;
    text += instructions_title + QLatin1Char('\n');
    text += export_rule(60) + QLatin1Char('\n');
    text += QStringLiteral("Генерирано на: ") + now + QLatin1Char('\n');
    text += base_year_line(base_year) + QLatin1Char('\n');
    text += export_rule(60) + QStringLiteral("\n\n");
    // The text so far ends in an empty line, so this break leaves two empty lines above the
    // heading.
    text += QLatin1Char('\n') + paths_heading + QLatin1Char('\n');
    text += export_rule(40) + QLatin1Char('\n');
    for (const QString& line : paths_block_lines()) text += line + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += export_rule(60) + QStringLiteral("\n\n");
    // Appended as it stands, with no line break added, so the file ends exactly as the manual text
    // does.
    text += instructions_text;
    return text;
}

PdfDocument instructions_pdf_document(const QString& now, int base_year,
                                      const QString& instructions_text, bool cyrillic) {
    // The references below point into this document's own style set. They stay valid because only
    // the flow grows from here on. Reading heading without a check relies on
    // instructions_style_set always filling it; results_style_set leaves it empty.
    PdfDocument document{instructions_style_set(cyrillic), {}};
    const PdfStyle& title = document.styles.title;
    const PdfStyle& body = document.styles.body;
    const PdfStyle& heading = *document.styles.heading;

    document.add_paragraph(title, escape_markup(instructions_title));
    document.add_spacer(section_spacer);
    document.add_paragraph(body, escape_markup(QStringLiteral("Генерирано на: ") + now));
    document.add_paragraph(body, escape_markup(base_year_line(base_year)));
    document.add_spacer(section_spacer);
    document.add_paragraph(heading, escape_markup(paths_heading));
    for (const QString& line : paths_block_lines()) {
        document.add_paragraph(body, escape_markup(line));
    }
    document.add_spacer(section_spacer);
    for (const QString& line : split_lines(instructions_text)) {
        switch (classify_instruction_line(line)) {
            case InstructionLine::blank:
                // Continues the loop over the lines, not just the switch, so a blank line skips
                // the spacer at the end and takes no room in the PDF.
                continue;
            case InstructionLine::heading:
                document.add_paragraph(heading, escape_markup(line));
                break;
            case InstructionLine::bold:
                // The line is escaped before the tags go round it; the other way round the tags
                // themselves would be printed as text.
                document.add_paragraph(body, QStringLiteral("<b>%1</b>").arg(escape_markup(line)));
                break;
            case InstructionLine::rule:
                // The "=" characters are not printed. With the line spacer that follows, a rule
                // becomes 7.2 + 1.44 = 8.64 points of empty space.
                document.add_spacer(rule_spacer);
                break;
            case InstructionLine::body:
                document.add_paragraph(body, escape_markup(line));
                break;
        }
        document.add_spacer(line_spacer);
    }
    return document;
}

void export_instructions_txt(const AppState& state, Prompter& prompter, const Clock& clock,
                             const QString& instructions_text) {
    try {
        const QString filename = prompter.ask_save_file_name(
            export_save_request(ExportFormat::text, QStringLiteral("rfid_instructions"),
                                QStringLiteral("instructions"), clock));
        // An empty name ends the export silently, with neither a success nor an error message.
        if (filename.isEmpty()) return;
        // The clock is read again after the dialog closes, so the time in the header can be later
        // than the stamp in the proposed file name.
        write_text_file(filename, instructions_text_file(export_timestamp(clock),
                                                         state.current_time_base().base_year,
                                                         instructions_text));
        prompter.show_info(QStringLiteral("Успех"),
                           QStringLiteral("Инструкциите са експортирани във файл:\n%1\n\n"
                                          "Папка: instructions/")
                               .arg(filename));
    } catch (const std::exception& error) {
        // Catches failures of the dialog, the building and the writing alike, so they reach the
        // operator as a message instead of leaving this function.
        prompter.show_error(QStringLiteral("Грешка"), QStringLiteral("Грешка при експорт: ") +
                                                          QString::fromUtf8(error.what()));
    }
}

void export_instructions_pdf(const AppState& state, Prompter& prompter, const Clock& clock,
                             const QString& instructions_text) {
    try {
        const QString filename = prompter.ask_save_file_name(
            export_save_request(ExportFormat::pdf, QStringLiteral("rfid_instructions"),
                                QStringLiteral("instructions"), clock));
        if (filename.isEmpty()) return;
        // The document is complete before write_pdf is called, so a failure while building it
        // leaves an existing file of that name untouched.
        const PdfDocument document =
            instructions_pdf_document(export_timestamp(clock), state.current_time_base().base_year,
                                      instructions_text, use_cyrillic_styles(state));
        write_pdf(document, filename, instructions_title);
        prompter.show_info(QStringLiteral("Успех"),
                           QStringLiteral("Инструкциите са експортирани в PDF:\n%1\n\n"
                                          "Папка: instructions/")
                               .arg(filename));
    } catch (const std::exception& error) {
        prompter.show_error(QStringLiteral("Грешка"), QStringLiteral("Грешка при експорт в PDF: ") +
                                                          QString::fromUtf8(error.what()));
    }
}

}  // namespace vedrikon
