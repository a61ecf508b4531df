#include "engine/finder_edgefit.h"

#include <algorithm>
#include <cmath>

namespace finder {

namespace {

constexpr int kHalf = 6;           // samples each side across the line
constexpr double kAcross = 0.5;    // px between them
constexpr double kOutlier = 0.75;  // px: farther points are not on the straight edge
// The edge picture's smoothing makes neighbouring points share their noise: about this many
// pixels along the line give one independent point.
constexpr double kCorrelation = 2.5;
constexpr double kHole = 2.0;    // px of missing points that do not end a run
constexpr double kMaxSag = 0.3;  // px, the least bow that makes a run an arc

struct Point {
    double t = 0.0, d = 0.0, w = 0.0;  // along, across (from the line), ridge height
};

// The ridge across the line at t: where the edge picture peaks, by a parabola through the
// highest sample and its neighbours; false when the peak is at the end of the reach.
bool Ridge(const Picture& pic, const Line& l, Vec n, double t, Point* pOut) {
    double v[2 * kHalf + 1];
    int best = 0;
    const Vec c = l.c + t * l.u;
    for (int j = -kHalf; j <= kHalf; ++j) {
        const Vec q = c + (j * kAcross) * n;
        if (!pic.Inside(q)) return false;
        double sq = 0.0;
        v[j + kHalf] = pic.Smooth(q, &sq);
        if (v[j + kHalf] > v[best]) best = j + kHalf;
    }
    if (best == 0 || best == 2 * kHalf) return false;
    const double a = v[best - 1], b = v[best], e = v[best + 1];
    const double den = a - 2 * b + e;
    const double f = den < 0 ? 0.5 * (a - e) / den : 0.0;
    *pOut = {t, (best - kHalf + f) * kAcross, b};
    return true;
}

// Weighted least squares d = alpha + beta (t - tm) over the points flagged in use.
struct Fit {
    double tm = 0.0, alpha = 0.0, beta = 0.0, sigma = 0.0, stt = 0.0;
    int n = 0;
};

Fit FitPoints(const std::vector<Point>& pts, const std::vector<char>& use) {
    Fit f;
    double sw = 0, st = 0, sd = 0;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (use[k]) {
            sw += pts[k].w;
            st += pts[k].w * pts[k].t;
            sd += pts[k].w * pts[k].d;
            ++f.n;
        }
    if (f.n < 3 || sw <= 0) return f;
    f.tm = st / sw;
    const double dm = sd / sw;
    double stt = 0, std_ = 0;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (use[k]) {
            const double dt = pts[k].t - f.tm;
            stt += pts[k].w * dt * dt;
            std_ += pts[k].w * dt * (pts[k].d - dm);
        }
    f.beta = stt > 0 ? std_ / stt : 0.0;
    f.alpha = dm;
    double ss = 0;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (use[k]) {
            const double r = pts[k].d - f.alpha - f.beta * (pts[k].t - f.tm);
            ss += pts[k].w * r * r;
        }
    f.sigma = std::sqrt(ss / sw * f.n / std::max(1, f.n - 2));
    f.stt = stt / sw;  // the points' spread along the line, px^2
    return f;
}

// Whether the points bow away from their straight fit like an arc: the sag of the parabola
// through their residuals over half their span, against 0.3 px or 1 % of the span (a lens's
// distortion bends a long edge of a photo that much, and it stays an edge).
bool Curved(const std::vector<Point>& pts, const std::vector<char>& use, const Fit& f) {
    double lo = 1e300, hi = -1e300, sw = 0, sq = 0;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (use[k]) {
            const double dt = pts[k].t - f.tm;
            lo = std::min(lo, dt);
            hi = std::max(hi, dt);
            sw += pts[k].w;
            sq += pts[k].w * dt * dt;
        }
    if (sw <= 0 || hi <= lo) return false;
    const double qm = sq / sw;
    double sqq = 0, sqr = 0;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (use[k]) {
            const double dt = pts[k].t - f.tm;
            const double q = dt * dt - qm;
            const double r = pts[k].d - f.alpha - f.beta * dt;
            sqq += pts[k].w * q * q;
            sqr += pts[k].w * q * r;
        }
    if (sqq <= 0) return false;
    const double half = 0.5 * (hi - lo);
    const double sag = std::abs(sqr / sqq) * half * half;
    return sag > std::max(kMaxSag, 0.01 * (hi - lo));
}

// Iterated fits, each dropping the points beyond three sigmas (at least kOutlier), the last
// beyond kOutlier; *pUse ends as the points on the line. False when too few are left.
bool FitRobustly(const std::vector<Point>& pts, std::vector<char>* pUse) {
    std::vector<char>& use = *pUse;
    for (int it = 0; it < 4; ++it) {
        const Fit f = FitPoints(pts, use);
        if (f.n < 3) return false;
        const double cut = it < 3 ? std::max(kOutlier, 3 * f.sigma) : kOutlier;
        for (std::size_t k = 0; k < pts.size(); ++k)
            use[k] = std::abs(pts[k].d - f.alpha - f.beta * (pts[k].t - f.tm)) <= cut;
    }
    return true;
}

std::vector<char> InLongRuns(const std::vector<Point>& pts, const std::vector<char>& use,
                             double dMinLength);

// Runs of consecutive kept points (t one px apart), gaps under dMaxGap bridged.
Support RunsOf(const std::vector<Point>& pts, const std::vector<char>& use, double dMaxGap) {
    Support s;
    double a = 0, b = 0;
    bool open = false;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        if (!use[k]) continue;
        if (open && pts[k].t - b <= dMaxGap + 1) {
            b = pts[k].t;
            continue;
        }
        if (open) s.runs.push_back({a, b});
        a = b = pts[k].t;
        open = true;
    }
    if (open) s.runs.push_back({a, b});
    for (const auto& [x, y] : s.runs)
        s.longest = std::max(s.longest, y - x);
    return s;
}

// The points in use that lie in runs at least dMinLength long without a gap: a disc's tangent
// keeps to the line over a few pixels only, and a row of discs' tangents must not add up to an
// edge. Holes of a pixel or two (noise) do not end a run.
std::vector<char> InLongRuns(const std::vector<Point>& pts, const std::vector<char>& use,
                             double dMinLength) {
    std::vector<std::pair<double, double>> longRuns;
    for (const auto& r : RunsOf(pts, use, kHole).runs)
        if (r.second - r.first >= dMinLength) longRuns.push_back(r);
    std::vector<char> in(pts.size(), 0);
    for (std::size_t k = 0; k < pts.size(); ++k)
        in[k] = use[k] && std::any_of(longRuns.begin(), longRuns.end(), [&](const auto& r) {
                    return pts[k].t >= r.first && pts[k].t <= r.second;
                });
    return in;
}

}  // namespace

EdgeFit FitEdge(const Picture& edges, const Line& l, Vec plus, const Support& support,
                double dMinLength, double dMaxGap) {
    EdgeFit out;
    std::vector<Point> pts;
    for (const auto& [a, b] : support.runs)
        for (double t = std::ceil(a); t <= b; t += 1.0) {
            Point p;
            if (Ridge(edges, l, plus, t, &p)) pts.push_back(p);
        }
    std::vector<char> use(pts.size(), 1);
    if (!FitRobustly(pts, &use)) return out;
    const std::vector<char> inLong = InLongRuns(pts, use, dMinLength);
    const std::vector<std::pair<double, double>> longRuns = RunsOf(pts, inLong, dMaxGap).runs;
    const Fit f = FitPoints(pts, inLong);
    if (longRuns.empty() || f.n < 3 || Curved(pts, inLong, f)) return out;
    std::vector<double> heights;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (inLong[k]) heights.push_back(pts[k].w);
    out.contrast = Median(heights);
    const Vec u = l.u + f.beta * plus, c = l.c + f.tm * l.u + f.alpha * plus;
    const double len = std::hypot(u.x, u.y);
    out.line = {c, {u.x / len, u.y / len}};
    const double nEff = std::max(1.0, f.n / kCorrelation);
    out.sdOffset = f.sigma / std::sqrt(nEff);
    out.sdAngle = f.stt > 0 ? f.sigma / std::sqrt(nEff * f.stt) : 0.0;
    // The runs as t along the new line, whose point sits at tm on the old one.
    out.support.runs.clear();
    out.support.longest = 0.0;
    for (const auto& [a, b] : longRuns) {
        out.support.runs.push_back({(a - f.tm) * len, (b - f.tm) * len});
        out.support.longest = std::max(out.support.longest, (b - a) * len);
    }
    out.support.side = support.side;
    out.ok = true;
    return out;
}

}  // namespace finder
