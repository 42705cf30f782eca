/*
 * Leaves all layout to the wrapped style and only widens the label rectangle of a titled group
 * box.
 */
#include "app/title_room_style.h"

#include <QStyleOption>
#include <algorithm>

namespace vedrikon {

QRect TitleRoomStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                     SubControl part, const QWidget* widget) const {
    QRect rect = QProxyStyle::subControlRect(control, option, part, widget);
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || part != SC_GroupBoxLabel || box == nullptr || box->text.isEmpty())
        return rect;
    // TextShowMnemonic leaves out the ampersand that marks a shortcut, so the width is that of the
    // drawn text.
    const int advance = box->fontMetrics.size(Qt::TextShowMnemonic, box->text).width() + 2;
    // Bounded by the box: a label at x 9 needing 100 pixels, with the right edge at 80, gets 71.
    if (rect.width() < advance)
        rect.setWidth(std::min(advance, option->rect.right() - rect.left()));
    return rect;
}

}  // namespace vedrikon
