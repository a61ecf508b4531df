#include "engine/finder_sampling.h"

#include <cmath>
#include <cstdint>

#include "engine/line_transform.h"
#include "engine/parallel_for.h"

namespace finder {

void Picture::Load(const CDib& dib, bool bLight, int nThreads) {
    W = dib.GetWidth();
    H = dib.GetHeight();
    d.resize(FlatSize(H, W));
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        std::vector<std::uint32_t> row(static_cast<std::size_t>(W));
        for (int y = y0; y < y1; ++y) {
            dib.ColorRows(CRect(0, y, W, y + 1), row.data(), W);
            float* out = d.data() + FlatIndex(y, W);
            for (int x = 0; x < W; ++x) {
                const std::uint32_t c = row[static_cast<std::size_t>(x)];
                const float grey =
                    static_cast<float>((c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff)) / 3.0f;
                out[x] = bLight ? grey : 255.0f - grey;
            }
        }
    });
}

double Picture::Bilinear(Vec p, double* pSq) const {
    int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    x = std::min(x, std::max(W - 2, 0));
    y = std::min(y, std::max(H - 2, 0));
    const double fx = W > 1 ? p.x - x : 0.0, fy = H > 1 ? p.y - y : 0.0;
    const int x1 = std::min(x + 1, W - 1), y1 = std::min(y + 1, H - 1);
    const double top = At(x, y) * (1 - fx) + At(x1, y) * fx;
    const double bottom = At(x, y1) * (1 - fx) + At(x1, y1) * fx;
    if (pSq) pSq[0] += ((1 - fx) * (1 - fx) + fx * fx) * ((1 - fy) * (1 - fy) + fy * fy);
    return top * (1 - fy) + bottom * fy;
}

namespace {

constexpr int kTaps = 6;

// The six Gaussian taps (sigma 0.5 px) from x0 on at point p: by the recurrence
// w(k + 1) = w(k) exp(-4 (d + k) - 2), d = x0 - p, which needs two exp calls where a tap each
// would need six. Returns the sum of the taps; *pSq gets their squares'.
double Taps(int x0, double p, double w[kTaps], double* pSq) {
    const double d = x0 - p;
    double v = std::exp(-2.0 * d * d);
    double r = std::exp(-4.0 * d - 2.0);
    const double q = std::exp(-4.0);  // a constant: folded by the compiler
    double sum = 0.0, sq = 0.0;
    for (int k = 0; k < kTaps; ++k) {
        w[k] = v;
        sum += w[k];
        sq += w[k] * w[k];
        v *= r;
        r *= q;
    }
    *pSq = sq;
    return sum;
}

// Index x of 0 .. n - 1 mirrored about the outermost pixels (-1 is 1, n is n - 2), so that a
// line on the outermost row reads as symmetric as one inside.
int Mirror(int x, int n) {
    if (n == 1) return 0;
    if (x < 0) x = -x;
    if (x >= n) x = 2 * (n - 1) - x;
    return std::clamp(x, 0, n - 1);
}

}  // namespace

double Picture::Smooth(Vec p, double* pSq) const {
    const int x0 = static_cast<int>(std::floor(p.x)) - kTaps / 2 + 1;
    const int y0 = static_cast<int>(std::floor(p.y)) - kTaps / 2 + 1;
    double wx[kTaps], wy[kTaps], sxx = 0.0, syy = 0.0;
    const double sx = Taps(x0, p.x, wx, &sxx), sy = Taps(y0, p.y, wy, &syy);
    const bool inside = x0 >= 0 && y0 >= 0 && x0 + kTaps <= W && y0 + kTaps <= H;
    double v = 0.0;
    if (inside) {
        // The rows' sums are independent: all six in flight, each in its own order.
        double r[kTaps];
        const float* row = d.data() + FlatIndex(y0, W, x0);
        for (int l = 0; l < kTaps; ++l)
            r[l] = 0.0;
        for (int k = 0; k < kTaps; ++k)
            for (int l = 0; l < kTaps; ++l)
                r[l] += wx[k] * row[static_cast<std::size_t>(l) * static_cast<std::size_t>(W) +
                                    static_cast<std::size_t>(k)];
        for (int l = 0; l < kTaps; ++l)
            v += wy[l] * r[l];
        pSq[0] += sxx * syy / (sx * sx * sy * sy);
        return v / (sx * sy);
    }
    for (int l = 0; l < kTaps; ++l) {
        const float* row = d.data() + FlatIndex(inside ? y0 + l : Mirror(y0 + l, H), W);
        double r = 0.0;
        if (inside)
            for (int k = 0; k < kTaps; ++k)
                r += wx[k] * row[x0 + k];
        else
            for (int k = 0; k < kTaps; ++k)
                r += wx[k] * row[Mirror(x0 + k, W)];
        v += wy[l] * r;
    }
    pSq[0] += sxx * syy / (sx * sx * sy * sy);
    return v / (sx * sy);
}

double Picture::Noise(int nThreads) const {
    if (W < 3 || H < 3) return 0.0;
    // About 400000 pixels on a regular sub-grid are plenty for a median.
    const double n = static_cast<double>(W - 2) * (H - 2);
    const int step = std::max(1, static_cast<int>(std::sqrt(n / 400000.0)));
    const int nRows = (H - 3) / step + 1;
    std::vector<std::vector<double>> parts(static_cast<std::size_t>(nRows));
    ParallelFor(nRows, nThreads, [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int y = 1 + r * step;
            std::vector<double>& out = parts[static_cast<std::size_t>(r)];
            for (int x = 1; x < W - 1; x += step)
                out.push_back(std::abs(
                    At(x, y) - 0.25 * (At(x - 1, y) + At(x + 1, y) + At(x, y - 1) + At(x, y + 1))));
        }
    });
    std::vector<double> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    const double spread = 1.4826 * Median(all) / std::sqrt(1.25);
    return std::max(spread, QuantumNoise(step));
}

bool Picture::TwoLevels() const {
    const int step = std::max(1, static_cast<int>(std::sqrt(double(W) * H / 400000.0)));
    for (int y = 0; y < H; y += step)
        for (int x = 0; x < W; x += step)
            if (At(x, y) != 0.0f && At(x, y) != 255.0f) return false;
    return true;
}

double Picture::QuantumNoise(int step) const {
    // The grey levels the picture uses (on the same sub-grid), in thirds of a level.
    std::vector<char> used(3 * 255 + 1, 0);
    for (int y = 0; y < H; y += step)
        for (int x = 0; x < W; x += step)
            used[static_cast<std::size_t>(std::clamp(std::lround(3.0 * At(x, y)), 0L, 765L))] = 1;
    std::vector<double> gaps;
    int last = -1;
    for (int k = 0; k <= 765; ++k)
        if (used[static_cast<std::size_t>(k)]) {
            if (last >= 0) gaps.push_back((k - last) / 3.0);
            last = k;
        }
    // A rounded level is off by up to half its step, evenly: step / sqrt(12). Black and
    // white alone is no rounding of a grey: its noise is its speckle's, counted above.
    return gaps.size() < 2 ? 0.0 : Median(gaps) / std::sqrt(12.0);
}

Sampler::Sampler(const Picture& pic, const LineFinderSettings& s, double dMinChord)
    : m_pic(pic),
      m_bHigh(s.transform.bHighPrecision != 0),
      m_dStep(s.transform.dStep),
      m_dLW(s.transform.dLineWidth),
      m_nGrid(TransformGridStep(s.transform.dStep)),
      m_dMinChord(dMinChord) {
    // The Gaussian weight as a table over (d / LW)^2, read with linear interpolation.
    for (int k = 0; k <= kWeights; ++k)
        m_weight[k] = std::exp2(-4.0 * k / kWeights);
}

LineMean Sampler::Mean(const Line& l, const std::vector<Line>* pMask, double dMask) const {
    const Mask mask{pMask && !pMask->empty() ? pMask : nullptr, dMask};
    return m_bHigh ? Gaussian(l, mask) : Walk(l, mask);
}

bool Sampler::Mask::Covers(Vec p) const {
    if (!pLines) return false;
    for (const Line& m : *pLines) {
        const Vec n = m.Normal();
        if (std::abs((p.x - m.c.x) * n.x + (p.y - m.c.y) * n.y) < dRadius) return true;
    }
    return false;
}

LineMean Sampler::Walk(const Line& l, const Mask& mask) const {
    LineMean r;
    double t0, t1;
    // The pixels' cells, so that a line on the outermost row has its chord: the picture reads
    // as mirrored beyond them.
    if (!ClipToCells(l, m_pic, &t0, &t1) || t1 - t0 < m_dMinChord) return r;
    return WalkOver(l, t0, t1, mask);
}

LineMean Sampler::MeanOver(const Line& l, double t0, double t1) const {
    if (m_bHigh) return Mean(l);
    return WalkOver(l, t0, t1, Mask{nullptr, 0.0});
}

LineMean Sampler::WalkOver(const Line& l, double t0, double t1, const Mask& mask) const {
    LineMean r;
    const double k0 = std::ceil(t0 / m_dStep - 1e-9), k1 = std::floor(t1 / m_dStep + 1e-9);
    double sum = 0.0, sq = 0.0;
    int n = 0;
    for (double k = k0; k <= k1; ++k) {
        const Vec p = l.c + (k * m_dStep) * l.u;
        if (mask.Covers(p)) continue;
        sum += m_pic.Smooth(p, &sq);
        ++n;
    }
    if (n < 2) return r;
    r.value = sum / n;
    r.varFactor = sq / (static_cast<double>(n) * n);
    r.ok = true;
    return r;
}

LineMean Sampler::Gaussian(const Line& l, const Mask& mask) const {
    LineMean r;
    double t0, t1;
    if (!ClipToPicture(l.c, l.u, m_pic.W, m_pic.H, &t0, &t1) || t1 - t0 < m_dMinChord) return r;
    const bool bAlongX = std::abs(l.u.x) >= std::abs(l.u.y);
    // Walk the major axis; a point's distance is its minor-axis distance times this.
    const double major = bAlongX ? l.u.x : l.u.y, minor = bAlongX ? l.u.y : l.u.x;
    const double cMajor = bAlongX ? l.c.x : l.c.y, cMinor = bAlongX ? l.c.y : l.c.x;
    const int nMajor = bAlongX ? m_pic.W : m_pic.H, nMinor = bAlongX ? m_pic.H : m_pic.W;
    const double scale = std::abs(major), reach = m_dLW / scale;
    Sums sums;
    for (int a = 1; a < nMajor - 1; a += m_nGrid) {
        const double mc = cMinor + (a - cMajor) / major * minor;
        const double lo = std::max(1.0, mc - reach), hi = std::min(nMinor - 2.0, mc + reach);
        if (hi >= lo) AddAcross(a, mc, lo, hi, scale, bAlongX, mask, &sums);
    }
    if (sums.sw <= 0.0) return r;
    r.value = sums.swv / sums.sw;
    r.varFactor = sums.sww / (sums.sw * sums.sw);
    r.ok = true;
    return r;
}

void Sampler::AddAcross(int a, double mc, double lo, double hi, double scale, bool bAlongX,
                        const Mask& mask, Sums* pSums) const {
    const double toTable = kWeights / (m_dLW * m_dLW);
    int b = 1 + static_cast<int>(std::ceil((lo - 1) / m_nGrid)) * m_nGrid;
    for (; b <= hi; b += m_nGrid) {
        const double dist = (b - mc) * scale;
        if (std::abs(dist) >= m_dLW) continue;
        if (mask.pLines &&
            mask.Covers(bAlongX ? Vec{double(a), double(b)} : Vec{double(b), double(a)}))
            continue;
        const double q = dist * dist * toTable;
        const int qi = std::min(static_cast<int>(q), kWeights - 1);
        const double w = m_weight[qi] + (q - qi) * (m_weight[qi + 1] - m_weight[qi]);
        const double v = bAlongX ? m_pic.At(a, b) : m_pic.At(b, a);
        pSums->sw += w;
        pSums->swv += w * v;
        pSums->sww += w * w;
    }
}

}  // namespace finder
