#include "engine/finder_support.h"

#include <algorithm>
#include <cmath>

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

Samples Read(const SupportInput& in, const Line& l, Vec plus, double t0, int n) {
    Samples s;
    s.diff.assign(static_cast<std::size_t>(n), 0.0);
    s.sign.assign(static_cast<std::size_t>(n), 0.0);
    s.valid.assign(static_cast<std::size_t>(n), 0);
    const Picture& pic = in.kind == LineKind::kEdge ? *in.pDark : *in.pPic;
    for (int k = 0; k < n; ++k) {
        const Vec p = l.c + (t0 + k) * l.u;
        const Vec a = p + in.side * plus, b = p + (-in.side) * plus;
        const bool ia = pic.Inside(a), ib = pic.Inside(b);
        const std::size_t kk = static_cast<std::size_t>(k);
        if (in.kind == LineKind::kEdge) {
            if (!ia || !ib) continue;
            const double dd = pic.Bilinear(a) - pic.Bilinear(b);
            s.diff[kk] = std::abs(dd);
            s.sign[kk] = dd;
        } else {
            // On the border one side is all there is.
            if (!pic.Inside(p) || (!ia && !ib)) continue;
            const double beside = std::max(ia ? pic.Bilinear(a) : -1e9, ib ? pic.Bilinear(b) : -1e9);
            s.diff[kk] = pic.Bilinear(p) - beside;
        }
        s.valid[kk] = 1;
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
        if (in < n && valid[static_cast<std::size_t>(in)]) sum += v[static_cast<std::size_t>(in)], ++cnt;
        if (outk >= 0 && valid[static_cast<std::size_t>(outk)])
            sum -= v[static_cast<std::size_t>(outk)], --cnt;
        if (k >= 0 && cnt > 0) out[static_cast<std::size_t>(k)] = sum / cnt;
    }
    return out;
}

double Percentile(std::vector<double> v, double q) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty()) return 0.0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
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
    int plus = 0, minus = 0;
    for (std::size_t k = 0; k < m.size(); ++k)
        if (m[k] >= margin) (signedMean[k] > 0 ? plus : minus)++;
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
    // The difference of two or three samples: its noise.
    const double sd = std::max(in.noise, kLeastNoise) * (in.kind == LineKind::kEdge ? 1.41 : 1.22);
    // First a window of 15 to see the level of the supported part, then the window that
    // holds the noise well under half of it.
    const std::vector<double> m15 = MovingMean(s.diff, s.valid, 15);
    const double level = Percentile(m15, 0.9);
    if (level <= 0) return out;
    int w = static_cast<int>(std::ceil(std::pow(2.0 * kSigmas * sd / level, 2)));
    w = std::clamp(w | 1, 5, 61);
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
