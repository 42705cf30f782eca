#include "seams/posting_ui.h"

#include <QMetaObject>

namespace vedrikon {

void UiGate::post(std::function<void()> call) {
    // Holding the lock while posting keeps the receiver alive until the event is queued;
    // Qt drops queued events of a receiver that is destroyed later.
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
}

void UiGate::close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

bool UiGate::is_open() const {
    std::lock_guard lock(mutex_);
    return receiver_ != nullptr;
}

// Calls capture the window's reporter and view, not this object: a worker may be gone
// before its last posts are applied.
void PostingUi::add_result(const QString& message) {
    gate_->post([r = &reporter_, message] { r->add_result(message); });
}
void PostingUi::set_status(const QString& message, StatusColor color) {
    gate_->post([r = &reporter_, message, color] { r->set_status(message, color); });
}
void PostingUi::start_progress() {
    gate_->post([r = &reporter_] { r->start_progress(); });
}
void PostingUi::stop_progress() {
    gate_->post([r = &reporter_] { r->stop_progress(); });
}
void PostingUi::set_port_lines(const QStringList& lines) {
    gate_->post([v = &view_, lines] { v->set_port_lines(lines); });
}
void PostingUi::set_ports_count(int count) {
    gate_->post([v = &view_, count] { v->set_ports_count(count); });
}
void PostingUi::set_port_choices(const QStringList& ports) {
    gate_->post([v = &view_, ports] { v->set_port_choices(ports); });
}
void PostingUi::set_discovered_text(const QString& text) {
    gate_->post([v = &view_, text] { v->set_discovered_text(text); });
}
void PostingUi::set_assignments_text(const QString& text) {
    gate_->post([v = &view_, text] { v->set_assignments_text(text); });
}
void PostingUi::show_statistics(const Statistics& figures) {
    gate_->post([v = &view_, figures] { v->show_statistics(figures); });
}
void PostingUi::set_single_device_info(const QString& text, StatusColor color) {
    gate_->post([v = &view_, text, color] { v->set_single_device_info(text, color); });
}

}  // namespace vedrikon
