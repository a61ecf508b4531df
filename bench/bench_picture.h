// The benchmarks' picture, the same in every benchmark and in ortax-reference's `picture`.
#pragma once

#include <cstdint>

#include "image/dib.h"
#include "image/grey_dib.h"

// Dark lines and a little noise on a light grey ground, 8-bit with the grey table; the same
// pixels for a side every time. Null without memory.
inline CDibPtr BenchPicture(int side) {
    CDibPtr dib = CreateGreyDib({side, side});
    if (!dib) return dib;
    std::uint32_t state = 7;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            DWORD v = 200 + (state >> 27);
            if ((x + 2 * y) % (side / 3) == 0 || (3 * x - y + side) % (side / 2) == 0 ||
                x == side / 4)
                v = 20;
            dib->SetPixelDirect({x, y}, v);
        }
    }
    return dib;
}
