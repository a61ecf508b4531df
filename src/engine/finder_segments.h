// The line finder's segment stage: the runs of a found line's support that are long enough.
#pragma once

#include <vector>

#include "engine/finder_refine.h"
#include "engine/line_finder.h"

namespace finder {

// Segments along fd: the runs of its support at least s.dMinLength long, their ends where the
// support begins and ends.
std::vector<LineSegment> Segments(const Found& fd, const LineFinderSettings& s);

}  // namespace finder
