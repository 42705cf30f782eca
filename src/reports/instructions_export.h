#pragma once

#include <QString>
#include <QStringList>

#include "model/app_state.h"
#include "reports/pdf_document.h"
#include "seams/clock.h"
#include "seams/operator_ui.h"

namespace vedrikon {

// The folders and files the program uses, listed ahead of the manual in both exports.
inline const QString paths_heading = QStringLiteral("📁 ПЪТИЩА ЗА ЗАПАЗЕНИТЕ ФАЙЛОВЕ:");
QStringList paths_block_lines();

enum class InstructionLine { blank, heading, bold, rule, body };

// How the PDF export reads one line of the manual, tested in this order on the line as
// it stands (leading spaces included): heading, bold, rule, body.
InstructionLine classify_instruction_line(const QString& line);

// The text file of the manual, "\n" line breaks. instructions_text is the window's
// content: the manual followed by one more line break.
QString instructions_text_file(const QString& now, int base_year, const QString& instructions_text);

// The manual PDF as data.
PdfDocument instructions_pdf_document(const QString& now, int base_year,
                                      const QString& instructions_text, bool cyrillic);

// The two export buttons of the instructions window.
void export_instructions_txt(const AppState& state, Prompter& prompter, const Clock& clock,
                             const QString& instructions_text);
void export_instructions_pdf(const AppState& state, Prompter& prompter, const Clock& clock,
                             const QString& instructions_text);

}  // namespace vedrikon
