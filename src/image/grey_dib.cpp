/*
 * Makes 8-bit grey images and tests colour tables for greys; CreateResultDib joins the two, taking
 * a fresh grey image when a palette original fails the table test and cloning the original
 * otherwise.
 */
#include "image/grey_dib.h"

#include <bitset>
#include <vector>

CDibPtr CreateGreyDib(const CSize& size) {
    std::vector<PALETTEENTRY> entries(256);
    for (int i = 0; i < 256; ++i)
        entries[static_cast<std::size_t>(i)] = {BYTE(i), BYTE(i), BYTE(i), 0};
    const CPalette palette(std::move(entries));
    return CDib::CreateDib(size, 8, &palette);
}

bool TableHoldsAllGreys(const CDib& dib) {
    if (dib.IsEmpty()) return false;
    std::bitset<256> seen;
    for (int i = 0; i < dib.m_nColors; ++i) {
        const RGBQUAD q = dib.GetColorEntry(i);
        // Levels are collected in a set, so a repeated grey cannot stand in for a missing one.
        if (q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue) seen.set(q.rgbRed);
    }
    return seen.all();
}

CDibPtr CreateResultDib(const CDib& original, const CSize& size) {
    // Deeper images write their greys as colours; only palette depths can lack levels.
    if (original.GetBitCount() <= 8 && !TableHoldsAllGreys(original)) return CreateGreyDib(size);
    return CDib::CloneDib(size, &original);
}

bool IsGreyTable(const CDib& dib) {
    // An empty table is refused here, as the loop would pass it.
    if (dib.GetBitCount() > 8 || dib.m_nColors == 0) return false;
    for (int i = 0; i < dib.m_nColors; ++i) {
        const RGBQUAD q = dib.GetColorEntry(i);
        if (q.rgbRed != q.rgbGreen || q.rgbGreen != q.rgbBlue) return false;
    }
    return true;
}
