// Drawing images on a surface: the colour table's palette, colour rows per depth, the
// transparency masks, and storing drawn pixels back into an image.
#include <algorithm>
#include <new>
#include <vector>

#include "image/dib.h"
#include "platform/dc.h"
#include "platform/flat_index.h"

namespace {

// Pixels converted per BltRgb call: bands of rows keep the buffer in the cache.
constexpr int kBandPixels = 1 << 16;

// At least one row, so that DrawBands moves on even when a single row exceeds kBandPixels; the
// inner max keeps a zero width out of the division. A width of 1000 gives 65 rows.
int BandRows(int cx) {
    return std::max(1, kBandPixels / std::max(cx, 1));
}

// Selects the image's palette into the surface for one drawing and the old one back after it.
class PaletteScope {
public:
    // A null palette leaves the scope inactive: nothing is selected and nothing is put back.
    PaletteScope(CDC* pDC, const CPalette* pPalette) : m_pDC(pDC), m_bActive(pPalette) {
        if (m_bActive) {
            m_pOld = m_pDC->SelectPalette(pPalette, TRUE);
            // Realizing works on the palette selected in the surface, so it has to come second.
            m_pDC->RealizePalette();
        }
    }
    ~PaletteScope() {
        if (m_bActive) m_pDC->SelectPalette(m_pOld, FALSE);
    }
    // A copy would put the old palette back a second time.
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;

private:
    CDC* m_pDC;
    // Decides the restore in place of m_pOld, so a null old palette is handed back too.
    bool m_bActive;
    const CPalette* m_pOld = nullptr;
};

// Images of up to 8 bits: the colour of every possible stored value, then one lookup a pixel.
template <int Bits>
void TableRows(const CDib& dib, const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) {
    // One entry for each value the bits can form, so the lookups below need no range check,
    // whatever the image's colour count.
    constexpr std::size_t kValues = std::size_t{1} << Bits;
    std::uint32_t table[kValues];
    for (std::size_t v = 0; v < kValues; ++v)
        table[v] = RgbWord(dib.PixelToColor(static_cast<DWORD>(v)));
    const int cx = rc.Width();
    // nStride counts words, which lets the output buffer be wider than the rectangle. Nothing is
    // clipped here: rc must already lie inside the image.
    for (int y = rc.top; y < rc.bottom; ++y, pOut += nStride) {
        const BYTE* row = dib.RowAddress(y);
        if constexpr (Bits == 8) {
            const BYTE* p = row + rc.left;
            for (int i = 0; i < cx; ++i)
                pOut[i] = table[p[i]];
        } else if constexpr (Bits == 4) {
            for (int i = 0, x = rc.left; i < cx; ++i, ++x)
                pOut[i] = table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        } else {
            for (int i = 0, x = rc.left; i < cx; ++i, ++x)
                pOut[i] = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
        }
    }
}

// Direct-mapped memo of ColorToPixel for one StoreRgb call: the table search of a palette
// image is paid once per distinct colour (and again only on a slot collision).
class PixelMemo {
public:
    // The remembered values depend on the colour table, so the image must outlive the memo and
    // keep its table meanwhile.
    explicit PixelMemo(const CDib& dib) : m_dib(dib), m_slots(kSlots) {}

    DWORD Get(std::uint32_t word) {
        // The product wraps at 32 bits and its top 12 bits pick the slot, 0 to 4095.
        Slot& s = m_slots[(word * 0x9E3779B1u) >> (32 - kBits)];
        // The word is the slot's tag: colliding colours overwrite each other, which costs a new
        // search but never gives a wrong value.
        if (s.word != word) {
            s.word = word;
            s.value = m_dib.ColorToPixel(ColorOfRgbWord(word));
        }
        return s.value;
    }

private:
    static constexpr int kBits = 12;
    static constexpr std::size_t kSlots = std::size_t{1} << kBits;
    struct Slot {
        // Without a tag no caller passes, black (word 0) would match an unfilled slot and get
        // value 0 without a search. Callers must therefore clear the top byte, as StoreRgb does.
        std::uint32_t word = 0xFFFFFFFF;  // no 0x00RRGGBB word
        DWORD value = 0;
    };
    const CDib& m_dib;
    std::vector<Slot> m_slots;
};

}  // namespace

// --- Palette -----------------------------------------------------------------------------------

CPalette* CDib::BuildPalette(CPalette& palette) const {
    // Tested before the resize, so an image without colours leaves the caller's palette as it was.
    if (IsEmpty() || m_nColors <= 0) return nullptr;
    palette.ResizePalette(m_nColors);
    for (int i = 0; i < m_nColors; ++i) {
        const RGBQUAD q = GetColorEntry(i);
        palette.SetEntry(i, PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0});
    }
    return &palette;
}

// The test is repeated here so that an image without colours gives null and not an empty palette.
std::unique_ptr<CPalette> CDib::BuildPalette() const {
    if (IsEmpty() || m_nColors <= 0) return nullptr;
    auto palette = std::make_unique<CPalette>();
    BuildPalette(*palette);
    return palette;
}

// A palette passed in is filled anew at each call. Without one the image builds its own on first
// need, keeps it and owns it, so the caller must not free the result. An image without colours
// stays at null.
CPalette* CDib::GetPalette(CPalette* pPalette) {
    if (pPalette) return BuildPalette(*pPalette);
    if (!m_pPalette) m_pPalette = BuildPalette();
    return m_pPalette.get();
}

// Both masks are derived from the pixels and reused as long as they exist, so SetPixelDC and
// StoreRgb call this after a change; otherwise the next transparent drawing would follow the old
// pixels.
void CDib::FreeMasks() {
    m_pMaskDib.reset();
    m_pMaskBitmap.reset();
}

// --- Colour rows -------------------------------------------------------------------------------

void CDib::ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const {
    // The general form asks for the colour of each pixel; the depths below have forms that avoid
    // that call.
    for (int y = rc.top; y < rc.bottom; ++y, pOut += nStride)
        for (int x = rc.left; x < rc.right; ++x)
            pOut[x - rc.left] = RgbWord(GetPixelColorDirect({x, y}));
}

void CDib1::ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const {
    TableRows<1>(*this, rc, pOut, nStride);
}

void CDib4::ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const {
    TableRows<4>(*this, rc, pOut, nStride);
}

void CDib8::ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const {
    TableRows<8>(*this, rc, pOut, nStride);
}

void CDib16::ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const {
    // The 5-bit channel scaled to 8 bits as PixelToColor scales it.
    std::uint32_t scale[32];
    // Filled once so that the pixel loop needs no division; entry 15 is 123.
    for (std::uint32_t k = 0; k < 32; ++k)
        scale[k] = k * 255 / 31;
    const int cx = rc.Width();
    for (int y = rc.top; y < rc.bottom; ++y, pOut += nStride) {
        const BYTE* p = RowAddress(y) + 2 * static_cast<std::ptrdiff_t>(rc.left);
        for (int i = 0; i < cx; ++i, p += 2) {
            // Joined from single bytes, low byte first, so neither alignment nor the host's byte
            // order matters.
            const std::uint32_t v = p[0] | (static_cast<std::uint32_t>(p[1]) << 8);
            pOut[i] = (scale[(v >> 10) & 31] << 16) | (scale[(v >> 5) & 31] << 8) | scale[v & 31];
        }
    }
}

// 24 and 32 bits store 0x00RRGGBB already: blue, green, red in memory order.
void CDib24::ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const {
    const int cx = rc.Width();
    for (int y = rc.top; y < rc.bottom; ++y, pOut += nStride) {
        const BYTE* p = RowAddress(y) + 3 * static_cast<std::ptrdiff_t>(rc.left);
        for (int i = 0; i < cx; ++i, p += 3)
            pOut[i] = p[0] | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16);
    }
}

void CDib32::ColorRows(const CRect& rc, std::uint32_t* pOut, std::ptrdiff_t nStride) const {
    const int cx = rc.Width();
    for (int y = rc.top; y < rc.bottom; ++y, pOut += nStride) {
        const BYTE* p = RowAddress(y) + 4 * static_cast<std::ptrdiff_t>(rc.left);
        // The fourth stored byte is left out, so the word's top byte is zero whatever the image
        // holds there.
        for (int i = 0; i < cx; ++i, p += 4)
            pOut[i] = p[0] | (static_cast<std::uint32_t>(p[1]) << 8) |
                      (static_cast<std::uint32_t>(p[2]) << 16);
    }
}

// --- Drawing -----------------------------------------------------------------------------------

namespace {

// Draws the clipped rectangle band by band; maskRows(band top, rows, mask out) gives the mask
// of each band, or nothing for an opaque drawing. TRUE when the surface took any of it.
template <class MaskRows>
BOOL DrawBands(const CDib& dib, CDC* pDC, const CPoint& dst, const CPoint& src, const CSize& size,
               MaskRows maskRows) {
    // Capped at the height so that a small drawing allocates no more than it needs. A size of 100
    // x 1000 is drawn in bands of 655 and 345 rows.
    const int rows = std::min(BandRows(size.cx), size.cy);
    std::vector<std::uint32_t> colours(FlatSize(rows, size.cx));
    BOOL drawn = FALSE;
    for (int top = 0; top < size.cy; top += rows) {
        const int n = std::min(rows, size.cy - top);
        // The source rows advance by the same top as the destination in BltRgb below, which keeps
        // the bands aligned.
        dib.ColorRows(CRect(src.x, src.y + top, src.x + size.cx, src.y + top + n), colours.data(),
                      size.cx);
        std::ptrdiff_t maskStride = 0;
        // Asked for once per band and used up by the BltRgb call right after it, so maskRows may
        // reuse one buffer. The stride stays 0 when there is no mask.
        const BYTE* mask = maskRows(top, n, &maskStride);
        // A band the surface does not take does not stop the later ones.
        if (pDC->BltRgb(dst.x, dst.y + top, size.cx, n, colours.data(), size.cx, mask, maskStride))
            drawn = TRUE;
    }
    return drawn;
}

}  // namespace

BOOL CDib::Draw(CDC* pDC, int x, int y, DWORD dwRop) {
    if (IsEmpty()) return FALSE;
    return DrawRect(pDC, x, y, GetWidth(), GetHeight(), 0, 0, dwRop);
}

BOOL CDib::DrawRect(CDC* pDC, int x, int y, int cx, int cy, int xSrc, int ySrc, DWORD dwRop) {
    if (!pDC || IsEmpty()) return FALSE;
    CPoint src(xSrc, ySrc), dst(x, y);
    CSize size(cx, cy);
    // The clipped src, size and dst replace the raw arguments from here on: the row readers do no
    // range checks of their own.
    if (!ClipRect(src, size, &dst)) return FALSE;
    if (dwRop == kRopTransparent)
        return DrawTransparent(pDC, dst.x, dst.y, size.cx, size.cy, src.x, src.y);
    // Other raster operations are refused before the surface's palette is touched.
    if (dwRop != SRCCOPY) return FALSE;

    // Must live until the bands are drawn; its destructor puts the old palette back after the
    // return value is computed.
    PaletteScope palette(pDC, GetPalette());
    return DrawBands(*this, pDC, dst, src, size,
                     [](int, int, std::ptrdiff_t*) -> const BYTE* { return nullptr; });
}

// Marks with a 1 bit each pixel whose stored value equals m_dwTransparentPixel. Two table entries
// of the same colour stay distinct here, unlike in BuildColourMask.
BOOL CDib::BuildValueMask() {
    if (m_pMaskDib) return TRUE;
    const int w = GetWidth(), h = GetHeight();
    // Only matching bits are written below, so the others rely on the new image starting out
    // zeroed.
    CDibPtr mask = CreateDib(GetSize(), 1);
    if (!mask) return FALSE;
    for (int j = 0; j < h; ++j) {
        BYTE* row = mask->RowAddress(j);
        for (int i = 0; i < w; ++i)
            if (GetPixelDirect({i, j}) == m_dwTransparentPixel)
                row[i >> 3] = static_cast<BYTE>(row[i >> 3] | (0x80 >> (i & 7)));
    }
    // Kept only once complete: after a failed creation the member is still null and the next
    // drawing tries again.
    m_pMaskDib = std::move(mask);
    return TRUE;
}

// Marks pixels by colour, one byte each in rows of exactly w bytes. If entries 3 and 7 both hold
// the transparent colour, pixels of either value are marked.
BOOL CDib::BuildColourMask() {
    if (m_pMaskBitmap) return TRUE;
    const int w = GetWidth(), h = GetHeight();
    // Widened before multiplying, so that the product is not formed in int.
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // The nothrow form turns a shortage of memory into FALSE instead of an exception.
    std::unique_ptr<BYTE[]> mask(new (std::nothrow) BYTE[n]());
    if (!mask) return FALSE;
    const int bits = GetBitCount();
    if (bits <= 8) {
        // Every stored value fits a byte here: one colour test per possible value.
        BYTE match[256] = {};
        // At 4 bits this fills entries 0 to 15, which are all the values GetPixelDirect can return
        // at that depth.
        for (DWORD v = 0; v < (DWORD{1} << bits); ++v)
            match[v] = PixelToColor(v) == m_crTransparent;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                mask[FlatIndex(j, w, i)] = match[GetPixelDirect({i, j})];
    } else {
        // Deeper images have too many possible values for the byte-sized table, so each pixel's
        // colour is compared.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                mask[FlatIndex(j, w, i)] = GetPixelColorDirect({i, j}) == m_crTransparent;
    }
    m_pMaskBitmap = std::move(mask);
    return TRUE;
}

BOOL CDib::DrawTransparent(CDC* pDC, int x, int y, int cx, int cy, int xSrc, int ySrc) {
    if (!pDC || IsEmpty()) return FALSE;
    CPoint src(xSrc, ySrc), dst(x, y);
    CSize size(cx, cy);
    // Needed for direct calls; arguments coming from DrawRect are clipped already.
    if (!ClipRect(src, size, &dst)) return FALSE;
    // Any other mode draws opaquely. SRCCOPY matters here: passing kRopTransparent would make
    // DrawRect call back into this method without end.
    if (m_nTransparentMode != 1 && m_nTransparentMode != 2)
        return DrawRect(pDC, dst.x, dst.y, size.cx, size.cy, src.x, src.y, SRCCOPY);

    // Built before the palette is selected, so a failure leaves the surface alone. The mask covers
    // the whole image, not just the clipped part, and so serves later drawings of other parts.
    if (!(m_nTransparentMode == 1 ? BuildValueMask() : BuildColourMask())) return FALSE;

    const int w = GetWidth();
    PaletteScope palette(pDC, GetPalette());
    if (m_nTransparentMode == 2) {
        const BYTE* mask = m_pMaskBitmap.get();
        return DrawBands(*this, pDC, dst, src, size,
                         [&](int top, int, std::ptrdiff_t* pStride) -> const BYTE* {
                             *pStride = w;
                             // The mask's rows are as long as the image, not the clipped width.
                             // With w = 100, src = (5, 2) and top = 10 the band starts at 12 * 100
                             // + 5 = 1205.
                             return mask + static_cast<std::ptrdiff_t>(src.y + top) * w + src.x;
                         });
    }
    // The 1-bit mask opened into one byte a pixel, band by band.
    std::vector<BYTE> bytes;
    const CDib& maskDib = *m_pMaskDib;
    return DrawBands(*this, pDC, dst, src, size,
                     [&](int top, int n, std::ptrdiff_t* pStride) -> const BYTE* {
                         // Sized for this band, since the last one may have fewer rows.
                         bytes.resize(FlatSize(n, size.cx));
                         for (int j = 0; j < n; ++j) {
                             const BYTE* row = maskDib.RowAddress(src.y + top + j);
                             BYTE* out = bytes.data() + FlatIndex(j, size.cx);
                             for (int i = 0, xm = src.x; i < size.cx; ++i, ++xm)
                                 out[i] = (row[xm >> 3] >> (7 - (xm & 7))) & 1;
                         }
                         *pStride = size.cx;
                         // Valid until the next band refills the buffer, which is declared outside
                         // the lambda so that it outlives each call.
                         return bytes.data();
                     });
}

BOOL CDib::SetPixelDC(const CPoint& pt, COLORREF cr, CDC* /*pDC*/) {
    // SetPixelDirect computes an address without checking it, so points outside must be turned
    // away here.
    if (IsEmpty() || !IsInside(pt)) return FALSE;
    SetPixelDirect(pt, ColorToPixel(cr));
    FreeMasks();
    return TRUE;
}

// --- Storing drawn pixels --------------------------------------------------------------------

BOOL CDib::StoreRgb(int x, int y, int cx, int cy, const std::uint32_t* pRows,
                    std::ptrdiff_t nRowStride) {
    if (IsEmpty() || !pRows) return FALSE;
    CPoint pt(x, y), from(0, 0);
    CSize size(cx, cy);
    if (!ClipRect(pt, size, &from)) return FALSE;
    // Skips the part of the input that clipping removed: when three columns fall off the left
    // side, from.x is 3 and each row starts three words later. nRowStride counts words, not bytes.
    pRows += from.y * nRowStride + from.x;

    // With a colour table each conversion is a search, so values go through the memo; without one
    // StoreRgbRow computes them directly.
    if (m_nColors > 0) {
        std::vector<DWORD> values(static_cast<std::size_t>(size.cx));
        // Shared by all rows of the call, so a colour found in one row is not searched again in
        // the next unless its slot was taken.
        PixelMemo memo(*this);
        for (int j = 0; j < size.cy; ++j, pRows += nRowStride) {
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] = memo.Get(pRows[i] & 0x00FFFFFF);
            StoreValueRow(pt.x, pt.y + j, size.cx, values.data());
        }
    } else {
        for (int j = 0; j < size.cy; ++j, pRows += nRowStride)
            StoreRgbRow(pt.x, pt.y + j, size.cx, pRows);
    }
    // Once is enough, after the last row.
    FreeMasks();
    return TRUE;
}

// Each writer stores a value as its SetPixelDirect does.
void CDib::StoreValueRow(int x, int y, int cx, const DWORD* pValues) {
    for (int i = 0; i < cx; ++i)
        SetPixelDirect({x + i, y}, pValues[i]);
}

// Each word is turned from 0x00RRGGBB into a COLORREF first, the order ColorToPixel takes.
void CDib::StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords) {
    for (int i = 0; i < cx; ++i)
        SetPixelDirect({x + i, y}, ColorToPixel(ColorOfRgbWord(pWords[i])));
}

void CDib1::StoreValueRow(int x, int y, int cx, const DWORD* pValues) {
    BYTE* row = RowAddress(y);
    // x runs on across byte borders: 6 and 7 fall in byte 0, 8 starts byte 1 at its top bit.
    // Pixels beside the run keep their bits.
    for (int i = 0; i < cx; ++i, ++x) {
        const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
        BYTE& b = row[x >> 3];
        b = pValues[i] ? static_cast<BYTE>(b | mask) : static_cast<BYTE>(b & ~mask);
    }
}

void CDib4::StoreValueRow(int x, int y, int cx, const DWORD* pValues) {
    BYTE* row = RowAddress(y);
    for (int i = 0; i < cx; ++i, ++x) {
        BYTE& b = row[x >> 1];
        const BYTE v = static_cast<BYTE>(pValues[i] & 0x0F);
        // Half a byte is replaced at a time, so a run starting at x = 3 leaves pixel 2, in the
        // same byte, intact.
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | v) : static_cast<BYTE>((b & 0x0F) | (v << 4));
    }
}

void CDib8::StoreValueRow(int x, int y, int cx, const DWORD* pValues) {
    BYTE* p = RowAddress(y) + x;
    for (int i = 0; i < cx; ++i)
        p[i] = static_cast<BYTE>(pValues[i]);
}

void CDib16::StoreValueRow(int x, int y, int cx, const DWORD* pValues) {
    BYTE* p = RowAddress(y) + 2 * static_cast<std::ptrdiff_t>(x);
    for (int i = 0; i < cx; ++i, p += 2)
        WriteLE16(p, static_cast<WORD>(pValues[i]));
}

void CDib24::StoreValueRow(int x, int y, int cx, const DWORD* pValues) {
    BYTE* p = RowAddress(y) + 3 * static_cast<std::ptrdiff_t>(x);
    for (int i = 0; i < cx; ++i, p += 3) {
        p[0] = static_cast<BYTE>(pValues[i]);
        p[1] = static_cast<BYTE>(pValues[i] >> 8);
        p[2] = static_cast<BYTE>(pValues[i] >> 16);
    }
}

void CDib32::StoreValueRow(int x, int y, int cx, const DWORD* pValues) {
    BYTE* p = RowAddress(y) + 4 * static_cast<std::ptrdiff_t>(x);
    for (int i = 0; i < cx; ++i, p += 4)
        WriteLE32(p, pValues[i]);
}

// The true-colour depths convert without a call a pixel: 24 and 32 bits store the word's
// 0x00RRGGBB itself, 16 bits scale each channel down to 5 bits as ColorToPixel does.
void CDib16::StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords) {
    BYTE* p = RowAddress(y) + 2 * static_cast<std::ptrdiff_t>(x);
    for (int i = 0; i < cx; ++i, p += 2) {
        const std::uint32_t w = pWords[i];
        // For the word 0x00FF8000 the channels become 31, 15 and 0, stored as 31 * 1024 + 15 * 32
        // = 0x7DE0.
        const std::uint32_t r5 = ((w >> 16) & 0xFF) * 31u / 255u;
        const std::uint32_t g5 = ((w >> 8) & 0xFF) * 31u / 255u;
        const std::uint32_t b5 = (w & 0xFF) * 31u / 255u;
        WriteLE16(p, static_cast<WORD>(r5 * 1024 + g5 * 32 + b5));
    }
}

void CDib24::StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords) {
    BYTE* p = RowAddress(y) + 3 * static_cast<std::ptrdiff_t>(x);
    for (int i = 0; i < cx; ++i, p += 3) {
        const std::uint32_t w = pWords[i];
        p[0] = static_cast<BYTE>(w);
        p[1] = static_cast<BYTE>(w >> 8);
        p[2] = static_cast<BYTE>(w >> 16);
    }
}

void CDib32::StoreRgbRow(int x, int y, int cx, const std::uint32_t* pWords) {
    BYTE* p = RowAddress(y) + 4 * static_cast<std::ptrdiff_t>(x);
    // The mask clears the fourth byte, so the stored value equals the one ColorToPixel gives for
    // the same colour.
    for (int i = 0; i < cx; ++i, p += 4)
        WriteLE32(p, pWords[i] & 0x00FFFFFF);
}
