// A small 8-bit grey picture for tests: light with a dark diagonal and a dark row, so the jobs
// have something to find.
#pragma once

#include <vector>

#include "image/dib.h"

inline CDibPtr MakeGreyPicture(int w, int h) {
    std::vector<PALETTEENTRY> e(256);
    for (int i = 0; i < 256; ++i)
        e[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    CPalette pal(e);
    CDibPtr dib = CDib::CreateDib({w, h}, 8, &pal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib->SetPixel({x, y}, (x == y || y == h / 3) ? 20 : 230);
    return dib;
}
