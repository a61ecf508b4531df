// A drawing surface as the image and the view draw on it: the window, the off-screen picture,
// a printer page. The toolkit implements it; nothing here knows which one.
//
// Coordinates are the surface's pixels, y downward. Colours of pixel blocks are 0x00RRGGBB
// words (the toolkit's native order), single colours are COLORREF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/palette.h"
#include "platform/wintypes.h"

enum : int { PS_SOLID = 0, PS_DOT = 2 };

enum : DWORD {
    SRCCOPY = 0x00CC0020,
    kRopTransparent = 0xFFFFFFFF,  // Draw/DrawRect: draw with the image's transparency key
};

constexpr std::uint32_t RgbWord(COLORREF cr) {
    return (static_cast<std::uint32_t>(GetRValue(cr)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(cr)) << 8) | GetBValue(cr);
}
constexpr COLORREF ColorOfRgbWord(std::uint32_t w) {
    return RGB(static_cast<BYTE>(w >> 16), static_cast<BYTE>(w >> 8), static_cast<BYTE>(w));
}

struct CPen {
    int nStyle = PS_SOLID;
    int nWidth = 1;
    COLORREF crColor = 0;
};

// Height in pixels (the cell height); the face list is tried in order.
struct CFont {
    int nHeight = 14;
    int nWeight = 400;
    std::string strFaceName;
};

class CDC {
public:
    virtual ~CDC() = default;

    // Copies a cx x cy block of 0x00RRGGBB pixels to (x, y). With pMask, a nonzero mask byte
    // keeps the surface's pixel there (transparent drawing). FALSE when nothing was drawn.
    virtual BOOL BltRgb(int x, int y, int cx, int cy, const std::uint32_t* pRows,
                        std::ptrdiff_t nRowStride, const BYTE* pMask = nullptr,
                        std::ptrdiff_t nMaskStride = 0) = 0;
    virtual void SetPixelV(int x, int y, COLORREF cr) = 0;

    // Each returns the object selected before; the caller keeps ownership of both.
    virtual const CPen* SelectObject(const CPen* pPen) = 0;
    virtual const CFont* SelectObject(const CFont* pFont) = 0;

    virtual void MoveTo(int x, int y) = 0;
    // Draws from the current position with the selected pen and moves there.
    virtual void LineTo(int x, int y) = 0;
    // Text in the selected font, black on opaque white, its cell's top left at (x, y).
    virtual void TextOut(int x, int y, const std::string& strUtf8) = 0;
    virtual void FillSolidRect(int x, int y, int cx, int cy, COLORREF cr) = 0;
    // One pixel wide, inside the rectangle (right and bottom exclusive).
    virtual void FrameRect(const CRect& rc, COLORREF crBrush) = 0;
    // A full circle or ellipse in the box with the selected pen (start point = end point).
    virtual void Arc(const CRect& box, const CPoint& ptStart, const CPoint& ptEnd) = 0;
    // The rubber band: inverts the frame of rcLast (when given) and then that of rc, so drawing
    // a rectangle again takes it away. Neither needs to be normalised.
    virtual void DrawDragRect(const CRect& rc, const CSize& size, const CRect* pLast,
                              const CSize& sizeLast) = 0;

    // Palettes only matter on palette displays; a true-colour surface keeps the selection and
    // realizes nothing.
    virtual const CPalette* SelectPalette(const CPalette* pPalette, BOOL /*bForceBackground*/) {
        const CPalette* old = m_pPalette;
        m_pPalette = pPalette;
        return old;
    }
    virtual UINT RealizePalette() { return 0; }

protected:
    const CPalette* m_pPalette = nullptr;
};
