// The view's mouse and arrow keys: origin and axis point on the original image, the range and
// the extreme marker on the result image.
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "view/ortax_view.h"

namespace {

CPoint ClientPoint(const QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

CRect Offset(const CRect& rc, int dx, int dy) {
    return CRect(rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy);
}

}  // namespace

void COrtaxView::OnLButtonDown(const CPoint& point) {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    const CDib* pResult = m_pDoc->GetDib('2');
    UpdateScrollOffset();
    const int px = point.x - m_ptBlit.x, py = point.y - m_ptBlit.y;
    if (pOriginal && IsInside(0, 0, pOriginal->GetWidth(), pOriginal->GetHeight(), px, py)) {
        m_nDrag = DRAG_ORIGIN;
        OnMouseMove(point);
        return;
    }
    if (!pResult) return;
    const int w = pResult->GetWidth(), h = pResult->GetHeight(), x0 = ResultImageLeft(w);
    if (!IsInside(x0, 0, x0 + w, h, px, py)) return;
    m_nDrag = DRAG_RANGE;
    const bool bHadRange = m_rcRange.left >= 0;
    const CRect old =
        Offset(CRect(m_rcRange.left + x0, m_rcRange.top, m_rcRange.right + x0, m_rcRange.bottom),
               m_ptBlit.x, m_ptBlit.y);
    m_rcRange = CRect(px - x0, py, px - x0, py);
    WindowDC()->DrawDragRect(Offset(CRect(px, py, px, py), m_ptBlit.x, m_ptBlit.y), CSize(1, 1),
                             bHadRange ? &old : nullptr, CSize(1, 1));
    viewport()->update();
}

void COrtaxView::OnRButtonDown(const CPoint& point) {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    const CDib* pResult = m_pDoc->GetDib('2');
    UpdateScrollOffset();
    const int px = point.x - m_ptBlit.x, py = point.y - m_ptBlit.y;
    if (pOriginal && m_pDoc->m_ptOrigin.x >= 0 &&
        IsInside(0, 0, pOriginal->GetWidth(), pOriginal->GetHeight(), px, py)) {
        m_nDrag = DRAG_AXIS;
        OnMouseMove(point);
        return;
    }
    if (!pResult) return;
    const int w = pResult->GetWidth(), h = pResult->GetHeight(), x0 = ResultImageLeft(w);
    if (!IsInside(x0, 0, x0 + w, h, px, py)) return;
    m_ptExtreme = CPoint(px - x0, py);
    m_nDrag = DRAG_EXTREME;
    std::unique_ptr<CDC> dc = WindowDC();
    dc->SelectObject(&m_penMarker);
    dc->Arc(CRect(point.x - 4, point.y - 4, point.x + 4, point.y + 4), CPoint(point.x, point.y - 4),
            CPoint(point.x, point.y - 4));
    viewport()->update();
}

void COrtaxView::OnMouseMove(const CPoint& point) {
    if (m_nDrag == DRAG_NONE) return;
    const CDib* pImage = m_pDoc->GetDib(m_nDrag <= DRAG_AXIS ? '1' : '2');
    if (!pImage) return;
    const int w = pImage->GetWidth(), h = pImage->GetHeight();
    int px = point.x - m_ptBlit.x, py = point.y - m_ptBlit.y;
    std::unique_ptr<CDC> dc = WindowDC();
    const CPoint b = m_ptBlit;
    switch (m_nDrag) {
        case DRAG_ORIGIN:
        case DRAG_AXIS: {
            // The window keeps the mouse while a button is held, so the cursor may also have
            // left the image to the left or above it: a point never goes below 0.
            px = std::clamp(px, 0, w);
            py = std::clamp(py, 0, h);
            dc->SelectObject(&m_font);
            if (m_nDrag == DRAG_ORIGIN) {
                m_pDoc->m_ptOrigin = CPoint(px, py);
                dc->TextOut(10 + b.x, h + 50 + b.y, OriginText(m_pDoc->m_ptOrigin));
                const int cx = px + b.x, cy = py + b.y;
                dc->SetPixelV(cx - 1, cy, m_crMarker);
                dc->SetPixelV(cx + 1, cy, m_crMarker);
                dc->SetPixelV(cx, cy - 1, m_crMarker);
                dc->SetPixelV(cx, cy + 1, m_crMarker);
                if (m_pDoc->m_ptAxis.x >= 0) {
                    dc->SelectObject(&m_penAxisLine);
                    dc->MoveTo(cx, cy);
                    dc->LineTo(m_pDoc->m_ptAxis.x + b.x, m_pDoc->m_ptAxis.y + b.y);
                }
            } else {
                m_pDoc->m_ptAxis = CPoint(px, py);
                dc->TextOut(10 + b.x, h + 70 + b.y, AxisText(m_pDoc->m_ptAxis));
                dc->SelectObject(&m_penAxisLine);
                dc->MoveTo(m_pDoc->m_ptOrigin.x + b.x, m_pDoc->m_ptOrigin.y + b.y);
                dc->LineTo(px + b.x, py + b.y);
            }
            break;
        }
        case DRAG_RANGE: {
            const int x0 = ResultImageLeft(w);
            const CRect last = Offset(
                CRect(m_rcRange.left + x0, m_rcRange.top, m_rcRange.right + x0, m_rcRange.bottom),
                b.x, b.y);
            px = std::clamp(px, x0, x0 + w);
            py = std::clamp(py, 0, h);
            m_rcRange.right = px - x0;
            m_rcRange.bottom = py;
            dc->DrawDragRect(Offset(CRect(m_rcRange.left + x0, m_rcRange.top, px, py), b.x, b.y),
                             CSize(1, 1), &last, CSize(1, 1));
            break;
        }
        case DRAG_EXTREME: {
            const int x0 = ResultImageLeft(w);
            // Kept 4 pixels inside; an image narrower than that keeps the upper limit.
            px = std::min(std::max(px, x0 + 4), x0 + w - 4);
            py = std::min(std::max(py, 4), h - 4);
            m_ptExtreme = CPoint(px - x0, py);
            const int cx = px + b.x, cy = py + b.y;
            dc->SelectObject(&m_penMarker);
            dc->Arc(CRect(cx - 4, cy - 4, cx + 4, cy + 4), CPoint(cx, cy - 4), CPoint(cx, cy - 4));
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
    m_pDoc->m_ptResultOrigin = CPoint(static_cast<int>(w * 0.5), m_pDoc->m_ptOrigin.y);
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

void COrtaxView::OnRButtonDblClk(const CPoint&) {
    m_ptExtreme = CPoint(-1, -1);
    m_nDrag = DRAG_EXTREME;
    FinishDrag();
}

void COrtaxView::FinishDrag() {
    if (m_nDrag == DRAG_NONE) return;
    switch (m_nDrag) {
        case DRAG_ORIGIN:
        case DRAG_AXIS:
            m_pDoc->ComputeAxisLines();
            m_pDoc->m_nState = STATE_AXIS;
            break;
        case DRAG_RANGE: {
            CRect rc = m_rcRange;
            rc.NormalizeRect();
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
    RepaintFromBuffer();
    m_nLastDrag = m_nDrag;
    m_nDrag = DRAG_NONE;
}

void COrtaxView::ShowExtreme() {
    ShowExtremeOn(*m_pDoc, m_ptExtreme, m_rcExtremeLine);
}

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
            if (IsInside(0, 0, w, h, moved.left, moved.top) &&
                IsInside(0, 0, w, h, moved.right, moved.bottom))
                m_rcRange = moved;
            break;
        }
        case DRAG_EXTREME: {
            const CPoint moved(m_ptExtreme.x + dx, m_ptExtreme.y + dy);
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
    return TRUE;
}

void COrtaxView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(ClientPoint(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(ClientPoint(event));
}

void COrtaxView::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(ClientPoint(event));
}

void COrtaxView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(ClientPoint(event));
    else if (event->button() == Qt::RightButton)
        OnRButtonUp(ClientPoint(event));
}

void COrtaxView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton)
        OnRButtonDblClk(ClientPoint(event));
    else if (event->button() == Qt::LeftButton)
        OnLButtonDown(ClientPoint(event));  // a quick second click places the origin again
}

void COrtaxView::keyPressEvent(QKeyEvent* event) {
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
        OnKeyDown(nKey);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
