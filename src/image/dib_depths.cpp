// Pixel access and colour conversion per depth.
#include "image/dib.h"

// Eight pixels share a byte, the leftmost in the top bit: x = 10 reads byte 1 and shifts it right
// by 7 - 2 = 5.
DWORD CDib1::GetPixelDirect(const CPoint& pt) const {
    return (RowAddress(pt.y)[pt.x >> 3] >> (7 - (pt.x & 7))) & 1;
}

BOOL CDib1::SetPixelDirect(const CPoint& pt, DWORD dwValue) {
    BYTE& b = RowAddress(pt.y)[pt.x >> 3];
    const BYTE mask = static_cast<BYTE>(0x80 >> (pt.x & 7));
    // A nonzero value of any size sets the bit, and the byte's other seven pixels keep theirs.
    b = dwValue ? static_cast<BYTE>(b | mask) : static_cast<BYTE>(b & ~mask);
    return TRUE;
}

DWORD CDib4::GetPixelDirect(const CPoint& pt) const {
    const BYTE b = RowAddress(pt.y)[pt.x >> 1];
    // The even pixel of a pair sits in the high nibble, the odd one in the low nibble.
    return (pt.x & 1) ? (b & 0x0F) : (b >> 4);
}

// Only the value's low 4 bits are stored: a larger value (a colour handed through by an image
// without colour table) must not spill into the neighbouring pixel.
BOOL CDib4::SetPixelDirect(const CPoint& pt, DWORD dwValue) {
    BYTE& b = RowAddress(pt.y)[pt.x >> 1];
    const BYTE v = static_cast<BYTE>(dwValue & 0x0F);
    b = (pt.x & 1) ? static_cast<BYTE>((b & 0xF0) | v) : static_cast<BYTE>((b & 0x0F) | (v << 4));
    return TRUE;
}

DWORD CDib8::GetPixelDirect(const CPoint& pt) const {
    return RowAddress(pt.y)[pt.x];
}

BOOL CDib8::SetPixelDirect(const CPoint& pt, DWORD dwValue) {
    RowAddress(pt.y)[pt.x] = static_cast<BYTE>(dwValue);
    return TRUE;
}

DWORD CDib16::GetPixelDirect(const CPoint& pt) const {
    return ReadLE16(RowAddress(pt.y) + 2 * pt.x);
}

BOOL CDib16::SetPixelDirect(const CPoint& pt, DWORD dwValue) {
    WriteLE16(RowAddress(pt.y) + 2 * pt.x, static_cast<WORD>(dwValue));
    return TRUE;
}

// Each channel is cut to 0..31 by truncation, so only 255 reaches 31 and 128 gives 3968 / 255 =
// 15. Bit 15 stays clear.
DWORD CDib16::ColorToPixel(COLORREF cr) const {
    const DWORD r5 = GetRValue(cr) * 31u / 255u;
    const DWORD g5 = GetGValue(cr) * 31u / 255u;
    const DWORD b5 = GetBValue(cr) * 31u / 255u;
    return r5 * 1024 + g5 * 32 + b5;
}

// Widening truncates as well, so a round trip can darken: 128 was stored as 15 and comes back as
// 123. 0 and 255 survive unchanged.
COLORREF CDib16::PixelToColor(DWORD v) const {
    const auto r = static_cast<BYTE>(((v >> 10) & 31) * 255 / 31);
    const auto g = static_cast<BYTE>(((v >> 5) & 31) * 255 / 31);
    const auto b = static_cast<BYTE>((v & 31) * 255 / 31);
    return RGB(r, g, b);
}

DWORD CDib24::GetPixelDirect(const CPoint& pt) const {
    const BYTE* p = RowAddress(pt.y) + 3 * pt.x;
    // Joined byte by byte, since a four-byte read would take in the next pixel's first byte.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16);
}

BOOL CDib24::SetPixelDirect(const CPoint& pt, DWORD dwValue) {
    BYTE* p = RowAddress(pt.y) + 3 * pt.x;
    p[0] = static_cast<BYTE>(dwValue);
    p[1] = static_cast<BYTE>(dwValue >> 8);
    p[2] = static_cast<BYTE>(dwValue >> 16);
    return TRUE;
}

namespace {
// 0x00BBGGRR <-> 0x00RRGGBB, fourth byte cleared.
constexpr DWORD SwapRedBlue(DWORD v) {
    // Green stays and the outer bytes trade places: 0x00102030 becomes 0x00302010. The swap is its
    // own inverse, so both conversion directions use it.
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}
}  // namespace

DWORD CDib24::ColorToPixel(COLORREF cr) const {
    return SwapRedBlue(cr);
}
COLORREF CDib24::PixelToColor(DWORD v) const {
    return SwapRedBlue(v);
}

DWORD CDib32::GetPixelDirect(const CPoint& pt) const {
    return ReadLE32(RowAddress(pt.y) + 4 * pt.x);
}

BOOL CDib32::SetPixelDirect(const CPoint& pt, DWORD dwValue) {
    // The top byte is stored as given; values from ColorToPixel have it zero.
    WriteLE32(RowAddress(pt.y) + 4 * pt.x, dwValue);
    return TRUE;
}

DWORD CDib32::ColorToPixel(COLORREF cr) const {
    return SwapRedBlue(cr);
}
COLORREF CDib32::PixelToColor(DWORD v) const {
    return SwapRedBlue(v);
}
