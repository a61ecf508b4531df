// The view at zoom factors other than 1: real mouse, wheel and key events land on the picture
// pixels under the cursor; the read-out stays readable; markers show on reduced windows.
#include <QScrollBar>
#include <QtTest>

#include "view/qt_dc.h"
#include "view_rig.h"

namespace {

const QRgb kYellow = qRgb(255, 255, 0);

// Sends events at the window point that shows a picture pixel at the view's zoom: the middle
// of the pixel's block when it is enlarged, its block's corner when reduced.
class ZoomedMouse {
public:
    explicit ZoomedMouse(ViewRig& rig) : m_rig(rig) {}

    QPoint ClientOf(int px, int py) const {
        const CViewMapping map = m_rig.view->Mapping();
        const CPoint c = map.PictureToClient(CPoint(px, py));
        const int half = map.Zoom() > 1.0 ? static_cast<int>(map.Zoom() / 2) : 0;
        return QPoint(c.x + half, c.y + half);
    }
    void Send(QEvent::Type type, Qt::MouseButton b, int px, int py) {
        if (type == QEvent::MouseButtonPress) m_buttons |= b;
        if (type == QEvent::MouseButtonRelease) m_buttons &= ~b;
        const QPointF local = ClientOf(px, py);
        QMouseEvent e(type, local, m_rig.view->viewport()->mapToGlobal(local), b, m_buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(m_rig.view->viewport(), &e);
    }
    void Click(Qt::MouseButton b, int px, int py) {
        Send(QEvent::MouseButtonPress, b, px, py);
        Send(QEvent::MouseButtonRelease, b, px, py);
    }
    void Drag(Qt::MouseButton b, QPoint from, QPoint to) {
        Send(QEvent::MouseButtonPress, b, from.x(), from.y());
        Send(QEvent::MouseMove, Qt::NoButton, (from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        Send(QEvent::MouseMove, Qt::NoButton, to.x(), to.y());
        Send(QEvent::MouseButtonRelease, b, to.x(), to.y());
    }

private:
    ViewRig& m_rig;
    Qt::MouseButtons m_buttons;
};

void Wheel(ViewRig& rig, QPoint at, int delta) {
    QWheelEvent e(at, rig.view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.view->viewport(), &e);
}

// The rightmost column of the rectangle's rows that is not white; -1 when all are.
int RightmostInk(const QImage& img, const QRect& rc) {
    for (int x = rc.right(); x >= rc.left(); --x)
        for (int y = rc.top(); y <= rc.bottom(); ++y)
            if ((img.pixel(x, y) | 0xFF000000u) != qRgb(255, 255, 255)) return x;
    return -1;
}

}  // namespace

class ViewZoomTest : public QObject {
    Q_OBJECT

private slots:
    void mappingSteps() {
        QCOMPARE(CViewMapping::StepIn(1.0), 2.0);
        QCOMPARE(CViewMapping::StepOut(1.0), 0.5);
        QCOMPARE(CViewMapping::StepIn(0.37), 0.5);
        QCOMPARE(CViewMapping::StepOut(0.37), 0.25);
        QCOMPARE(CViewMapping::StepIn(16.0), 16.0);
        QCOMPARE(CViewMapping::StepOut(1.0 / 16), 1.0 / 16);
        // An enlarging fit is whole, so picture pixels stay whole blocks.
        QCOMPARE(CViewMapping::Fit(CSize(100, 100), 350, 500), 3.0);
        QCOMPARE(CViewMapping::Fit(CSize(4000, 1000), 1000, 1000), 0.25);
        QCOMPARE(CViewMapping::Fit(CSize(100000, 10), 100, 100), 1.0 / 16);
        // A window point lies on the pixel whose block holds it, also left of the picture.
        const CViewMapping map(4.0, 8, 0);
        QCOMPARE(map.ClientToPicture(CPoint(0, 3)), CPoint(2, 0));
        QCOMPARE(map.ClientToPicture(CPoint(-9, 0)), CPoint(-1, 0));
        QCOMPARE(map.PictureToClient(CPoint(2, 1)), CPoint(0, 4));
    }

    void clicksLandOnTheSamePixels_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("1/2") << 0.5;
        QTest::newRow("1") << 1.0;
        QTest::newRow("4") << 4.0;
    }
    void clicksLandOnTheSamePixels() {
        QFETCH(double, zoom);
        ViewRig rig(60, 40);
        rig.view->SetZoom(zoom);
        rig.view->horizontalScrollBar()->setValue(0);
        rig.view->verticalScrollBar()->setValue(0);
        QCOMPARE(rig.view->Zoom(), zoom);
        ZoomedMouse m(rig);
        const int x0 = rig.X0();
        // Even pixels, which a window at 1/2 can reach.
        m.Click(Qt::LeftButton, 30, 20);
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(30, 20));
        // The off-screen picture stays 1:1: the marker is where it always was.
        QCOMPARE(rig.Buffer(29, 20), kYellow);
        QCOMPARE(rig.Buffer(31, 20), kYellow);
        QVERIFY(rig.Buffer(30, 20) != kYellow);
        m.Click(Qt::RightButton, 50, 20);
        QCOMPARE(rig.doc.m_ptAxis, CPoint(50, 20));
        QCOMPARE(rig.doc.m_nState, int(STATE_AXIS));

        m.Drag(Qt::LeftButton, QPoint(x0 + 8, 6), QPoint(x0 + 40, 30));
        QCOMPARE(rig.view->m_rcRange, CRect(8, 6, 40, 30));
        // The arrow keys move one picture pixel whatever the zoom.
        QTest::keyClick(rig.view->viewport(), Qt::Key_Left);
        QCOMPARE(rig.view->m_rcRange, CRect(7, 6, 39, 30));

        m.Click(Qt::RightButton, x0 + 20, 16);
        QCOMPARE(rig.view->m_ptExtreme, CPoint(20, 16));
        // A marker drag follows the cursor in picture pixels.
        m.Drag(Qt::RightButton, QPoint(x0 + 20, 16), QPoint(x0 + 26, 12));
        QCOMPARE(rig.view->m_ptExtreme, CPoint(26, 12));
        QTest::keyClick(rig.view->viewport(), Qt::Key_Down);
        QCOMPARE(rig.view->m_ptExtreme, CPoint(26, 13));
        // The origin dragged past the image's corner stops at (W, H).
        m.Drag(Qt::LeftButton, QPoint(30, 20), QPoint(58, 38));
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(58, 38));
    }

    void enlargedPixelsAreWholeBlocks() {
        ViewRig rig(60, 40);
        rig.view->SetZoom(4.0);
        rig.view->horizontalScrollBar()->setValue(0);
        rig.view->verticalScrollBar()->setValue(0);
        // Pixel (0, 0) is dark and (1, 0) light in the grey picture: 4 x 4 window pixels each.
        const QRgb dark = rig.Buffer(0, 0), light = rig.Buffer(1, 0);
        QVERIFY(dark != light);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                QCOMPARE(rig.Screen(x, y), dark);
                QCOMPARE(rig.Screen(4 + x, y), light);
            }
    }

    void scrollBarsFollowTheZoom() {
        ViewRig rig(720, 477);
        rig.view->ZoomFit();
        QTRY_VERIFY(!rig.view->verticalScrollBar()->isVisible());
        QTRY_VERIFY(!rig.view->horizontalScrollBar()->isVisible());
        // Enlarged past the window, the picture must be reachable by its scroll bars.
        rig.view->ZoomIn();
        rig.view->ZoomIn();
        QVERIFY(rig.view->Zoom() > 1.0);
        QTRY_VERIFY(rig.view->horizontalScrollBar()->isVisible());
        QTRY_VERIFY(rig.view->verticalScrollBar()->isVisible());
        rig.view->SetZoom(1.0 / 16);
        QTRY_VERIFY(!rig.view->horizontalScrollBar()->isVisible());
    }

    void wheelZoomKeepsThePixelUnderTheCursor() {
        ViewRig rig(600, 1000);
        const QPoint cursor(437, 211);
        const CPoint before = rig.view->Mapping().ClientToPicture(CPoint(cursor.x(), cursor.y()));
        Wheel(rig, cursor, 120);
        QCOMPARE(rig.view->Zoom(), 2.0);
        QCOMPARE(rig.view->Mapping().ClientToPicture(CPoint(cursor.x(), cursor.y())), before);
        Wheel(rig, cursor, 120);
        QCOMPARE(rig.view->Zoom(), 4.0);
        QCOMPARE(rig.view->Mapping().ClientToPicture(CPoint(cursor.x(), cursor.y())), before);
        Wheel(rig, cursor, -120);
        QCOMPARE(rig.view->Zoom(), 2.0);
        QCOMPARE(rig.view->Mapping().ClientToPicture(CPoint(cursor.x(), cursor.y())), before);
        // A click there lands on that pixel.
        ZoomedMouse m(rig);
        const QPointF local = cursor;
        QMouseEvent press(QEvent::MouseButtonPress, local, rig.view->viewport()->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local,
                            rig.view->viewport()->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(rig.view->viewport(), &release);
        QCOMPARE(rig.doc.m_ptOrigin, before);
    }

    void largePictureOpensFittedSmallOneAtActualSize() {
        ViewRig big(2400, 1600);
        big.view->ChooseInitialZoom();
        QVERIFY(big.view->Zoom() < 1.0);
        const CSize scaled = big.view->Mapping().Scaled(big.view->PictureSize());
        QVERIFY(scaled.cx <= big.view->viewport()->width());
        QVERIFY(scaled.cy <= big.view->viewport()->height());
        ViewRig small(120, 90);
        small.view->SetZoom(4.0);
        small.view->ChooseInitialZoom();
        QCOMPARE(small.view->Zoom(), 1.0);
    }

    void reducedWindowShowsTheOriginMarker() {
        ViewRig rig(2400, 1600);
        rig.view->SetZoom(0.25);
        rig.view->horizontalScrollBar()->setValue(0);
        rig.view->verticalScrollBar()->setValue(0);
        ZoomedMouse m(rig);
        m.Click(Qt::LeftButton, 1200, 800);
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(1200, 800));
        // At a quarter the four yellow pixels would be smoothed away; the window draws them
        // at its own size, with their dark rim.
        const CPoint c = rig.view->Mapping().PictureToClient(CPoint(1200, 800));
        int yellow = 0, dark = 0;
        for (int y = c.y - 3; y <= c.y + 3; ++y)
            for (int x = c.x - 3; x <= c.x + 3; ++x) {
                yellow += rig.Screen(x, y) == kYellow;
                dark += rig.Screen(x, y) == qRgb(0, 0, 0);
            }
        QVERIFY(yellow > 0);
        QVERIFY(dark > 0);
        // Hidden overlays leave the window without them.
        rig.view->ShowOverlays(false);
        yellow = 0;
        for (int y = c.y - 3; y <= c.y + 3; ++y)
            for (int x = c.x - 3; x <= c.x + 3; ++x)
                yellow += rig.Screen(x, y) == kYellow;
        QCOMPARE(yellow, 0);
        QVERIFY(rig.Buffer(1199, 800) != kYellow);
    }

    void readOutVisibleAfterProfiles() {
        ViewRig rig(120, 90);
        ZoomedMouse m(rig);
        m.Click(Qt::LeftButton, 60, 45);
        m.Click(Qt::RightButton, 100, 45);
        m.Click(Qt::RightButton, rig.X0() + 30, 20);
        QVERIFY(rig.view->m_ptExtreme.x >= 0);
        rig.view->OnProfile();
        QVERIFY(rig.doc.GetDib('X'));
        const CPictureLayout lay = rig.view->Layout();
        QVERIFY(lay.StripsShown());
        // Both texts below the X strip, inked, and inside the picture.
        for (int i = 0; i < 2; ++i) {
            const CPoint t = lay.ExtremeText(i);
            QVERIFY(t.y >= lay.StripX().bottom);
            QVERIFY(t.y + rig.view->m_font.nHeight <= lay.Total().cy);
            QVERIFY(Inked(rig.view->m_pMemBitmap, QRect(t.x, t.y, 40, rig.view->m_font.nHeight)));
        }
        // The status bar's copy of it.
        QVERIFY(rig.view->ReadoutText().startsWith(QStringLiteral("極点(30, 20)=")));
        QVERIFY(rig.view->ReadoutText().contains(QStringLiteral("極点の値 = ")));
    }

    void readOutFitsANarrowPicture() {
        ViewRig rig(64, 48);
        ZoomedMouse m(rig);
        m.Click(Qt::LeftButton, 0, 0);
        m.Click(Qt::RightButton, 64, 0);
        // The longest texts: a far corner, a negative angle and distance.
        rig.view->m_ptExtreme = CPoint(0, 48);
        rig.view->ShowExtreme();
        rig.view->RepaintFromBuffer();
        const CPictureLayout lay = rig.view->Layout();
        const QFontMetrics fm(MakeViewFont(rig.view->m_font));
        const int width = fm.horizontalAdvance(QString::fromStdString(rig.doc.m_strExtremePos));
        QVERIFY(lay.X0() + width <= lay.Total().cx);
        const CPoint t = lay.ExtremeText(0);
        const int ink = RightmostInk(rig.view->m_pMemBitmap, QRect(t.x, t.y, lay.Total().cx - t.x,
                                                                   rig.view->m_font.nHeight));
        QVERIFY(ink > t.x);
        QVERIFY(ink < lay.Total().cx - 1);
    }

    void greyCrossLeavesItsCentre() {
        ViewRig rig(120, 90);
        rig.doc.GetDib('2')->Fill(7);
        ZoomedMouse m(rig);
        m.Click(Qt::LeftButton, 40, 45);
        const int x0 = rig.X0(), rx = 60, ry = 45;
        QCOMPARE(rig.doc.m_ptResultOrigin, CPoint(rx, ry));
        const QRgb image = rig.Buffer(x0 + 1, 1);
        for (int d = -4; d <= 4; ++d) {
            QCOMPARE(rig.Buffer(x0 + rx + d, ry), image);
            QCOMPARE(rig.Buffer(x0 + rx, ry + d), image);
        }
        int grey = 0;
        for (int x = x0; x < x0 + 120; ++x)
            grey += rig.Buffer(x, ry) == qRgb(100, 100, 100);
        QVERIFY(grey > 20);
    }
};

QTEST_MAIN(ViewZoomTest)
#include "view_zoom_test.moc"
