// The line finder's segment stage: the runs along a found line where it stands out from beside
// it.
#pragma once

#include <vector>

#include "engine/finder_refine.h"
#include "engine/finder_sampling.h"
#include "engine/line_finder.h"

namespace finder {

// Segments along fd: runs at least s.dMinLength long where the line is at least dMargin
// darker than beside it, gaps shorter than s.dMaxGap bridged.
std::vector<LineSegment> FindSegments(const Picture& pic, const Found& fd, double dMargin,
                                      const LineFinderSettings& s);

}  // namespace finder
