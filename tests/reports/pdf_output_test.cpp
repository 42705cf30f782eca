// Real PDF files, read back with poppler's tools.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "model/app_state.h"
#include "reports/font_registration.h"
#include "reports/instructions_export.h"
#include "reports/manual_text.h"
#include "reports/pdf_writer.h"
#include "reports/results_export.h"
#include "support/recording_ui.h"
#include "support/virtual_time.h"

namespace vedrikon {
namespace {

using testing::RecordingUi;
using testing::VirtualTime;

// Runs a command-line tool and returns its standard output. A tool that cannot be started or is
// not done within 60 seconds gives an empty string, so the test that expects certain text in it
// fails and does not hang.
QString run(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

class PdfOutputTest : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test body from running. The font is really registered here, since
    // the PDF has to embed an actual face, and the outcome is stored in the state, where the
    // exports look to choose between the Cyrillic and the fallback styles.
    void SetUp() override {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
            QStandardPaths::findExecutable("pdffonts").isEmpty()) {
            GTEST_SKIP() << "poppler-utils are not installed";
        }
        ASSERT_TRUE(folder.isValid());
        state.cyrillic_font_registered =
            register_cyrillic_font(font_search_paths(current_os_name())).registered;
        if (!state.cyrillic_font_registered) GTEST_SKIP() << "no Cyrillic font on this system";
    }
    // pdffonts rows: font name (subset prefix removed) -> embedded.
    std::map<QString, bool> fonts(const QString& pdf) {
        std::map<QString, bool> result;
        const QStringList lines = run("pdffonts", {pdf}).split('\n');
        // The first two lines are the column titles and the dashes below them.
        for (const QString& line : lines.mid(2)) {
            // The type column can hold a space, as in "CID TrueType", so the columns are counted
            // from the right. A row split into "ABCDEF+DejaVuSans CID TrueType Identity-H yes yes
            // yes 8 0" has 9 parts, and index 9 - 5 = 4 is the "emb" value.
            const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
            // Leaves out the empty piece after the last line break and keeps the index below from
            // going negative.
            if (cols.size() < 5) continue;
            QString name = cols.first();
            name.remove(QRegularExpression("^[A-Z]{6}\\+"));
            // columns from the right: object ID (2), uni, sub, emb
            result[name] = cols.at(cols.size() - 5) == "yes";
        }
        return result;
    }
    int pages(const QString& pdf) {
        const QRegularExpressionMatch m =
            QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf}));
        // -1 satisfies none of the page counts expected below, so unreadable output fails the
        // test.
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    QTemporaryDir folder;
    AppState state;
    // Plays the operator: answer_save() gives the path chosen in the save dialog, and dialogs
    // records what was shown, with the outcome message last.
    RecordingUi ui;
    VirtualTime clock;
};

// The log contains text that looks like mark-up. If it reached the PDF unescaped, the "<b>" tags
// would take effect and be gone from the extracted text.
TEST_F(PdfOutputTest, ResultsPdfKeepsCyrillicAndMarkupCharacters) {
    const QString pdf = folder.filePath("results.pdf");
    ui.answer_save(pdf);
    const QString log = QStringLiteral(
        "[09:05:07] \n🕐 СИНХРОНИЗАЦИЯ НА ВСИЧКИ УСТРОЙСТВА\n"
        "[09:05:08] ✅ Старт (13): синхронизиран\n"
        "[09:05:09]    📥 Отговор: <TIME_SYNC_OK:12345> & <b>не е удебелен</b>\n\n");
    export_results_pdf(state, ui, clock, [&] { return log; });
    ASSERT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();
    EXPECT_EQ(ui.dialogs.back().text,
              "Резултатите са експортирани в PDF:\n" + pdf + "\n\nПапка: exports/");

    // The final "-" sends the text to standard output, which run() returns.
    const QString text = run("pdftotext", {"-layout", pdf, "-"});
    for (const char* expected :
         {"Ведрикон - Резултати", "Генерирано на: ", "Базова година за UNIX: 2025",
          "СИНХРОНИЗАЦИЯ НА ВСИЧКИ УСТРОЙСТВА", "Старт (13): синхронизиран",
          "<TIME_SYNC_OK:12345> & <b>не е удебелен</b>", "Файлът е запазен в папка: exports/"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    }
    const auto embedded = fonts(pdf);
    // Has to stop the test here, because at() throws for a name that is not in the map.
    ASSERT_TRUE(embedded.count("DejaVuSans")) << run("pdffonts", {pdf}).toStdString();
    EXPECT_TRUE(embedded.at("DejaVuSans"));
    // The emoji come from the outline symbol face, where one is installed.
    if (QFile::exists("/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf")) {
        EXPECT_TRUE(embedded.count("Symbola")) << run("pdffonts", {pdf}).toStdString();
    }
    EXPECT_EQ(pages(pdf), 1);
}

// A log longer than a page, with a line wider than the page: every line arrives once and
// in order, the wide one wraps instead of being cut, and no word leaves the area inside
// the 72-point margins.
TEST_F(PdfOutputTest, LongLogFlowsOverPagesInOrderInsideTheMargins) {
    QString log;
    for (int i = 0; i < 150; ++i)
        log += QStringLiteral("[09:00:00] ред %1 край\n").arg(i, 3, 10, QLatin1Char('0'));
    const QChar zhe(0x0416);  // Ж, one of the widest letters
    // One word of 209 letters without a space, so it can only be wrapped inside the word. Its two
    // different ends show that neither side was cut off.
    const QString wide = QStringLiteral("ШИРОК") + QString(200, zhe) + QStringLiteral("КРАЙ");
    log += QStringLiteral("[09:00:01] ") + wide + QStringLiteral("\n\n");
    const QString pdf = folder.filePath("long.pdf");
    ui.answer_save(pdf);
    export_results_pdf(state, ui, clock, [&] { return log; });
    ASSERT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();

    const QString text = run("pdftotext", {pdf, "-"});
    qsizetype at = 0;
    for (int i = 0; i < 150; ++i) {
        const QString line = QStringLiteral("ред %1 край").arg(i, 3, 10, QLatin1Char('0'));
        // Each search starts at the previous match, so a line printed too early is not found and
        // gives -1. The count then covers the whole text and catches a line printed twice.
        const qsizetype found = text.indexOf(line, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << line.toStdString();
        EXPECT_EQ(text.count(line), 1) << line.toStdString();
        at = found;
    }
    QString joined = text;
    // The pieces of the wrapped word are separated by line breaks, and by a form feed where a page
    // ends. With both removed the word must be whole again.
    joined.remove(QLatin1Char('\n')).remove(QLatin1Char('\f'));
    EXPECT_TRUE(joined.contains(wide));
    // An entry takes 12 points of leading and a 1.44-point spacer, so 150 entries need 2016
    // points. A page has 842 - 2 * 72 = 698 points between its margins, which holds about 51
    // entries.
    EXPECT_GE(pages(pdf), 3);

    // Word boxes, in points from the page's top left corner.
    const QString boxes = run("pdftotext", {"-bbox", pdf, "-"});
    const QRegularExpression word(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">");
    int words = 0;
    for (auto m = word.globalMatch(boxes); m.hasNext(); ++words) {
        const QRegularExpressionMatch box = m.next();
        const double tolerance = 1;  // glyph boxes reach a little past the line
        // An A4 page is 595 by 842 points, so with the tolerance a word must lie between 71 and
        // 524 across and between 71 and 771 down.
        EXPECT_GE(box.captured(1).toDouble(), 72 - tolerance);
        EXPECT_GE(box.captured(2).toDouble(), 72 - tolerance);
        EXPECT_LE(box.captured(3).toDouble(), 595 - 72 + tolerance);
        EXPECT_LE(box.captured(4).toDouble(), 842 - 72 + tolerance)
            << box.captured(0).toStdString();
    }
    // The 150 short lines alone have four words each, 600 in all. Without this check the loop
    // would also pass if the expression matched nothing.
    EXPECT_GT(words, 450);
}

TEST_F(PdfOutputTest, ManualPdfHasHeadingsBodyAndNoPageNumbers) {
    const QString pdf = folder.filePath("manual.pdf");
    ui.answer_save(pdf);
    export_instructions_pdf(state, ui, clock, manual_text() + QLatin1Char('\n'));
    ASSERT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();
    EXPECT_EQ(ui.dialogs.back().text,
              "Инструкциите са експортирани в PDF:\n" + pdf + "\n\nПапка: instructions/");

    const QString text = run("pdftotext", {pdf, "-"});
    for (const char* expected :
         {"Ведрикон - Инструкции", "ПЪТИЩА ЗА ЗАПАЗЕНИТЕ ФАЙЛОВЕ:",
          "РЪКОВОДСТВО ЗА РАБОТА С ВЕДРИКОН v3.0", "Показва текущото време на компютъра",
          "ПРИЯТНА РАБОТА!", "Инструкции (TXT): instructions/ (текущата папка)"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(text.contains(QString(20, '=')));  // rules are space, not drawn text
    EXPECT_GE(pages(pdf), 2);
    // pdftotext ends a page with a form feed. A page number in the footer would be the last line
    // with text on its page and consist of digits alone. The piece after the last form feed is
    // blank, but split() still returns one element, so last() is valid.
    for (const QString& page : text.split('\f')) {
        const QStringList lines = page.trimmed().split('\n');
        EXPECT_FALSE(QRegularExpression("^\\s*\\d+\\s*$").match(lines.last()).hasMatch())
            << "page number: " << lines.last().toStdString();
    }
    EXPECT_TRUE(fonts(pdf)["DejaVuSans"]);
    EXPECT_TRUE(run("pdfinfo", {pdf}).contains("(A4)"));
}

// The document is put together by hand because the manual has no bold line. The mark-up goes to
// the writer directly, without an export or a dialog.
TEST_F(PdfOutputTest, BoldMarkupUsesABoldFace) {
    PdfDocument doc{instructions_style_set(true), {}};
    doc.add_paragraph(doc.styles.body, "<b>СТЪПКА 1: удебелен текст</b>");
    const QString pdf = folder.filePath("bold.pdf");
    write_pdf(doc, pdf);
    EXPECT_TRUE(run("pdftotext", {pdf, "-"}).contains("СТЪПКА 1: удебелен текст"));
    // A bold face is a font of its own in the PDF, so its name in the list shows that the tag was
    // applied and not just dropped.
    EXPECT_TRUE(fonts(pdf).count("DejaVuSans-Bold")) << run("pdffonts", {pdf}).toStdString();
}

TEST_F(PdfOutputTest, FallbackStylesStillWriteTheDocument) {
    // Overrides what SetUp stored, so the export takes the styles named after the standard PDF
    // fonts although a Cyrillic font is registered.
    state.cyrillic_font_registered = false;
    const QString pdf = folder.filePath("fallback.pdf");
    ui.answer_save(pdf);
    export_results_pdf(state, ui, clock, [] { return QStringLiteral("[09:00:00] ред\n\n"); });
    ASSERT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();
    EXPECT_TRUE(run("pdftotext", {pdf, "-"}).contains("[09:00:00] ред"));
    // The standard font names stand for installed faces, not the symbol fallback alone.
    const auto embedded = fonts(pdf);
    EXPECT_TRUE(std::any_of(embedded.begin(), embedded.end(), [](const auto& font) {
        return font.first != "Symbola";
    })) << run("pdffonts", {pdf}).toStdString();
}

TEST_F(PdfOutputTest, ControlCharactersAndBrokenSurrogatesDoNotBreakTheExport) {
    QString odd = QStringLiteral("[09:00:00] nul");
    odd += QChar(0);
    odd += QStringLiteral(" bell\a esc\x1b half ");
    odd += QChar(0xD800);
    odd += QStringLiteral(" end\n\n");
    const QString pdf = folder.filePath("odd.pdf");
    ui.answer_save(pdf);
    export_results_pdf(state, ui, clock, [&] { return odd; });
    ASSERT_EQ(ui.dialogs.back().kind, "info") << ui.dialogs.back().text.toStdString();
    const QString text = run("pdftotext", {pdf, "-"});
    // The controls are written visibly; the broken half of a pair prints as the
    // replacement character.
    EXPECT_TRUE(text.contains("[09:00:00] nul\\0 bell\\a esc\\e half \uFFFD end\n"))
        << text.toStdString();
}

}  // namespace
}  // namespace vedrikon
