// Text for the exports, any bytes: the results log and the manual made into the PDF
// documents (their paragraphs' mark-up) and the text files, and the PDF written. Every
// paragraph's mark-up must read back as the text it was made from.
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

#include "devices/visible_text.h"
#include "fuzz_support.h"
#include "reports/instructions_export.h"
#include "reports/pdf_writer.h"
#include "reports/results_export.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// The text a paragraph's mark-up stands for, or an abort on anything but <b>, </b> and
// the three entities.
QString text_of(const QString& markup) {
    QString text;
    for (qsizetype i = 0; i < markup.size();) {
        const QStringView rest = QStringView(markup).sliced(i);
        if (rest.startsWith(u"<b>")) {
            i += 3;
        } else if (rest.startsWith(u"</b>")) {
            i += 4;
        } else if (rest.startsWith(u"&lt;")) {
            text += QLatin1Char('<'), i += 4;
        } else if (rest.startsWith(u"&gt;")) {
            text += QLatin1Char('>'), i += 4;
        } else if (rest.startsWith(u"&amp;")) {
            text += QLatin1Char('&'), i += 5;
        } else {
            check(markup[i] != QLatin1Char('<') && markup[i] != QLatin1Char('&') &&
                  markup[i] != QLatin1Char('>'));
            text += markup[i++];
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vedrikon;
    if (size == 0) return 0;
    // The first byte picks the document, the style set and whether the PDF is written;
    // the rest is the text.
    const bool manual = data[0] & 1;
    const bool cyrillic = data[0] & 2;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    const QString now = QStringLiteral("2025-06-15 15:06:40");

    check(text_of(escape_markup(text)) == text);
    const PdfDocument document = manual ? instructions_pdf_document(now, 2025, text, cyrillic)
                                        : results_pdf_document(now, 2025, text, cyrillic);
    for (const PdfFlowItem& item : document.flow) {
        if (const auto* paragraph = std::get_if<PdfParagraph>(&item)) {
            check(document.find_style(paragraph->style) != nullptr);
            const QString shown = text_of(paragraph->markup);
            if (!manual) check(visible_lines(shown) == shown);  // nothing left to act
        }
    }
    if (manual) {
        (void)instructions_text_file(now, 2025, text);
    } else {
        const QString file = results_text(now, 2025, text);
        check(visible_lines(file) == file);
    }
    // Writing the PDF costs a hundred times the rest, and grows with the text: only short
    // inputs whose first byte asks for it (one in 32) go that far.
    constexpr std::size_t longest_written = 1024;
    if ((data[0] & 0x7C) != 0x7C || size > longest_written) return 0;
    try {
        static const QString pdf = fuzz::scratch_path(QStringLiteral("export.pdf"));
        write_pdf(document, pdf, QStringLiteral("fuzz"));
    } catch (const std::runtime_error&) {
        // A document the writer refuses is reported to the operator, not a fault.
    }
    return 0;
}
