#pragma once

#include <QGroupBox>

class QLabel;
class QTimer;

namespace vedrikon {

struct AppState;
class Clock;

// "🕐 СИСТЕМНО ВРЕМЕ (от 2025г.)": the computer's time of day and the seconds since the
// configured base, refreshed every second.
class ClockSection final : public QGroupBox {
    Q_OBJECT

  public:
    ClockSection(const Clock& clock, const AppState& state, QWidget* parent = nullptr);

  private:
    void update_time_display();

    const Clock& clock_;
    const AppState& state_;
    QLabel* time_label = nullptr;
    QLabel* unix_label = nullptr;
    QTimer* clock_timer = nullptr;
};

}  // namespace vedrikon
