#include "engine/finder_edges.h"

#include <cmath>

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

// The picture smoothed along rows then columns, the borders repeated.
std::vector<float> Smoothed(const Picture& pic, int nThreads) {
    const std::vector<double> g = GaussTaps();
    const int W = pic.W, H = pic.H;
    std::vector<float> rows(FlatSize(H, W)), out(FlatSize(H, W));
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x) {
                double v = 0.0;
                for (int k = -kRadius; k <= kRadius; ++k)
                    v += g[static_cast<std::size_t>(k + kRadius)] *
                         pic.At(std::clamp(x + k, 0, W - 1), y);
                rows[FlatIndex(y, W, x)] = static_cast<float>(v);
            }
    });
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x) {
                double v = 0.0;
                for (int k = -kRadius; k <= kRadius; ++k)
                    v += g[static_cast<std::size_t>(k + kRadius)] *
                         rows[FlatIndex(std::clamp(y + k, 0, H - 1), W, x)];
                out[FlatIndex(y, W, x)] = static_cast<float>(v);
            }
    });
    return out;
}

}  // namespace

Picture EdgePicture(const Picture& dark, int nThreads) {
    const int W = dark.W, H = dark.H;
    std::vector<float> s = Smoothed(dark, nThreads);
    Picture e;
    e.W = W;
    e.H = H;
    e.d.assign(FlatSize(H, W), 0.0f);
    const double gain = std::sqrt(2.0 * kPi) * kEdgeSigma;
    ParallelFor(H, nThreads, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < W; ++x) {
                const auto at = [&](int px, int py) {
                    return double(
                        s[FlatIndex(std::clamp(py, 0, H - 1), W, std::clamp(px, 0, W - 1))]);
                };
                const double gx = 0.5 * (at(x + 1, y) - at(x - 1, y));
                const double gy = 0.5 * (at(x, y + 1) - at(x, y - 1));
                e.d[FlatIndex(y, W, x)] = static_cast<float>(gain * std::hypot(gx, gy));
            }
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
