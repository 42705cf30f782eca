/*
 * Builds the settings form, fills it from the application state and passes what the operator typed
 * on to the settings workflow. The constructor creates the widgets, connects the three buttons and
 * then loads one view read from the state, so the form does not follow later changes. Values
 * travel as text in both directions through a SettingsFields, and this code neither parses nor
 * checks them. Saving and clearing hand the workflow a callback that closes the dialog as
 * accepted, while cancelling rejects it directly.
 */
#include "dialogs/settings_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/free_spin_box.h"
#include "dialogs/named_font.h"
#include "dialogs/text_box_lines.h"

namespace vedrikon {
namespace {

// Measures the digit 0 in the widget's present font, so set the font first. With a digit 8 pixels
// wide, 15 characters give 8 * 15 + 12 = 132 pixels.
int char_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

QPushButton* make_button(const QString& text, const QString& object_name) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setAccessibleName(text);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter pressed in a
    // field would then click one of them.
    button->setAutoDefault(false);
    return button;
}

QLabel* field_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setAccessibleName(text);
    label->setContentsMargins(0, 5, 0, 5);
    return label;
}

}  // namespace

// State, prompter and clock are kept as references and must outlive the dialog; the saver is moved
// into it.
SettingsDialog::SettingsDialog(AppState& state, Prompter& prompter, const Clock& clock,
                               ConfigSaver save_config, QWidget* parent)
    : QDialog(parent),
      state_(state),
      prompter_(prompter),
      clock_(clock),
      save_config_(std::move(save_config)) {
    setObjectName(QStringLiteral("settings_window"));
    setWindowTitle(QStringLiteral("⚙️ Настройки"));
    setAccessibleName(QStringLiteral("Настройки"));
    setFixedSize(450, 450);
    setModal(true);

    // Widgets made below without a parent get one when their layout takes them in, so Qt deletes
    // them with the dialog.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Настройки на инструмента"));
    heading->setObjectName(QStringLiteral("settings_heading"));
    heading->setAccessibleName(heading->text());
    heading->setFont(named_font(QStringLiteral("Arial"), 12, true));
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 10, 0, 10);
    layout->addWidget(heading);

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("settings_form"));
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(15, 15, 15, 15);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);

    baud_combo = new QComboBox;
    baud_combo->setObjectName(QStringLiteral("baud_rate"));
    baud_combo->setAccessibleName(QStringLiteral("Baud Rate"));
    baud_combo->setEditable(true);
    // A speed typed by hand stays in the edit line; Enter does not add it to the list.
    baud_combo->setInsertPolicy(QComboBox::NoInsert);
    baud_combo->addItems({"9600", "19200", "38400", "57600", "115200"});
    baud_combo->setFixedWidth(char_width(baud_combo, 15));

    timeout_spin = new FreeSpinBox(1, 10);
    timeout_spin->setObjectName(QStringLiteral("timeout"));
    timeout_spin->setAccessibleName(QStringLiteral("Timeout (секунди)"));
    retry_spin = new FreeSpinBox(1, 5);
    retry_spin->setObjectName(QStringLiteral("retry_count"));
    retry_spin->setAccessibleName(QStringLiteral("Брой повторни опити"));
    year_spin = new FreeSpinBox(2020, 2030);
    year_spin->setObjectName(QStringLiteral("base_year"));
    year_spin->setAccessibleName(QStringLiteral("Базова година за UNIX"));
    for (FreeSpinBox* spin : {timeout_spin, retry_spin, year_spin}) {
        spin->setFixedWidth(char_width(spin, 15));
    }

    ids_text = new QPlainTextEdit;
    ids_text->setObjectName(QStringLiteral("ids_text"));
    ids_text->setAccessibleName(QStringLiteral("Запаметени ID-та"));
    // The font comes before the width and height below, since both are computed from it.
    ids_text->setFont(named_font(QStringLiteral("Courier"), 8, false, QFont::Monospace));
    ids_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    ids_text->setFixedWidth(char_width(ids_text, 30));
    set_height_in_lines(ids_text, 5, QStringLiteral("COM10 → Финал (15)"));

    // Fields and labels are paired by index, so a new row needs an entry in both arrays and a
    // higher loop bound; the clear button's row 5 and the stretch row 6 then move down too.
    QWidget* fields[] = {baud_combo, timeout_spin, retry_spin, year_spin, ids_text};
    const QString labels[] = {QStringLiteral("Baud Rate:"), QStringLiteral("Timeout (секунди):"),
                              QStringLiteral("Брой повторни опити:"),
                              QStringLiteral("Базова година за UNIX:"),
                              QStringLiteral("Запаметени ID-та:")};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(field_label(labels[row]), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* cell = new QWidget;
        auto* cell_layout = new QHBoxLayout(cell);
        cell_layout->setContentsMargins(5, 5, 5, 5);
        cell_layout->addWidget(fields[row]);
        // The stretch takes the rest of the cell and keeps the fixed-width field at its left edge.
        cell_layout->addStretch(1);
        grid->addWidget(cell, row, 1);
    }

    auto* clear_button =
        make_button(QStringLiteral("🗑️ Изчисти ID-тата"), QStringLiteral("clear_actual_ids"));
    auto* clear_row = new QVBoxLayout;
    clear_row->setContentsMargins(0, 10, 0, 10);
    clear_row->addWidget(clear_button);
    grid->addLayout(clear_row, 5, 0, 1, 2);
    // Empty row 6 absorbs the spare height, so the rows above stay together at the top.
    grid->setRowStretch(6, 1);
    layout->addWidget(form, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 15, 0, 15);
    buttons->setSpacing(10);
    auto* save_button = make_button(QStringLiteral("Запази"), QStringLiteral("save_settings"));
    auto* cancel_button = make_button(QStringLiteral("Отказ"), QStringLiteral("cancel_settings"));
    buttons->addStretch(1);
    for (QPushButton* button : {save_button, cancel_button}) {
        button->setFixedWidth(char_width(button, 15));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(save_button, &QPushButton::clicked, this, [this] { save_settings(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel_settings(); });
    connect(clear_button, &QPushButton::clicked, this, [this] { clear_actual_ids(); });

    // Runs after all the widgets exist, because set_fields dereferences them.
    const SettingsView view = read_settings(state_);
    set_fields(view.fields);
    ids_text->setPlainText(view.stored_ids);
    // Read-only stops the operator's typing, not setPlainText from code.
    ids_text->setReadOnly(true);
}

SettingsFields SettingsDialog::fields() const {
    // The values are matched by position, so their order must follow the members of
    // SettingsFields.
    return {baud_combo->currentText(), timeout_spin->value_text(), retry_spin->value_text(),
            year_spin->value_text()};
}

void SettingsDialog::set_fields(const SettingsFields& fields) {
    // Changes the edit line alone, so a stored speed missing from the list, such as 4800, still
    // shows as it is.
    baud_combo->setEditText(fields.baud_rate);
    timeout_spin->set_value_text(fields.timeout);
    retry_spin->set_value_text(fields.retry_count);
    year_spin->set_value_text(fields.base_year);
}

QString SettingsDialog::stored_ids_shown() const {
    return ids_text->toPlainText();
}

void SettingsDialog::save_settings() {
    // The namespace is spelled out because the bare name would find this member function, which
    // takes no arguments. The dialog closes only if the callback is run; otherwise it stays open
    // with the typed values.
    vedrikon::save_settings(state_, prompter_, clock_, save_config_, fields(),
                            [this] { accept(); });
}

void SettingsDialog::cancel_settings() {
    reject();
}

void SettingsDialog::clear_actual_ids() {
    // Takes no field values, so edits typed but not saved are not passed on, and they are gone
    // once the callback closes the dialog.
    vedrikon::clear_actual_ids(state_, prompter_, save_config_, [this] { accept(); });
}

}  // namespace vedrikon
