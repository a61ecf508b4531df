// The line finder's small geometry: points, lines of the picture, lines of the frame and the
// test that two found lines are the same one. Shared by the finder's stages.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

namespace finder {

inline const double kPi = std::acos(-1.0);
constexpr double kDeg = 180.0;

struct Vec {
    double x = 0.0, y = 0.0;
};
inline Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
inline Vec operator*(double k, Vec a) {
    return {k * a.x, k * a.y};
}

// The median of v (reordered); 0 when empty.
inline double Median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
    return v[m];
}

// Where the line p + t * u lies inside [x0, x1] x [y0, y1]: t in [*t0, *t1]; false if
// nowhere.
inline bool ClipToRect(Vec p, Vec u, double x0, double x1, double y0, double y1, double* t0,
                       double* t1) {
    double lo = -std::numeric_limits<double>::infinity(), hi = -lo;
    const double pc[2] = {p.x, p.y}, uc[2] = {u.x, u.y}, mn[2] = {x0, y0}, mx[2] = {x1, y1};
    for (int k = 0; k < 2; ++k) {
        if (std::abs(uc[k]) < 1e-12) {
            if (pc[k] < mn[k] || pc[k] > mx[k]) return false;
            continue;
        }
        double a = (mn[k] - pc[k]) / uc[k], b = (mx[k] - pc[k]) / uc[k];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    *t0 = lo;
    *t1 = hi;
    return hi >= lo;
}

// The same for the pixel centres of a W x H picture.
inline bool ClipToPicture(Vec p, Vec u, int W, int H, double* t0, double* t1) {
    return ClipToRect(p, u, 0.0, W - 1.0, 0.0, H - 1.0, t0, t1);
}

// A line of the picture: a point on it and its unit direction.
struct Line {
    Vec c, u;
    Vec Normal() const { return {-u.y, u.x}; }
};

// l moved by dOffset along its normal and turned by dTurn radians about its point.
inline Line Moved(const Line& l, double dOffset, double dTurn) {
    const Vec n = l.Normal();
    const double c = std::cos(dTurn), s = std::sin(dTurn);
    return {l.c + dOffset * n, {l.u.x * c - l.u.y * s, l.u.x * s + l.u.y * c}};
}

// A line as the finder reports it, in the frame: shown angle (degrees, counter-clockwise)
// and the distance rho of the line (x - ox) sin(phi) - (y - oy) cos(phi) + rho = 0.
struct FrameLine {
    double a = 0.0;    // shown angle
    double rho = 0.0;  // the transform's distance offset (the shown offset is -rho)
};

// The frame of the origin and the axis direction alpha (radians), between picture lines and
// frame lines.
class LineFrame {
public:
    LineFrame(const CPoint& o, double alpha) : m_ox(o.x), m_oy(o.y), m_alpha(alpha) {}
    double Phi(double a) const { return m_alpha - a * kPi / kDeg; }
    // The line, its shown angle wrapped into [-90, 90).
    FrameLine FromLine(const Line& l) const {
        double a = -(std::atan2(l.u.y, l.u.x) - m_alpha) * kDeg / kPi;
        a = std::fmod(a + 90.0, kDeg);
        if (a < 0) a += kDeg;
        a -= 90.0;
        if (a >= 90.0) a -= kDeg;
        const double phi = Phi(a);
        return {a, (l.c.y - m_oy) * std::cos(phi) - (l.c.x - m_ox) * std::sin(phi)};
    }
    Line ToLine(const FrameLine& f) const {
        const double phi = Phi(f.a);
        const Vec u{std::cos(phi), std::sin(phi)};
        // The foot of the perpendicular from the origin.
        return {{m_ox - f.rho * u.y, m_oy + f.rho * u.x}, u};
    }
    double ox() const { return m_ox; }
    double oy() const { return m_oy; }
    double alpha() const { return m_alpha; }

private:
    double m_ox, m_oy, m_alpha;
};

// Two lines within the suppression radii, measured also across the angle's wrap.
inline bool Near(const FrameLine& p, const FrameLine& q, double dMinAngle, double dMinOffset) {
    double da = std::fmod(std::abs(p.a - q.a), 2 * kDeg);
    double dr = std::abs(p.rho - q.rho);
    if (da > kDeg) da = 2 * kDeg - da;
    if (da > kDeg / 2) {  // a and a +- 180 with the offset's sign turned
        da = kDeg - da;
        dr = std::abs(p.rho + q.rho);
    }
    return da <= dMinAngle && dr <= dMinOffset;
}

}  // namespace finder
