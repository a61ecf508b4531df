// The line finder's edge fit: an edge measured from its own points. Along the supported runs
// of a candidate, the ridge of the edge picture is found across the line at every pixel; a
// robust straight-line fit through those points gives the edge's angle and offset, their
// uncertainties from the points' scatter, and the runs where the points keep to the line. A
// curved boundary (a disc's) leaves its tangent within a few pixels, so its runs are short.
#pragma once

#include "engine/finder_geometry.h"
#include "engine/finder_sampling.h"
#include "engine/finder_support.h"

namespace finder {

struct EdgeFit {
    Line line;              // through the points' centre
    double sdOffset = 0.0;  // px, across the line at its point
    double sdAngle = 0.0;   // radians
    double contrast = 0.0;  // grey levels: the median ridge height of the points kept
    Support support;        // the runs of points kept, as t along the new line
    bool ok = false;
};

// Fits edge l (plus: its normal towards the larger offset) on the edge picture from the runs of
// support; runs shorter than dMinLength are dropped, gaps under dMaxGap bridged.
EdgeFit FitEdge(const Picture& edges, const Line& l, Vec plus, const Support& support,
                double dMinLength, double dMaxGap);

}  // namespace finder
