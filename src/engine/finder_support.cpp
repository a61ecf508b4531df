#include "engine/finder_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace finder {

namespace {

// Quantisation alone leaves this much noise in an 8-bit picture's pixel.
constexpr double kLeastNoise = 0.5;
// A run must stand this many standard deviations of its smoothed difference above zero.
constexpr double kSigmas = 3.0;

// One value a pixel along the line: the difference that says "line" (or "edge") there, its
// sign for edges, and whether it could be read.
struct Samples {
    std::vector<double> diff, sign;
    std::vector<char> valid;
};

// The value at q, or NaN outside the picture.
double At(const Picture& pic, Vec q) {
    return pic.Inside(q) ? pic.Bilinear(q) : std::nan("");
}

// The slope of the ground beyond one side: how much it still falls or rises from s to 2 s
// px off. A line stands on flat ground; a ridge of a smooth gradient keeps falling.
double Slope(double near, double far) {
    return std::isnan(far) ? 0.0 : std::abs(far - near);
}

// A line's value at p: how much darker it is than both sides, less the ground's slope there
// carried back to the line (read a pixel beyond each side, so that a neighbour as near as
// twice the side's distance does not count as slope).
double LineValue(const Picture& pic, Vec p, Vec n, double side, bool* pOk) {
    const double c = At(pic, p);
    const double a = At(pic, p + side * n), b = At(pic, p + (-side) * n);
    *pOk = !std::isnan(c) && !(std::isnan(a) && std::isnan(b));
    if (!*pOk) return 0.0;
    // On the border one side is all there is.
    const double fa = a + side * (At(pic, p + (side + 1) * n) - a);
    const double fb = b + side * (At(pic, p + (-side - 1) * n) - b);
    const double beside = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
    const double slope =
        std::max(std::isnan(a) ? 0.0 : Slope(a, fa), std::isnan(b) ? 0.0 : Slope(b, fb));
    return c - beside - slope;
}

struct Colour {
    double c[3] = {0, 0, 0};
    bool ok = false;
};

// The original's colour at q by bilinear weights; not ok outside.
Colour ColourAt(const CDib& dib, Vec q) {
    Colour out;
    const int W = dib.GetWidth(), H = dib.GetHeight();
    if (q.x < 0 || q.y < 0 || q.x > W - 1 || q.y > H - 1) return out;
    const int x = std::min(static_cast<int>(q.x), std::max(W - 2, 0));
    const int y = std::min(static_cast<int>(q.y), std::max(H - 2, 0));
    const double fx = W > 1 ? q.x - x : 0.0, fy = H > 1 ? q.y - y : 0.0;
    // The four pixels as 0x00RRGGBB, in one call where they are four.
    std::uint32_t px[4];
    if (W > 1 && H > 1) {
        dib.ColorRows(CRect(x, y, x + 2, y + 2), px, 2);
    } else {
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const COLORREF cr =
                    dib.GetPixelColorDirect({std::min(x + i, W - 1), std::min(y + j, H - 1)});
                px[2 * j + i] = std::uint32_t{GetRValue(cr)} << 16 |
                                std::uint32_t{GetGValue(cr)} << 8 | GetBValue(cr);
            }
    }
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
            if (w == 0.0) continue;
            const std::uint32_t v = px[2 * j + i];
            out.c[0] += w * (v >> 16 & 0xff);
            out.c[1] += w * (v >> 8 & 0xff);
            out.c[2] += w * (v & 0xff);
        }
    out.ok = true;
    return out;
}

// The colour distance, scaled so that a grey step of C levels is C.
double Distance(const Colour& a, const Colour& b) {
    const double d0 = a.c[0] - b.c[0], d1 = a.c[1] - b.c[1], d2 = a.c[2] - b.c[2];
    return std::sqrt((d0 * d0 + d1 * d1 + d2 * d2) / 3.0);
}

// An edge's value at p: the colour step across it less the slopes beyond both sides, which a
// smooth ramp has as much as its step; *pSigned the darkness step (darker on the plus side
// > 0).
double EdgeValue(const SupportInput& in, Vec p, Vec n, double* pSigned, bool* pOk) {
    const Colour a = ColourAt(*in.pOriginal, p + in.side * n);
    const Colour b = ColourAt(*in.pOriginal, p + (-in.side) * n);
    *pOk = a.ok && b.ok;
    if (!*pOk) return 0.0;
    const Colour fa = ColourAt(*in.pOriginal, p + (2 * in.side) * n);
    const Colour fb = ColourAt(*in.pOriginal, p + (-2 * in.side) * n);
    *pSigned = in.pDark->Bilinear(p + in.side * n) - in.pDark->Bilinear(p + (-in.side) * n);
    return Distance(a, b) - (fa.ok ? Distance(fa, a) : 0.0) - (fb.ok ? Distance(fb, b) : 0.0);
}

Samples Read(const SupportInput& in, const Line& l, Vec plus, double t0, int n) {
    Samples s;
    s.diff.assign(static_cast<std::size_t>(n), 0.0);
    s.sign.assign(static_cast<std::size_t>(n), 0.0);
    s.valid.assign(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        const Vec p = l.c + (t0 + k) * l.u;
        const std::size_t kk = static_cast<std::size_t>(k);
        bool ok = false;
        if (in.kind == LineKind::kEdge)
            s.diff[kk] = EdgeValue(in, p, plus, &s.sign[kk], &ok);
        else
            s.diff[kk] = LineValue(*in.pPic, p, plus, in.side, &ok);
        s.valid[kk] = ok ? 1 : 0;
    }
    return s;
}

// Moving means over w samples (w odd) of the valid values; NaN where none is valid.
std::vector<double> MovingMean(const std::vector<double>& v, const std::vector<char>& valid,
                               int w) {
    const int n = static_cast<int>(v.size()), h = w / 2;
    std::vector<double> out(v.size(), std::nan(""));
    double sum = 0.0;
    int cnt = 0;
    for (int k = -h; k < n; ++k) {
        const int in = k + h, outk = k - h - 1;
        if (in < n && valid[static_cast<std::size_t>(in)])
            sum += v[static_cast<std::size_t>(in)], ++cnt;
        if (outk >= 0 && valid[static_cast<std::size_t>(outk)])
            sum -= v[static_cast<std::size_t>(outk)], --cnt;
        if (k >= 0 && cnt > 0) out[static_cast<std::size_t>(k)] = sum / cnt;
    }
    return out;
}

double Percentile(std::vector<double> v, double q) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty()) return 0.0;
    const std::size_t k =
        std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Where the smoothed values m cross the margin between samples k - 1 and k.
double Crossing(const std::vector<double>& m, int k, double margin) {
    const double a = m[static_cast<std::size_t>(k - 1)], b = m[static_cast<std::size_t>(k)];
    if (std::isnan(a) || std::isnan(b) || a == b) return k - 0.5;
    return std::clamp(k - 1 + (margin - a) / (b - a), k - 1.0, static_cast<double>(k));
}

// Runs of m at or above the margin, with sub-sample ends, gaps under maxGap bridged.
std::vector<std::pair<double, double>> Runs(const std::vector<double>& m, double margin,
                                            double maxGap) {
    const int n = static_cast<int>(m.size());
    std::vector<std::pair<double, double>> runs;
    const auto on = [&](int k) { return m[static_cast<std::size_t>(k)] >= margin; };
    for (int k = 0; k < n;) {
        if (!on(k)) {
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 < n && on(e + 1))
            ++e;
        const double a = k > 0 ? Crossing(m, k, margin) : 0.0;
        const double b = e + 1 < n ? Crossing(m, e + 1, margin) : e;
        if (!runs.empty() && a - runs.back().second < maxGap)
            runs.back().second = b;
        else
            runs.push_back({a, b});
        k = e + 1;
    }
    return runs;
}

DarkerSide SideOf(const Samples& s, const std::vector<double>& m, double margin, int w) {
    const std::vector<double> signedMean = MovingMean(s.sign, s.valid, w);
    int plus = 0, minus = 0, neither = 0;
    for (std::size_t k = 0; k < m.size(); ++k) {
        if (!(m[k] >= margin)) continue;
        // Between two colours of one grey neither side is darker.
        if (std::abs(signedMean[k]) < 0.25 * margin)
            ++neither;
        else
            (signedMean[k] > 0 ? plus : minus)++;
    }
    if (neither > plus + minus) return DarkerSide::kMixed;
    if (plus + minus == 0) return DarkerSide::kNone;
    // A few samples of the other sign at the ends of a run are the smoothing's, not the edge's.
    const int minority = std::min(plus, minus);
    if (minority > 0.1 * (plus + minus)) return DarkerSide::kMixed;
    return plus > minus ? DarkerSide::kPlus : DarkerSide::kMinus;
}

}  // namespace

Support MeasureSupport(const SupportInput& in, const Line& l, Vec plus) {
    Support out;
    const Picture& pic = *in.pPic;
    double t0, t1;
    if (!ClipToPicture(l.c, l.u, pic.W, pic.H, &t0, &t1)) return out;
    const int n = static_cast<int>(std::floor(t1 - t0)) + 1;
    const Samples s = Read(in, l, plus, t0, n);
    // The difference of three or four samples, and the slopes' two or four: its noise.
    const double sd = std::max(in.noise, kLeastNoise) * (in.kind == LineKind::kEdge ? 2.45 : 1.9);
    // First a window of 15 to see the level of the supported part, then the window that
    // holds the noise well under half of it.
    const std::vector<double> m15 = MovingMean(s.diff, s.valid, 15);
    const double level = Percentile(m15, 0.9);
    if (level <= 0) return out;
    // Clamped before the cast: a faint level asks for more than an int holds.
    const double wanted = std::ceil(std::pow(2.0 * kSigmas * sd / level, 2));
    const int w = std::clamp(static_cast<int>(std::min(wanted, 61.0)) | 1, 5, 61);
    const std::vector<double> m = MovingMean(s.diff, s.valid, w);
    const double margin = std::max(0.5 * level, kSigmas * sd / std::sqrt(double(w)));
    const std::vector<std::pair<double, double>> runs = Runs(m, margin, in.maxGap);
    for (const auto& [a, b] : runs) {
        out.runs.push_back({t0 + a, t0 + b});
        out.longest = std::max(out.longest, b - a);
    }
    // Runs shorter than the window are the noise's.
    if (out.longest < w) out.longest = 0.0;
    if (in.kind == LineKind::kEdge) out.side = SideOf(s, m, margin, w);
    return out;
}

}  // namespace finder

namespace finder {

namespace {

constexpr int kReach = 32;              // profile steps each side
constexpr double kCrossingBias = 0.02;  // px: the bilinear profile's bias at a crossing
constexpr double kProfileStep = 0.5;    // px between them

struct Profile {
    double v[2 * kReach + 1] = {};
    int n = 0;  // points along the line that were read
};

// The mean profile of the points k0 .. k1 - 1 of nPts along [ta, tb].
Profile ReadProfile(const Picture& pic, const Line& l, Vec n, double ta, double tb, int nPts,
                    int k0, int k1) {
    Profile p;
    int cnt[2 * kReach + 1] = {};
    for (int k = k0; k < k1; ++k) {
        const Vec c = l.c + (ta + (tb - ta) * (k + 0.5) / nPts) * l.u;
        for (int j = -kReach; j <= kReach; ++j) {
            const Vec q = c + (j * kProfileStep) * n;
            if (!pic.Inside(q)) continue;
            p.v[j + kReach] += pic.Bilinear(q);
            ++cnt[j + kReach];
        }
        ++p.n;
    }
    for (int j = 0; j <= 2 * kReach; ++j)
        p.v[j] = cnt[j] ? p.v[j] / cnt[j] : std::nan("");
    return p;
}

// The ground beside a profile: the less dark of its two sides' far parts (20 .. 32 steps
// out), either where the other is outside the picture; NaN where neither is inside.
double Ground(const Profile& p) {
    double side[2] = {0.0, 0.0};
    for (int s = 0; s < 2; ++s) {
        std::vector<double> far;
        for (int j = 20; j <= kReach; ++j) {
            const double v = p.v[kReach + (s ? j : -j)];
            if (!std::isnan(v)) far.push_back(v);
        }
        side[s] = far.empty() ? std::nan("") : Median(far);
    }
    if (std::isnan(side[0])) return side[1];
    if (std::isnan(side[1])) return side[0];
    return std::max(side[0], side[1]);
}

// The half-height crossings of a profile from its middle outwards; false without both.
bool HalfPoints(const Profile& p, double* pLo, double* pHi, double* pSlope) {
    const double top = p.v[kReach];
    const double ground = Ground(p);
    if (std::isnan(top) || std::isnan(ground) || top - ground <= 0) return false;
    const double half = ground + 0.5 * (top - ground);
    double at[2] = {0.0, 0.0}, slope = 0.0;
    for (int s = 0; s < 2; ++s) {
        const int dir = s ? 1 : -1;
        int j = 1;
        while (j <= kReach && !std::isnan(p.v[kReach + dir * j]) && p.v[kReach + dir * j] >= half)
            ++j;
        if (j > kReach || std::isnan(p.v[kReach + dir * j])) return false;
        const double a = p.v[kReach + dir * (j - 1)], b = p.v[kReach + dir * j];
        at[s] = dir * kProfileStep * (j - 1 + (a - half) / (a - b));
        slope += std::abs(a - b) / kProfileStep;
    }
    *pLo = at[0];
    *pHi = at[1];
    *pSlope = 0.5 * slope;
    return true;
}

}  // namespace

Width MeasureWidth(const Picture& pic, const Line& l, Vec n, double noise) {
    Width w;
    double t0, t1;
    if (!ClipToPicture(l.c, l.u, pic.W, pic.H, &t0, &t1) || t1 - t0 < 8) return w;
    const int nPts = std::max(2, std::min(256, static_cast<int>(t1 - t0) / 2) & ~1);
    double lo, hi, slope;
    if (!HalfPoints(ReadProfile(pic, l, n, t0, t1, nPts, 0, nPts), &lo, &hi, &slope)) return w;
    w.width = hi - lo;
    w.shift = 0.5 * (lo + hi);
    double lo1, hi1, lo2, hi2, s1, s2;
    if (!HalfPoints(ReadProfile(pic, l, n, t0, t1, nPts, 0, nPts / 2), &lo1, &hi1, &s1) ||
        !HalfPoints(ReadProfile(pic, l, n, t0, t1, nPts, nPts / 2, nPts), &lo2, &hi2, &s2))
        return w;
    w.shift1 = 0.5 * (lo1 + hi1);
    w.shift2 = 0.5 * (lo2 + hi2);
    w.t1 = t0 + 0.25 * (t1 - t0);
    w.t2 = t0 + 0.75 * (t1 - t0);
    // Each crossing from half the points: the profile's noise over its slope; the centre is
    // the mean of two. Bilinear reads of points a pixel or more apart are about independent.
    const double sdProfile = std::max(noise, kLeastNoise) / std::sqrt(0.5 * nPts);
    const double sdNoise = sdProfile / std::max(std::min(s1, s2), 1e-6) / std::sqrt(2.0);
    // The bilinear profile's own bias at a crossing, which no averaging along the line removes.
    w.sdShift = std::hypot(sdNoise, kCrossingBias);
    w.ok = true;
    return w;
}

}  // namespace finder
