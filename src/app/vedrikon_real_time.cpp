#include "app/vedrikon_real_time.h"

#include <QCloseEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "app/left_panel.h"
#include "app/results_panel.h"

namespace vedrikon {

VedrikonRealTime::VedrikonRealTime(SerialFacility& serial, const Clock& clock,
                                   const SystemClockState& clock_state, Prompter* prompter,
                                   QWidget* parent)
    : QMainWindow(parent),
      controller_(serial, clock, clock_state, *this, *this, prompter ? *prompter : message_boxes_) {
    setWindowTitle(QStringLiteral("🔧 Ведрикон v3.0 (Реално време)"));
    resize(1280, 620);
    setObjectName(QStringLiteral("root"));
    // A close request that waited for an operation is asked once the operation returned.
    connect(&controller_, &Controller::close_request_due, this, [this] { close(); });

    controller_.start_up();
    create_interface();
    show();
    controller_.greet();
}

// The controller, a member, is destroyed before the widgets: its workers have ended and
// its gate is closed before anything they could post to goes away.
VedrikonRealTime::~VedrikonRealTime() = default;

void VedrikonRealTime::create_interface() {
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("main_pane"));
    splitter->setChildrenCollapsible(false);
    results_panel_ = new ResultsPanel(controller_);
    left_panel_ = new LeftPanel(controller_, [this] { clear_results(); });
    // The ten sections are taller than the window's 620 pixels on most desktops' fonts:
    // the left panel scrolls instead of stretching the window.
    auto* left_scroll = new QScrollArea;
    left_scroll->setObjectName(QStringLiteral("left_scroll"));
    left_scroll->setWidgetResizable(true);
    left_scroll->setFrameShape(QFrame::NoFrame);
    left_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_scroll->setWidget(left_panel_);
    // It scrolls up and down only, so it is never narrower than the panel's widest row
    // beside its scroll bar: a row wider than the rest would be cut off at the right.
    left_scroll->setMinimumWidth(
        std::max(470, left_panel_->minimumSizeHint().width() +
                          left_scroll->verticalScrollBar()->sizeHint().width()));
    splitter->addWidget(left_scroll);
    splitter->addWidget(results_panel_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({450, 830});

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(splitter);
    setCentralWidget(central);

    controller_.update_discovered_display();
    controller_.update_assignments_display();
}

void VedrikonRealTime::closeEvent(QCloseEvent* event) {
    controller_.answer_close_request() ? event->accept() : event->ignore();
}

// ---- Reporter, view and results log: each goes to the panel that shows it -----------------

void VedrikonRealTime::add_result(const QString& message) {
    results_panel_->add_result(message);
}

void VedrikonRealTime::set_status(const QString& message, StatusColor color) {
    results_panel_->set_status(message, color);
}

void VedrikonRealTime::start_progress() {
    results_panel_->start_progress();
}

void VedrikonRealTime::stop_progress() {
    results_panel_->stop_progress();
}

void VedrikonRealTime::set_port_lines(const QStringList& lines) {
    left_panel_->set_port_lines(lines);
}

void VedrikonRealTime::set_ports_count(int count) {
    left_panel_->set_ports_count(count);
}

void VedrikonRealTime::set_port_choices(const QStringList& ports) {
    left_panel_->set_port_choices(ports);
}

void VedrikonRealTime::set_discovered_text(const QString& text) {
    left_panel_->set_discovered_text(text);
}

void VedrikonRealTime::set_assignments_text(const QString& text) {
    left_panel_->set_assignments_text(text);
}

void VedrikonRealTime::show_statistics(const Statistics& figures) {
    left_panel_->show_statistics(figures);
}

void VedrikonRealTime::set_single_device_info(const QString& text, StatusColor color) {
    left_panel_->set_single_device_info(text, color);
}

void VedrikonRealTime::clear_results() {
    results_panel_->clear_results();
}

void VedrikonRealTime::copy_results() {
    results_panel_->copy_results();
}

void VedrikonRealTime::copy_selected_text() {
    results_panel_->copy_selected_text();
}

QString VedrikonRealTime::results_content() const {
    return results_panel_->results_content();
}

}  // namespace vedrikon
