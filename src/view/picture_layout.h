// The view's picture in one place: where the original, the result, the strips and the texts lie
// (picture coordinates, one unit per picture pixel, as the off-screen picture and the printer
// have them), and how the window shows the picture at a zoom factor.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/wintypes.h"

// Left edge of the result image in the picture, for an original image w pixels wide.
inline int ResultImageLeft(int w) {
    return w + 10 > 300 ? w + 10 : 300;
}

class CPictureLayout {
public:
    static constexpr int kStripSize = 64;
    static constexpr int kStripGap = 5;
    static constexpr int kTextLeft = 10;
    static constexpr int kLineStep = 20;
    static constexpr int kNoImageWidth = 250;
    static constexpr int kNoImageHeight = 30;

    CPictureLayout() = default;  // no image
    // w, h: the original's size (the result has it too). bStripsShown: the profile strips are
    // drawn, so the extreme texts move below the X strip. nExtremeTextWidth: the widest the
    // extreme texts can be, so the picture is never narrower than they are.
    CPictureLayout(int w, int h, bool bStripsShown = false, int nExtremeTextWidth = 0)
        : m_bImage(true),
          m_w(w),
          m_h(h),
          m_bStrips(bStripsShown),
          m_nTextWidth(nExtremeTextWidth) {}

    bool HasImage() const { return m_bImage; }
    int W() const { return m_w; }
    int H() const { return m_h; }
    int X0() const { return ResultImageLeft(m_w); }

    CRect Original() const { return {0, 0, m_w, m_h}; }
    CRect Result() const { return {X0(), 0, X0() + m_w, m_h}; }
    CRect StripX() const {
        return {X0(), m_h + kStripGap, X0() + m_w, m_h + kStripGap + kStripSize};
    }
    CRect StripY() const {
        return {X0() + m_w + kStripGap, 0, X0() + m_w + kStripGap + kStripSize, m_h};
    }
    // Line i (0 size, 1 colours, 2 origin, 3 axis point, 4 state) of the text column.
    CPoint TextLine(int i) const { return {kTextLeft, m_h + 10 + kLineStep * i}; }
    // Line i (0 position, 1 value) of the extreme texts: under the result image, or under
    // the X strip while the strips are drawn.
    CPoint ExtremeText(int i) const { return ExtremeTextAt(i, m_bStrips); }
    CPoint ExtremeTextAt(int i, bool bBelowStrip) const {
        const int top = bBelowStrip ? StripX().bottom + kStripGap : m_h + 10;
        return {X0(), top + kLineStep * i};
    }
    bool StripsShown() const { return m_bStrips; }

    // The whole picture: the scroll size and the off-screen picture's size.
    CSize Total() const {
        if (!m_bImage) return {kNoImageWidth, kNoImageHeight};
        const int cx = std::max(X0() + m_w + kStripGap + kStripSize + 1, X0() + m_nTextWidth);
        return {cx, m_h + 110};
    }

    // Result-image pixels and picture points.
    CPoint ResultToPicture(const CPoint& pt) const { return {pt.x + X0(), pt.y}; }
    CPoint PictureToResult(const CPoint& pt) const { return {pt.x - X0(), pt.y}; }
    CRect ResultToPicture(const CRect& rc) const {
        return {rc.left + X0(), rc.top, rc.right + X0(), rc.bottom};
    }

private:
    bool m_bImage = false;
    int m_w = 0;
    int m_h = 0;
    bool m_bStrips = false;
    int m_nTextWidth = 0;
};

// Picture and window client coordinates at a zoom factor: the window shows the picture scaled
// by the factor and scrolled by the scroll position (in window pixels). A client point lies on
// the picture pixel whose scaled block holds it.
class CViewMapping {
public:
    static constexpr double kMinZoom = 1.0 / 16;
    static constexpr double kMaxZoom = 16.0;

    CViewMapping() = default;
    CViewMapping(double dZoom, int nScrollX, int nScrollY)
        : m_dZoom(dZoom), m_nScrollX(nScrollX), m_nScrollY(nScrollY) {}

    double Zoom() const { return m_dZoom; }
    int ScrollX() const { return m_nScrollX; }
    int ScrollY() const { return m_nScrollY; }

    CPoint ClientToPicture(const CPoint& pt) const {
        return {static_cast<int>(std::floor((pt.x + m_nScrollX) / m_dZoom)),
                static_cast<int>(std::floor((pt.y + m_nScrollY) / m_dZoom))};
    }
    // The top-left corner of the picture pixel's block in the window.
    CPoint PictureToClient(const CPoint& pt) const {
        return {static_cast<int>(std::floor(pt.x * m_dZoom)) - m_nScrollX,
                static_cast<int>(std::floor(pt.y * m_dZoom)) - m_nScrollY};
    }
    // The window rectangle that shows the picture rectangle.
    CRect PictureToClient(const CRect& rc) const {
        const CPoint a = PictureToClient(CPoint(rc.left, rc.top));
        const CPoint b = PictureToClient(CPoint(rc.right, rc.bottom));
        return {a.x, a.y, b.x, b.y};
    }
    // Size of the scaled picture in window pixels.
    CSize Scaled(const CSize& picture) const {
        return {std::max(1, static_cast<int>(std::ceil(picture.cx * m_dZoom))),
                std::max(1, static_cast<int>(std::ceil(picture.cy * m_dZoom)))};
    }

    static double Clamp(double dZoom) { return std::clamp(dZoom, kMinZoom, kMaxZoom); }
    // The next factor of the 1/16 .. 16 powers of two above and below the current one.
    static double StepIn(double dZoom) {
        const double next = std::exp2(std::floor(std::log2(dZoom) + 1e-9) + 1);
        return Clamp(next);
    }
    static double StepOut(double dZoom) {
        const double next = std::exp2(std::ceil(std::log2(dZoom) - 1e-9) - 1);
        return Clamp(next);
    }
    // The largest factor that shows the whole picture in the window; an enlargement is
    // a whole number, so picture pixels stay whole blocks.
    static double Fit(const CSize& picture, int nWindowWidth, int nWindowHeight) {
        if (picture.cx <= 0 || picture.cy <= 0 || nWindowWidth <= 0 || nWindowHeight <= 0)
            return 1.0;
        double z = std::min(nWindowWidth / double(picture.cx), nWindowHeight / double(picture.cy));
        if (z >= 1.0) return Clamp(std::floor(z));
        // The scaled size rounds up: it must still fit.
        while (z > kMinZoom && (std::ceil(picture.cx * z) > nWindowWidth ||
                                std::ceil(picture.cy * z) > nWindowHeight))
            z *= 1.0 - 1e-12;
        return Clamp(z);
    }

private:
    double m_dZoom = 1.0;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
};
