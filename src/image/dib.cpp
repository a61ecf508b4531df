/*
 * Builds bitmaps in memory, works out how their rows are laid out, and reads or writes colours and
 * pixels through the colour table or the raw bits. The factories pick a class by bit count, then
 * Create or CreateCompatible fills the info block, the stride and the image size. CreateSection
 * comes last, because it checks those values against each other before it allocates the pixels.
 * The BMP reader fills the same members itself and calls CreateSection in the same way.
 */
#include "image/dib.h"

#include <climits>
#include <cstring>

namespace {

// Row size in 64 bits, so that no width can overflow it.
std::int64_t Stride64(WORD nBitCount, std::int64_t nWidth) {
    std::int64_t bytes;
    if (nBitCount >= 8 && nBitCount % 8 == 0) {
        bytes = nWidth * (nBitCount / 8);
    } else if (nBitCount > 8) {
        // Bit counts such as 12 need every bit of the row, not width * (bits / 8).
        bytes = (nWidth * nBitCount + 7) / 8;
    } else {
        // A bit count of 0 would divide by zero here, so CalcStride refuses it first. Whole pixels
        // per byte are counted: at 3 bits that is 2, so 10 pixels take 5 bytes, enough for the 30
        // bits of the packed stream.
        std::int64_t perByte = 8 / nBitCount;
        bytes = (nWidth + perByte - 1) / perByte;
    }
    // Rows are padded to a multiple of 4 bytes: 10 pixels at 24 bits are 30 bytes and take 32.
    return (bytes + 3) / 4 * 4;
}

}  // namespace

CDib::~CDib() {
    Free();
}

// The object comes back empty, without info block or pixels. Depths from 1 to 32 without a class
// of their own get plain CDib, whose pixel access works bit by bit.
CDibPtr CDib::NewDib(WORD nBitCount) {
    switch (nBitCount) {
        case 1:
            return std::make_unique<CDib1>();
        case 4:
            return std::make_unique<CDib4>();
        case 8:
            return std::make_unique<CDib8>();
        case 16:
            return std::make_unique<CDib16>();
        case 24:
            return std::make_unique<CDib24>();
        case 32:
            return std::make_unique<CDib32>();
        default:
            break;
    }
    if (nBitCount == 0 || nBitCount > 32) return nullptr;
    return std::make_unique<CDib>();
}

CDibPtr CDib::CreateDib(const CSize& size, WORD nBitCount, const CPalette* pPalette) {
    CDibPtr dib = NewDib(nBitCount);
    if (!dib || !dib->Create(size, nBitCount, pPalette)) return nullptr;
    return dib;
}

// Takes over the template's info block and colour table but not its pixels.
CDibPtr CDib::CloneDib(const CSize& size, const CDib* pTemplate) {
    if (!pTemplate || pTemplate->IsEmpty()) return nullptr;
    CDibPtr dib = NewDib(pTemplate->GetBitCount());
    if (!dib || !dib->CreateCompatible(size, pTemplate)) return nullptr;
    return dib;
}

// Returns -1 for bad input or a row beyond INT_MAX, so callers test the sign before they multiply
// by the height.
int CDib::CalcStride(WORD nBitCount, int nWidth) {
    if (nBitCount == 0 || nWidth < 0) return -1;
    std::int64_t s = Stride64(nBitCount, nWidth);
    return s > INT_MAX ? -1 : static_cast<int>(s);
}

// m_pBits points into m_pBitmap's memory, so both are cleared together.
void CDib::Free() {
    m_pPalette.reset();
    FreeMasks();
    m_pBitmap.reset();
    m_pBits = nullptr;
    m_pInfo.reset();
    m_nTransparentMode = 0;
    m_nInfoSize = 0;
    m_nImageSize = 0;
    m_nStride = 0;
    m_nColors = 0;
    m_dwTransparentPixel = 0;
    m_crTransparent = 0;
}

// The new bitmap replaces the old one only once its memory is there, so a failure leaves the
// previous pixels in place.
BYTE* CDib::CreateSection() {
    const int w = GetWidth();
    const int h = GetHeight();
    if (w <= 0 || h <= 0 || m_nStride < 0 ||
        static_cast<std::int64_t>(m_nStride) * h != m_nImageSize)
        return nullptr;
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->Allocate(static_cast<std::size_t>(m_nImageSize))) return nullptr;
    m_pBitmap = std::move(bitmap);
    m_pBits = m_pBitmap->GetBits();
    return m_pBits;
}

BOOL CDib::Create(const CSize& size, WORD nBitCount, const CPalette* pPalette) {
    Free();
    if (nBitCount == 0 || nBitCount > 32 || size.cx <= 0 || size.cy <= 0) return FALSE;
    // Without a palette only 1-bit images get a table; 4-bit and 8-bit ones start with no entries.
    const int entries = pPalette ? pPalette->GetEntryCount() : (nBitCount == 1 ? 2 : 0);
    const int stride = CalcStride(nBitCount, size.cx);
    if (stride < 0 || static_cast<std::int64_t>(stride) * size.cy > INT_MAX) return FALSE;

    m_nInfoSize = static_cast<int>(BITMAPINFOHEADER::kSize) + 4 * entries;
    // The block is zeroed, which the table loop relies on: it writes three bytes of each entry and
    // leaves the fourth at 0.
    m_pInfo.reset(new BYTE[static_cast<std::size_t>(m_nInfoSize)]());
    BITMAPINFOHEADER hdr;
    hdr.biSize = BITMAPINFOHEADER::kSize;
    hdr.biWidth = size.cx;
    hdr.biHeight = size.cy;
    hdr.biPlanes = 1;
    hdr.biBitCount = nBitCount;
    hdr.biCompression = BI_RGB;
    hdr.biSizeImage = static_cast<DWORD>(stride) * static_cast<DWORD>(size.cy);
    hdr.biClrUsed = static_cast<DWORD>(entries);
    hdr.Write(m_pInfo.get());
    m_nColors = entries;
    m_nStride = stride;

    BYTE* table = m_pInfo.get() + BITMAPINFOHEADER::kSize;
    for (int i = 0; i < entries; ++i) {
        BYTE* q = table + 4 * i;
        if (pPalette) {
            const PALETTEENTRY& e = pPalette->GetEntry(i);
            q[0] = e.peBlue;
            q[1] = e.peGreen;
            q[2] = e.peRed;
        } else {
            const BYTE v = i == 0 ? 0 : 255;
            q[0] = q[1] = q[2] = v;
        }
    }

    m_nImageSize = size.cy * m_nStride;
    if (!CreateSection()) {
        Free();
        return FALSE;
    }
    return TRUE;
}

BOOL CDib::CreateCompatible(const CSize& size, const CDib* pTemplate) {
    // This test must come before Free, which would destroy the template's own data.
    if (pTemplate == this) return FALSE;
    Free();
    if (!pTemplate || pTemplate->IsEmpty() || size.cx <= 0 || size.cy <= 0) return FALSE;

    m_nInfoSize = pTemplate->m_nInfoSize;
    m_pInfo.reset(new BYTE[static_cast<std::size_t>(m_nInfoSize)]);
    std::memcpy(m_pInfo.get(), pTemplate->m_pInfo.get(), static_cast<std::size_t>(m_nInfoSize));
    m_nStride = CalcStride(GetBitCount(), size.cx);
    if (m_nStride < 0 || static_cast<std::int64_t>(m_nStride) * size.cy > INT_MAX) {
        Free();
        return FALSE;
    }
    // The copied block still describes the template's size, so these three fields must be
    // rewritten.
    WriteLE32(m_pInfo.get() + bih::kWidth, static_cast<DWORD>(size.cx));
    WriteLE32(m_pInfo.get() + bih::kHeight, static_cast<DWORD>(size.cy));
    WriteLE32(m_pInfo.get() + bih::kSizeImage,
              static_cast<DWORD>(m_nStride) * static_cast<DWORD>(size.cy));
    m_nImageSize = m_nStride * size.cy;
    if (!CreateSection()) {
        Free();
        return FALSE;
    }
    // Counted from the block's length, not from biClrUsed: 1064 bytes with a 40-byte header give
    // 256 entries.
    m_nColors = (m_nInfoSize - static_cast<int>(ReadLE32(m_pInfo.get()))) / 4;
    return TRUE;
}

BYTE* CDib::GetPixelAddress(const CPoint& pt) const {
    const int bits = GetBitCount();
    switch (bits) {
        case 1:
            return RowAddress(pt.y) + pt.x / 8;
        case 4:
            return RowAddress(pt.y) + pt.x / 2;
        case 8:
            return RowAddress(pt.y) + pt.x;
        case 16:
            return RowAddress(pt.y) + 2 * pt.x;
        case 24:
            return RowAddress(pt.y) + 3 * pt.x;
        case 32:
            return RowAddress(pt.y) + 4 * pt.x;
        default:
            break;
    }
    // Only the depths handled here are bounds-checked. The result is the byte holding the pixel's
    // first bit: at 12 bits, x = 3 starts at bit 36, in byte 4.
    if (!IsInside(pt)) return nullptr;
    return RowAddress(pt.y) + static_cast<std::int64_t>(pt.x) * bits / 8;
}

RGBQUAD CDib::GetColorEntry(int i) const {
    const BYTE* q = ColorTable() + 4 * i;
    return RGBQUAD{q[0], q[1], q[2], q[3]};
}

COLORREF CDib::TablePixelToColor(DWORD v) const {
    if (m_nColors > 0 && v < static_cast<DWORD>(m_nColors)) {
        const BYTE* q = ColorTable() + 4 * v;
        return RGB(q[2], q[1], q[0]);
    }
    // An index beyond the table, or an image without one, gives the value back unchanged.
    return v;
}

// Picks the entry with the smallest squared RGB distance. An exact match ends the search, and on a
// tie the lowest index wins.
DWORD CDib::TableColorToPixel(COLORREF cr) const {
    if (m_nColors <= 0) return cr;
    const int r = GetRValue(cr), g = GetGValue(cr), b = GetBValue(cr);
    const BYTE* q = ColorTable();
    int best = 0;
    int bestDist = INT_MAX;
    for (int i = 0; i < m_nColors; ++i, q += 4) {
        const int dr = r - q[2], dg = g - q[1], db = b - q[0];
        if (dr == 0 && dg == 0 && db == 0) return static_cast<DWORD>(i);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return static_cast<DWORD>(best);
}

DWORD CDib::ColorToPixel(COLORREF cr) const {
    return TableColorToPixel(cr);
}
COLORREF CDib::PixelToColor(DWORD dwValue) const {
    return TablePixelToColor(dwValue);
}

// Bit-stream access for bit counts without a class of their own: pixel x is the n bits from
// bit x * n of the row, most significant bit first.
DWORD CDib::GetPixelDirect(const CPoint& pt) const {
    // The point must lie inside the image, as nothing checks it here. At 12 bits, x = 1 starts at
    // bit 12: the low half of byte 1, then all of byte 2.
    const int n = GetBitCount();
    const BYTE* row = RowAddress(pt.y);
    std::int64_t bit = static_cast<std::int64_t>(pt.x) * n;
    DWORD v = 0;
    for (int i = 0; i < n; ++i, ++bit) {
        const int b = (row[bit >> 3] >> (7 - (bit & 7))) & 1;
        v = (v << 1) | static_cast<DWORD>(b);
    }
    return v;
}

// Changes only the pixel's own n bits, so neighbours sharing a byte keep theirs. Bits of dwValue
// above the lowest n are ignored.
BOOL CDib::SetPixelDirect(const CPoint& pt, DWORD dwValue) {
    const int n = GetBitCount();
    BYTE* row = RowAddress(pt.y);
    std::int64_t bit = static_cast<std::int64_t>(pt.x) * n;
    for (int i = n - 1; i >= 0; --i, ++bit) {
        const BYTE mask = static_cast<BYTE>(0x80 >> (bit & 7));
        if ((dwValue >> i) & 1)
            row[bit >> 3] |= mask;
        else
            row[bit >> 3] &= static_cast<BYTE>(~mask);
    }
    return TRUE;
}
