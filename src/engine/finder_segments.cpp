/*
 * Turns the supported runs of a found line into segments by walking from its point l.c along l.u,
 * in pixels as t counts them.
 */
#include "engine/finder_segments.h"

namespace finder {

std::vector<LineSegment> Segments(const Found& fd, const LineFinderSettings& s) {
    std::vector<LineSegment> out;
    const Line& l = fd.line;
    for (const auto& [a, b] : fd.support.runs) {
        // A run exactly dMinLength long is kept.
        if (b - a < s.dMinLength) continue;
        const Vec p = l.c + a * l.u, q = l.c + b * l.u;
        LineSegment seg;
        seg.x1 = p.x;
        seg.y1 = p.y;
        seg.x2 = q.x;
        seg.y2 = q.y;
        seg.dLength = b - a;
        out.push_back(seg);
    }
    return out;
}

}  // namespace finder
