// BMP file structures, read and written byte by byte in little-endian order so that
// neither the host's byte order nor struct packing can change the file layout.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

inline WORD ReadLE16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
inline DWORD ReadLE32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
inline LONG ReadLE32s(const BYTE* p) {
    return static_cast<LONG>(ReadLE32(p));
}
inline void WriteLE16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void WriteLE32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_JPEG = 4;
constexpr DWORD BI_PNG = 5;

struct BITMAPFILEHEADER {
    static constexpr std::size_t kSize = 14;
    WORD bfType = 0;
    DWORD bfSize = 0;
    WORD bfReserved1 = 0;
    WORD bfReserved2 = 0;
    DWORD bfOffBits = 0;

    static BITMAPFILEHEADER Read(const BYTE* p) {
        BITMAPFILEHEADER h;
        h.bfType = ReadLE16(p);
        h.bfSize = ReadLE32(p + 2);
        h.bfReserved1 = ReadLE16(p + 6);
        h.bfReserved2 = ReadLE16(p + 8);
        h.bfOffBits = ReadLE32(p + 10);
        return h;
    }
    void Write(BYTE* p) const {
        WriteLE16(p, bfType);
        WriteLE32(p + 2, bfSize);
        WriteLE16(p + 6, bfReserved1);
        WriteLE16(p + 8, bfReserved2);
        WriteLE32(p + 10, bfOffBits);
    }
};

// The 40-byte header; longer headers (V4, V5, ...) begin with the same fields.
struct BITMAPINFOHEADER {
    static constexpr std::size_t kSize = 40;
    DWORD biSize = 0;
    LONG biWidth = 0;
    LONG biHeight = 0;
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;

    static BITMAPINFOHEADER Read(const BYTE* p) {
        BITMAPINFOHEADER h;
        h.biSize = ReadLE32(p);
        h.biWidth = ReadLE32s(p + 4);
        h.biHeight = ReadLE32s(p + 8);
        h.biPlanes = ReadLE16(p + 12);
        h.biBitCount = ReadLE16(p + 14);
        h.biCompression = ReadLE32(p + 16);
        h.biSizeImage = ReadLE32(p + 20);
        h.biXPelsPerMeter = ReadLE32s(p + 24);
        h.biYPelsPerMeter = ReadLE32s(p + 28);
        h.biClrUsed = ReadLE32(p + 32);
        h.biClrImportant = ReadLE32(p + 36);
        return h;
    }
    void Write(BYTE* p) const {
        WriteLE32(p, biSize);
        WriteLE32(p + 4, static_cast<DWORD>(biWidth));
        WriteLE32(p + 8, static_cast<DWORD>(biHeight));
        WriteLE16(p + 12, biPlanes);
        WriteLE16(p + 14, biBitCount);
        WriteLE32(p + 16, biCompression);
        WriteLE32(p + 20, biSizeImage);
        WriteLE32(p + 24, static_cast<DWORD>(biXPelsPerMeter));
        WriteLE32(p + 28, static_cast<DWORD>(biYPelsPerMeter));
        WriteLE32(p + 32, biClrUsed);
        WriteLE32(p + 36, biClrImportant);
    }
};

// Field offsets inside an info header, for reading or patching one field in place.
namespace bih {
constexpr std::size_t kSizeField = 0;
constexpr std::size_t kWidth = 4;
constexpr std::size_t kHeight = 8;
constexpr std::size_t kPlanes = 12;
constexpr std::size_t kBitCount = 14;
constexpr std::size_t kCompression = 16;
constexpr std::size_t kSizeImage = 20;
constexpr std::size_t kClrUsed = 32;
// Colour masks: right after the 40-byte header (BI_BITFIELDS), or inside a V2+ header.
constexpr std::size_t kRedMask = 40;
constexpr std::size_t kGreenMask = 44;
constexpr std::size_t kBlueMask = 48;
}  // namespace bih

// OS/2 1.x header: 16-bit sizes, 3-byte colour entries.
struct BITMAPCOREHEADER {
    static constexpr std::size_t kSize = 12;
    DWORD bcSize = 0;
    WORD bcWidth = 0;
    WORD bcHeight = 0;
    WORD bcPlanes = 0;
    WORD bcBitCount = 0;

    static BITMAPCOREHEADER Read(const BYTE* p) {
        BITMAPCOREHEADER h;
        h.bcSize = ReadLE32(p);
        h.bcWidth = ReadLE16(p + 4);
        h.bcHeight = ReadLE16(p + 6);
        h.bcPlanes = ReadLE16(p + 8);
        h.bcBitCount = ReadLE16(p + 10);
        return h;
    }
};

// Colour-table entry as stored: blue, green, red, reserved.
struct RGBQUAD {
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};
