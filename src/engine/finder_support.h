// The line finder's support stage: where along a refined candidate the picture says it is a
// line (darker, or lighter, than both sides of it) or an edge (one side darker than the
// other). A candidate is only as long as its support: chords across blobs, discs, gradients
// and dark corners have little or none, since there both sides are as dark as the line or one
// side is darker still.
#pragma once

#include <utility>
#include <vector>

#include "engine/finder_geometry.h"
#include "engine/finder_sampling.h"
#include "engine/line_finder.h"

namespace finder {

struct Support {
    // Runs along the line, as t from the line's point, gaps shorter than the largest gap
    // bridged; their ends lie where the smoothed difference crosses the margin.
    std::vector<std::pair<double, double>> runs;
    double longest = 0.0;  // px, the longest run
    DarkerSide side = DarkerSide::kNone;
};

struct SupportInput {
    const Picture* pPic = nullptr;   // the kind's own picture (darkness or lightness)
    const Picture* pDark = nullptr;  // the darkness, for edges
    LineKind kind = LineKind::kDark;
    double side = 2.0;     // px from the line to where beside it is read
    double noise = 0.0;    // grey levels, one pixel's noise
    double maxGap = 5.0;   // px
};

// The support of line l; plus is the unit normal towards the side of larger shown offset.
Support MeasureSupport(const SupportInput& in, const Line& l, Vec plus);

}  // namespace finder
