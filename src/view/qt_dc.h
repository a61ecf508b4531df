// CDC on a Qt paint device: the window copy, the off-screen picture, a printer page.
// Drawing is pixel-exact: no antialiasing, no smoothing, pens one pixel wide unless told.
#pragma once

#include <QFont>
#include <QPainter>
#include <memory>

#include "platform/dc.h"

// The Japanese fixed-pitch face the view's texts are drawn in, at a cell height in pixels.
QFont MakeViewFont(const CFont& font);

class CQtDC : public CDC {
public:
    // Paints on pDevice until destroyed. The painter may be given a transform first
    // (Painter()), e.g. the scroll offset or the page scale.
    explicit CQtDC(QPaintDevice* pDevice);
    ~CQtDC() override;
    CQtDC(const CQtDC&) = delete;
    CQtDC& operator=(const CQtDC&) = delete;

    QPainter& Painter() { return m_painter; }
    // Pens of width 1 scale with the painter (a printer page) instead of staying one pixel.
    void SetScalablePens(bool bOn) {
        m_bScalablePens = bOn;
        ApplyPen();
    }

    BOOL BltRgb(int x, int y, int cx, int cy, const std::uint32_t* pRows, std::ptrdiff_t nRowStride,
                const BYTE* pMask = nullptr, std::ptrdiff_t nMaskStride = 0) override;
    void SetPixelV(int x, int y, COLORREF cr) override;
    const CPen* SelectObject(const CPen* pPen) override;
    const CFont* SelectObject(const CFont* pFont) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void TextOut(int x, int y, const std::string& strUtf8) override;
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF cr) override;
    void FrameRect(const CRect& rc, COLORREF crBrush) override;
    void Arc(const CRect& box, const CPoint& ptStart, const CPoint& ptEnd) override;
    void DrawDragRect(const CRect& rc, const CSize& size, const CRect* pLast,
                      const CSize& sizeLast) override;

private:
    void ApplyPen();
    bool BltRgbIntoImage(int x, int y, int cx, int cy, const std::uint32_t* pRows,
                         std::ptrdiff_t nRowStride, const BYTE* pMask, std::ptrdiff_t nMaskStride);
    void InvertFrame(CRect rc, const CSize& size);

    QPainter m_painter;
    QImage* m_pImage;  // the device when it is an image
    const CPen* m_pPen = nullptr;
    const CFont* m_pFont = nullptr;
    CPoint m_ptCurrent;
    bool m_bScalablePens = false;
};
