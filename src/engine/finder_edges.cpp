#include "engine/finder_edges.h"

#include <cmath>
#include <cstdint>

#include "engine/parallel_for.h"

namespace finder {

namespace {

constexpr int kRadius = 3;  // taps each side of the Gaussian

// The normalised Gaussian's taps -kRadius .. kRadius.
std::vector<double> GaussTaps() {
    std::vector<double> g(2 * kRadius + 1);
    double sum = 0.0;
    for (int k = -kRadius; k <= kRadius; ++k)
        sum += g[static_cast<std::size_t>(k + kRadius)] =
            std::exp(-0.5 * k * k / (kEdgeSigma * kEdgeSigma));
    for (double& v : g)
        v /= sum;
    return g;
}

// One colour channel (0 blue, 1 green, 2 red) of the original, 0 .. 255.
std::vector<float> Channel(const CDib& dib, int c, int nThreads) {
    const int W = dib.GetWidth(), H = dib.GetHeight();
    std::vector<float> out(FlatSize(H, W));
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        std::vector<std::uint32_t> row(static_cast<std::size_t>(W));
        for (int y = y0; y < y1; ++y) {
            dib.ColorRows(CRect(0, y, W, y + 1), row.data(), W);
            for (int x = 0; x < W; ++x)
                out[FlatIndex(y, W, x)] =
                    static_cast<float>(row[static_cast<std::size_t>(x)] >> (8 * c) & 0xff);
        }
    });
    return out;
}

// v smoothed in place along rows then columns, the borders repeated; tmp is scratch.
void Smooth(std::vector<float>& v, std::vector<float>& tmp, int W, int H, int nThreads) {
    const std::vector<double> g = GaussTaps();
    tmp.resize(v.size());
    const auto tap = [&](int k) { return g[static_cast<std::size_t>(k + kRadius)]; };
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0.0;
                for (int k = -kRadius; k <= kRadius; ++k)
                    s += tap(k) * v[FlatIndex(y, W, std::clamp(x + k, 0, W - 1))];
                tmp[FlatIndex(y, W, x)] = static_cast<float>(s);
            }
    });
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0.0;
                for (int k = -kRadius; k <= kRadius; ++k)
                    s += tap(k) * tmp[FlatIndex(std::clamp(y + k, 0, H - 1), W, x)];
                v[FlatIndex(y, W, x)] = static_cast<float>(s);
            }
    });
}

// Adds the squared gradient of the smoothed channel s to e.
void AddGradient(const std::vector<float>& s, int W, int H, int nThreads, std::vector<float>& e) {
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int ya = std::max(y - 1, 0), yb = std::min(y + 1, H - 1);
            for (int x = 0; x < W; ++x) {
                const int xa = std::max(x - 1, 0), xb = std::min(x + 1, W - 1);
                const double gx = 0.5 * (s[FlatIndex(y, W, xb)] - s[FlatIndex(y, W, xa)]);
                const double gy = 0.5 * (s[FlatIndex(yb, W, x)] - s[FlatIndex(ya, W, x)]);
                e[FlatIndex(y, W, x)] += static_cast<float>(gx * gx + gy * gy);
            }
        }
    });
}

}  // namespace

Picture EdgePicture(const CDib& original, int nThreads) {
    const int W = original.GetWidth(), H = original.GetHeight();
    Picture e;
    e.W = W;
    e.H = H;
    e.d.assign(FlatSize(H, W), 0.0f);
    std::vector<float> tmp;
    for (int c = 0; c < 3; ++c) {
        std::vector<float> ch = Channel(original, c, nThreads);
        Smooth(ch, tmp, W, H, nThreads);
        AddGradient(ch, W, H, nThreads, e.d);
    }
    // The channels' mean square, so that a grey step of C has the ridge a channel's has.
    const double gain = std::sqrt(2.0 * kPi) * kEdgeSigma;
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        for (std::size_t k = FlatIndex(y0, W); k < FlatIndex(y1, W); ++k)
            e.d[k] = static_cast<float>(gain * std::sqrt(e.d[k] / 3.0));
    });
    return e;
}

double EdgeNoise(double dNoise) {
    // One gradient component's gain for independent pixels: the smoothed central difference
    // across, the Gaussian along.
    const std::vector<double> g = GaussTaps();
    double across = 0.0, along = 0.0;
    for (int k = -kRadius - 1; k <= kRadius + 1; ++k) {
        const auto tap = [&](int i) {
            return i < -kRadius || i > kRadius ? 0.0 : g[static_cast<std::size_t>(i + kRadius)];
        };
        const double dk = 0.5 * (tap(k - 1) - tap(k + 1));
        across += dk * dk;
        along += tap(k) * tap(k);
    }
    const double gain = std::sqrt(2.0 * kPi) * kEdgeSigma * std::sqrt(across * along);
    // Along a line, the smoothed pixels are correlated over about 2 sqrt(pi) sigma of them.
    return dNoise * gain * std::sqrt(2.0 * std::sqrt(kPi) * kEdgeSigma);
}

Picture LightPicture(const Picture& dark, int nThreads) {
    Picture l;
    l.W = dark.W;
    l.H = dark.H;
    l.d.resize(dark.d.size());
    ParallelFor(dark.H, nThreads, [&](int y0, int y1) {
        for (std::size_t k = FlatIndex(y0, dark.W); k < FlatIndex(y1, dark.W); ++k)
            l.d[k] = 255.0f - dark.d[k];
    });
    return l;
}

}  // namespace finder
