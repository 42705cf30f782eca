/*
 * Builds the left column of the main window from top to bottom and ties its buttons to the
 * controller's operations. A click goes out through the function given to make_button(), with the
 * texts of the fields read at that moment; results come back through the set_ methods and
 * show_statistics(), which replace what the widgets show. Those methods use pointers that the
 * create_ methods fill in, so they may be called once the constructor has run. The controller is
 * held by reference and must outlive the panel and its buttons.
 */
#include "app/left_panel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/clock_section.h"
#include "app/statistics_text.h"
#include "app/status_colors.h"
#include "app/widget_kit.h"
#include "control/controller.h"
#include "dialogs/instructions_window.h"
#include "dialogs/settings_dialog.h"
#include "model/roster.h"

namespace vedrikon {
// clear_results is stored before the sections are built, because create_control_section() copies
// it into the synchronise-all button.
LeftPanel::LeftPanel(Controller& controller, std::function<void()> clear_results, QWidget* parent)
    : QWidget(parent), controller_(controller), clear_results_(std::move(clear_results)) {
    setObjectName(QStringLiteral("left_panel"));
    setMinimumWidth(450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* title = make_label(QStringLiteral("🔧 ВЕДРИКОН v3.0"), arial(10, true),
                             QStringLiteral("title_label"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(create_info_section());
    // Made without a parent, like the sections around it: adding a widget to the panel's layout
    // makes the panel its parent and owner.
    layout->addWidget(new ClockSection(controller_.clock(), controller_.state()));
    layout->addWidget(create_ports_section());
    layout->addWidget(create_discovered_section());
    layout->addWidget(create_assignments_section());
    layout->addWidget(create_control_section());
    layout->addWidget(create_manual_section());
    layout->addWidget(create_single_sync_section());
    layout->addWidget(create_statistics_section());
    // Takes up the spare height, so the sections stay together at the top when the window grows.
    layout->addStretch(1);
}

// The panel's buttons are all made here, so each one is given the same controller along with its
// operation. The width is counted in characters, not pixels, and the object name is what a lookup
// by name finds.
QPushButton* LeftPanel::make_button(const QString& text, int width_chars,
                                    const QString& object_name, std::function<void()> operation) {
    return operation_button(controller_, text, width_chars, object_name, std::move(operation));
}

QWidget* LeftPanel::create_info_section() {
    auto* section = titled_section(QStringLiteral("ℹ️ ИНФОРМАЦИЯ"), QStringLiteral("info_section"));
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(3, 3, 3, 3);
    // route_order_text is a plain char string holding UTF-8, so it has to be decoded before a
    // label can show it.
    row->addWidget(
        make_label(QString::fromUtf8(route_order_text), arial(8), QStringLiteral("route_label")));
    row->addStretch(1);
    row->addWidget(make_button(QStringLiteral("📖 Инструкции"), 15,
                               QStringLiteral("show_instructions"),
                               [this] { show_instructions(); }));
    return section;
}

QWidget* LeftPanel::create_ports_section() {
    auto* section =
        titled_section(QStringLiteral("🔌 COM ПОРТОВЕ"), QStringLiteral("ports_section"));
    auto* layout = section_layout(section);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    buttons->addWidget(make_button(QStringLiteral("🔍 Сканирай"), 12, QStringLiteral("scan_ports"),
                                   [this] { controller_.scan_ports(); }));
    buttons->addWidget(make_button(QStringLiteral("🔧 Поправи"), 11,
                                   QStringLiteral("fix_com_names"),
                                   [this] { controller_.fix_com_names(); }));
    buttons->addWidget(make_button(QStringLiteral("🔬 Диагностика"), 15,
                                   QStringLiteral("diagnose_ports"),
                                   [this] { controller_.diagnose_ports(); }));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    ports_listbox = new QListWidget;
    ports_listbox->setObjectName(QStringLiteral("ports_listbox"));
    ports_listbox->setAccessibleName(QStringLiteral("COM портове"));
    // The font must be set before the height is worked out below, since fontMetrics() measures the
    // font the list has at that moment.
    ports_listbox->setFont(courier(8));
    ports_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ports_listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for two rows and 8 pixels more: a line spacing of 13 gives 13 * 2 + 8 = 34. With the
    // scroll bars off, further ports are reached with the wheel or the arrow keys.
    ports_listbox->setFixedHeight(ports_listbox->fontMetrics().lineSpacing() * 2 + 8);
    layout->addWidget(ports_listbox);

    // The same wording as set_ports_count(0) would give, so the label reads correctly before the
    // first scan.
    ports_count_label = make_label(QStringLiteral("Налични портове: 0"), font(),
                                   QStringLiteral("ports_count_label"));
    ports_count_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(ports_count_label);
    return section;
}

QWidget* LeftPanel::create_discovered_section() {
    auto* section = titled_section(QStringLiteral("🔎 ОТКРИТИ УСТРОЙСТВА"),
                                   QStringLiteral("discovered_section"));
    auto* layout = section_layout(section);
    discovered_text =
        small_text_box(QStringLiteral("discovered_text"), QStringLiteral("Открити устройства"));
    layout->addWidget(discovered_text);
    // The alignment keeps the button at its own width in the middle; without it the layout would
    // stretch it across the section.
    layout->addWidget(make_button(QStringLiteral("🔄 Автоматично разпознаване"), 29,
                                  QStringLiteral("auto_discover_devices"),
                                  [this] { controller_.auto_discover_devices(); }),
                      0, Qt::AlignHCenter);
    return section;
}

QWidget* LeftPanel::create_assignments_section() {
    auto* section = titled_section(QStringLiteral("📋 ТЕКУЩИ НАЗНАЧЕНИЯ"),
                                   QStringLiteral("assignments_section"));
    auto* layout = section_layout(section);
    assignments_text =
        small_text_box(QStringLiteral("assignments_text"), QStringLiteral("Текущи назначения"));
    // It lists every assigned station, more than its two lines show.
    assignments_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(assignments_text);
    layout->addWidget(
        make_button(QStringLiteral("🔄 Опресни"), 12, QStringLiteral("update_assignments_display"),
                    [this] { controller_.update_assignments_display(); }),
        0, Qt::AlignHCenter);
    return section;
}

QWidget* LeftPanel::create_control_section() {
    auto* section = titled_section(QStringLiteral("🎛️ КОНТРОЛ"), QStringLiteral("control_section"));
    auto* layout = section_layout(section);
    // One button of the table below. text holds UTF-8, with Cyrillic and emoji, and name is plain
    // ASCII, which is why the loop decodes them differently.
    struct ControlButton {
        const char* text;
        int width;
        const char* name;
        std::function<void()> operation;
    };
    // The functions below capture c by reference, which binds them to the controller itself and
    // not to this local name, so they stay valid after the method returns.
    Controller& c = controller_;
    // The order here is the order on screen, two rows of three. clear is a copy of clear_results_
    // kept inside the button's own function, and start_sync_all() receives it on each click. The
    // array is gone when the method returns; each button keeps a copy of its operation.
    const ControlButton rows[2][3] = {
        {{"🔄 Разпредели", 14, "distribute_devices", [&c] { c.distribute_devices(); }},
         {"🕐Синхро.всички", 16, "start_sync_all",
          [&c, clear = clear_results_] { c.start_sync_all(clear); }},
         {"💾 Актуал.БД", 15, "update_database", [&c] { c.update_database(); }}},
        {{"🔄 Обнови време", 16, "update_all_devices_time", [&c] { c.update_all_devices_time(); }},
         {"🔍 Тествай", 12, "test_connections", [&c] { c.test_connections(); }},
         {"⚙️ Настройки", 14, "open_settings", [this] { open_settings(); }}},
    };
    for (const auto& row_buttons : rows) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 1, 0, 1);
        row->setSpacing(1);
        for (const auto& button : row_buttons) {
            // An equal stretch of 1 gives each button a third of the spare width, and the centring
            // keeps it from filling that share.
            row->addWidget(make_button(QString::fromUtf8(button.text), button.width,
                                       QString::fromLatin1(button.name), button.operation),
                           1, Qt::AlignHCenter);
        }
        layout->addLayout(row);
    }
    return section;
}

QWidget* LeftPanel::create_manual_section() {
    auto* section =
        titled_section(QStringLiteral("✏️ РЪЧНО ЗАДАВАНЕ"), QStringLiteral("manual_section"));
    auto* layout = section_layout(section);

    auto* first = new QHBoxLayout;
    first->setSpacing(2);
    first->addWidget(make_label(QStringLiteral("Устройство:"), arial(8)));
    manual_device_combo = new QComboBox;
    manual_device_combo->setObjectName(QStringLiteral("manual_device_var"));
    manual_device_combo->setAccessibleName(QStringLiteral("Устройство"));
    manual_device_combo->addItems(route_choice_texts());
    // Twelve characters are measured in the combo's own font, so the width follows the font and
    // not a fixed number of pixels.
    manual_device_combo->setMinimumWidth(char_width(manual_device_combo, 12));
    first->addWidget(manual_device_combo);
    first->addSpacing(5);
    first->addWidget(make_label(QStringLiteral("COM:"), arial(8)));
    manual_port_combo = port_entry(QStringLiteral("manual_port_combo"),
                                   QStringLiteral("COM порт за ръчно задаване"));
    first->addWidget(manual_port_combo);
    first->addStretch(1);
    layout->addLayout(first);

    // The four buttons keep their own widths, in characters of their font, from the left.
    auto* second = new QHBoxLayout;
    second->setSpacing(1);
    second->addWidget(make_button(
        QStringLiteral("✅ Задай"), 10, QStringLiteral("set_manual_assignment"), [this] {
            // Both texts are read when the button is pressed, not when it is built, and go on as
            // they stand; nothing is checked here.
            controller_.set_manual_assignment(manual_device_combo->currentText(),
                                              manual_port_combo->currentText());
        }));
    second->addWidget(make_button(QStringLiteral("🗑️ Изчисти всички"), 22,
                                  QStringLiteral("clear_all_assignments"),
                                  [this] { controller_.clear_all_assignments(); }));
    // Runs the same operation as the refresh button of the assignments section. The object name
    // differs so that a lookup by name finds one button and not either of two.
    second->addWidget(make_button(QStringLiteral("🔄 Опресни"), 12,
                                  QStringLiteral("update_assignments_display_manual"),
                                  [this] { controller_.update_assignments_display(); }));
    // Also redraws the assignments through update_assignments_display(), under an object name of
    // its own.
    second->addWidget(make_button(QStringLiteral("📋 Провери"), 12,
                                  QStringLiteral("check_assignments"),
                                  [this] { controller_.update_assignments_display(); }));
    second->addStretch(1);
    layout->addLayout(second);
    return section;
}

QWidget* LeftPanel::create_single_sync_section() {
    auto* section = titled_section(QStringLiteral("🎯 СИНХРОНИЗИРАЙ ЕДНО"),
                                   QStringLiteral("single_sync_section"));
    auto* layout = section_layout(section);

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(make_label(QStringLiteral("ID:"), arial(8)));
    device_id_combo = new QComboBox;
    device_id_combo->setObjectName(QStringLiteral("device_id_var"));
    device_id_combo->setAccessibleName(QStringLiteral("ID на устройство"));
    // The click below turns the chosen text back into a number, so these entries must stay plain
    // digits.
    device_id_combo->addItems(ascending_id_texts());
    device_id_combo->setMinimumWidth(char_width(device_id_combo, 5));
    row->addWidget(device_id_combo);
    row->addSpacing(5);
    row->addWidget(make_label(QStringLiteral("COM:"), arial(8)));
    port_combo =
        port_entry(QStringLiteral("port_combo"), QStringLiteral("COM порт за синхронизация"));
    row->addWidget(port_combo);
    row->addStretch(1);
    layout->addLayout(row);

    sync_button = make_button(
        QStringLiteral("🔄 СИНХРОНИЗИРАЙ 🔄"), 20, QStringLiteral("sync_button"), [this] {
            // toInt() gives 0 for an empty or non-numeric text, so an entry such as "13 - start"
            // would reach the controller as station 0.
            controller_.sync_single_device(device_id_combo->currentText().toInt(),
                                           port_combo->currentText());
        });
    // Set after make_button() has returned, so this font replaces whatever the button was given
    // there.
    sync_button->setFont(arial(9, true));
    sync_button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #4CAF50; color: white; padding: 3px; }"));
    auto* button_row = new QHBoxLayout;
    // Insets the button by 10 pixels on each side, where it otherwise fills the width of the
    // section.
    button_row->setContentsMargins(10, 0, 10, 0);
    button_row->addWidget(sync_button);
    layout->addLayout(button_row);

    // A prompt for the operator until set_single_device_info() replaces it with a result and its
    // colour.
    single_device_info = make_label(QStringLiteral("Изберете устройство и COM порт"), arial(7),
                                    QStringLiteral("single_device_info"));
    single_device_info->setAlignment(Qt::AlignCenter);
    layout->addWidget(single_device_info);
    return section;
}

QWidget* LeftPanel::create_statistics_section() {
    auto* section =
        titled_section(QStringLiteral("📊 СТАТИСТИКА"), QStringLiteral("statistics_section"));
    auto* layout = section_layout(section);
    // Placeholder figures, all zero out of thirteen stations and no last time, shown until the
    // first show_statistics() call.
    stats_label =
        make_label(QStringLiteral("База Данни: 0/13 | Открити: 0/13 | Назначени: 0/13 | ID: 0/13 | "
                                  "Посл: Никога"),
                   arial(8), QStringLiteral("stats_label"));
    stats_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(stats_label);
    return section;
}

// ---- Dialogs ------------------------------------------------------------------------------

void LeftPanel::open_settings() {
    // The dialog asks its questions through the controller's prompter, so a scripted
    // prompter answers them in tests just as it answers the window's own.
    auto* dialog = new SettingsDialog(
        controller_.state(), controller_.prompter(), controller_.clock(),
        [this] { return controller_.save_config(); }, window());
    // Each press makes a new dialog, and closing it destroys it, so dialogs do not gather under
    // the main window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Has to come before show(): changing the modality of a visible window takes no effect until
    // it is hidden and shown again.
    dialog->setWindowModality(Qt::ApplicationModal);
    // Returns at once, unlike exec(), so the operation that opened the dialog ends while the
    // dialog is still open.
    dialog->show();
}

void LeftPanel::show_instructions() {
    // Each export runs through the controller's runner, as a button of the main window does.
    // Everything is captured by value: the window keeps these functions for as long as it
    // is open.
    Controller* controller = &controller_;
    // Turns a controller method into a function of the text to export.
    // export_with(&Controller::export_instructions_txt) gives a function that, called with a text,
    // passes run_operation() a second function, which then calls export_instructions_txt() with
    // it. The text is copied into that second function, so it does not depend on how long the
    // caller's string lives.
    auto export_with = [controller](void (Controller::*operation)(const QString&)) {
        return [controller, operation](const QString& text) {
            controller->run_operation(
                [controller, operation, text] { (controller->*operation)(text); });
        };
    };
    // The local name hides QWidget::window(), so the parent is asked for as this->window(): the
    // top-level window, not the panel.
    auto* window =
        new InstructionsWindow(export_with(&Controller::export_instructions_txt),
                               export_with(&Controller::export_instructions_pdf), this->window());
    // As with the settings dialog, closing the window destroys it, and its copies of the export
    // functions go with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    // Brings the new window to the front and gives it the keyboard, so keys go there and not to
    // the main window.
    window->activateWindow();
    window->setFocus();
}

// ---- View ---------------------------------------------------------------------------------

void LeftPanel::set_port_lines(const QStringList& lines) {
    // The lines replace the old ones as a whole; without clear() each scan would add its ports
    // below those of the last.
    ports_listbox->clear();
    ports_listbox->addItems(lines);
}

// The number comes from the caller and is not counted from the rows of ports_listbox, so the two
// have to be set together.
void LeftPanel::set_ports_count(int count) {
    ports_count_label->setText(QStringLiteral("Налични портове: %1").arg(count));
}

// Refills both port fields. With ports {COM3, COM4} a field showing COM7 changes to COM3; with an
// empty list it keeps COM7 and only loses its choices.
void LeftPanel::set_port_choices(const QStringList& ports) {
    for (QComboBox* combo : {port_combo, manual_port_combo}) {
        // Must be read before clear(), which empties the edit field along with the list.
        const QString shown = combo->currentText();
        combo->clear();
        combo->addItems(ports);
        // Sets the text in both cases, since clear() has just removed it: the first port when
        // there is one, or else what was there before.
        combo->setEditText(ports.isEmpty() ? shown : ports.first());
    }
}

void LeftPanel::set_discovered_text(const QString& text) {
    // Replaces the whole text and takes it literally, so characters that look like markup are
    // shown as they are.
    discovered_text->setPlainText(text);
}

void LeftPanel::set_assignments_text(const QString& text) {
    assignments_text->setPlainText(text);
}

void LeftPanel::show_statistics(const Statistics& figures) {
    // The line is built anew from all the figures on each call, so no part of an earlier one can
    // remain.
    stats_label->setText(statistics_text(figures));
}

void LeftPanel::set_single_device_info(const QString& text, StatusColor color) {
    single_device_info->setText(text);
    // The style is replaced together with the text, so the colour of an earlier message does not
    // stay on the new one.
    single_device_info->setStyleSheet(status_style(color));
}

}  // namespace vedrikon
