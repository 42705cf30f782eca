#pragma once

#include <QAbstractSpinBox>

namespace vedrikon {

// A spin box whose arrows step a whole number within a range while its text accepts
// anything typed: the settings dialog checks the text only when it is saved.
class FreeSpinBox : public QAbstractSpinBox {
    Q_OBJECT

  public:
    FreeSpinBox(int minimum, int maximum, QWidget* parent = nullptr);

    QString value_text() const;
    void set_value_text(const QString& text);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

  protected:
    StepEnabled stepEnabled() const override;

  private:
    int minimum_;
    int maximum_;
};

}  // namespace vedrikon
