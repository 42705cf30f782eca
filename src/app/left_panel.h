#pragma once

#include <QWidget>
#include <functional>

#include "seams/operator_ui.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vedrikon {

class Controller;

// The left side of the window: the title and the nine sections from the route order to
// the statistics line. It is the view operations refill; its buttons run the
// controller's operations, and "🕐Синхро.всички" empties the log through `clear_results`.
class LeftPanel final : public QWidget, public View {
    Q_OBJECT

  public:
    LeftPanel(Controller& controller, std::function<void()> clear_results,
              QWidget* parent = nullptr);

    void set_port_lines(const QStringList& lines) override;
    void set_ports_count(int count) override;
    void set_port_choices(const QStringList& ports) override;
    void set_discovered_text(const QString& text) override;
    void set_assignments_text(const QString& text) override;
    void show_statistics(const Statistics& figures) override;
    void set_single_device_info(const QString& text, StatusColor color) override;

  private:
    QWidget* create_info_section();
    QWidget* create_ports_section();
    QWidget* create_discovered_section();
    QWidget* create_assignments_section();
    QWidget* create_control_section();
    QWidget* create_manual_section();
    QWidget* create_single_sync_section();
    QWidget* create_statistics_section();
    QPushButton* make_button(const QString& text, int width_chars, const QString& object_name,
                             std::function<void()> operation);
    void open_settings();
    void show_instructions();

    Controller& controller_;
    std::function<void()> clear_results_;

    QListWidget* ports_listbox = nullptr;
    QLabel* ports_count_label = nullptr;
    QPlainTextEdit* discovered_text = nullptr;
    QPlainTextEdit* assignments_text = nullptr;
    QComboBox* manual_device_combo = nullptr;
    QComboBox* manual_port_combo = nullptr;
    QComboBox* device_id_combo = nullptr;
    QComboBox* port_combo = nullptr;
    QPushButton* sync_button = nullptr;
    QLabel* single_device_info = nullptr;
    QLabel* stats_label = nullptr;
};

}  // namespace vedrikon
