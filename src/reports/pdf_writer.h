#pragma once

#include <QString>

#include "reports/pdf_document.h"

namespace vedrikon {

// Lays the document out on A4 portrait pages with 72-point margins and writes it to
// path, replacing any file there whole or not at all (write_export_file). Pages carry no
// header, footer or page number. Throws std::runtime_error with the failure's message text.
void write_pdf(const PdfDocument& document, const QString& path, const QString& title = {});

}  // namespace vedrikon
