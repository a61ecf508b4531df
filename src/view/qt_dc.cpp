/*
 * Carries the drawing calls of CDC over to a QPainter on one paint device and keeps pixels
 * hard-edged. Selected pens and fonts are held as pointers and turned into Qt objects when they
 * are selected, so the painter is ready before the next line or text. Image rows take one of two
 * ways: straight into the pixels of a 32-bit image when nothing but a shift applies, or through a
 * temporary block that the painter draws. Drag frames are drawn by inverting pixels, so the caller
 * must pass back the last frame exactly as it was drawn to have it removed.
 */
#include "view/qt_dc.h"

#include <QFontMetrics>
#include <QImage>
#include <QPen>
#include <QString>
#include <algorithm>

namespace {

QColor ToQColor(COLORREF cr) {
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

const CPen kDefaultPen{PS_SOLID, 1, RGB(0, 0, 0)};
const CFont kDefaultFont{};

}  // namespace

QFont MakeViewFont(const CFont& font) {
    QFont f;
    // The face the program was designed with first, then the installed Japanese fixed faces.
    f.setFamilies({QString::fromStdString(font.strFaceName), QStringLiteral("IPAGothic"),
                   QStringLiteral("IPAゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                   QStringLiteral("monospace")});
    // A height of zero or below falls back to 14 pixels. Weights from 700 up become bold and lower
    // ones normal, so 600 draws as normal.
    f.setPixelSize(font.nHeight > 0 ? font.nHeight : 14);
    f.setWeight(font.nWeight >= 700 ? QFont::Bold : QFont::Normal);
    f.setStyleHint(QFont::TypeWriter, QFont::NoAntialias);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setKerning(false);
    return f;
}

// The device type is tested before the cast, so m_pImage is set for a QImage alone and stays null
// for other devices, which then go through the painter. The default pen must be set before
// ApplyPen, which reads it.
CQtDC::CQtDC(QPaintDevice* pDevice)
    : m_painter(pDevice),
      m_pImage(pDevice->devType() == QInternal::Image ? static_cast<QImage*>(pDevice) : nullptr) {
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    m_pPen = &kDefaultPen;
    m_pFont = &kDefaultFont;
    ApplyPen();
    m_painter.setFont(MakeViewFont(*m_pFont));
}

CQtDC::~CQtDC() = default;

// The row stride counts 32-bit pixels and the mask stride counts bytes; both are signed, so rows
// stored bottom-up can be walked with a negative stride. A nonzero mask byte leaves the target
// pixel as it is.
BOOL CQtDC::BltRgb(int x, int y, int cx, int cy, const std::uint32_t* pRows,
                   std::ptrdiff_t nRowStride, const BYTE* pMask, std::ptrdiff_t nMaskStride) {
    if (cx <= 0 || cy <= 0 || !pRows) return FALSE;
    if (BltRgbIntoImage(x, y, cx, cy, pRows, nRowStride, pMask, nMaskStride)) return TRUE;
    // Masked pixels need an alpha channel: 0 is fully transparent, and the others get alpha 255
    // because the source's top byte is overwritten.
    QImage block(cx, cy, pMask ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (block.isNull()) return FALSE;
    for (int r = 0; r < cy; ++r) {
        const std::uint32_t* src = pRows + r * nRowStride;
        auto* dst = reinterpret_cast<std::uint32_t*>(block.scanLine(r));
        if (pMask) {
            const BYTE* m = pMask + r * nMaskStride;
            for (int c = 0; c < cx; ++c)
                dst[c] = m[c] ? 0u : (0xFF000000u | src[c]);
        } else {
            for (int c = 0; c < cx; ++c)
                dst[c] = 0xFF000000u | src[c];
        }
    }
    m_painter.drawImage(QPoint(x, y), block);
    return TRUE;
}

// Returns false to hand the work to the painter, and true once the rows are handled, even if the
// block lies wholly outside the image. Writing past the painter ignores its clipping and scaling,
// hence the tests first.
bool CQtDC::BltRgbIntoImage(int x, int y, int cx, int cy, const std::uint32_t* pRows,
                            std::ptrdiff_t nRowStride, const BYTE* pMask,
                            std::ptrdiff_t nMaskStride) {
    // The buffer and the window copy are plain 32-bit images painted without scaling: the
    // rows go straight into their pixels, saving a block image and a composition per draw.
    if (!m_pImage || m_pImage->format() != QImage::Format_RGB32 || m_painter.hasClipping() ||
        m_painter.transform().type() > QTransform::TxTranslate)
        return false;
    const int dx = x + static_cast<int>(m_painter.transform().dx());
    const int dy = y + static_cast<int>(m_painter.transform().dy());
    // Cuts the block to the image. With dx = -3 and cx = 10, left is 0 and right is 7, so each row
    // starts 3 pixels into the source and copies 7.
    const int left = std::max(dx, 0), top = std::max(dy, 0);
    const int right = std::min(dx + cx, m_pImage->width());
    const int bottom = std::min(dy + cy, m_pImage->height());
    for (int row = top; row < bottom; ++row) {
        const std::uint32_t* src = pRows + (row - dy) * nRowStride + (left - dx);
        auto* dst = reinterpret_cast<std::uint32_t*>(m_pImage->scanLine(row)) + left;
        const BYTE* m = pMask ? pMask + (row - dy) * nMaskStride + (left - dx) : nullptr;
        for (int i = 0, n = right - left; i < n; ++i)
            if (!m || !m[i]) dst[i] = 0xFF000000u | src[i];
    }
    return true;
}

void CQtDC::SetPixelV(int x, int y, COLORREF cr) {
    m_painter.fillRect(QRect(x, y, 1, 1), ToQColor(cr));
}

// Only the pointer is kept, so the pen must outlive its selection. The returned pointer can be
// selected again to restore the former pen; the first call returns the default one.
const CPen* CQtDC::SelectObject(const CPen* pPen) {
    const CPen* old = m_pPen;
    m_pPen = pPen ? pPen : &kDefaultPen;
    ApplyPen();
    return old;
}

const CFont* CQtDC::SelectObject(const CFont* pFont) {
    const CFont* old = m_pFont;
    m_pFont = pFont ? pFont : &kDefaultFont;
    m_painter.setFont(MakeViewFont(*m_pFont));
    return old;
}

void CQtDC::ApplyPen() {
    QPen pen(ToQColor(m_pPen->crColor));
    const int width = m_pPen->nWidth > 1 ? m_pPen->nWidth : 1;
    pen.setWidth(width == 1 && !m_bScalablePens ? 0 : width);  // 0: exactly one pixel
    pen.setCapStyle(Qt::FlatCap);
    // The dash lengths are in units of the pen width: one on, one off.
    if (m_pPen->nStyle == PS_DOT) pen.setDashPattern({1.0, 1.0});
    m_painter.setPen(pen);
    // Without a brush, Arc draws its outline and leaves the inside untouched.
    m_painter.setBrush(Qt::NoBrush);
}

void CQtDC::MoveTo(int x, int y) {
    m_ptCurrent = CPoint(x, y);
}

void CQtDC::LineTo(int x, int y) {
    m_painter.drawLine(QPoint(m_ptCurrent.x, m_ptCurrent.y), QPoint(x, y));
    m_ptCurrent = CPoint(x, y);
}

// The point is the top left of the text cell, while drawText wants the baseline, hence the added
// ascent. The cell is painted white first so a shorter or changed text covers what lay under it.
// Text takes its colour from the painter's pen, so the selected pen is put back afterwards.
void CQtDC::TextOut(int x, int y, const std::string& strUtf8) {
    const QString text = QString::fromStdString(strUtf8);
    const QFontMetrics fm(m_painter.font());
    const QRect cell(x, y, fm.horizontalAdvance(text), fm.height());
    m_painter.fillRect(cell, Qt::white);
    const QPen saved = m_painter.pen();
    m_painter.setPen(Qt::black);
    m_painter.drawText(QPoint(x, y + fm.ascent()), text);
    m_painter.setPen(saved);
}

void CQtDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF cr) {
    m_painter.fillRect(QRect(x, y, cx, cy), ToQColor(cr));
}

// Right and bottom are exclusive, so the last column and row lie one less: for 0,0,10,5 they are x
// = 9 and y = 4.
void CQtDC::FrameRect(const CRect& rc, COLORREF crBrush) {
    if (rc.IsRectEmpty()) return;
    const QColor c = ToQColor(crBrush);
    const int w = rc.Width(), h = rc.Height();
    m_painter.fillRect(QRect(rc.left, rc.top, w, 1), c);
    m_painter.fillRect(QRect(rc.left, rc.bottom - 1, w, 1), c);
    m_painter.fillRect(QRect(rc.left, rc.top, 1, h), c);
    m_painter.fillRect(QRect(rc.right - 1, rc.top, 1, h), c);
}

void CQtDC::Arc(const CRect& box, const CPoint&, const CPoint&) {
    // Start and end are the same point everywhere here: the whole outline.
    m_painter.drawEllipse(QRect(box.left, box.top, box.Width(), box.Height()));
}

// Relies on the XOR mode set by DrawDragRect: white then flips each colour bit. The rectangle is
// taken by value and normalized, as a drag may run up or left.
void CQtDC::InvertFrame(CRect rc, const CSize& size) {
    rc.NormalizeRect();
    if (rc.IsRectEmpty()) return;
    const int sx = size.cx > 0 ? size.cx : 1, sy = size.cy > 0 ? size.cy : 1;
    const int w = rc.Width(), h = rc.Height();
    // Four strips that do not overlap, so inverting twice restores every pixel.
    QRect strips[4] = {QRect(rc.left, rc.top, w, sy), QRect(rc.left, rc.bottom - sy, w, sy),
                       QRect(rc.left, rc.top + sy, sx, h - 2 * sy),
                       QRect(rc.right - sx, rc.top + sy, sx, h - 2 * sy)};
    // For a 10 x 8 rectangle and a 2 x 2 size, the bars are 10 x 2 and the sides 2 x 4. If the
    // bars would meet, one fill covers the rectangle; if the sides would meet, one strip fills the
    // middle.
    int n = 4;
    if (h <= 2 * sy) {
        strips[0] = QRect(rc.left, rc.top, w, h);
        n = 1;
    } else if (w <= 2 * sx) {
        strips[2] = QRect(rc.left, rc.top + sy, w, h - 2 * sy);
        n = 3;
    }
    for (int i = 0; i < n; ++i)
        m_painter.fillRect(strips[i], Qt::white);
}

// The last frame is inverted a second time, which removes it, before the new one goes on. pLast
// and sizeLast must equal the previous call's values, or traces stay behind. Save and restore keep
// the XOR mode from reaching later drawing.
void CQtDC::DrawDragRect(const CRect& rc, const CSize& size, const CRect* pLast,
                         const CSize& sizeLast) {
    m_painter.save();
    m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (pLast) InvertFrame(*pLast, sizeLast);
    InvertFrame(rc, size);
    m_painter.restore();
}
