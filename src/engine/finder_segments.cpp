#include "engine/finder_segments.h"

#include <cmath>
#include <utility>

namespace finder {

namespace {

// The line's value less the mean of both sides side px off, one sample a pixel from t0;
// valid where the sample and a side lie inside.
void SideDifferences(const Picture& pic, const Line& l, double t0, double side,
                     std::vector<double>* pDiff, std::vector<char>* pValid) {
    const Vec n = l.Normal();
    for (std::size_t k = 0; k < pDiff->size(); ++k) {
        const Vec p = l.c + (t0 + static_cast<double>(k)) * l.u;
        if (!pic.Inside(p)) continue;
        const Vec a = p + side * n, b = p + (-side) * n;
        double beside = 0.0;
        int nb = 0;
        if (pic.Inside(a)) beside += pic.Bilinear(a), ++nb;
        if (pic.Inside(b)) beside += pic.Bilinear(b), ++nb;
        if (!nb) continue;
        (*pDiff)[k] = pic.Bilinear(p) - beside / nb;
        (*pValid)[k] = 1;
    }
}

// Runs of samples that are on, gaps shorter than dMaxGap bridged.
std::vector<std::pair<int, int>> Runs(const std::vector<char>& on, double dMaxGap) {
    const int nSamples = static_cast<int>(on.size());
    std::vector<std::pair<int, int>> runs;
    int k = 0;
    while (k < nSamples) {
        if (!on[static_cast<std::size_t>(k)]) {
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 < nSamples && on[static_cast<std::size_t>(e + 1)])
            ++e;
        if (!runs.empty() && k - runs.back().second - 1 < dMaxGap)
            runs.back().second = e;
        else
            runs.push_back({k, e});
        k = e + 1;
    }
    return runs;
}

}  // namespace

std::vector<LineSegment> FindSegments(const Picture& pic, const Found& fd, double dMargin,
                                      const LineFinderSettings& s) {
    std::vector<LineSegment> out;
    double t0, t1;
    const Line& l = fd.line;
    if (!ClipToPicture(l.c, l.u, pic.W, pic.H, &t0, &t1)) return out;
    const double side =
        std::max(3.0, s.transform.m_bHighPrecision ? s.transform.m_dLineWidth : 0.0);
    const int nSamples = static_cast<int>(std::floor(t1 - t0)) + 1;
    std::vector<double> diff(static_cast<std::size_t>(nSamples), 0.0);
    std::vector<char> valid(static_cast<std::size_t>(nSamples), 0);
    SideDifferences(pic, l, t0, side, &diff, &valid);
    // A moving mean over five samples keeps single noisy pixels from cutting a run.
    std::vector<char> on(static_cast<std::size_t>(nSamples), 0);
    for (int k = 0; k < nSamples; ++k) {
        double sum = 0.0;
        int cnt = 0;
        for (int q = std::max(0, k - 2); q <= std::min(nSamples - 1, k + 2); ++q)
            if (valid[static_cast<std::size_t>(q)]) sum += diff[static_cast<std::size_t>(q)], ++cnt;
        on[static_cast<std::size_t>(k)] = cnt > 0 && sum / cnt >= dMargin;
    }
    for (const auto& [a, b] : Runs(on, s.dMaxGap)) {
        if (b - a < s.dMinLength) continue;
        const Vec p = l.c + (t0 + a) * l.u, q = l.c + (t0 + b) * l.u;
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
