// Mouse and arrow keys on the view: real events sent to its window, then the document's and
// the view's fields and the pixels of the buffer and the window copy.
#include <QtTest>

#include "view_rig.h"

namespace {

// Drives the view through synthetic mouse events and key clicks, and reads the outcome straight
// from the fields of the document and the view. Each test builds its own ViewRig and puts a Mouse
// on it, which keeps the held buttons and turns picture coordinates into client ones. The left
// button places the origin and the right one the axis point on the original image; on the result
// image they set the range and the marker. Points on the result are written as X0() plus the
// result's column. The axis point is accepted only once an origin exists, so tests that need both
// go through SetPoints.
const QRgb kYellow = qRgb(255, 255, 0);

// Holds the rig by reference, so it must not outlive it. The set of held buttons is kept between
// calls, because a move event has to report the buttons that are down.
class Mouse {
public:
    explicit Mouse(ViewRig& rig) : m_rig(rig) {}

    void Press(Qt::MouseButton b, int px, int py) {
        // Updated before the event is sent, since Qt lists the pressed button in buttons() during
        // a press. Release does the opposite and takes it out first.
        m_buttons |= b;
        Send(QEvent::MouseButtonPress, b, px, py);
    }
    void Move(int px, int py) { Send(QEvent::MouseMove, Qt::NoButton, px, py); }
    void Release(Qt::MouseButton b, int px, int py) {
        m_buttons &= ~b;
        Send(QEvent::MouseButtonRelease, b, px, py);
    }
    void Click(Qt::MouseButton b, int px, int py) {
        Press(b, px, py);
        Release(b, px, py);
    }
    // Passes through the midpoint, so the view sees a move inside the drag as well as one at its
    // end. From (10, 10) to (200, 150) the first move is to (105, 80).
    void Drag(Qt::MouseButton b, QPoint from, QPoint to) {
        Press(b, from.x(), from.y());
        Move((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        Move(to.x(), to.y());
        Release(b, to.x(), to.y());
    }
    // Follows Qt's order for a double-click: press, release, double-click, release. The second
    // press arrives as MouseButtonDblClick, so the button is added by hand here.
    void DoubleClick(Qt::MouseButton b, int px, int py) {
        Click(b, px, py);
        m_buttons |= b;
        Send(QEvent::MouseButtonDblClick, b, px, py);
        Release(b, px, py);
    }
    void Key(Qt::Key key) { QTest::keyClick(m_rig.view->viewport(), key); }

private:
    // Picture coordinates in, client coordinates out.
    void Send(QEvent::Type type, Qt::MouseButton b, int px, int py) {
        // Client adds only the blit offset, so this conversion holds at zoom 1 and without
        // scrolling. Nothing is clipped: points outside the picture reach the view as they are.
        const QPointF local = m_rig.Client(px, py);
        QMouseEvent e(type, local, m_rig.view->viewport()->mapToGlobal(local), b, m_buttons,
                      Qt::NoModifier);
        // sendEvent returns after the event has been handled, so the event can live on the stack
        // and a test can check fields right after the call.
        QApplication::sendEvent(m_rig.view->viewport(), &e);
    }

    ViewRig& m_rig;
    Qt::MouseButtons m_buttons;
};

// Origin and axis point placed as a user does it.
void SetPoints(Mouse& m, CPoint origin, CPoint axis) {
    // The origin has to come first, or the right click would be ignored.
    m.Click(Qt::LeftButton, origin.x, origin.y);
    m.Click(Qt::RightButton, axis.x, axis.y);
}

// Unset means -1.0 in all four entries of both arrays. That value is exact in a double, so
// comparing with != is reliable.
bool AxesUnset(const COrtaxDoc& doc) {
    for (int i = 0; i < 4; ++i)
        if (doc.m_dAxisX[i] != -1.0 || doc.m_dAxisY[i] != -1.0) return false;
    return true;
}

}  // namespace

class ViewMouseTest : public QObject {
    Q_OBJECT

private slots:
    void firstClickSetsOriginAndCrossButNoAxes() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        // The corner just outside the last pixel is a valid point.
        m.Click(Qt::LeftButton, 120, 90);
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(120, 90));
        QCOMPARE(rig.doc.m_nState, int(STATE_ORIGIN));
        // The column is half the width, 120 / 2 = 60, whatever the origin's own column; only the
        // row follows the origin.
        QCOMPARE(rig.doc.m_ptResultOrigin, CPoint(60, 90));
        QVERIFY(AxesUnset(rig.doc));
        // m_nDrag ends with the release, while m_nLastDrag stays and decides what the arrow keys
        // move.
        QCOMPARE(rig.view->m_nLastDrag, int(DRAG_ORIGIN));
        QCOMPARE(rig.view->m_nDrag, int(DRAG_NONE));
        // The grey cross's vertical line through result column 60.
        int grey = 0;
        for (int y = 0; y < 90; ++y)
            grey += rig.Buffer(rig.X0() + 60, y) == qRgb(100, 100, 100);
        // Asks for a third of the 90 rows, so the test does not depend on the exact pattern of the
        // line.
        QVERIFY(grey >= 30);
        // Then the axis point: axes and state 2.
        m.Click(Qt::RightButton, 100, 40);
        QCOMPARE(rig.doc.m_ptAxis, CPoint(100, 40));
        QCOMPARE(rig.doc.m_nState, int(STATE_AXIS));
        QVERIFY(!AxesUnset(rig.doc));
        QCOMPARE(rig.view->m_nLastDrag, int(DRAG_AXIS));
    }

    void draggedPointsStayOnTheImage_data() {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QPoint>("expected");
        // The limit is the width and height themselves, not the last pixel (119, 89), because
        // points may lie on the outer corner.
        QTest::newRow("past the right and bottom edges") << QPoint(200, 150) << QPoint(120, 90);
        QTest::newRow("past the left and top edges") << QPoint(-30, -20) << QPoint(0, 0);
        QTest::newRow("inside") << QPoint(33, 44) << QPoint(33, 44);
    }
    void draggedPointsStayOnTheImage() {
        QFETCH(QPoint, to);
        QFETCH(QPoint, expected);
        ViewRig rig(120, 90);
        Mouse m(rig);
        m.Drag(Qt::LeftButton, {10, 10}, to);
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(expected.x(), expected.y()));
        // Runs second because it needs the origin. Both points end on the same spot, so coinciding
        // points must be accepted too.
        m.Drag(Qt::RightButton, {60, 60}, to);
        QCOMPARE(rig.doc.m_ptAxis, CPoint(expected.x(), expected.y()));
    }

    void axisPointNeedsTheOriginFirst() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        m.Click(Qt::RightButton, 50, 50);
        QCOMPARE(rig.doc.m_ptAxis, CPoint(-1, -1));
        QCOMPARE(rig.doc.m_nState, int(STATE_LOADED));
        QCOMPARE(rig.view->m_nLastDrag, int(DRAG_NONE));
        // A press outside both images does nothing either.
        m.Click(Qt::LeftButton, 200, 50);
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(-1, -1));
    }

    void laterOriginDragBringsBackState2() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        SetPoints(m, {40, 40}, {100, 40});
        // Set by hand in place of a real transform; the origin drag must then take the state back
        // to STATE_AXIS.
        rig.doc.m_nState = STATE_FINISHED;
        m.Drag(Qt::LeftButton, {40, 40}, {45, 50});
        QCOMPARE(rig.doc.m_nState, int(STATE_AXIS));
        QCOMPARE(rig.doc.m_ptResultOrigin, CPoint(60, 50));
    }

    void liveFeedbackGoesToTheWindowOnly() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        // The axis point at column 0 makes the dotted line run left, away from the marker checked
        // below.
        SetPoints(m, {40, 40}, {0, 40});
        m.Press(Qt::LeftButton, 60, 20);
        m.Move(70, 30);
        // The marker at the new place on the window copy, not in the buffer.
        QCOMPARE(rig.Screen(69, 30), kYellow);
        QCOMPARE(rig.Screen(70, 29), kYellow);
        QVERIFY(rig.Buffer(69, 30) != kYellow);
        // The dotted line towards the axis point at column 0 is drawn too.
        int yellow = 0;
        // The line from (70, 30) to (0, 40) passes about row 31 at column 60 and row 39 at column
        // 5, so rows 28 to 42 hold it. Stopping before column 60 keeps the marker out of the
        // count.
        for (int x = 5; x < 60; ++x)
            for (int y = 28; y <= 42; ++y)
                yellow += rig.Screen(x, y) == kYellow;
        QVERIFY(yellow > 10);
        m.Release(Qt::LeftButton, 70, 30);
        const QImage& b = rig.view->m_pMemBitmap;
        // After the release nothing temporary may remain: the window copy must equal the buffer
        // pixel by pixel.
        QCOMPARE(rig.view->m_screen.copy(0, 0, b.width(), b.height()), b);
        QCOMPARE(rig.Buffer(69, 30), kYellow);
    }

    void arrowKeysMoveTheLastPoint() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        // Column 1 leaves room for one step left; the second one must stop at column 0.
        SetPoints(m, {40, 40}, {1, 60});
        const double before = rig.doc.m_dAxisX[3];
        m.Key(Qt::Key_Left);
        QCOMPARE(rig.doc.m_ptAxis, CPoint(0, 60));
        // A changed axis end shows that a key step recomputes the axes as well as the point.
        QVERIFY(rig.doc.m_dAxisX[3] != before);
        m.Key(Qt::Key_Left);
        QCOMPARE(rig.doc.m_ptAxis, CPoint(0, 60));
        m.Key(Qt::Key_Down);
        QCOMPARE(rig.doc.m_ptAxis, CPoint(0, 61));
        QCOMPARE(rig.doc.m_nState, int(STATE_AXIS));
        // The origin after a drag of it; the cross's row follows.
        m.Drag(Qt::LeftButton, {40, 40}, {50, 90});
        m.Key(Qt::Key_Down);
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(50, 90));
        m.Key(Qt::Key_Up);
        QCOMPARE(rig.doc.m_ptOrigin, CPoint(50, 89));
        QCOMPARE(rig.doc.m_ptResultOrigin.y, 89);
    }

    void rangeDrag_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected");  // left, top, right, bottom as x, y, w, h
        QTest::newRow("dragged up and left is normalised")
            << QPoint(60, 50) << QPoint(20, 10) << QRect(20, 10, 40, 40);
        QTest::newRow("4 x 4 is kept") << QPoint(10, 10) << QPoint(14, 14) << QRect(10, 10, 4, 4);
        // A null QRect stands for "no range", which the view shows as left == -1.
        QTest::newRow("3 wide is dropped") << QPoint(10, 10) << QPoint(13, 40) << QRect();
        QTest::newRow("past the edges stops there")
            << QPoint(100, 70) << QPoint(400, 400) << QRect(100, 70, 20, 20);
    }
    void rangeDrag() {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        ViewRig rig(120, 90);
        Mouse m(rig);
        const int x0 = rig.X0();
        // Shifted onto the result image; the expected values stay in the result's own coordinates.
        m.Drag(Qt::LeftButton, from + QPoint(x0, 0), to + QPoint(x0, 0));
        const CRect r = rig.view->m_rcRange;
        if (expected.isNull()) {
            QCOMPARE(r.left, -1);
        } else {
            // Adds the width instead of using QRect::right(), which is one less: 20 + 40 gives 60.
            QCOMPARE(r, CRect(expected.x(), expected.y(), expected.x() + expected.width(),
                              expected.y() + expected.height()));
        }
        // Holds for a dropped range too, so the keys are tied to the range even when there is
        // none.
        QCOMPARE(rig.view->m_nLastDrag, int(DRAG_RANGE));
    }

    void rubberBandThenFrame() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        const int x0 = rig.X0();
        m.Press(Qt::LeftButton, x0 + 10, 10);
        m.Move(x0 + 50, 40);
        // Inverted frame on the window: the black result shows white there.
        QCOMPARE(rig.Screen(x0 + 10, 10), qRgb(255, 255, 255));
        // The band's bottom edge is exclusive: dragged to row 40, its last line is row 39. Row 20
        // lies inside and is not inverted.
        QCOMPARE(rig.Screen(x0 + 30, 39), qRgb(255, 255, 255));
        QCOMPARE(rig.Screen(x0 + 30, 20), qRgb(0, 0, 0));
        m.Move(x0 + 30, 30);
        QCOMPARE(rig.Screen(x0 + 30, 39), qRgb(0, 0, 0));  // the earlier band is undrawn
        m.Release(Qt::LeftButton, x0 + 30, 30);
        // After the release the frame is in the buffer in its final colour, with its last column
        // and row at 29.
        QCOMPARE(rig.Buffer(x0 + 10, 10), qRgb(0, 111, 222));
        QCOMPARE(rig.Screen(x0 + 29, 29), qRgb(0, 111, 222));
        // A plain click removes the range; the keys then have nothing to move.
        m.Click(Qt::LeftButton, x0 + 60, 60);
        QCOMPARE(rig.view->m_rcRange.left, -1);
        m.Key(Qt::Key_Right);
        QCOMPARE(rig.view->m_rcRange.left, -1);
        QCOMPARE(rig.Buffer(x0 + 10, 10), qRgb(0, 0, 0));
    }

    void rangeArrowKeysStopAtTheBorder() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        const int x0 = rig.X0();
        // The range is 19 wide and ends at column 119, so one step brings its right edge to 120. A
        // further step must neither move nor shrink it.
        m.Drag(Qt::LeftButton, {x0 + 100, 10}, {x0 + 119, 30});
        m.Key(Qt::Key_Right);
        QCOMPARE(rig.view->m_rcRange, CRect(101, 10, 120, 30));
        m.Key(Qt::Key_Right);
        QCOMPARE(rig.view->m_rcRange, CRect(101, 10, 120, 30));
        m.Key(Qt::Key_Up);
        QCOMPARE(rig.view->m_rcRange, CRect(101, 9, 120, 29));
    }

    void markerPlacedDraggedAndRemoved() {
        ViewRig rig(200, 120);
        Mouse m(rig);
        const int x0 = rig.X0();
        SetPoints(m, {100, 100}, {180, 100});
        m.Click(Qt::RightButton, x0 + 150, 80);
        // The result's origin is at (100, 100), so the marker is 50 columns right and 20 rows
        // above. That matches 45 degrees at 180 / 200 = 0.9 degrees a column, and 20.0 px.
        QCOMPARE(rig.view->m_ptExtreme, CPoint(150, 80));
        QCOMPARE(QString::fromStdString(rig.doc.m_strExtremePos).trimmed(),
                 QStringLiteral("極点(150, 80)=(45.000 deg, 20.0 px)"));
        QVERIFY(rig.view->m_rcExtremeLine != CRect(-1, -1, -1, -1));
        QCOMPARE(rig.view->m_nLastDrag, int(DRAG_EXTREME));
        // Dragged to the edges, it stays 4 pixels inside.
        m.Drag(Qt::RightButton, {x0 + 150, 80}, {x0 + 400, 400});
        QCOMPARE(rig.view->m_ptExtreme, CPoint(196, 116));
        // The press is at (150, 80) although the marker is now at (196, 116): a drag need not
        // start on the marker.
        m.Drag(Qt::RightButton, {x0 + 150, 80}, {x0 - 50, -50});
        QCOMPARE(rig.view->m_ptExtreme, CPoint(4, 4));
        // The keys keep it inside the same margin.
        m.Key(Qt::Key_Left);
        QCOMPARE(rig.view->m_ptExtreme, CPoint(4, 4));
        m.Key(Qt::Key_Right);
        QCOMPARE(rig.view->m_ptExtreme, CPoint(5, 4));
        // A right double-click anywhere removes it with its line.
        m.DoubleClick(Qt::RightButton, 10, 200);
        QCOMPARE(rig.view->m_ptExtreme.x, -1);
        QCOMPARE(rig.view->m_rcExtremeLine, CRect(-1, -1, -1, -1));
        QCOMPARE(rig.view->m_nDrag, int(DRAG_NONE));
    }

    void markerWithoutOriginTellsTheUser() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        m.Click(Qt::RightButton, rig.X0() + 60, 45);
        QCOMPARE(rig.view->m_ptExtreme, CPoint(60, 45));
        // One message for press and release together; the marker is placed all the same, but
        // without text or line.
        QCOMPARE(rig.boxes.m_texts.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(rig.boxes.m_texts[0]),
                 QStringLiteral("元画像上での原点が不明のため、計算できません"));
        QVERIFY(rig.doc.m_strExtremePos.empty());
        QCOMPARE(rig.view->m_rcExtremeLine, CRect(-1, -1, -1, -1));
    }

    void markerOnTheLastColumnReadsValueZero() {
        ViewRig rig(120, 90);
        Mouse m(rig);
        SetPoints(m, {60, 45}, {100, 45});
        rig.doc.GetDib('2')->Fill(200);
        // Pixel (119, 89) is the last one of the result. A plain click may come this close to the
        // edge; the margin of 4 applies to drags and keys.
        m.Click(Qt::RightButton, rig.X0() + 119, 89);
        QCOMPARE(QString::fromStdString(rig.doc.m_strExtremeValue).trimmed(),
                 QStringLiteral("極点の値 = 200"));
        // Column 120 and row 90 are a valid marker place with no pixel under it, so the value
        // reads 0.
        m.Click(Qt::RightButton, rig.X0() + 120, 90);
        QCOMPARE(rig.view->m_ptExtreme, CPoint(120, 90));
        QCOMPARE(QString::fromStdString(rig.doc.m_strExtremeValue).trimmed(),
                 QStringLiteral("極点の値 = 0"));
    }
};

QTEST_MAIN(ViewMouseTest)
#include "view_mouse_test.moc"
