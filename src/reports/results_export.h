#pragma once

#include <QString>
#include <functional>

#include "model/app_state.h"
#include "reports/pdf_document.h"
#include "seams/clock.h"
#include "seams/operator_ui.h"

namespace vedrikon {

// The text file of the results log, with "\n" line breaks. log is the log's content as
// exported: every line plus one more line break. Control characters other than the line
// breaks and tabs are written visibly (visible_lines), in the PDF as well.
QString results_text(const QString& now, int base_year, const QString& log);

// The results PDF as data: stamped lines in the log-entry style, the others in the body
// style, blank lines left out, every line followed by a 0.02-inch spacer.
PdfDocument results_pdf_document(const QString& now, int base_year, const QString& log,
                                 bool cyrillic);

// The "📄 Експорт TXT" and "📑 Експорт PDF" buttons of the results section: ask for a
// file, read the log (after the dialog, so lines added meanwhile are in), write, report.
void export_results(const AppState& state, Prompter& prompter, const Clock& clock,
                    const std::function<QString()>& read_log);
void export_results_pdf(const AppState& state, Prompter& prompter, const Clock& clock,
                        const std::function<QString()>& read_log);

}  // namespace vedrikon
