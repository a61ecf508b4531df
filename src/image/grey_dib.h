// Grey images: the 256-grey table, and the shape of the result image the transform writes.
#pragma once

#include "image/dib.h"

// An 8-bit image whose entry i is RGB(i, i, i); zeroed pixels (black). Null without memory.
CDibPtr CreateGreyDib(const CSize& size);

// True when the image's colour table holds every grey RGB(g, g, g), 0 to 255, in any order.
bool TableHoldsAllGreys(const CDib& dib);

// True for a palette image (8 bits or fewer) whose colour table is all greys: such a picture is
// written and handed out as 8-bit grey, everything else as RGB.
bool IsGreyTable(const CDib& dib);

// The blank result (and result-with-axes) image for an original: a clone of it, except for a
// palette original whose table lacks any of the 256 greys, which gets the 8-bit grey image so
// that the transform has all 256 levels (L = 255). Null without memory.
CDibPtr CreateResultDib(const CDib& original, const CSize& size);
