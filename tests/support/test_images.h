// Small synthetic originals for the transform tests: noise with a few dark lines, in every
// depth, with colour tables whose entry 0 is not black so that reads beyond the image show.
#pragma once

#include <cstdint>
#include <vector>

#include "image/dib.h"

inline CPalette MakeTestPalette(int nEntries) {
    std::vector<PALETTEENTRY> e(static_cast<std::size_t>(nEntries));
    for (int i = 0; i < nEntries; ++i) {
        e[i].peRed = static_cast<BYTE>((i * 97 + 180) % 256);
        e[i].peGreen = static_cast<BYTE>((i * 53 + 90) % 256);
        e[i].peBlue = static_cast<BYTE>((i * 29 + 30) % 256);
    }
    return CPalette(std::move(e));
}

inline CDibPtr MakeTestImage(int nBits, int w, int h, std::uint32_t seed = 1) {
    CDibPtr dib;
    if (nBits <= 8) {
        const CPalette pal = MakeTestPalette(1 << nBits);
        dib = CDib::CreateDib({w, h}, static_cast<WORD>(nBits), &pal);
    } else {
        dib = CDib::CreateDib({w, h}, static_cast<WORD>(nBits));
    }
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool onLine = (x + 2 * y) % 11 == 0 || (3 * x - y + 100) % 17 == 0;
            const std::uint32_t r = next();
            COLORREF c =
                RGB(static_cast<BYTE>(r), static_cast<BYTE>(r >> 8), static_cast<BYTE>(r >> 16));
            if (onLine) c = RGB(static_cast<BYTE>(r & 31), static_cast<BYTE>(r >> 9 & 31), 0);
            if (nBits <= 8)
                dib->SetPixelDirect({x, y}, r % (1u << nBits));
            else
                dib->SetPixelColorDirect({x, y}, c);
            if (nBits <= 8 && onLine) dib->SetPixelDirect({x, y}, 0);
        }
    }
    return dib;
}

// A blank result for an original: its own format, but for colour-table depths a table of
// evenly spaced greys, so that every level the transform writes stays visible.
inline CDibPtr MakeGreyResult(const CDib& original) {
    const int bits = original.GetBitCount();
    if (bits > 8) return CDib::CloneDib(original.GetSize(), &original);
    const int n = 1 << bits;
    std::vector<PALETTEENTRY> e(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        e[i].peRed = e[i].peGreen = e[i].peBlue = static_cast<BYTE>(i * 255 / (n - 1));
    const CPalette pal(std::move(e));
    return CDib::CreateDib(original.GetSize(), static_cast<WORD>(bits), &pal);
}

inline std::vector<DWORD> StoredValues(const CDib& dib) {
    std::vector<DWORD> v;
    for (int x = 0; x < dib.GetWidth(); ++x)
        for (int y = 0; y < dib.GetHeight(); ++y)
            v.push_back(dib.GetPixel({x, y}));
    return v;
}

// Every pixel of the result set to one stored value, so untouched pixels can be told apart.
inline void FillStored(CDib& dib, DWORD v) {
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            dib.SetPixelDirect({x, y}, v);
}
