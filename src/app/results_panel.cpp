/*
 * Builds the results side of the window and carries what operations report into it. Messages are
 * stamped and queued in `results_log_`, which shares the `results_text` widget with the selection
 * code; status posts flush that queue and repaint at once. Reading the log includes entries still
 * queued, while code that works on the widget's own text has to flush first. The buttons reach the
 * controller or this panel's methods through `operation_button`.
 */
#include "app/results_panel.h"

#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "app/results_log_view.h"
#include "app/status_colors.h"
#include "app/widget_kit.h"
#include "control/controller.h"
#include "model/log_text.h"
#include "model/time_base.h"

namespace vedrikon {
ResultsPanel::ResultsPanel(Controller& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("right_panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // The log takes all spare height; the status row below keeps its natural height.
    layout->addWidget(create_results_section(), 1);
    layout->addLayout(create_status_row());
}

QWidget* ResultsPanel::create_results_section() {
    auto* section = titled_section(QStringLiteral("📊 РЕЗУЛТАТИ ОТ СИНХРОНИЗАЦИЯТА"),
                                   QStringLiteral("results_section"));
    auto* inner = section_layout(section);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 2);
    buttons->setSpacing(2);
    // The controller gets a function, not a text, so the log is read when that function is called
    // and not when the button is built.
    const auto read_log = [this] { return results_content(); };
    buttons->addWidget(operation_button(
        controller_, QStringLiteral("📄 Експорт TXT"), 15, QStringLiteral("export_results"),
        [this, read_log] { controller_.export_results(read_log); }));
    buttons->addWidget(operation_button(
        controller_, QStringLiteral("📑 Експорт PDF"), 15, QStringLiteral("export_results_pdf"),
        [this, read_log] { controller_.export_results_pdf(read_log); }));
    buttons->addWidget(operation_button(controller_, QStringLiteral("📋 Копирай"), 12,
                                        QStringLiteral("copy_results"),
                                        [this] { copy_results(); }));
    buttons->addWidget(operation_button(controller_, QStringLiteral("🗑️ Изчисти"), 15,
                                        QStringLiteral("clear_results"),
                                        [this] { clear_results(); }));
    buttons->addStretch(1);
    inner->addLayout(buttons);

    results_text = new QPlainTextEdit;
    results_text->setObjectName(QStringLiteral("results_text"));
    // Without this the document would also record each insertion as an undo step, and memory would
    // grow with it.
    results_text->setUndoRedoEnabled(false);  // the log only grows; no undo history to keep
    results_text->setAccessibleName(QStringLiteral("Резултати от синхронизацията"));
    results_text->setFont(ui_font("Consolas", 9, false, QFont::Monospace));
    results_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    results_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    results_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Room for about twenty lines in the current font, so the font must be set before this line.
    results_text->setMinimumHeight(results_text->fontMetrics().lineSpacing() * 20);
    inner->addWidget(results_text, 1);
    // Needs the finished text widget, as does the context menu below. The panel is its parent and
    // deletes it.
    results_log_ = new ResultsLogView(results_text, this);
    create_context_menu();
    return section;
}

QLayout* ResultsPanel::create_status_row() {
    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(0, 2, 0, 2);
    status_label =
        make_label(QStringLiteral("Статус: Готов"), arial(8), QStringLiteral("status_label"));
    status_label->setStyleSheet(status_style(StatusColor::green));
    status_row->addWidget(status_label, 1);
    progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAccessibleName(QStringLiteral("Напредък"));
    progress->setTextVisible(false);
    progress->setFixedWidth(150);
    // With the range 0 to 1 and the value 0 the bar stands empty and still, the same idle state
    // `stop_progress` restores.
    progress->setRange(0, 1);
    progress->setValue(0);
    status_row->addWidget(progress);
    return status_row;
}

void ResultsPanel::create_context_menu() {
    context_menu = new QMenu(this);
    context_menu->setObjectName(QStringLiteral("context_menu"));
    context_menu->setTearOffEnabled(false);
    context_menu->addAction(QStringLiteral("Копирай"), this, [this] { copy_selected_text(); });
    context_menu->addAction(QStringLiteral("Избери всичко"), this, [this] { select_all_text(); });
    context_menu->addSeparator();
    context_menu->addAction(QStringLiteral("Изчисти"), this, [this] { clear_results(); });
    results_text->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in viewport coordinates, as for every scroll area, so it is mapped
    // through the viewport and not through the widget. `popup` returns at once and leaves the
    // event loop running.
    connect(results_text, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        context_menu->popup(results_text->viewport()->mapToGlobal(pos));
    });
}

// ---- Reporter -----------------------------------------------------------------------------

void ResultsPanel::add_result(const QString& message) {
    // Stamped now, shown on the next turn of the event loop together with the rest of a burst.
    results_log_->append(format_log_entry(get_current_time_string(controller_.clock()), message));
}

void ResultsPanel::set_status(const QString& message, StatusColor color) {
    // Entries added before this status are still queued while an operation holds the event loop.
    // Flushing first puts them into the same repaint as the new status.
    results_log_->flush();
    status_label->setText(QStringLiteral("Статус: ") + message);
    status_label->setStyleSheet(status_style(color));
    // Operations on the UI thread block the event loop; this is where the window shows
    // what they have done so far. A synchronous repaint draws without handling any other
    // event: a close request or a click waits for the event loop (or for the UI sleeper,
    // the one place that turns it during an operation), never runs inside a status post.
    window()->repaint();
}

void ResultsPanel::start_progress() {
    // Equal minimum and maximum make Qt show a busy indicator with no percentage, fitting work of
    // unknown length.
    progress->setRange(0, 0);
}

void ResultsPanel::stop_progress() {
    progress->setRange(0, 1);
    progress->setValue(0);
}

// ---- Results log --------------------------------------------------------------------------

void ResultsPanel::clear_results() {
    results_log_->clear();
}

// Reads the queued entries too without inserting them, which lets the method stay const and lose
// nothing posted a moment ago.
QString ResultsPanel::results_content() const {
    return log_content(results_log_->plain_text());
}

void ResultsPanel::copy_results() {
    QGuiApplication::clipboard()->setText(results_content());
    controller_.prompter().show_info(QStringLiteral("Успех"),
                                     QStringLiteral("Резултатите са копирани в клипборда!"));
}

void ResultsPanel::copy_selected_text() {
    // Taken through the fragment because `selectedText()` would separate lines with U+2029 instead
    // of line breaks.
    const QString selected = results_text->textCursor().selection().toPlainText();
    // With nothing selected the clipboard keeps what it held.
    if (selected.isEmpty()) return;
    QGuiApplication::clipboard()->setText(selected);
}

void ResultsPanel::select_all_text() {
    // Entries still queued are not in the document yet and would be left out of the selection.
    results_log_->flush();
    results_text->selectAll();
    // Keep the whole content selected, with the view at its start.
    QTextCursor cursor = results_text->textCursor();
    // Reverses the selection: for a log of 500 characters the anchor goes to 500 and the cursor to
    // 0. Setting a cursor scrolls it into view, so one left at the end would pull the view down.
    cursor.setPosition(cursor.selectionEnd());
    cursor.setPosition(0, QTextCursor::KeepAnchor);
    results_text->setTextCursor(cursor);
    results_text->verticalScrollBar()->setValue(0);
}

}  // namespace vedrikon
