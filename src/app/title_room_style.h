#pragma once

#include <QProxyStyle>

namespace vedrikon {

// The application's style, with room for the whole title of every titled section. Qt's
// styles size a group box's title by the bounding box of its glyphs, and Qt reports the
// box of a colour emoji (a bitmap face) as empty: every title that opens with one, as the
// window's sections do, would lose its last letters. The title gets at least the width
// its text advances by.
class TitleRoomStyle final : public QProxyStyle {
  public:
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
};

}  // namespace vedrikon
