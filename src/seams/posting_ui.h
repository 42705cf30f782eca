#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

#include "seams/operator_ui.h"

namespace vedrikon {

// The door from worker threads to the window. Posts are queued to the receiver's
// thread and applied in the order posted; once closed (the window is going away)
// everything posted is dropped.
class UiGate {
  public:
    explicit UiGate(QObject* receiver) : receiver_(receiver) {}
    void post(std::function<void()> call);
    void close();
    bool is_open() const;

  private:
    mutable std::mutex mutex_;
    QObject* receiver_;
};

// The reporter and view a worker uses: every call goes through the gate.
class PostingUi final : public Reporter, public View {
  public:
    PostingUi(std::shared_ptr<UiGate> gate, Reporter& reporter, View& view)
        : gate_(std::move(gate)), reporter_(reporter), view_(view) {}

    void add_result(const QString& message) override;
    void set_status(const QString& message, StatusColor color) override;
    void start_progress() override;
    void stop_progress() override;

    void set_port_lines(const QStringList& lines) override;
    void set_ports_count(int count) override;
    void set_port_choices(const QStringList& ports) override;
    void set_discovered_text(const QString& text) override;
    void set_assignments_text(const QString& text) override;
    void show_statistics(const Statistics& figures) override;
    void set_single_device_info(const QString& text, StatusColor color) override;

  private:
    std::shared_ptr<UiGate> gate_;
    Reporter& reporter_;
    View& view_;
};

}  // namespace vedrikon
