/*
 * A whole-number spin box that leaves typed text alone and applies its range only when stepping.
 * The text of the line edit is the single source of the value: stepBy parses it, clamps the result
 * and writes it back, while validate and fixup let everything through.
 */
#include "dialogs/free_spin_box.h"

#include <QLineEdit>
#include <algorithm>

namespace vedrikon {

FreeSpinBox::FreeSpinBox(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
}

QString FreeSpinBox::value_text() const {
    return lineEdit()->text();
}

void FreeSpinBox::set_value_text(const QString& text) {
    lineEdit()->setText(text);
}

// With a range of 1 to 10, "99" stepped up gives 10 and "abc" gives 1 whichever way it is stepped.
// The sum is taken in long long before clamping, so a typed number beyond int still lands on a
// bound.
void FreeSpinBox::stepBy(int steps) {
    bool ok = false;
    const long long current = value_text().trimmed().toLongLong(&ok);
    // Text that is not a number starts again from the lower end of the range.
    const long long next =
        ok ? std::clamp<long long>(current + steps, minimum_, maximum_) : minimum_;
    set_value_text(QString::number(next));
    lineEdit()->selectAll();
}

QValidator::State FreeSpinBox::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void FreeSpinBox::fixup(QString&) const {}

// Both arrows stay enabled even at a bound, so they can also replace text that is not a number.
QAbstractSpinBox::StepEnabled FreeSpinBox::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

}  // namespace vedrikon
