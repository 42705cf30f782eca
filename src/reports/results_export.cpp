/*
 * Turns the results log into a text file or a PDF. Both exports take the same path: the save
 * dialog gives a name, the callback delivers the log, a builder assembles the content from the
 * timestamp, the base year and the log, and a writer puts it on disk. The two builders share the
 * title, the base-year line and the closing line, so both formats carry the same wording around
 * the log. A std::exception from any of these steps ends in an error dialog instead of reaching
 * the caller.
 */
#include "reports/results_export.h"

#include <exception>

#include "devices/visible_text.h"
#include "reports/export_common.h"
#include "reports/pdf_writer.h"
#include "reports/text_file.h"

namespace vedrikon {
namespace {

const QString results_title = QStringLiteral("Ведрикон - Резултати");
const QString closing_line = QStringLiteral("📁 Файлът е запазен в папка: exports/");

QString base_year_line(int base_year) {
    return QStringLiteral("Базова година за UNIX: %1").arg(base_year);
}

}  // namespace

QString results_text(const QString& now, int base_year, const QString& log) {
    QString text;
    // The extra 512 is headroom for the heading, the two rules and the closing line. It is only a
    // hint: text that outgrows it, say through control characters written out visibly, costs a
    // reallocation and nothing else.
    text.reserve(log.size() + 512);
    text += results_title + QLatin1Char('\n');
    text += QStringLiteral("Генерирано на: ") + now + QLatin1Char('\n');
    text += base_year_line(base_year) + QLatin1Char('\n');
    text += export_rule(60) + QStringLiteral("\n\n");
    // Whatever control character reached the log is written visibly: the file is read in
    // terminals too, where a raw ESC or BEL would act and a CR would overwrite the line.
    text += visible_lines(log);
    text += QStringLiteral("\n\n") + export_rule(60) + QLatin1Char('\n');
    text += closing_line + QLatin1Char('\n');
    return text;
}

PdfDocument results_pdf_document(const QString& now, int base_year, const QString& log,
                                 bool cyrillic) {
    PdfDocument document{results_style_set(cyrillic), {}};
    // These references point into the document's own style set. log_entry is dereferenced without
    // a check, so results_style_set has to supply it for either value of cyrillic.
    const PdfStyle& title = document.styles.title;
    const PdfStyle& body = document.styles.body;
    const PdfStyle& entry = *document.styles.log_entry;

    document.add_paragraph(title, escape_markup(results_title));
    document.add_spacer(section_spacer);
    document.add_paragraph(body, escape_markup(QStringLiteral("Генерирано на: ") + now));
    document.add_paragraph(body, escape_markup(base_year_line(base_year)));
    document.add_spacer(section_spacer);
    // Control characters are made visible before the split, while the line breaks still separate
    // the lines. A log of "[10:00] a", an empty line and "b" gives two paragraphs, the first in
    // the entry style and the second in the body style, each followed by its spacer.
    for (const QString& line : split_lines(visible_lines(log))) {
        if (is_blank(line)) continue;
        // Log lines are operator and station text: they print as written.
        document.add_paragraph(line.startsWith(QLatin1Char('[')) ? entry : body,
                               escape_markup(line));
        document.add_spacer(line_spacer);
    }
    document.add_spacer(section_spacer);
    document.add_paragraph(body, escape_markup(closing_line));
    return document;
}

void export_results(const AppState& state, Prompter& prompter, const Clock& clock,
                    const std::function<QString()>& read_log) {
    try {
        const QString filename = prompter.ask_save_file_name(
            export_save_request(ExportFormat::text, QStringLiteral("rfid_sync_results"),
                                QStringLiteral("exports"), clock));
        // An empty name ends the export silently, before the log is read or anything is written.
        if (filename.isEmpty()) return;
        const QString log = read_log();
        // The timestamp is taken after the dialog has closed, so it tells when the text was built,
        // not when the export was started.
        write_text_file(filename, results_text(export_timestamp(clock),
                                               state.current_time_base().base_year, log));
        prompter.show_info(QStringLiteral("Успех"),
                           QStringLiteral("Резултатите са експортирани във файл:\n%1\n\n"
                                          "Папка: exports/")
                               .arg(filename));
    } catch (const std::exception& error) {
        prompter.show_error(QStringLiteral("Грешка"), QStringLiteral("Грешка при експорт: ") +
                                                          QString::fromUtf8(error.what()));
    }
}

void export_results_pdf(const AppState& state, Prompter& prompter, const Clock& clock,
                        const std::function<QString()>& read_log) {
    try {
        const QString filename = prompter.ask_save_file_name(
            export_save_request(ExportFormat::pdf, QStringLiteral("rfid_sync_results"),
                                QStringLiteral("exports"), clock));
        if (filename.isEmpty()) return;
        const QString log = read_log();
        // The whole document is built before write_pdf is called, so a failure while reading the
        // log or laying out paragraphs leaves an existing file as it was.
        const PdfDocument document =
            results_pdf_document(export_timestamp(clock), state.current_time_base().base_year, log,
                                 use_cyrillic_styles(state));
        // The title is passed plain here; only the paragraph text goes through escape_markup.
        write_pdf(document, filename, results_title);
        prompter.show_info(QStringLiteral("Успех"),
                           QStringLiteral("Резултатите са експортирани в PDF:\n%1\n\n"
                                          "Папка: exports/")
                               .arg(filename));
    } catch (const std::exception& error) {
        prompter.show_error(QStringLiteral("Грешка"), QStringLiteral("Грешка при експорт в PDF: ") +
                                                          QString::fromUtf8(error.what()));
    }
}

}  // namespace vedrikon
