#include "view/ortax_view.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include "platform/format.h"
#include "platform/message_box.h"
#include "view/qt_dc.h"

namespace {

constexpr const char* kNoImageText = "まず、BMPファイルを開いて下さい";
constexpr const char* kOriginHint = "ﾏｳｽ左ﾎﾞﾀﾝで原点指定";
constexpr const char* kAxisHint = "   右ﾎﾞﾀﾝでＸ軸方向指定";
constexpr const char* kReadyText = "ＯＫなら、変換ボタンを押してください";
constexpr const char* kRunningText = "変換中・・・";
constexpr const char* kFinishedText = "変換完了";
constexpr COLORREF kRangeFrameColor = RGB(0, 111, 222);
constexpr COLORREF kWhite = RGB(255, 255, 255);

std::string FullWidthBlanks(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\u3000";
    return s;
}

}  // namespace

// The texts are defined with the space flag written twice ("%  4d"), which means the same as
// once; written once here, as the compiler's format check wants.
std::string OriginText(const CPoint& pt) {
    return FormatText("原点(% 4d,% 4d)", pt.x, pt.y) + std::string(19, ' ');
}

std::string AxisText(const CPoint& pt) {
    return FormatText("Ｘ軸方向 (% 4d,% 4d)", pt.x, pt.y) + std::string(19, ' ');
}

COrtaxView::COrtaxView(COrtaxDoc* pDoc, QWidget* pParent)
    : QAbstractScrollArea(pParent), CDocJobHost(pDoc) {
    m_font.nHeight = 14;
    m_font.nWeight = 400;
    m_font.strFaceName = "ＭＳ ゴシック";
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);
    OnUpdate();
}

COrtaxView::~COrtaxView() {
    DeleteBuffer();
}

CSize COrtaxView::PictureSize() const {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    if (m_pDoc->m_nState < 0 || !pOriginal) return {250, 30};
    const int w = pOriginal->GetWidth(), h = pOriginal->GetHeight();
    return {ResultImageLeft(w) + w + 70, h + 110};
}

void COrtaxView::OnUpdate() {
    const CSize total = PictureSize();
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const QSize screen = pScreen ? pScreen->geometry().size() : QSize(1024, 768);
    SetScrollSizes(total, {screen.width() / 2, screen.height() / 2},
                   {total.cx / 100, total.cy / 100});
    DeleteBuffer();
    CreateBuffer(total.cx, total.cy);
    // The buffer holds the picture from the start, so the window can always be drawn from it.
    OnDraw(m_pMemDC.get());
    RedrawScreen();
}

void COrtaxView::SetScrollSizes(const CSize& total, const CSize& page, const CSize& line) {
    m_sizeTotal = total;
    m_sizePage = page;
    m_sizeLine = line;
    ApplyScrollSizes();
}

void COrtaxView::ApplyScrollSizes() {
    const QSize vp = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, m_sizeTotal.cx - vp.width()));
    v->setRange(0, std::max(0, m_sizeTotal.cy - vp.height()));
    // A page never scrolls further than the window shows.
    h->setPageStep(std::max(1, std::min(m_sizePage.cx, vp.width())));
    v->setPageStep(std::max(1, std::min(m_sizePage.cy, vp.height())));
    h->setSingleStep(std::max(1, m_sizeLine.cx));
    v->setSingleStep(std::max(1, m_sizeLine.cy));
}

BOOL COrtaxView::CreateBuffer(int cx, int cy) {
    m_pMemBitmap = QImage(cx, cy, QImage::Format_RGB32);
    m_sizeBuffer = CSize(cx, cy);
    // Without the buffer the window stays white; the analysis itself is not affected.
    if (m_pMemBitmap.isNull()) AfxMessageBox(kNoMemoryMessage, MB_OK | MB_ICONEXCLAMATION);
    m_pMemBitmap.fill(Qt::white);
    m_pMemDC = std::make_unique<CQtDC>(&m_pMemBitmap);
    return TRUE;
}

BOOL COrtaxView::DeleteBuffer() {
    m_pMemDC.reset();
    m_pMemBitmap = QImage();
    return TRUE;
}

void COrtaxView::UpdateScrollOffset() {
    m_ptBlit = CPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void COrtaxView::RepaintFromBuffer() {
    if (!m_pMemDC) return;
    OnDraw(m_pMemDC.get());
    CopyBufferToScreen();
}

void COrtaxView::CopyBufferToScreen() {
    if (m_screen.size() != viewport()->size()) {
        m_screen = QImage(viewport()->size(), QImage::Format_RGB32);
        m_screen.fill(Qt::white);
    }
    {
        QPainter p(&m_screen);
        p.drawImage(QPoint(m_ptBlit.x, m_ptBlit.y), m_pMemBitmap);
    }
    viewport()->update();
}

void COrtaxView::RedrawScreen() {
    UpdateScrollOffset();
    m_screen = QImage(viewport()->size(), QImage::Format_RGB32);
    m_screen.fill(Qt::white);
    CopyBufferToScreen();
}

std::unique_ptr<CDC> COrtaxView::WindowDC() {
    if (m_screen.size() != viewport()->size()) RedrawScreen();
    return std::make_unique<CQtDC>(&m_screen);
}

void COrtaxView::ClearProfileStrips() {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    if (!m_pMemDC || !pOriginal) return;
    const int w = pOriginal->GetWidth(), h = pOriginal->GetHeight();
    const int x0 = ResultImageLeft(w);
    m_pMemDC->FillSolidRect(x0, h + 5, w, kProfileStripSize, kWhite);
    m_pMemDC->FillSolidRect(x0 + w + 5, 0, kProfileStripSize, h, kWhite);
}

void COrtaxView::OnDraw(CDC* pDC) {
    const COrtaxDoc& doc = *m_pDoc;
    CDib* pOriginal = doc.GetDib('1');
    CDib* pResult = doc.GetDib('2');
    const CFont* pOldFont = pDC->SelectObject(&m_font);
    // Without an image the slot code gives no original either.
    if (doc.m_nState < 0 || !pOriginal) {
        pDC->TextOut(10, 10, kNoImageText);
        pDC->SelectObject(pOldFont);
        return;
    }
    pDC->TextOut(10, 10, FullWidthBlanks(17));
    pOriginal->Draw(pDC, 0, 0, SRCCOPY);
    const int w = pOriginal->GetWidth(), h = pOriginal->GetHeight();
    const int x0 = ResultImageLeft(w);
    pDC->TextOut(10, h + 10, FormatText("幅 %d, 高さ %d (ﾋﾟｸｾﾙ)", w, h));
    pDC->TextOut(10, h + 30, FormatText("色数 %d bit", pOriginal->GetBitCount()));

    const CPoint o = doc.m_ptOrigin, a = doc.m_ptAxis;
    if (o.x < 0) {
        pDC->TextOut(10, h + 50, kOriginHint);
    } else {
        pDC->SetPixelV(o.x - 1, o.y, m_crMarker);
        pDC->SetPixelV(o.x + 1, o.y, m_crMarker);
        pDC->SetPixelV(o.x, o.y - 1, m_crMarker);
        pDC->SetPixelV(o.x, o.y + 1, m_crMarker);
        pDC->TextOut(10, h + 50, OriginText(o));
    }
    const CPen* pOldPen = nullptr;
    if (a.x < 0) {
        pDC->TextOut(10, h + 70, kAxisHint);
    } else {
        pOldPen = pDC->SelectObject(&m_penAxisLine);
        pDC->MoveTo(o.x, o.y);
        pDC->LineTo(a.x, a.y);
        pDC->TextOut(10, h + 70, AxisText(a));
    }
    if (o.x >= 0 && a.x >= 0) {
        const CPen* p = pDC->SelectObject(&m_penAxes);
        if (!pOldPen) pOldPen = p;
        pDC->MoveTo(static_cast<int>(doc.m_dAxisX[0]), static_cast<int>(doc.m_dAxisX[1]));
        pDC->LineTo(static_cast<int>(doc.m_dAxisX[2]), static_cast<int>(doc.m_dAxisX[3]));
        pDC->MoveTo(static_cast<int>(doc.m_dAxisY[0]), static_cast<int>(doc.m_dAxisY[1]));
        pDC->LineTo(static_cast<int>(doc.m_dAxisY[2]), static_cast<int>(doc.m_dAxisY[3]));
    }

    if (pResult) pResult->Draw(pDC, x0, 0, SRCCOPY);
    const CPoint ro = doc.m_ptResultOrigin;
    if (ro.x >= 0) {
        const CPen* p = pDC->SelectObject(&m_penResultCross);
        if (!pOldPen) pOldPen = p;
        pDC->MoveTo(x0, ro.y);
        pDC->LineTo(x0 + w, ro.y);
        pDC->MoveTo(x0 + ro.x, 0);
        pDC->LineTo(x0 + ro.x, h);
    }
    if (m_rcRange.left >= 0) {
        pDC->FrameRect(
            CRect(x0 + m_rcRange.left, m_rcRange.top, x0 + m_rcRange.right, m_rcRange.bottom),
            kRangeFrameColor);
    }
    if (m_ptExtreme.x >= 0) {
        const int ex = x0 + m_ptExtreme.x, ey = m_ptExtreme.y;
        const CPen* p = pDC->SelectObject(&m_penMarker);
        if (!pOldPen) pOldPen = p;
        pDC->Arc(CRect(ex - 4, ey - 4, ex + 4, ey + 4), CPoint(ex, ey - 4), CPoint(ex, ey - 4));
        // All -1: the marker's line misses the image or has no direction.
        if (m_rcExtremeLine != CRect(-1, -1, -1, -1)) {
            pDC->SelectObject(&m_penExtremeLine);
            pDC->MoveTo(m_rcExtremeLine.left, m_rcExtremeLine.top);
            pDC->LineTo(m_rcExtremeLine.right, m_rcExtremeLine.bottom);
        }
        pDC->TextOut(x0, h + 10, doc.m_strExtremePos);
        pDC->TextOut(x0, h + 30, doc.m_strExtremeValue);
    } else {
        // Nothing else paints there, so the texts of a removed marker would stay.
        pDC->FillSolidRect(x0, h + 10, w + 70, m_font.nHeight, kWhite);
        pDC->FillSolidRect(x0, h + 30, w + 70, m_font.nHeight, kWhite);
    }

    if (doc.m_nState == STATE_AXIS) {
        pDC->TextOut(10, h + 90, kReadyText);
    } else if (doc.m_nState == STATE_RUNNING) {
        pDC->TextOut(10, h + 90, kRunningText + FullWidthBlanks(12));
    } else if (doc.m_nState >= STATE_FINISHED) {
        pDC->TextOut(10, h + 90, kFinishedText + FullWidthBlanks(14));
        CDib* pStripX = doc.GetDib('X');
        if (pStripX) {
            pStripX->Draw(pDC, x0, h + 5, SRCCOPY);
            if (CDib* pStripY = doc.GetDib('Y')) pStripY->Draw(pDC, x0 + w + 5, 0, SRCCOPY);
        }
    }
    if (pOldPen) pDC->SelectObject(pOldPen);
    pDC->SelectObject(pOldFont);
}

void COrtaxView::paintEvent(QPaintEvent* event) {
    if (m_screen.size() != viewport()->size()) RedrawScreen();
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect r = event->rect();
    p.drawImage(r, m_screen, r);
}

void COrtaxView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ApplyScrollSizes();
    RedrawScreen();
}

void COrtaxView::scrollContentsBy(int, int) {
    RedrawScreen();
}
