#include "app/vedrikon_real_time.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "app/results_log_view.h"
#include "model/clock_status_text.h"
#include "model/log_text.h"
#include "model/roster.h"
#include "model/time_base.h"
#include "model/welcome_text.h"
#include "model/working_folders.h"
#include "seams/console.h"

namespace vedrikon {
namespace {

QFont ui_font(const QString& family, int point_size, bool bold = false,
              QFont::StyleHint hint = QFont::SansSerif) {
    QFont font(family, point_size, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(hint);
    return font;
}

QFont arial(int size, bool bold = false) {
    return ui_font("Arial", size, bold);
}
QFont courier(int size) {
    return ui_font("Courier", size, false, QFont::Monospace);
}

int char_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12;
}

QGroupBox* titled_section(const QString& title, const QString& object_name) {
    auto* box = new QGroupBox(title);
    box->setObjectName(object_name);
    box->setAccessibleName(title);
    return box;
}

QVBoxLayout* section_layout(QWidget* section) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    return layout;
}

// No accessible name of its own: a screen reader then announces the label's text as it
// stands, which for the status line, the clock and the counters changes all the time.
QLabel* make_label(const QString& text, const QFont& font, const QString& object_name = {}) {
    auto* label = new QLabel(text);
    label->setFont(font);
    if (!object_name.isEmpty()) label->setObjectName(object_name);
    return label;
}

QPlainTextEdit* small_text_box(const QString& object_name, const QString& accessible_name) {
    auto* box = new QPlainTextEdit;
    box->setObjectName(object_name);
    box->setAccessibleName(accessible_name);
    box->setFont(courier(8));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    const int line = box->fontMetrics().lineSpacing();
    box->setFixedHeight(line * 2 + 10);
    box->setMinimumWidth(char_width(box, 40));
    return box;
}

// An editable port drop-down whose field is six characters wide, whatever the ports it
// offers: a longer name scrolls inside the field.
QComboBox* port_entry(const QString& object_name, const QString& accessible_name) {
    auto* combo = new QComboBox;
    combo->setObjectName(object_name);
    combo->setAccessibleName(accessible_name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(6);
    combo->setFixedWidth(combo->minimumSizeHint().width());
    return combo;
}

QString status_style(const QString& color) {
    return QStringLiteral("color: %1;").arg(color);
}

}  // namespace

VedrikonRealTime::VedrikonRealTime(SerialFacility& serial, const Clock& clock,
                                   const SystemClockState& clock_state, QWidget* parent)
    : QMainWindow(parent),
      serial_(serial),
      clock_(clock),
      clock_state_(clock_state),
      config_file_(state_),
      database_(state_, clock_),
      context_{state_, *this,        *this,   *this,        ui_sleeper_,
               clock_, clock_state_, serial_, config_file_, database_},
      ui_gate_(std::make_shared<UiGate>(this)) {
    setWindowTitle(QStringLiteral("🔧 Ведрикон v3.0 (Реално време)"));
    resize(1280, 620);
    setObjectName(QStringLiteral("root"));

    register_cyrillic_font();
    create_directories();
    load_config();
    setup_database();
    create_interface();
    show();
    scan_ports();
    show_welcome_message();
}

VedrikonRealTime::~VedrikonRealTime() {
    ui_gate_->close();
    end_workers();
}

// ---- Interface ---------------------------------------------------------------------------

void VedrikonRealTime::create_interface() {
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("main_pane"));
    splitter->setChildrenCollapsible(false);
    // The ten sections are taller than the window's 620 pixels on most desktops' fonts:
    // the left panel scrolls instead of stretching the window.
    auto* left_scroll = new QScrollArea;
    left_scroll->setObjectName(QStringLiteral("left_scroll"));
    left_scroll->setWidgetResizable(true);
    left_scroll->setFrameShape(QFrame::NoFrame);
    left_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_scroll->setWidget(create_left_panel());
    left_scroll->setMinimumWidth(470);
    splitter->addWidget(left_scroll);
    splitter->addWidget(create_right_panel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({450, 830});

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(splitter);
    setCentralWidget(central);

    update_time_display();
    update_discovered_display();
    update_assignments_display();
}

QWidget* VedrikonRealTime::create_left_panel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("left_panel"));
    panel->setMinimumWidth(450);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* title = make_label(QStringLiteral("🔧 ВЕДРИКОН v3.0"), arial(10, true),
                             QStringLiteral("title_label"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(create_info_section());
    layout->addWidget(create_clock_section());
    layout->addWidget(create_ports_section());
    layout->addWidget(create_discovered_section());
    layout->addWidget(create_assignments_section());
    layout->addWidget(create_control_section());
    layout->addWidget(create_manual_section());
    layout->addWidget(create_single_sync_section());
    layout->addWidget(create_statistics_section());
    layout->addStretch(1);
    return panel;
}

QPushButton* VedrikonRealTime::make_button(const QString& text, int width_chars,
                                           const QString& object_name,
                                           void (VedrikonRealTime::*operation)()) {
    auto* button = new QPushButton(text);
    button->setObjectName(object_name);
    button->setAccessibleName(text);
    if (width_chars > 0) button->setMinimumWidth(char_width(button, width_chars));
    connect(button, &QPushButton::clicked, this,
            [this, operation] { run_operation([this, operation] { (this->*operation)(); }); });
    return button;
}

QWidget* VedrikonRealTime::create_info_section() {
    auto* section = titled_section(QStringLiteral("ℹ️ ИНФОРМАЦИЯ"),
                                   QStringLiteral("info_section"));
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(3, 3, 3, 3);
    row->addWidget(
        make_label(QString::fromUtf8(route_order_text), arial(8), QStringLiteral("route_label")));
    row->addStretch(1);
    row->addWidget(make_button(QStringLiteral("📖 Инструкции"), 15,
                               QStringLiteral("show_instructions"),
                               &VedrikonRealTime::show_instructions));
    return section;
}

QWidget* VedrikonRealTime::create_clock_section() {
    auto* section = titled_section(QStringLiteral("🕐 СИСТЕМНО ВРЕМЕ (от 2025г.)"),
                                   QStringLiteral("clock_section"));
    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(3, 3, 3, 3);
    time_label = make_label(QString(), arial(10, true), QStringLiteral("time_label"));
    unix_label = make_label(QString(), arial(8), QStringLiteral("unix_label"));
    row->addStretch(1);
    row->addWidget(time_label);
    row->addSpacing(8);
    row->addWidget(unix_label);
    row->addStretch(1);
    return section;
}

QWidget* VedrikonRealTime::create_ports_section() {
    auto* section =
        titled_section(QStringLiteral("🔌 COM ПОРТОВЕ"), QStringLiteral("ports_section"));
    auto* layout = section_layout(section);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(1);
    buttons->addWidget(make_button(QStringLiteral("🔍 Сканирай"), 12, QStringLiteral("scan_ports"),
                                   &VedrikonRealTime::scan_ports));
    buttons->addWidget(make_button(QStringLiteral("🔧 Поправи"), 11, QStringLiteral("fix_com_names"),
                                   &VedrikonRealTime::fix_com_names));
    buttons->addWidget(make_button(QStringLiteral("🔬 Диагностика"), 15,
                                   QStringLiteral("diagnose_ports"),
                                   &VedrikonRealTime::diagnose_ports));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    ports_listbox = new QListWidget;
    ports_listbox->setObjectName(QStringLiteral("ports_listbox"));
    ports_listbox->setAccessibleName(QStringLiteral("COM портове"));
    ports_listbox->setFont(courier(8));
    ports_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ports_listbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ports_listbox->setFixedHeight(ports_listbox->fontMetrics().lineSpacing() * 2 + 8);
    layout->addWidget(ports_listbox);

    ports_count_label = make_label(QStringLiteral("Налични портове: 0"), font(),
                                   QStringLiteral("ports_count_label"));
    ports_count_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(ports_count_label);
    return section;
}

QWidget* VedrikonRealTime::create_discovered_section() {
    auto* section = titled_section(QStringLiteral("🔎 ОТКРИТИ УСТРОЙСТВА"),
                                   QStringLiteral("discovered_section"));
    auto* layout = section_layout(section);
    discovered_text =
        small_text_box(QStringLiteral("discovered_text"), QStringLiteral("Открити устройства"));
    layout->addWidget(discovered_text);
    layout->addWidget(make_button(QStringLiteral("🔄 Автоматично разпознаване"), 29,
                                  QStringLiteral("auto_discover_devices"),
                                  &VedrikonRealTime::auto_discover_devices),
                      0, Qt::AlignHCenter);
    return section;
}

QWidget* VedrikonRealTime::create_assignments_section() {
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
                    &VedrikonRealTime::update_assignments_display),
        0, Qt::AlignHCenter);
    return section;
}

QWidget* VedrikonRealTime::create_control_section() {
    auto* section =
        titled_section(QStringLiteral("🎛️ КОНТРОЛ"), QStringLiteral("control_section"));
    auto* layout = section_layout(section);
    struct ControlButton {
        const char* text;
        int width;
        const char* name;
        void (VedrikonRealTime::*operation)();
    };
    const ControlButton rows[2][3] = {
        {{"🔄 Разпредели", 14, "distribute_devices", &VedrikonRealTime::distribute_devices},
         {"🕐Синхро.всички", 16, "start_sync_all", &VedrikonRealTime::start_sync_all},
         {"💾 Актуал.БД", 15, "update_database", &VedrikonRealTime::update_database}},
        {{"🔄 Обнови време", 16, "update_all_devices_time",
          &VedrikonRealTime::update_all_devices_time},
         {"🔍 Тествай", 12, "test_connections", &VedrikonRealTime::test_connections},
         {"⚙️ Настройки", 14, "open_settings", &VedrikonRealTime::open_settings}},
    };
    for (const auto& row_buttons : rows) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 1, 0, 1);
        row->setSpacing(1);
        for (const auto& button : row_buttons) {
            row->addWidget(make_button(QString::fromUtf8(button.text), button.width,
                                       QString::fromLatin1(button.name), button.operation),
                           1, Qt::AlignHCenter);
        }
        layout->addLayout(row);
    }
    return section;
}

QWidget* VedrikonRealTime::create_manual_section() {
    auto* section = titled_section(QStringLiteral("✏️ РЪЧНО ЗАДАВАНЕ"),
                                   QStringLiteral("manual_section"));
    auto* layout = section_layout(section);

    auto* first = new QHBoxLayout;
    first->setSpacing(2);
    first->addWidget(make_label(QStringLiteral("Устройство:"), arial(8)));
    manual_device_combo = new QComboBox;
    manual_device_combo->setObjectName(QStringLiteral("manual_device_var"));
    manual_device_combo->setAccessibleName(QStringLiteral("Устройство"));
    manual_device_combo->addItems({QStringLiteral("13 (Старт)"), "1", "2", "3", "4", "5",
                                   QStringLiteral("14 (МФ14)"), "6", "7", "8", "9", "10",
                                   QStringLiteral("15 (Финал)")});
    manual_device_combo->setMinimumWidth(char_width(manual_device_combo, 12));
    first->addWidget(manual_device_combo);
    first->addSpacing(5);
    first->addWidget(make_label(QStringLiteral("COM:"), arial(8)));
    manual_port_combo = port_entry(QStringLiteral("manual_port_combo"),
                                   QStringLiteral("COM порт за ръчно задаване"));
    first->addWidget(manual_port_combo);
    first->addStretch(1);
    layout->addLayout(first);

    // The four buttons share the row equally, whatever their texts' widths.
    auto* second = new QHBoxLayout;
    second->setSpacing(1);
    second->addWidget(
        make_button(QStringLiteral("✅ Задай"), 0, QStringLiteral("set_manual_assignment"),
                    &VedrikonRealTime::set_manual_assignment),
        1);
    second->addWidget(make_button(QStringLiteral("🗑️ Изчисти всички"), 0,
                                  QStringLiteral("clear_all_assignments"),
                                  &VedrikonRealTime::clear_all_assignments),
                      1);
    second->addWidget(make_button(QStringLiteral("🔄 Опресни"), 0,
                                  QStringLiteral("update_assignments_display_manual"),
                                  &VedrikonRealTime::update_assignments_display),
                      1);
    second->addWidget(
        make_button(QStringLiteral("📋 Провери"), 0, QStringLiteral("check_assignments"),
                    &VedrikonRealTime::update_assignments_display),
        1);
    layout->addLayout(second);
    return section;
}

QWidget* VedrikonRealTime::create_single_sync_section() {
    auto* section = titled_section(QStringLiteral("🎯 СИНХРОНИЗИРАЙ ЕДНО"),
                                   QStringLiteral("single_sync_section"));
    auto* layout = section_layout(section);

    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(make_label(QStringLiteral("ID:"), arial(8)));
    device_id_combo = new QComboBox;
    device_id_combo->setObjectName(QStringLiteral("device_id_var"));
    device_id_combo->setAccessibleName(QStringLiteral("ID на устройство"));
    device_id_combo->addItems(
        {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "13", "14", "15"});
    device_id_combo->setMinimumWidth(char_width(device_id_combo, 5));
    row->addWidget(device_id_combo);
    row->addSpacing(5);
    row->addWidget(make_label(QStringLiteral("COM:"), arial(8)));
    port_combo =
        port_entry(QStringLiteral("port_combo"), QStringLiteral("COM порт за синхронизация"));
    row->addWidget(port_combo);
    row->addStretch(1);
    layout->addLayout(row);

    sync_button =
        make_button(QStringLiteral("🔄 СИНХРОНИЗИРАЙ 🔄"), 20, QStringLiteral("sync_button"),
                    &VedrikonRealTime::sync_single_device_ui);
    sync_button->setFont(arial(9, true));
    sync_button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #4CAF50; color: white; padding: 3px; }"));
    auto* button_row = new QHBoxLayout;
    button_row->setContentsMargins(10, 0, 10, 0);
    button_row->addWidget(sync_button);
    layout->addLayout(button_row);

    single_device_info = make_label(QStringLiteral("Изберете устройство и COM порт"), arial(7),
                                    QStringLiteral("single_device_info"));
    single_device_info->setAlignment(Qt::AlignCenter);
    layout->addWidget(single_device_info);
    return section;
}

QWidget* VedrikonRealTime::create_statistics_section() {
    auto* section =
        titled_section(QStringLiteral("📊 СТАТИСТИКА"), QStringLiteral("statistics_section"));
    auto* layout = section_layout(section);
    stats_label =
        make_label(QStringLiteral("База Данни: 0/13 | Открити: 0/13 | Назначени: 0/13 | ID: 0/13 | "
                                  "Посл: Никога"),
                   arial(8), QStringLiteral("stats_label"));
    stats_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(stats_label);
    return section;
}

QWidget* VedrikonRealTime::create_right_panel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("right_panel"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* section = titled_section(QStringLiteral("📊 РЕЗУЛТАТИ ОТ СИНХРОНИЗАЦИЯТА"),
                                   QStringLiteral("results_section"));
    auto* inner = section_layout(section);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 2);
    buttons->setSpacing(2);
    buttons->addWidget(make_button(QStringLiteral("📄 Експорт TXT"), 15,
                                   QStringLiteral("export_results"),
                                   &VedrikonRealTime::export_results));
    buttons->addWidget(make_button(QStringLiteral("📑 Експорт PDF"), 15,
                                   QStringLiteral("export_results_pdf"),
                                   &VedrikonRealTime::export_results_pdf));
    buttons->addWidget(make_button(QStringLiteral("📋 Копирай"), 12, QStringLiteral("copy_results"),
                                   &VedrikonRealTime::copy_results));
    buttons->addWidget(make_button(QStringLiteral("🗑️ Изчисти"), 15,
                                   QStringLiteral("clear_results"),
                                   &VedrikonRealTime::clear_results));
    buttons->addStretch(1);
    inner->addLayout(buttons);

    results_text = new QPlainTextEdit;
    results_text->setObjectName(QStringLiteral("results_text"));
    results_text->setUndoRedoEnabled(false);  // the log only grows; no undo history to keep
    results_text->setAccessibleName(QStringLiteral("Резултати от синхронизацията"));
    results_text->setFont(ui_font("Consolas", 9, false, QFont::Monospace));
    results_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    results_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    results_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    results_text->setMinimumHeight(results_text->fontMetrics().lineSpacing() * 20);
    inner->addWidget(results_text, 1);
    results_log_ = new ResultsLogView(results_text, this);
    create_context_menu();
    layout->addWidget(section, 1);

    auto* status_row = new QHBoxLayout;
    status_row->setContentsMargins(0, 2, 0, 2);
    status_label =
        make_label(QStringLiteral("Статус: Готов"), arial(8), QStringLiteral("status_label"));
    status_label->setStyleSheet(status_style(QStringLiteral("green")));
    status_row->addWidget(status_label, 1);
    progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAccessibleName(QStringLiteral("Напредък"));
    progress->setTextVisible(false);
    progress->setFixedWidth(150);
    progress->setRange(0, 1);
    progress->setValue(0);
    status_row->addWidget(progress);
    layout->addLayout(status_row);
    return panel;
}

void VedrikonRealTime::create_context_menu() {
    context_menu = new QMenu(this);
    context_menu->setObjectName(QStringLiteral("context_menu"));
    context_menu->setTearOffEnabled(false);
    context_menu->addAction(QStringLiteral("Копирай"), this, [this] { copy_selected_text(); });
    context_menu->addAction(QStringLiteral("Избери всичко"), this, [this] { select_all_text(); });
    context_menu->addSeparator();
    context_menu->addAction(QStringLiteral("Изчисти"), this, [this] { clear_results(); });
    results_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(results_text, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        context_menu->popup(results_text->viewport()->mapToGlobal(pos));
    });
}

// ---- Clock and welcome ------------------------------------------------------------------

void VedrikonRealTime::update_time_display() {
    time_label->setText(get_current_time_string(clock_));
    unix_label->setText(QStringLiteral("UNIX(2025): %1")
                            .arg(get_unix_time_2025(clock_, state_.current_time_base())));
    if (clock_timer == nullptr) {
        clock_timer = new QTimer(this);
        clock_timer->setSingleShot(true);
        connect(clock_timer, &QTimer::timeout, this, [this] { update_time_display(); });
    }
    clock_timer->start(1000);
}

void VedrikonRealTime::show_welcome_message() {
    for (const QString& line : welcome_message_lines()) add_result(line);
    report_clock_status(*this, clock_state_);
    load_statistics();
}

// ---- Reporter ---------------------------------------------------------------------------

void VedrikonRealTime::add_result(const QString& message) {
    // Stamped now, shown on the next turn of the event loop together with the rest of a burst.
    results_log_->append(format_log_entry(get_current_time_string(clock_), message));
}

void VedrikonRealTime::set_status(const QString& message, const QString& color) {
    results_log_->flush();
    status_label->setText(QStringLiteral("Статус: ") + message);
    status_label->setStyleSheet(status_style(color));
    // Operations on the UI thread block the event loop; this is where the window shows
    // what they have done so far. A synchronous repaint draws without handling any other
    // event: a close request or a click waits for the event loop (or for the UI sleeper,
    // the one place that turns it during an operation), never runs inside a status post.
    repaint();
}

void VedrikonRealTime::start_progress() {
    progress->setRange(0, 0);
}

void VedrikonRealTime::stop_progress() {
    progress->setRange(0, 1);
    progress->setValue(0);
}

// ---- Results log ------------------------------------------------------------------------

void VedrikonRealTime::clear_results() {
    results_log_->clear();
}

QString VedrikonRealTime::results_content() const {
    return log_content(results_log_->plain_text());
}

void VedrikonRealTime::copy_results() {
    QGuiApplication::clipboard()->setText(results_content());
    show_info(QStringLiteral("Успех"), QStringLiteral("Резултатите са копирани в клипборда!"));
}

void VedrikonRealTime::copy_selected_text() {
    const QString selected = results_text->textCursor().selection().toPlainText();
    if (selected.isEmpty()) return;
    QGuiApplication::clipboard()->setText(selected);
}

void VedrikonRealTime::select_all_text() {
    results_log_->flush();
    results_text->selectAll();
    // Keep the whole content selected, with the view at its start.
    QTextCursor cursor = results_text->textCursor();
    cursor.setPosition(cursor.selectionEnd());
    cursor.setPosition(0, QTextCursor::KeepAnchor);
    results_text->setTextCursor(cursor);
    results_text->verticalScrollBar()->setValue(0);
}

// ---- View -------------------------------------------------------------------------------

void VedrikonRealTime::set_port_lines(const QStringList& lines) {
    ports_listbox->clear();
    ports_listbox->addItems(lines);
}

void VedrikonRealTime::set_ports_count(int count) {
    ports_count_label->setText(QStringLiteral("Налични портове: %1").arg(count));
}

void VedrikonRealTime::set_port_choices(const QStringList& ports) {
    for (QComboBox* combo : {port_combo, manual_port_combo}) {
        const QString shown = combo->currentText();
        combo->clear();
        combo->addItems(ports);
        combo->setEditText(ports.isEmpty() ? shown : ports.first());
    }
}

void VedrikonRealTime::set_discovered_text(const QString& text) {
    discovered_text->setPlainText(text);
}

void VedrikonRealTime::set_assignments_text(const QString& text) {
    assignments_text->setPlainText(text);
}

void VedrikonRealTime::set_stats_text(const QString& text) {
    stats_label->setText(text);
}

void VedrikonRealTime::set_single_device_info(const QString& text, const QString& color) {
    single_device_info->setText(text);
    single_device_info->setStyleSheet(status_style(color));
}

// ---- Prompter ---------------------------------------------------------------------------

void VedrikonRealTime::show_info(const QString& title, const QString& text) {
    if (prompter_override_) return prompter_override_->show_info(title, text);
    QMessageBox::information(this, title, text);
}

void VedrikonRealTime::show_warning(const QString& title, const QString& text) {
    if (prompter_override_) return prompter_override_->show_warning(title, text);
    QMessageBox::warning(this, title, text);
}

void VedrikonRealTime::show_error(const QString& title, const QString& text) {
    if (prompter_override_) return prompter_override_->show_error(title, text);
    QMessageBox::critical(this, title, text);
}

bool VedrikonRealTime::ask_yes_no(const QString& title, const QString& text) {
    if (prompter_override_) return prompter_override_->ask_yes_no(title, text);
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool VedrikonRealTime::ask_ok_cancel(const QString& title, const QString& text) {
    if (prompter_override_) return prompter_override_->ask_ok_cancel(title, text);
    return QMessageBox::question(this, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

QString VedrikonRealTime::ask_save_file_name(const SaveFileRequest& request) {
    if (prompter_override_) return prompter_override_->ask_save_file_name(request);
    QFileDialog dialog(this, request.title, request.initial_dir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.default_suffix);
    dialog.setNameFilters(request.filters);
    dialog.selectFile(request.initial_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// ---- Operations and shutdown ------------------------------------------------------------

void VedrikonRealTime::run_operation(const std::function<void()>& operation) {
    ++busy_depth_;
    try {
        operation();
    } catch (const std::exception& error) {
        show_error(QStringLiteral("Грешка"), QString::fromUtf8(error.what()));
    }
    --busy_depth_;
    if (busy_depth_ == 0 && close_pending_) {
        close_pending_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

bool VedrikonRealTime::on_closing() {
    if (!ask_ok_cancel(QStringLiteral("Изход"), QStringLiteral("Наистина ли искате да излезете?")))
        return false;
    // From here on nothing a worker does reaches the window or the database: the gate
    // drops its posts, sleeping workers wake and unwind, and the connection is closed
    // under the database lock, after any row being written at this moment.
    ui_gate_->close();
    state_.sync_stopped = true;
    workers_.request_shutdown();
    database_.close();
    end_workers();
    closing_ = true;
    return true;
}

void VedrikonRealTime::end_workers() {
    // A worker is only ever briefly outside a sleep (a serial call, a database row); one
    // that has not ended after this long is stuck in the operating system, and the
    // process ends without it rather than hang or free what it still uses.
    if (!workers_.shutdown(std::chrono::seconds(5))) {
        console_err(QStringLiteral(
            "⚠️ Фонова операция не приключи навреме; изход."));
        std::_Exit(0);
    }
}

void VedrikonRealTime::closeEvent(QCloseEvent* event) {
    if (closing_) return event->accept();
    if (busy_depth_ > 0) {
        // An operation is waiting inside the event loop; answer when it has returned.
        close_pending_ = true;
        return event->ignore();
    }
    ++busy_depth_;
    const bool accepted = on_closing();
    --busy_depth_;
    accepted ? event->accept() : event->ignore();
}

}  // namespace vedrikon
