#pragma once

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace vedrikon::testing {

// The room the port field of `combo` gives its text: its contents less the line edit's
// own margin of two pixels on either side.
inline int port_field_text_width(const QComboBox& combo) {
    return combo.lineEdit()->contentsRect().width() - 2 * 2;
}

// The names, of those given, that either port field of the window would show cut.
inline QStringList port_names_cut(QWidget& window, const QStringList& names) {
    QStringList cut;
    for (const char* field : {"port_combo", "manual_port_combo"}) {
        auto* combo = window.findChild<QComboBox*>(QString::fromLatin1(field));
        if (combo == nullptr || combo->lineEdit() == nullptr) return {QStringLiteral("no field")};
        const QFontMetrics metrics(combo->lineEdit()->font());
        for (const QString& name : names) {
            combo->setEditText(name);
            if (combo->lineEdit()->text() != name ||
                metrics.horizontalAdvance(name) > port_field_text_width(*combo))
                cut << QString::fromLatin1(field) + QLatin1Char(' ') + name;
        }
    }
    return cut;
}

}  // namespace vedrikon::testing
