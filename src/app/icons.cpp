/*
 * Paints the toolbar images and the two icons with QPainter, each onto a fresh image cleared to
 * transparent. Toolbar pictures use fixed pixel coordinates: ToolbarButtonImage looks the command
 * up in MainToolbar, then DrawButton picks the drawing in one switch. The icons work in fractions
 * of the requested size instead, and both lay DrawMotif over their own background. Later shapes
 * cover earlier ones, and the painter keeps its pen and brush from one shape to the next, so the
 * order of calls matters.
 */
#include "app/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "app/resources.h"
#include "view/command_ids.h"

namespace {

const QColor kInk(0, 0, 0);
const QColor kPaper(255, 255, 255);
const QColor kShade(128, 128, 128);
const QColor kSpot(255, 255, 96);

// A sheet of paper with a folded top-right corner, outline inside r.
void Page(QPainter& p, const QRect& r, int fold) {
    // QRect's right() and bottom() are the last pixels inside, so a one-pixel outline stays within
    // r. For QRect(3, 1, 9, 12) and fold 3, right() is 11 and the corner is cut from (8, 1) to
    // (11, 4).
    QPolygon sheet;
    sheet << r.topLeft() << QPoint(r.right() - fold, r.top()) << QPoint(r.right(), r.top() + fold)
          << r.bottomRight() << r.bottomLeft();
    p.setPen(kInk);
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    p.drawLine(r.right() - fold, r.top(), r.right() - fold, r.top() + fold);
    p.drawLine(r.right() - fold, r.top() + fold, r.right(), r.top() + fold);
}

// The program's picture in small: a line on paper and the bright spot it becomes.
void LineAndSpot(QPainter& p, int x, int y) {
    p.setPen(kInk);
    p.setBrush(kPaper);
    // With a one-pixel pen drawRect covers one pixel more than the width and height given: this
    // square takes columns x to x + 6, the next one x + 8 to x + 14, leaving one column between
    // them.
    p.drawRect(x, y + 3, 6, 6);
    p.drawLine(x + 1, y + 8, x + 5, y + 4);
    p.setBrush(kInk);
    p.drawRect(x + 8, y + 3, 6, 6);
    // The five points make a plus centred on (x + 11, y + 6), the middle of the black square. The
    // pen is still kSpot on return, so a caller that draws on must set its own.
    p.setPen(kSpot);
    p.drawPoint(x + 11, y + 6);
    p.drawPoint(x + 12, y + 6);
    p.drawPoint(x + 11, y + 5);
    p.drawPoint(x + 11, y + 7);
    p.drawPoint(x + 10, y + 6);
}

// Antialiasing is off so that whole coordinates give crisp pixels. A command without a case leaves
// the image transparent but not null, which CMainFrame::OnCreate accepts as a blank button, so a
// new toolbar command needs a case here as well.
void DrawButton(QPainter& p, UINT nID) {
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (nID) {
        case ID_FILE_NEW:
            Page(p, QRect(3, 1, 9, 12), 3);
            break;
        case ID_FILE_OPEN: {
            p.setPen(kInk);
            p.setBrush(QColor(255, 255, 0));
            p.drawRect(1, 4, 11, 8);
            p.drawRect(1, 3, 4, 1);
            QPolygon lid;
            lid << QPoint(3, 7) << QPoint(14, 7) << QPoint(12, 12) << QPoint(1, 12);
            p.setBrush(QColor(128, 128, 0));
            p.drawPolygon(lid);
            p.drawLine(10, 1, 13, 1);
            p.drawLine(13, 1, 13, 4);
            p.drawLine(12, 3, 14, 3);
            break;
        }
        case ID_FILE_SAVE:
            p.setPen(kInk);
            p.setBrush(QColor(0, 0, 160));
            p.drawRect(1, 1, 13, 12);
            p.setBrush(kPaper);
            p.drawRect(3, 1, 9, 5);
            p.setBrush(kShade);
            p.drawRect(4, 9, 7, 4);
            p.fillRect(9, 10, 1, 2, kInk);
            break;
        case ID_EDIT_CUT:
            p.setPen(kInk);
            p.setBrush(Qt::NoBrush);
            p.drawLine(5, 1, 9, 8);
            p.drawLine(10, 1, 6, 8);
            p.setPen(QColor(0, 0, 160));
            p.drawEllipse(2, 8, 4, 4);
            p.drawEllipse(9, 8, 4, 4);
            break;
        case ID_EDIT_COPY:
            Page(p, QRect(1, 1, 7, 9), 2);
            // Drawn second, so its paper hides the first sheet where they overlap, in columns 6 to
            // 7 and rows 4 to 9.
            Page(p, QRect(6, 4, 7, 9), 2);
            break;
        case ID_EDIT_PASTE:
            p.setPen(kInk);
            p.setBrush(QColor(128, 96, 0));
            p.drawRect(1, 2, 9, 11);
            p.setBrush(kShade);
            p.drawRect(3, 1, 5, 2);
            Page(p, QRect(6, 5, 8, 9), 2);
            break;
        case ID_TRANSFORM:
            LineAndSpot(p, 0, 1);
            p.setPen(kInk);
            p.drawLine(6, 2, 9, 2);
            p.drawLine(8, 1, 9, 2);
            p.drawLine(8, 3, 9, 2);
            break;
        case ID_COPY_ORIGINAL:
            p.setPen(kInk);
            p.setBrush(kPaper);
            p.drawRect(0, 4, 6, 6);
            p.drawLine(1, 9, 5, 5);
            p.drawRect(9, 4, 6, 6);
            p.drawLine(10, 9, 14, 5);
            p.drawLine(7, 1, 8, 1);
            p.drawLine(7, 0, 8, 1);
            p.drawLine(7, 2, 8, 1);
            p.drawLine(5, 1, 8, 1);
            break;
        case ID_POWER: {
            p.setPen(kInk);
            p.drawLine(2, 1, 2, 13);
            p.drawLine(2, 13, 14, 13);
            p.setPen(QColor(192, 0, 0));
            // y = x^4, scaled into the frame
            QPoint last(3, 12);
            // t runs from 0 to 1 over the 11 columns and the cast drops the fraction: x = 8 stays
            // on the base at y = 12, x = 11 gives 3.08 and y = 9, x = 14 reaches the top at y = 1.
            for (int x = 3; x <= 14; ++x) {
                const double t = (x - 3) / 11.0;
                const QPoint q(x, 12 - static_cast<int>(t * t * t * t * 11.0));
                p.drawLine(last, q);
                last = q;
            }
            break;
        }
        case ID_INVERT: {
            p.setPen(kInk);
            p.setBrush(kPaper);
            p.drawRect(1, 1, 13, 12);
            QPolygon dark;
            // The polygon closes itself from (1, 13) back to (14, 1), and that side is the
            // diagonal between paper and ink.
            dark << QPoint(14, 1) << QPoint(14, 13) << QPoint(1, 13);
            p.setBrush(kInk);
            p.drawPolygon(dark);
            break;
        }
        case ID_PROFILE: {
            p.setPen(kInk);
            p.drawLine(1, 13, 14, 13);
            // Bar heights in pixels. fillRect draws no outline, so a bar of height 10 fills rows 3
            // to 12 and stands on the axis at row 13.
            const int heights[] = {3, 6, 10, 7, 4, 2};
            for (int i = 0; i < 6; ++i)
                p.fillRect(2 + i * 2, 13 - heights[i], 2, heights[i], QColor(0, 128, 128));
            break;
        }
        case ID_EXTREME:
            p.setPen(kShade);
            p.drawLine(7, 0, 7, 14);
            p.drawLine(0, 7, 15, 7);
            p.setPen(QColor(255, 0, 0));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(4, 4, 6, 6);
            break;
        case ID_FIND_LINES:
            // Lines on paper, and the list they become.
            p.setPen(kInk);
            p.setBrush(kPaper);
            p.drawRect(0, 1, 8, 12);
            p.drawLine(1, 11, 7, 3);
            p.drawLine(1, 5, 7, 8);
            p.setPen(QColor(0, 160, 192));
            for (int y : {3, 6, 9, 12})
                p.drawLine(10, y, 14, y);
            break;
        case ID_VIEW_MEASURE:
            // A ruler across the button, its ticks and a measured line above it.
            p.setPen(kInk);
            p.setBrush(QColor(255, 224, 128));
            p.drawRect(0, 8, 15, 5);
            // Ticks fall at x = 2, 5, 8, 11 and 14; the odd ones end at row 10 and the even ones
            // at row 11, so short and long alternate.
            for (int x = 2; x < 15; x += 3)
                p.drawLine(x, 8, x, x % 2 ? 10 : 11);
            p.setPen(QColor(0, 160, 0));
            p.drawLine(1, 5, 14, 1);
            break;
        case ID_APP_ABOUT:
            // Smooths the disc. It need not be switched off again, as ToolbarButtonImage makes a
            // new painter for each image.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QColor(0, 0, 160));
            p.setBrush(QColor(64, 96, 224));
            p.drawEllipse(QRectF(1.5, 0.5, 12, 12));
            p.fillRect(7, 2, 2, 2, kPaper);
            p.fillRect(7, 5, 2, 6, kPaper);
            break;
        default:
            break;
    }
}

// Both icons share one picture: a dark line on paper, and its bright spot on black.
void DrawMotif(QPainter& p, const QRectF& r) {
    // Only the width of r sets the scale, so r should be square, as both callers pass it. The two
    // panels are 0.46 wide with a gap of 0.08, and 0.64 high with 0.18 free above and below.
    const double s = r.width();
    const QRectF left(r.left(), r.top() + s * 0.18, s * 0.46, s * 0.64);
    const QRectF right(r.left() + s * 0.54, r.top() + s * 0.18, s * 0.46, s * 0.64);
    p.setPen(QPen(QColor(40, 40, 40), s * 0.02));
    p.setBrush(kPaper);
    p.drawRect(left);
    p.setPen(QPen(QColor(20, 20, 20), s * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left.left() + s * 0.07, left.bottom() - s * 0.1),
               QPointF(left.right() - s * 0.07, left.top() + s * 0.12));
    p.setPen(QPen(QColor(40, 40, 40), s * 0.02));
    p.setBrush(kInk);
    p.drawRect(right);
    const QPointF c(right.center().x() + s * 0.05, right.center().y() - s * 0.08);
    // The gradient fades to full transparency at the radius of the ellipse, so the spot melts into
    // the black panel without an edge; a pen would put a ring around it.
    QRadialGradient glow(c, s * 0.13);
    glow.setColorAt(0.0, QColor(255, 255, 230));
    glow.setColorAt(0.35, kSpot);
    glow.setColorAt(1.0, QColor(255, 160, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, s * 0.13, s * 0.13);
}

}  // namespace

// MainToolbar also contains ID_SEPARATOR, which has to be ruled out by name or it would get an
// empty image instead of a null one.
QImage ToolbarButtonImage(UINT nID) {
    bool bHasButton = false;
    for (UINT id : MainToolbar())
        if (id == nID && id != ID_SEPARATOR) bHasButton = true;
    if (!bHasButton) return {};
    QImage image(kToolbarButtonWidth, kToolbarButtonHeight, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter p(&image);
    DrawButton(p, nID);
    return image;
}

// nSize must be positive: a zero size makes a null image that cannot be painted on.
QImage DrawAppIcon(int nSize) {
    QImage image(nSize, nSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = nSize;
    QLinearGradient back(0, 0, 0, s);
    back.setColorAt(0.0, QColor(58, 92, 168));
    back.setColorAt(1.0, QColor(24, 40, 92));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.16, s * 0.16);
    DrawMotif(p, QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    return image;
}

QImage DrawDocumentIcon(int nSize) {
    QImage image(nSize, nSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = nSize;
    // At size 100 the sheet spans (14, 4) to (86, 96) and the fold is 22, so the corner is cut
    // from (64, 4) to (86, 26).
    const double fold = s * 0.22;
    QPainterPath sheet;
    sheet.moveTo(s * 0.14, s * 0.04);
    sheet.lineTo(s * 0.86 - fold, s * 0.04);
    sheet.lineTo(s * 0.86, s * 0.04 + fold);
    sheet.lineTo(s * 0.86, s * 0.96);
    sheet.lineTo(s * 0.14, s * 0.96);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), s * 0.03));
    p.setBrush(QColor(250, 250, 250));
    p.drawPath(sheet);
    // The flap keeps the sheet's pen, so both have the same outline.
    p.setBrush(QColor(210, 210, 210));
    QPolygonF corner;
    corner << QPointF(s * 0.86 - fold, s * 0.04) << QPointF(s * 0.86 - fold, s * 0.04 + fold)
           << QPointF(s * 0.86, s * 0.04 + fold);
    p.drawPolygon(corner);
    DrawMotif(p, QRectF(s * 0.2, s * 0.32, s * 0.6, s * 0.6));
    return image;
}

// Each size is drawn afresh rather than scaled from one picture. QPixmap needs the QGuiApplication
// to exist first.
QIcon AppIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    return icon;
}
