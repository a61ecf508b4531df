// Placement of the dialogs' controls from their dialog-unit rectangles, and the dialog font.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

namespace dialog_units {

// One scale on both axes: the 9-point Japanese dialog face at 12 px has characters about 6 px
// wide and 12 px high, and a dialog unit is a quarter of the width and an eighth of the height,
// so 1.5 px per unit. Halves round up.
inline int ToPixels(int nUnits) {
    return (nUnits * 3 + 1) / 2;
}

inline QSize Size(int w, int h) {
    return QSize(ToPixels(w), ToPixels(h));
}

// Edges are converted rather than sizes, so neighbouring controls keep their gaps.
inline QRect Rect(int x, int y, int w, int h) {
    const int left = ToPixels(x), top = ToPixels(y);
    return QRect(left, top, ToPixels(x + w) - left, ToPixels(y + h) - top);
}

inline void Place(QWidget* pWidget, int x, int y, int w, int h) {
    pWidget->setGeometry(Rect(x, y, w, h));
}

// The proportional Japanese face of the dialogs; Qt's default families follow the list.
inline QFont DialogFont() {
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                                 QStringLiteral("IPAPゴシック")});
    font.setPixelSize(12);
    return font;
}

}  // namespace dialog_units
