// The view's mouse and arrow keys: origin and axis point on the original image, the range and
// the extreme marker on the result image.
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "view/ortax_view.h"
#include "view/qt_dc.h"

namespace {

CPoint ClientPoint(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

CRect Offset(const CRect& rc, int dx, int dy) {
    return CRect(rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy);
}

}  // namespace

// Fixes the mapping for the whole drag, then tries the original image before the result image. A
// press on the original is passed on as a move, so that a click without motion places the origin
// too. A press on the result starts a new range; one elsewhere starts no drag.
void COrtaxView::OnLButtonDown(const CPoint& point) {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    const CDib* pResult = m_pDoc->GetDib('2');
    UpdateScrollOffset();
    m_mapDown = Mapping();
    const CPoint p = m_mapDown.ClientToPicture(point);
    const CPictureLayout lay = Layout();
    if (pOriginal && IsInside(0, 0, pOriginal->GetWidth(), pOriginal->GetHeight(), p.x, p.y)) {
        m_nDrag = DRAG_ORIGIN;
        OnMouseMove(point);
        return;
    }
    if (!pResult || !lay.HasImage()) return;
    const CRect res = lay.Result();
    if (!IsInside(res.left, res.top, res.right, res.bottom, p.x, p.y)) return;
    m_nDrag = DRAG_RANGE;
    // A negative left edge stands for no range; then there is no old rectangle for DrawDragRect to
    // wipe out.
    const bool bHadRange = m_rcRange.left >= 0;
    const CRect old = m_mapDown.PictureToClient(lay.ResultToPicture(m_rcRange));
    // The range is kept in result-image coordinates: with X0() = 400 a press at picture x 450 is
    // stored as 50. The old rectangle has to be worked out before this overwrites it.
    m_rcRange = CRect(p.x - lay.X0(), p.y, p.x - lay.X0(), p.y);
    const CRect now = m_mapDown.PictureToClient(CRect(p.x, p.y, p.x, p.y));
    ScreenDC()->DrawDragRect(now, CSize(1, 1), bHadRange ? &old : nullptr, CSize(1, 1));
    viewport()->update();
}

void COrtaxView::OnRButtonDown(const CPoint& point) {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    const CDib* pResult = m_pDoc->GetDib('2');
    UpdateScrollOffset();
    m_mapDown = Mapping();
    const CPoint p = m_mapDown.ClientToPicture(point);
    const CPictureLayout lay = Layout();
    // An axis needs an origin to start from, and a negative x means that none is placed; the press
    // then goes on to the test for the result image.
    if (pOriginal && m_pDoc->m_ptOrigin.x >= 0 &&
        IsInside(0, 0, pOriginal->GetWidth(), pOriginal->GetHeight(), p.x, p.y)) {
        m_nDrag = DRAG_AXIS;
        OnMouseMove(point);
        return;
    }
    if (!pResult || !lay.HasImage()) return;
    const CRect res = lay.Result();
    if (!IsInside(res.left, res.top, res.right, res.bottom, p.x, p.y)) return;
    m_ptExtreme = lay.PictureToResult(p);
    m_nDrag = DRAG_EXTREME;
    DrawMarkerCircle(WindowDC().get(), p, MarkerUnit());
    viewport()->update();
}

// Stores the dragged point at once and draws light feedback, while the costlier follow-up, such as
// the axis lines and the extreme, waits for FinishDrag. The button-down handlers call it too, for
// the first point on the original image.
void COrtaxView::OnMouseMove(const CPoint& point) {
    if (m_nDrag == DRAG_NONE) return;
    // Relies on the order of the drag kinds: origin and axis, up to DRAG_AXIS, work on the
    // original image, range and extreme on the result.
    const CDib* pImage = m_pDoc->GetDib(m_nDrag <= DRAG_AXIS ? '1' : '2');
    if (!pImage) return;
    const CPictureLayout lay = Layout();
    const int w = pImage->GetWidth(), h = pImage->GetHeight();
    // Picture points with the mapping of the button-down, whatever the window did since.
    const CPoint p = m_mapDown.ClientToPicture(point);
    int px = p.x, py = p.y;
    // Feedback goes onto the window copy in picture coordinates, scaled as the window is.
    std::unique_ptr<CDC> dc = WindowDC();
    const int u = MarkerUnit();
    switch (m_nDrag) {
        case DRAG_ORIGIN:
        case DRAG_AXIS: {
            // The window keeps the mouse while a button is held, so the cursor may also have
            // left the image to the left or above it: a point never goes below 0.
            px = std::clamp(px, 0, w);
            py = std::clamp(py, 0, h);
            // The texts at the window's size, where the window shows them at any zoom.
            m_pTextMap = m_mapDown.Zoom() == 1.0 ? nullptr : &m_mapDown;
            const CPoint t = TextAt(lay, m_nDrag == DRAG_ORIGIN ? 2 : 3);
            m_pTextMap = nullptr;
            // save and restore bring back the painter's picture transform, which the markers and
            // lines drawn afterwards count on. The cast requires that WindowDC() hands out a
            // CQtDC.
            const auto text = [&dc, &t, this](const std::string& s) {
                QPainter& painter = static_cast<CQtDC*>(dc.get())->Painter();
                painter.save();
                // The window's own pixels, at any zoom; at 1:1 the picture's place.
                if (m_mapDown.Zoom() != 1.0) painter.resetTransform();
                dc->SelectObject(&m_font);
                dc->TextOut(t.x, t.y, s);
                painter.restore();
            };
            if (m_nDrag == DRAG_ORIGIN) {
                m_pDoc->m_ptOrigin = CPoint(px, py);
                text(OriginText(m_pDoc->m_ptOrigin));
                emit readoutChanged(
                    QString::fromStdString(OriginText(m_pDoc->m_ptOrigin)).trimmed());
                if (m_bShowOverlays) DrawOriginMarker(dc.get(), CPoint(px, py), u);
                if (m_pDoc->m_ptAxis.x >= 0) {
                    dc->SelectObject(&m_penAxisLine);
                    dc->MoveTo(px, py);
                    dc->LineTo(m_pDoc->m_ptAxis.x, m_pDoc->m_ptAxis.y);
                }
            } else {
                m_pDoc->m_ptAxis = CPoint(px, py);
                text(AxisText(m_pDoc->m_ptAxis));
                emit readoutChanged(QString::fromStdString(AxisText(m_pDoc->m_ptAxis)).trimmed());
                dc->SelectObject(&m_penAxisLine);
                dc->MoveTo(m_pDoc->m_ptOrigin.x, m_pDoc->m_ptOrigin.y);
                dc->LineTo(px, py);
            }
            break;
        }
        case DRAG_RANGE: {
            const int x0 = lay.X0();
            const CRect last = m_mapDown.PictureToClient(lay.ResultToPicture(m_rcRange));
            px = std::clamp(px, x0, x0 + w);
            py = std::clamp(py, 0, h);
            // The clamp works in picture coordinates, the range in those of the result: with x0 =
            // 400 and w = 300 a pointer at 900 is held at 700 and stored as 300. Right may lie
            // left of the start corner until FinishDrag normalizes the range.
            m_rcRange.right = px - x0;
            m_rcRange.bottom = py;
            const CRect now = m_mapDown.PictureToClient(lay.ResultToPicture(m_rcRange));
            dc.reset();
            ScreenDC()->DrawDragRect(now, CSize(1, 1), &last, CSize(1, 1));
            break;
        }
        case DRAG_EXTREME: {
            const int x0 = lay.X0();
            // Kept 4 pixels inside; an image narrower than that keeps the upper limit.
            px = std::min(std::max(px, x0 + 4), x0 + w - 4);
            // std::clamp is undefined when its lower limit exceeds the upper one, which max and
            // then min avoid: at h = 6 the limits are 4 and 2, and py becomes 2.
            py = std::min(std::max(py, 4), h - 4);
            m_ptExtreme = CPoint(px - x0, py);
            DrawMarkerCircle(dc.get(), CPoint(px, py), u);
            break;
        }
        default:
            break;
    }
    dc.reset();
    viewport()->update();
}

void COrtaxView::OnLButtonUp(const CPoint&) {
    if (m_nDrag == DRAG_NONE) return;
    if (m_nDrag != DRAG_ORIGIN) {
        FinishDrag();
        return;
    }
    const CDib* pOriginal = m_pDoc->GetDib('1');
    const int w = pOriginal ? pOriginal->GetWidth() : 0;
    // The result's origin takes the origin's height and the middle of the original image: a width
    // of 401 gives 200.
    m_pDoc->m_ptResultOrigin = CPoint(static_cast<int>(w * 0.5), m_pDoc->m_ptOrigin.y);
    // FinishDrag would compute axis lines and set STATE_AXIS, so a first origin is finished here
    // instead. m_nLastDrag is set by hand to let the arrow keys act on it.
    if (m_pDoc->m_nState <= STATE_ORIGIN) {
        // The first placement: no axis point yet, so no axes.
        m_nDrag = DRAG_NONE;
        m_pDoc->m_nState = STATE_ORIGIN;
        RepaintFromBuffer();
        m_nLastDrag = DRAG_ORIGIN;
    } else {
        FinishDrag();
    }
}

void COrtaxView::OnRButtonUp(const CPoint&) {
    FinishDrag();
}

// Clears the marker by moving it to (-1, -1) and ending an extreme drag, so ShowExtreme and the
// repaint run as after a real one. The release that follows finds DRAG_NONE and does nothing.
void COrtaxView::OnRButtonDblClk(const CPoint&) {
    m_ptExtreme = CPoint(-1, -1);
    m_nDrag = DRAG_EXTREME;
    FinishDrag();
}

// Completes the dragged values, notes the kind for the arrow keys and repaints. Without a drag it
// returns at once, which OnRButtonUp relies on.
void COrtaxView::FinishDrag() {
    if (m_nDrag == DRAG_NONE) return;
    switch (m_nDrag) {
        case DRAG_ORIGIN:
        case DRAG_AXIS:
            m_pDoc->ComputeAxisLines();
            // Moving either point brings the document to STATE_AXIS, whatever state it had
            // reached.
            m_pDoc->m_nState = STATE_AXIS;
            break;
        case DRAG_RANGE: {
            CRect rc = m_rcRange;
            rc.NormalizeRect();
            // A side under 4 pixels counts as a click and clears the range. A drag from (120, 80)
            // to (100, 60) is normalized first and kept as 100, 60, 120, 80.
            if (rc.Width() >= 4 && rc.Height() >= 4)
                m_rcRange = rc;
            else
                ClearRange();
            break;
        }
        case DRAG_EXTREME:
            ShowExtreme();
            break;
        default:
            break;
    }
    m_nLastDrag = m_nDrag;
    m_nDrag = DRAG_NONE;
    RepaintFromBuffer();
    EmitReadout();
}

void COrtaxView::ShowExtreme() {
    ShowExtremeOn(*m_pDoc, m_ptExtreme, m_rcExtremeLine);
}

// Moves the thing dragged last by one pixel. FALSE means no original image, no last drag or no
// arrow key; a step stopped at the border still returns TRUE and repaints.
BOOL COrtaxView::OnKeyDown(int nKey) {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    if (!pOriginal || m_nLastDrag == DRAG_NONE) return FALSE;
    int dx = 0, dy = 0;
    switch (nKey) {
        case VK_LEFT:
            dx = -1;
            break;
        case VK_UP:
            dy = -1;
            break;
        case VK_RIGHT:
            dx = 1;
            break;
        case VK_DOWN:
            dy = 1;
            break;
        default:
            return FALSE;
    }
    const int w = pOriginal->GetWidth(), h = pOriginal->GetHeight();
    COrtaxDoc& doc = *m_pDoc;
    switch (m_nLastDrag) {
        case DRAG_ORIGIN: {
            const CPoint moved(doc.m_ptOrigin.x + dx, doc.m_ptOrigin.y + dy);
            if (IsInside(0, 0, w, h, moved.x, moved.y)) {
                doc.m_ptOrigin = moved;
                // The height alone follows: x was set to the middle of the image in OnLButtonUp
                // and does not depend on the origin.
                doc.m_ptResultOrigin.y = moved.y;
                doc.ComputeAxisLines();
            }
            break;
        }
        case DRAG_AXIS: {
            const CPoint moved(doc.m_ptAxis.x + dx, doc.m_ptAxis.y + dy);
            if (IsInside(0, 0, w, h, moved.x, moved.y)) {
                doc.m_ptAxis = moved;
                doc.ComputeAxisLines();
            }
            break;
        }
        case DRAG_RANGE: {
            if (m_rcRange.left < 0) break;
            const CRect moved = Offset(m_rcRange, dx, dy);
            // Both corners are tested, so at the border the rectangle stops whole instead of being
            // squeezed.
            if (IsInside(0, 0, w, h, moved.left, moved.top) &&
                IsInside(0, 0, w, h, moved.right, moved.bottom))
                m_rcRange = moved;
            break;
        }
        case DRAG_EXTREME: {
            const CPoint moved(m_ptExtreme.x + dx, m_ptExtreme.y + dy);
            // The same margin of 4 pixels as in the drag. It also holds back a cleared marker:
            // from (-1, -1) a step reaches at most 0, so the keys cannot bring it back.
            if (IsInside(4, 4, w - 4, h - 4, moved.x, moved.y)) {
                m_ptExtreme = moved;
                ShowExtreme();
            }
            break;
        }
        default:
            break;
    }
    UpdateScrollOffset();
    RepaintFromBuffer();
    EmitReadout();
    return TRUE;
}

void COrtaxView::RestCursor() {
    viewport()->setCursor(m_bSpaceHeld     ? Qt::OpenHandCursor
                          : m_bMeasureTool ? Qt::CrossCursor
                                           : Qt::ArrowCursor);
}

// Pointer and scroll positions at the start are both kept, so PanTo works from them at each move
// and small steps add up to no drift.
void COrtaxView::StartPan(const QPoint& at) {
    m_nDrag = DRAG_PAN;
    m_ptPanStart = at;
    m_ptPanScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void COrtaxView::PanTo(const QPoint& at) {
    const QPoint d = at - m_ptPanStart;
    {
        // Both bars move before the window is drawn once.
        const QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
        // The picture follows the hand: 30 pixels to the right from a scroll value of 100 gives
        // 70. The bar itself holds the value within its range.
        horizontalScrollBar()->setValue(m_ptPanScroll.x() - d.x());
        verticalScrollBar()->setValue(m_ptPanScroll.y() - d.y());
    }
    RedrawScreen();
}

// With no drag running, a pan comes first (middle button, or left with Space), then a measuring
// line (left with Shift or the tool); other left and right presses go to the button handlers.
void COrtaxView::mousePressEvent(QMouseEvent* event) {
    // A pan or a measuring line takes no second button.
    if (m_nDrag == DRAG_PAN || m_nDrag == DRAG_MEASURE) return;
    if (m_nDrag != DRAG_NONE) {
        // A second button during a drag: the drag goes on as it began.
    } else if (event->button() == Qt::MiddleButton ||
               (event->button() == Qt::LeftButton && m_bSpaceHeld)) {
        StartPan(event->position().toPoint());
        return;
    } else if (event->button() == Qt::LeftButton &&
               ((event->modifiers() & Qt::ShiftModifier) || m_bMeasureTool) &&
               m_pDoc->GetDib('1')) {
        const CPoint p = Mapping().ClientToPicture(ClientPoint(event));
        const CDib* pOriginal = m_pDoc->GetDib('1');
        // The limits are the last pixel's coordinates, as in the clamp of mouseMoveEvent. A
        // measuring press beside the original goes on as a plain left press, which can start a
        // range.
        if (IsInside(0, 0, pOriginal->GetWidth() - 1, pOriginal->GetHeight() - 1, p.x, p.y)) {
            m_nDrag = DRAG_MEASURE;
            SetMeasure(p, p);
            return;
        }
    }
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(ClientPoint(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(ClientPoint(event));
}

void COrtaxView::mouseMoveEvent(QMouseEvent* event) {
    if (m_nDrag == DRAG_PAN) {
        PanTo(event->position().toPoint());
        return;
    }
    if (m_nDrag == DRAG_MEASURE) {
        const CDib* pOriginal = m_pDoc->GetDib('1');
        // Uses the present mapping, not m_mapDown, which a measuring press does not set. The start
        // point is kept in picture coordinates, so it still holds if the view scrolls in between.
        CPoint p = Mapping().ClientToPicture(ClientPoint(event));
        if (pOriginal) {
            p.x = std::clamp(p.x, 0, pOriginal->GetWidth() - 1);
            p.y = std::clamp(p.y, 0, pOriginal->GetHeight() - 1);
        }
        SetMeasure(m_ptMeasureA, p);
        return;
    }
    if (m_nDrag == DRAG_NONE) {
        emit cursorChanged(CursorText(ClientPoint(event)));
        return;
    }
    OnMouseMove(ClientPoint(event));
}

void COrtaxView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_nDrag == DRAG_PAN) {
        // buttons() names those still held after this release, so the pan goes on until both left
        // and middle are up.
        if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) return;
        m_nDrag = DRAG_NONE;
        RestCursor();
        return;
    }
    if (m_nDrag == DRAG_MEASURE) {
        if (event->button() == Qt::LeftButton) m_nDrag = DRAG_NONE;
        return;
    }
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(ClientPoint(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(ClientPoint(event));
}

void COrtaxView::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeat sends releases while the key is still down; taking one for the real release
    // would drop the flag too early.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        m_bSpaceHeld = false;
        // A pan outlives the Space that began it and keeps its closed hand; mouseReleaseEvent
        // restores the cursor.
        if (m_nDrag != DRAG_PAN) RestCursor();
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void COrtaxView::leaveEvent(QEvent* event) {
    emit cursorChanged(QString());
    QAbstractScrollArea::leaveEvent(event);
}

void COrtaxView::focusOutEvent(QFocusEvent* event) {
    // The release of a Space held when the window lost the keys never comes.
    m_bSpaceHeld = false;
    if (m_nDrag != DRAG_PAN) RestCursor();
    QAbstractScrollArea::focusOutEvent(event);
}

// Qt sends a double click in place of the second press, so without passing it on a quick second
// press would start no drag or pan.
void COrtaxView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        OnRButtonDblClk(ClientPoint(event));
    else if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        mousePressEvent(event);  // a quick second click places the origin again
}

void COrtaxView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        if (!event->isAutoRepeat()) {
            m_bSpaceHeld = true;
            if (m_nDrag == DRAG_NONE) RestCursor();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && m_bHaveMeasure) {
        ClearMeasure();
        event->accept();
        return;
    }
    int nKey = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            nKey = VK_LEFT;
            break;
        case Qt::Key_Up:
            nKey = VK_UP;
            break;
        case Qt::Key_Right:
            nKey = VK_RIGHT;
            break;
        case Qt::Key_Down:
            nKey = VK_DOWN;
            break;
        default:
            break;
    }
    // The picture does not scroll with the arrow keys; other keys go on to the window.
    if (nKey != 0 && m_pDoc->GetDib('1')) {
        // The key counts as handled even if OnKeyDown returns FALSE, for example before anything
        // has been dragged.
        OnKeyDown(nKey);
        event->accept();
        return;
    }
    // Calls QWidget and not QAbstractScrollArea, whose own handler would scroll on the arrow keys.
    QWidget::keyPressEvent(event);
}
