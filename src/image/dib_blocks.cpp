// Clipping, filling and copying rectangles.
#include <algorithm>
#include <cstring>

#include "image/dib.h"

namespace {

// Sets bits [startBit, endBit) of a row to the bits of a repeating byte pattern.
void FillBitRange(BYTE* row, std::int64_t startBit, std::int64_t endBit, BYTE pattern) {
    // The range must hold at least one bit. Bit 0 is the top bit of byte 0, as BMP rows pack their
    // leftmost pixel highest. For bits 3 to 12 (startBit 3, endBit 13), first is 0, last is 1,
    // headMask is 0x1F and tailMask is 0xF8.
    std::int64_t first = startBit >> 3;
    std::int64_t last = (endBit - 1) >> 3;
    const BYTE headMask = static_cast<BYTE>(0xFF >> (startBit & 7));
    const BYTE tailMask = static_cast<BYTE>(0xFF << (7 - ((endBit - 1) & 7)));
    // Both ends lie in one byte, so both masks must apply at once; handled separately, each would
    // spill past the other end. Bits 2 to 5 give 0x3F & 0xFC = 0x3C.
    if (first == last) {
        const BYTE m = headMask & tailMask;
        row[first] = static_cast<BYTE>((row[first] & ~m) | (pattern & m));
        return;
    }
    // A partial edge byte is merged so the neighbouring pixels outside the range keep their bits.
    // A full edge byte has mask 0xFF and is left to the block fill.
    if (headMask != 0xFF) {
        row[first] = static_cast<BYTE>((row[first] & ~headMask) | (pattern & headMask));
        ++first;
    }
    if (tailMask != 0xFF) {
        row[last] = static_cast<BYTE>((row[last] & ~tailMask) | (pattern & tailMask));
        --last;
    }
    // When the range covers just two partial bytes, first has passed last and no whole byte
    // remains.
    if (last >= first)
        std::memset(row + first, pattern, static_cast<std::size_t>(last - first + 1));
}

// Copies bits [startBit, endBit) of the dst row from the src row, whose byte i + srcShift
// holds the bits of dst byte i (the rows share the same bit phase).
void CopyBitRange(BYTE* dst, const BYTE* src, std::int64_t srcShift, std::int64_t startBit,
                  std::int64_t endBit) {
    // Same head, tail and middle split as FillBitRange. The masks are computed from destination
    // bits alone, which is valid for the source only because both rows share the bit phase.
    std::int64_t first = startBit >> 3;
    std::int64_t last = (endBit - 1) >> 3;
    const BYTE headMask = static_cast<BYTE>(0xFF >> (startBit & 7));
    const BYTE tailMask = static_cast<BYTE>(0xFF << (7 - ((endBit - 1) & 7)));
    auto masked = [&](std::int64_t i, BYTE m) {
        dst[i] = static_cast<BYTE>((dst[i] & ~m) | (src[i + srcShift] & m));
    };
    if (first == last) {
        masked(first, headMask & tailMask);
        return;
    }
    if (headMask != 0xFF) masked(first++, headMask);
    if (tailMask != 0xFF) masked(last--, tailMask);
    // Source and destination may be rows of the same image, hence memmove and not memcpy.
    if (last >= first)
        std::memmove(dst + first, src + first + srcShift,
                     static_cast<std::size_t>(last - first + 1));
}

// Pixel by pixel through the images' own access, for rows whose bit phases differ.
void CopyPixels(CDib* dst, const CPoint& ptDst, const CDib* src, const CPoint& ptSrc,
                const CSize& size, bool useKey, DWORD key) {
    // Both rectangles must already be clipped, since the Direct accessors test nothing. The key is
    // compared with the raw stored value, not with a colour, and the value is stored unconverted.
    for (int j = 0; j < size.cy; ++j) {
        for (int i = 0; i < size.cx; ++i) {
            const DWORD v = src->GetPixelDirect({ptSrc.x + i, ptSrc.y + j});
            if (!useKey || v != key) dst->SetPixelDirect({ptDst.x + i, ptDst.y + j}, v);
        }
    }
}

template <int B>
DWORD ReadValue(const BYTE* p) {
    // Assembles the value low byte first, the order of BMP pixels: bytes 34 12 with B = 2 give
    // 0x1234. Unaligned addresses, as 24-bit pixels have, are fine this way.
    DWORD v = 0;
    for (int k = 0; k < B; ++k)
        v |= static_cast<DWORD>(p[k]) << (8 * k);
    return v;
}

template <int B>
void FillBytes(CDib* dib, DWORD value, const CPoint& pt, const CSize& size) {
    // Needs at least one row, because the first is written before any row count is tested.
    const std::size_t rowBytes = static_cast<std::size_t>(size.cx) * B;
    BYTE* first = dib->RowAddress(pt.y) + static_cast<std::ptrdiff_t>(pt.x) * B;
    // The first row is built pixel by pixel, low byte first, and then serves as the pattern for
    // the others. With B = 3 the value 0x00112233 is stored as 33 22 11; bits above the depth are
    // dropped.
    for (int i = 0; i < size.cx; ++i)
        for (int k = 0; k < B; ++k)
            first[i * B + k] = static_cast<BYTE>(value >> (8 * k));
    for (int j = 1; j < size.cy; ++j)
        std::memcpy(dib->RowAddress(pt.y + j) + static_cast<std::ptrdiff_t>(pt.x) * B, first,
                    rowBytes);
}

template <int B>
void BltBytes(CDib* dst, const CPoint& ptDst, const CDib* src, const CPoint& ptSrc,
              const CSize& size) {
    // Pixels start on byte boundaries here, so each row is one block whatever the two x positions
    // are.
    const std::size_t rowBytes = static_cast<std::size_t>(size.cx) * B;
    for (int j = 0; j < size.cy; ++j)
        std::memmove(dst->RowAddress(ptDst.y + j) + static_cast<std::ptrdiff_t>(ptDst.x) * B,
                     src->RowAddress(ptSrc.y + j) + static_cast<std::ptrdiff_t>(ptSrc.x) * B,
                     rowBytes);
}

// Copies each row in runs: pixels equal to the key are skipped, runs of others copied as blocks.
template <int B>
void BltKeyRuns(CDib* dst, const CPoint& ptDst, const CDib* src, const CPoint& ptSrc,
                const CSize& size, DWORD key) {
    // For pixels K A B K C, where K is the key, the row is copied as two blocks: two pixels from
    // index 1 and one from index 4. A key with bits above the depth matches no pixel, so the whole
    // row is copied.
    for (int j = 0; j < size.cy; ++j) {
        const BYTE* s = src->RowAddress(ptSrc.y + j) + static_cast<std::ptrdiff_t>(ptSrc.x) * B;
        BYTE* d = dst->RowAddress(ptDst.y + j) + static_cast<std::ptrdiff_t>(ptDst.x) * B;
        int i = 0;
        while (i < size.cx) {
            while (i < size.cx && ReadValue<B>(s + i * B) == key)
                ++i;
            const int start = i;
            while (i < size.cx && ReadValue<B>(s + i * B) != key)
                ++i;
            // False when the row ends in key pixels: the first inner loop then ran to the end and
            // no run is left.
            if (i > start)
                std::memcpy(d + start * B, s + start * B, static_cast<std::size_t>(i - start) * B);
        }
    }
}

// Bit-aligned depths (1 and 4 bits): whole bytes move as blocks when the phases agree.
void BltPacked(CDib* dst, const CPoint& ptDst, CDib* src, const CPoint& ptSrc, const CSize& size,
               int bits) {
    // Bit offsets of the left edges. At 4 bits, x = 3 and x = 5 give 12 and 20, both phase 4, so
    // bytes line up; an odd x against an even one does not, and the pixels go one at a time.
    const std::int64_t sd = static_cast<std::int64_t>(ptDst.x) * bits;
    const std::int64_t ss = static_cast<std::int64_t>(ptSrc.x) * bits;
    if ((sd & 7) != (ss & 7)) {
        CopyPixels(dst, ptDst, src, ptSrc, size, false, 0);
        return;
    }
    // The byte offset between the rows is applied to each index, not to the row pointer,
    // which would then point before the pixel memory.
    const std::int64_t byteShift = (ss >> 3) - (sd >> 3);
    const std::int64_t len = static_cast<std::int64_t>(size.cx) * bits;
    for (int j = 0; j < size.cy; ++j)
        CopyBitRange(dst->RowAddress(ptDst.y + j), src->RowAddress(ptSrc.y + j), byteShift, sd,
                     sd + len);
}

}  // namespace

BOOL CDib::ClipRect(CPoint& pt, CSize& size, CPoint* pOther) const {
    // The sums are made in 64 bits so that a position plus a size near the int limits cannot wrap
    // and pass as inside.
    const std::int64_t w = GetWidth(), h = GetHeight();
    std::int64_t x = pt.x, y = pt.y, cx = size.cx, cy = size.cy;
    std::int64_t ox = pOther ? pOther->x : 0, oy = pOther ? pOther->y : 0;
    // Cutting the left edge moves the partner point by the same amount, so pixels keep their
    // pairing: x = -10, cx = 50, partner x = 5 becomes x = 0, cx = 40, partner x = 15.
    if (x < 0) {
        cx += x;
        ox -= x;
        x = 0;
    }
    if (y < 0) {
        cy += y;
        oy -= y;
        y = 0;
    }
    // A rectangle wholly past the right edge gets a negative width, which the final test reports
    // as empty: x = 120 in a width of 100 gives -20.
    if (x + cx >= w) cx = w - x;
    if (y + cy >= h) cy = h - y;
    // Results are within the image, or the rectangle is empty and its numbers do not matter.
    auto fit = [](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // All arguments are overwritten even when the result is FALSE, so a caller must not go on
    // using them then.
    pt = CPoint(fit(x), fit(y));
    size = CSize(fit(cx), fit(cy));
    if (pOther) *pOther = CPoint(fit(ox), fit(oy));
    return cx > 0 && cy > 0;
}

BOOL CDib::Fill(DWORD dwValue, int x, int y, int cx, int cy) {
    // A size of zero or less means the image's full extent, which ClipRect then cuts: x = 10 with
    // cx = 0 fills from column 10 to the right edge.
    if (cx <= 0) cx = GetWidth();
    if (cy <= 0) cy = GetHeight();
    CPoint pt(x, y);
    CSize size(cx, cy);
    // Nothing to fill counts as success, unlike in Blt, where an empty rectangle gives FALSE.
    if (!ClipRect(pt, size, nullptr)) return TRUE;
    return FillDirect(dwValue, pt, size);
}

BOOL CDib::Blt(int x, int y, CDib* pSrc, int xSrc, int ySrc, int cx, int cy) {
    // Stored values are moved raw, so the depths must match. Colour tables are not compared:
    // palette images exchange indexes, not colours.
    if (!pSrc || pSrc->IsEmpty() || pSrc->GetBitCount() != GetBitCount()) return FALSE;
    // The whole source is meant only when both sizes are missing. If just one is zero or less,
    // clipping finds an empty rectangle and the call gives FALSE.
    if (cx <= 0 && cy <= 0) {
        cx = pSrc->GetWidth();
        cy = pSrc->GetHeight();
    }
    CPoint ptDst(x, y), ptSrc(xSrc, ySrc);
    CSize size(cx, cy);
    // Clip to the destination first, then to the source, each moving the other's point. With x =
    // -10, xSrc = -20, cx = 50 the first gives x = 0, xSrc = -10, cx = 40 and the second xSrc = 0,
    // x = 10, cx = 30. The second only shrinks the rectangle, so it stays inside the destination.
    if (!ClipRect(ptDst, size, &ptSrc)) return FALSE;
    if (!pSrc->ClipRect(ptSrc, size, &ptDst)) return FALSE;

    // A rectangle pasted onto an overlapping part of the same image goes through a copy, so
    // that no source pixel is overwritten before it is read.
    CDibPtr copy;
    CDib* src = pSrc;
    if (pSrc == this) {
        // Right and bottom edges are exclusive, so rectangles that merely touch are copied
        // directly.
        const CRect a(ptSrc, size), b(ptDst, size);
        const bool overlap =
            a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        if (overlap) {
            copy = CloneDib(size, this);
            if (!copy) return FALSE;
            // The workers read mode and key from their source, which is now the copy. It is filled
            // with the opaque BltDirect, key pixels included; these are skipped when the copy is
            // pasted.
            copy->m_nTransparentMode = m_nTransparentMode;
            copy->m_dwTransparentPixel = m_dwTransparentPixel;
            copy->m_crTransparent = m_crTransparent;
            copy->BltDirect(CPoint(0, 0), this, ptSrc, size);
            src = copy.get();
            ptSrc = CPoint(0, 0);
        }
    }
    // The source's transparency decides, not this image's.
    switch (src->m_nTransparentMode) {
        case 1:
            return BltTransparentPixel(ptDst, src, ptSrc, size);
        case 2:
            return BltTransparentColor(ptDst, src, ptSrc, size);
        default:
            return BltDirect(ptDst, src, ptSrc, size);
    }
}

// Stored-value and colour keys exclude each other; the latest call wins. The masks must go because
// they were built for the previous key.
void CDib::SetTransparentPixel(DWORD dwValue) {
    m_nTransparentMode = 1;
    m_dwTransparentPixel = dwValue;
    FreeMasks();
}

void CDib::SetTransparentColor(COLORREF cr) {
    m_nTransparentMode = 2;
    m_crTransparent = cr;
    FreeMasks();
}

// Fallback for bit counts without a subclass: one virtual SetPixelDirect per pixel.
BOOL CDib::FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) {
    for (int j = 0; j < size.cy; ++j)
        for (int i = 0; i < size.cx; ++i)
            SetPixelDirect({pt.x + i, pt.y + j}, dwValue);
    return TRUE;
}

BOOL CDib::BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc, const CSize& size) {
    CopyPixels(this, ptDst, pSrc, ptSrc, size, false, 0);
    return TRUE;
}

BOOL CDib::BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                               const CSize& size) {
    CopyPixels(this, ptDst, pSrc, ptSrc, size, true, pSrc->m_dwTransparentPixel);
    return TRUE;
}

BOOL CDib::BltTransparentColor(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                               const CSize& size) {
    // No subclass overrides this, so every depth takes this path. The colour is looked up in the
    // source, so with a palette every index whose entry has the key colour is skipped, not just
    // one.
    for (int j = 0; j < size.cy; ++j) {
        for (int i = 0; i < size.cx; ++i) {
            const DWORD v = pSrc->GetPixelDirect({ptSrc.x + i, ptSrc.y + j});
            if (pSrc->PixelToColor(v) != pSrc->m_crTransparent)
                SetPixelDirect({ptDst.x + i, ptDst.y + j}, v);
        }
    }
    return TRUE;
}

BOOL CDib1::FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) {
    // Any nonzero value sets the bits to 1, not only the value 1.
    const BYTE pattern = dwValue ? 0xFF : 0x00;
    for (int j = 0; j < size.cy; ++j)
        FillBitRange(RowAddress(pt.y + j), pt.x, static_cast<std::int64_t>(pt.x) + size.cx,
                     pattern);
    return TRUE;
}

BOOL CDib1::BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc, const CSize& size) {
    BltPacked(this, ptDst, pSrc, ptSrc, size, 1);
    return TRUE;
}

BOOL CDib1::BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                                const CSize& size) {
    // A key test is needed for each pixel, so there is no whole-byte shortcut here even when the
    // phases agree.
    CopyPixels(this, ptDst, pSrc, ptSrc, size, true, pSrc->m_dwTransparentPixel);
    return TRUE;
}

BOOL CDib4::FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) {
    const BYTE v = static_cast<BYTE>(dwValue & 0x0F);
    // Repeats the index in both halves of the byte, since a byte holds two pixels: 0x0A becomes
    // 0xAA.
    const BYTE pattern = static_cast<BYTE>(v + 16 * v);
    for (int j = 0; j < size.cy; ++j)
        FillBitRange(RowAddress(pt.y + j), static_cast<std::int64_t>(pt.x) * 4,
                     (static_cast<std::int64_t>(pt.x) + size.cx) * 4, pattern);
    return TRUE;
}

BOOL CDib4::BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc, const CSize& size) {
    BltPacked(this, ptDst, pSrc, ptSrc, size, 4);
    return TRUE;
}

BOOL CDib4::BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,
                                const CSize& size) {
    CopyPixels(this, ptDst, pSrc, ptSrc, size, true, pSrc->m_dwTransparentPixel);
    return TRUE;
}

// Generates the three block workers for a depth of B whole bytes per pixel. They go straight to
// row memory without virtual pixel access, so B must equal the class's bit count divided by 8.
#define ORTAX_BYTE_DEPTH_BLOCKS(Class, B)                                                 \
    BOOL Class::FillDirect(DWORD dwValue, const CPoint& pt, const CSize& size) {          \
        FillBytes<B>(this, dwValue, pt, size);                                            \
        return TRUE;                                                                      \
    }                                                                                     \
    BOOL Class::BltDirect(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc,           \
                          const CSize& size) {                                            \
        BltBytes<B>(this, ptDst, pSrc, ptSrc, size);                                      \
        return TRUE;                                                                      \
    }                                                                                     \
    BOOL Class::BltTransparentPixel(const CPoint& ptDst, CDib* pSrc, const CPoint& ptSrc, \
                                    const CSize& size) {                                  \
        BltKeyRuns<B>(this, ptDst, pSrc, ptSrc, size, pSrc->m_dwTransparentPixel);        \
        return TRUE;                                                                      \
    }

ORTAX_BYTE_DEPTH_BLOCKS(CDib8, 1)
ORTAX_BYTE_DEPTH_BLOCKS(CDib16, 2)
ORTAX_BYTE_DEPTH_BLOCKS(CDib24, 3)
ORTAX_BYTE_DEPTH_BLOCKS(CDib32, 4)
