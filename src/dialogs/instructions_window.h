#pragma once

#include <QDialog>
#include <functional>

class QPlainTextEdit;

namespace vedrikon {

// "📖 Инструкции за работа с Ведрикон": the operator manual, read-only, with its text
// and PDF exports. Modal over the main window; a new window at every opening.
class InstructionsWindow : public QDialog {
    Q_OBJECT

  public:
    // Each export receives the window's whole content at the moment of the click.
    using ExportHandler = std::function<void(const QString& instructions_text)>;

    InstructionsWindow(ExportHandler export_txt, ExportHandler export_pdf,
                       QWidget* parent = nullptr);

    // The manual text followed by one more line break, as the exports receive it.
    QString instructions_content() const;

  private:
    ExportHandler export_txt_;
    ExportHandler export_pdf_;
    QPlainTextEdit* instructions_text = nullptr;
};

}  // namespace vedrikon
