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
#include "image/dib.h"

namespace finder {

struct Support {
    // Runs along the line, as t from the line's point, gaps shorter than the largest gap
    // bridged; their ends lie where the smoothed difference crosses the margin.
    std::vector<std::pair<double, double>> runs;
    double longest = 0.0;  // px, the longest run
    DarkerSide side = DarkerSide::kNone;
};

struct SupportInput {
    const Picture* pPic = nullptr;    // the kind's own picture (darkness or lightness)
    const Picture* pDark = nullptr;   // the darkness, for edges' darker side
    const CDib* pOriginal = nullptr;  // the colours, for edges
    LineKind kind = LineKind::kDark;
    double side = 2.0;    // px from the line to where beside it is read
    double noise = 0.0;   // grey levels, one pixel's noise
    double maxGap = 5.0;  // px
};

// The support of line l; plus is the unit normal towards the side of larger shown offset.
Support MeasureSupport(const SupportInput& in, const Line& l, Vec plus);

}  // namespace finder

namespace finder {

// The cross-profile of a line: its width at half its height over the ground, and the centre
// between those half-height points, for the whole chord and for each half of it.
struct Width {
    double width = 0.0;                 // px; 0 when the profile has no clear half-height points
    double shift = 0.0;                 // px along the normal, from the line to the centre
    double shift1 = 0.0, shift2 = 0.0;  // the same for the first and second half of the chord
    double t1 = 0.0, t2 = 0.0;          // the halves' middles, as t from the line's point
    double sdShift = 0.0;               // standard uncertainty of one half's centre, px
    bool ok = false;
};

// The profile across l (normal n) on pic, from the chord's up to 256 points.
Width MeasureWidth(const Picture& pic, const Line& l, Vec n, double noise);

}  // namespace finder
