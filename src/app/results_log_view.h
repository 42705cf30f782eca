#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;

namespace vedrikon {

// Appends entries to the results log without freezing the window under a burst.
//
// A worker may post thousands of entries in a row; inserting each into the document and
// scrolling after each would lay out and repaint the view once per entry. Entries are
// collected instead and inserted together, with one scroll, on the next turn of the event
// loop (or earlier, whenever someone needs the document as it stands).
class ResultsLogView : public QObject {
    Q_OBJECT

  public:
    explicit ResultsLogView(QPlainTextEdit* edit, QObject* parent = nullptr);

    // Adds one formatted entry (it ends with its own line break).
    void append(const QString& entry);
    // Inserts every collected entry now and shows the end of the log.
    void flush();
    // Everything shown or still to be shown, in order.
    QString plain_text() const;
    // Empties the log, collected entries included.
    void clear();

  private:
    QPlainTextEdit* edit_;
    QString pending_;
    bool flush_scheduled_ = false;
};

}  // namespace vedrikon
