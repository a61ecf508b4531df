// Placement of the dialogs' controls from their dialog-unit rectangles, and the dialog font.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

namespace dialog_units {

// One scale on both axes, 2 px per dialog unit. The face that resolves here (IPAPGothic at
// 12 px) averages about 7.1 px per Latin character, so a unit would be about 1.8 px wide, and
// its texts run wider than the original face's: at 2 px every text fits its rectangle whole
// ("30.0 px" in its 21 units is the tightest).
inline int ToPixels(int nUnits) {
    return nUnits * 2;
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
