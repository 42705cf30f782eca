#include "reports/manual_text.h"

#include <QFile>

// Resources of a static library are only linked in when something initialises them.
static void init_report_resources() {
    Q_INIT_RESOURCE(reports);
}

namespace vedrikon {

QString manual_text() {
    static const QString text = [] {
        init_report_resources();
        QFile file(QStringLiteral(":/reports/manual.txt"));
        if (!file.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}

}  // namespace vedrikon
