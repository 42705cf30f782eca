/*
 * Keeps two labels current with a timer that each refresh starts again: update_time_display()
 * writes both texts, then asks for the next call a second later. The clock and the state are held
 * by reference, so both must outlive the section.
 */
#include "app/clock_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "app/widget_kit.h"
#include "model/app_state.h"
#include "model/time_base.h"

namespace vedrikon {

ClockSection::ClockSection(const Clock& clock, const AppState& state, QWidget* parent)
    : QGroupBox(QStringLiteral("🕐 СИСТЕМНО ВРЕМЕ (от 2025г.)"), parent),
      clock_(clock),
      state_(state) {
    setObjectName(QStringLiteral("clock_section"));
    setAccessibleName(title());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    time_label = make_label(QString(), arial(10, true), QStringLiteral("time_label"));
    unix_label = make_label(QString(), arial(8), QStringLiteral("unix_label"));
    row->addStretch(1);
    row->addWidget(time_label);
    row->addSpacing(8);
    row->addWidget(unix_label);
    row->addStretch(1);

    clock_timer = new QTimer(this);
    clock_timer->setSingleShot(true);
    connect(clock_timer, &QTimer::timeout, this, [this] { update_time_display(); });
    // Fills the labels at once and starts the timer; without this first call nothing would.
    update_time_display();
}

void ClockSection::update_time_display() {
    time_label->setText(get_current_time_string(clock_));
    // The base is read anew on each refresh, so a changed one shows at the next.
    unix_label->setText(QStringLiteral("UNIX(2025): %1")
                            .arg(get_unix_time_2025(clock_, state_.current_time_base())));
    // Started after the texts are set, so a slow refresh delays the next one instead of letting
    // ticks pile up.
    clock_timer->start(1000);
}

}  // namespace vedrikon
