// Finding a range of a result that holds only lines missing the picture, for the tests of the
// extreme search's refusal.
#pragma once

#include "jobs/extreme_readout.h"

// The top row of the first 4 x 4 block at the result's left edge whose pixels' lines all miss
// the picture, -1 when there is none.
inline int TopOfMissingBlock(const ResultLineCover& cover, int nHeight) {
    for (int y = 0; y + 4 <= nHeight; ++y) {
        bool all = true;
        for (int i = 0; i < 16; ++i)
            all = all && !cover.Meets(i % 4, y + i / 4);
        if (all) return y;
    }
    return -1;
}
