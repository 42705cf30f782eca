/*
 * Checks the content of the PDF documents before any file is written. Log or manual text goes
 * through the document builders, and the resulting flow, an ordered list of paragraphs and
 * spacers, is compared item by item with one built by para and space. The parameterised tests run
 * once for each style set, and StyleNames supplies the style names the items must carry. The
 * remaining tests cover the parts beneath this: line classification, style values, escaping, line
 * splitting and the size of a large flow.
 */
#include <gtest/gtest.h>

#include "reports/font_registration.h"
#include "reports/instructions_export.h"
#include "reports/manual_text.h"
#include "reports/pdf_document.h"
#include "reports/results_export.h"

namespace vedrikon {
namespace {

// Returns the variant type, so paragraphs and spacers can stand together in one expected list.
PdfFlowItem para(const QString& style, const QString& markup) {
    return PdfParagraph{style, markup};
}
// Heights are in points, 72 to the inch: 14.4 is 0.2 inch, 7.2 is 0.1 and 1.44 is 0.02.
PdfFlowItem space(double height) {
    return PdfSpacer{height};
}

// The flag is the argument given to the document builders; the names are what the styles must then
// be called.
struct StyleNames {
    bool cyrillic;
    QString title, body, entry, heading;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StyleNames. Without it a failure would show the parameter as raw bytes.
void PrintTo(const StyleNames& names, std::ostream* out) {
    *out << (names.cyrillic ? "Cyrillic" : "Fallback");
}
const StyleNames cyrillic_names{true, "CyrillicTitle", "CyrillicStyle", "CyrillicCode",
                                "CyrillicHeading"};
const StyleNames fallback_names{false, "TitleStyle", "BulgarianStyle", "CodeStyle", "HeadingStyle"};

class PdfFlowTest : public ::testing::TestWithParam<StyleNames> {};

// A line that starts with a time stamp takes the log entry style and other lines take the body
// style, each followed by a 1.44-point spacer. Blank lines give no item. The header logged with a
// line break therefore becomes two paragraphs: the stamp "[09:00:01] " as an entry and the header
// text as body.
TEST_P(PdfFlowTest, ResultsLogLinesByClass) {
    const StyleNames& n = GetParam();
    const QString log = QStringLiteral(
        "[09:00:00] \n"                                // empty message: stamp only
        "[09:00:01] \n🔄 СИНХРОНИЗАЦИЯ\n"              // header logged with a line break
        "   \n"                                        // spaces only
        "  отстъп запазен  \n"                         // continuation, not trimmed
        "[09:00:02] 📥 Отговор: <TIME_SYNC_OK:1&2>\n"  // mark-up characters
        "\n");
    const PdfDocument doc = results_pdf_document("2025-03-01 09:05:07", 2031, log, n.cyrillic);
    const std::vector<PdfFlowItem> expected{
        para(n.title, "Ведрикон - Резултати"),
        space(14.4),
        para(n.body, "Генерирано на: 2025-03-01 09:05:07"),
        para(n.body, "Базова година за UNIX: 2031"),
        space(14.4),
        para(n.entry, "[09:00:00] "),
        space(1.44),
        para(n.entry, "[09:00:01] "),
        space(1.44),
        para(n.body, "🔄 СИНХРОНИЗАЦИЯ"),
        space(1.44),
        para(n.body, "  отстъп запазен  "),
        space(1.44),
        para(n.entry, "[09:00:02] 📥 Отговор: &lt;TIME_SYNC_OK:1&amp;2&gt;"),
        space(1.44),
        space(14.4),
        para(n.body, "📁 Файлът е запазен в папка: exports/"),
    };
    EXPECT_EQ(doc.flow, expected);
    EXPECT_EQ(doc.styles.title.name, n.title);
    // The log entry style is optional, so it must be present before it is dereferenced.
    ASSERT_TRUE(doc.styles.log_entry);
    EXPECT_EQ(doc.styles.log_entry->name, n.entry);
}

TEST_P(PdfFlowTest, EmptyLogHasNoLogParagraph) {
    const StyleNames& n = GetParam();
    const PdfDocument doc = results_pdf_document("now", 2025, "\n", n.cyrillic);
    // Seven items are left without log lines: title, spacer, date, base year, spacer, closing
    // spacer and folder note. The exact size also makes the two indexes below valid.
    ASSERT_EQ(doc.flow.size(), 7u);
    EXPECT_EQ(doc.flow[5], space(14.4));
    EXPECT_EQ(doc.flow[6], para(n.body, "📁 Файлът е запазен в папка: exports/"));
}

TEST_P(PdfFlowTest, ManualBecomesHeadingsRuleSpacersAndBody) {
    const StyleNames& n = GetParam();
    const PdfDocument doc =
        instructions_pdf_document("now", 2025, manual_text() + QLatin1Char('\n'), n.cyrillic);

    // Title, header, paths block.
    std::vector<PdfFlowItem> head{para(n.title, "Ведрикон - Инструкции"),
                                  space(14.4),
                                  para(n.body, "Генерирано на: now"),
                                  para(n.body, "Базова година за UNIX: 2025"),
                                  space(14.4),
                                  para(n.heading, "📁 ПЪТИЩА ЗА ЗАПАЗЕНИТЕ ФАЙЛОВЕ:")};
    // The path lines follow each other without spacers, unlike the manual's lines further down.
    for (const QString& line : paths_block_lines()) head.push_back(para(n.body, line));
    head.push_back(space(14.4));
    // The iterator arithmetic below would run past the end if the flow were shorter than the head.
    ASSERT_GT(doc.flow.size(), head.size());
    EXPECT_EQ(std::vector<PdfFlowItem>(doc.flow.begin(), doc.flow.begin() + head.size()), head);

    // The manual itself: every item followed by its 0.02-inch spacer.
    const std::vector<PdfFlowItem> body(doc.flow.begin() + head.size(), doc.flow.end());
    // Items and spacers come in pairs, so an even count keeps body[i + 1] in range.
    ASSERT_EQ(body.size() % 2, 0u);
    int headings = 0, rules = 0, bold = 0, plain = 0;
    QStringList heading_texts;
    for (size_t i = 0; i < body.size(); i += 2) {
        EXPECT_EQ(body[i + 1], space(1.44)) << i;
        // A spacer in the first place of a pair stands for a line of "=" in the manual, which
        // becomes a 7.2-point gap instead of text.
        if (const auto* spacer = std::get_if<PdfSpacer>(&body[i])) {
            EXPECT_EQ(spacer->height, 7.2);
            ++rules;
            continue;
        }
        const auto& p = std::get<PdfParagraph>(body[i]);
        if (p.markup.startsWith("<b>")) ++bold;
        if (p.style == n.heading) {
            ++headings;
            heading_texts << p.markup;
        } else {
            EXPECT_EQ(p.style, n.body);
            ++plain;
        }
    }
    // These counts belong to the present manual text and change when it is edited: 4 headings, 7
    // rules and 55 body lines make 66 pairs. Bold lines would be counted among the body lines as
    // well.
    EXPECT_EQ(headings, 4);
    EXPECT_EQ(rules, 7);
    EXPECT_EQ(bold, 0);
    EXPECT_EQ(plain, 55);
    EXPECT_EQ(heading_texts,
              QStringList({"📋 РЪКОВОДСТВО ЗА РАБОТА С ВЕДРИКОН v3.0", "🎯 ОСНОВНА ИНФОРМАЦИЯ:",
                           "🔌 ЛЯВ ПАНЕЛ - ПОЛЕТА И БУТОНИ:", "📁 ПЪТИЩА ЗА ЗАПАЗЕНИТЕ ФАЙЛОВЕ:"}));
    // Quotes in the manual are not mark-up and stay as they are.
    EXPECT_EQ(body[2 * 13], para(n.body, "   - Бутон \"📖 Инструкции\" - отваря това ръководство"));
}

// The manual itself yields no bold line, so this case needs text of its own. The text is escaped
// and the bold tags are real mark-up: "<вход>" arrives as "&lt;вход&gt;" between them. Twenty "="
// signs do not make a rule when a bold word follows.
TEST_P(PdfFlowTest, BoldLinesAreWrappedAndEscaped) {
    const StyleNames& n = GetParam();
    const PdfDocument doc = instructions_pdf_document(
        "now", 2025, "СТЪПКА 1: <вход>\n====================ПРОБЛЕМ: x\n", n.cyrillic);
    // The last four items are the two lines with their spacers; the final line break adds nothing.
    const std::vector<PdfFlowItem> tail(doc.flow.end() - 4, doc.flow.end());
    EXPECT_EQ(tail, (std::vector<PdfFlowItem>{
                        para(n.body, "<b>СТЪПКА 1: &lt;вход&gt;</b>"), space(1.44),
                        para(n.body, "<b>====================ПРОБЛЕМ: x</b>"), space(1.44)}));
}

// The lambda supplies the suffix of each test name, which may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BothStyleSets, PdfFlowTest,
                         ::testing::Values(cyrillic_names, fallback_names), [](const auto& info) {
                             return std::string(info.param.cyrillic ? "Cyrillic" : "Fallback");
                         });

// The order of the tests shows where a line fits two classes: a heading mark at the start wins
// over "ПРОБЛЕМ:", and "ПРОБЛЕМ:" wins over the "=" signs before it. Heading marks and "СТЪПКА"
// count only in the first column, while "РЕШЕНИЕ:" also counts further in. A rule needs at least
// 20 "=" signs from the first column, so 19 are body text.
TEST(InstructionLineClass, FirstMatchingTestDecides) {
    const struct {
        QString line;
        InstructionLine expected;
    } cases[] = {
        {"", InstructionLine::blank},
        {" \t ", InstructionLine::blank},
        {"📋 РЪКОВОДСТВО", InstructionLine::heading},
        {"🎯 ОСНОВНА ИНФОРМАЦИЯ:", InstructionLine::heading},
        {"🔌 ЛЯВ ПАНЕЛ", InstructionLine::heading},
        {"📁 ПЪТИЩА", InstructionLine::heading},
        {"📋 ПРОБЛЕМ: heading wins", InstructionLine::heading},
        {"  📋 indented heading mark", InstructionLine::body},
        {"5. 📋 ТЕКУЩИ НАЗНАЧЕНИЯ:", InstructionLine::body},
        {"СТЪПКА 2", InstructionLine::bold},
        {" СТЪПКА 2", InstructionLine::body},
        {"а РЕШЕНИЕ: б", InstructionLine::bold},
        {"====================ПРОБЛЕМ:", InstructionLine::bold},
        {QString(20, '='), InstructionLine::rule},
        {QString(80, '='), InstructionLine::rule},
        {QString(19, '='), InstructionLine::body},
        {" " + QString(20, '='), InstructionLine::body},
        {QString(21, '-'), InstructionLine::body},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_instruction_line(c.line), c.expected) << c.line.toStdString();
    }
}

// The four sets are named locals because the table below holds references into them, which must
// stay valid until the loop is done.
TEST(PdfStyleSets, ValuesOfBothSets) {
    const PdfStyleSet cyr = results_style_set(true);
    const PdfStyleSet fb = results_style_set(false);
    const PdfStyleSet cyr_manual = instructions_style_set(true);
    const PdfStyleSet fb_manual = instructions_style_set(false);
    // The fallback title and heading are expected to keep the leading of their base style, while
    // the Cyrillic ones set 20 and 18. Body text has 4 points after it in the results and 6 in the
    // manual.
    const struct {
        const PdfStyle& style;
        QString name, base, font;
        double size, leading, space_after, indent;
        PdfAlignment alignment;
        QString color;
    } cases[] = {
        {cyr.title, "CyrillicTitle", "Heading1", cyrillic_font_name, 16, 20, 20, 0,
         PdfAlignment::center, "#2E5090"},
        {cyr.body, "CyrillicStyle", "Normal", cyrillic_font_name, 10, 14, 4, 0, PdfAlignment::left,
         "#000000"},
        {*cyr.log_entry, "CyrillicCode", "Normal", cyrillic_font_name, 9, 12, 0, 20,
         PdfAlignment::left, "#000000"},
        {fb.title, "TitleStyle", "Heading1", "Helvetica-Bold", 16, heading1_style().leading, 20, 0,
         PdfAlignment::center, "#2E5090"},
        {fb.body, "BulgarianStyle", "Normal", "Helvetica", 10, 14, 4, 0, PdfAlignment::left,
         "#000000"},
        {*fb.log_entry, "CodeStyle", "Normal", "Courier", 9, 12, 0, 20, PdfAlignment::left,
         "#000000"},
        {cyr_manual.body, "CyrillicStyle", "Normal", cyrillic_font_name, 10, 14, 6, 0,
         PdfAlignment::left, "#000000"},
        {fb_manual.body, "BulgarianStyle", "Normal", "Helvetica", 10, 14, 6, 0, PdfAlignment::left,
         "#000000"},
        {*cyr_manual.heading, "CyrillicHeading", "Heading2", cyrillic_font_name, 14, 18, 10, 0,
         PdfAlignment::left, "#2E5090"},
        {*fb_manual.heading, "HeadingStyle", "Heading2", "Helvetica-Bold", 14,
         heading2_style().leading, 10, 0, PdfAlignment::left, "#2E5090"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(c.style.name, c.name);
        EXPECT_EQ(c.style.base, c.base);
        EXPECT_EQ(c.style.font, c.font);
        EXPECT_EQ(c.style.size, c.size);
        EXPECT_EQ(c.style.leading, c.leading);
        EXPECT_EQ(c.style.space_after, c.space_after);
        EXPECT_EQ(c.style.left_indent, c.indent);
        EXPECT_EQ(c.style.alignment, c.alignment);
        EXPECT_EQ(c.style.color, c.color);
    }
    EXPECT_EQ(cyr_manual.title, cyr.title);
    // The optional members differ by document: the manual has no log entry style and the results
    // have no heading style.
    EXPECT_FALSE(cyr_manual.log_entry);
    EXPECT_FALSE(cyr.heading);
}

TEST(PdfText, EscapingAndLineSplitting) {
    // The ampersand is escaped once only, so "<" becomes "&lt;" and not "&amp;lt;". Quotes are
    // left alone.
    EXPECT_EQ(escape_markup("a<b>&c\"d'"), "a&lt;b&gt;&amp;c\"d'");
    // "\r\n" counts as one break; taken as two it would put an empty line between "b" and "c".
    EXPECT_EQ(split_lines("a\nb\r\nc\rd\u2028e"), QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(split_lines(""), QStringList({""}));
    // Half of a surrogate pair must not stop the splitting: the break after it is still found.
    QString broken = "a";
    broken += QChar(0xDC00);
    broken += "\nb";
    EXPECT_EQ(split_lines(broken).size(), 2);
}

TEST(PdfFlowSize, HundredThousandLinesStayOneParagraphAndSpacerEach) {
    QString log;
    for (int i = 0; i < 100000; ++i) log += QStringLiteral("[12:00:00] ред %1\n").arg(i);
    const PdfDocument doc = results_pdf_document("now", 2025, log + "\n", true);
    // The seven fixed items of an empty log plus a paragraph and a spacer for each line: 200007.
    // The extra line break at the end adds none.
    EXPECT_EQ(doc.flow.size(), 7u + 2u * 100000u);
}

}  // namespace
}  // namespace vedrikon
