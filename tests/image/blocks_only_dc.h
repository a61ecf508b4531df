// A surface for the image's drawing tests and benchmarks: only pixel blocks matter, every other
// drawing operation does nothing.
#pragma once

#include "platform/dc.h"

class BlocksOnlyDC : public CDC {
public:
    void SetPixelV(int, int, COLORREF) override {}
    const CPen* SelectObject(const CPen* p) override { return p; }
    const CFont* SelectObject(const CFont* p) override { return p; }
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void TextOut(int, int, const std::string&) override {}
    void FillSolidRect(int, int, int, int, COLORREF) override {}
    void FrameRect(const CRect&, COLORREF) override {}
    void Arc(const CRect&, const CPoint&, const CPoint&) override {}
    void DrawDragRect(const CRect&, const CSize&, const CRect*, const CSize&) override {}
};
