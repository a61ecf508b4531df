#include "engine/finder_edges.h"

#include <algorithm>
#include <atomic>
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

// Rows of the edge picture are made in blocks of this many, each from its own few rows of
// the original, so that the channels' scratch stays in the cache and no whole-picture
// channel is ever made.
constexpr int kBlockRows = 32;

// One block's scratch: the original's colours over the block and its reach, one channel
// smoothed along rows, then along columns.
struct BlockScratch {
    std::vector<std::uint32_t> colour;
    std::vector<float> along, across;
};

// The rows of one block a step needs: [s0, s1) smoothed across (the gradient's reach), and
// [r0, r1) smoothed along (the Gaussian's beyond them).
struct BlockRows {
    int W, H, y0, y1, s0, s1, r0, r1;
};

// Channel c of rows r0 .. r1 - 1, smoothed along the rows, the borders repeated.
void SmoothAlong(const BlockRows& r, int c, const std::vector<double>& g, BlockScratch& b,
                 std::vector<float>& ch) {
    const int W = r.W;
    for (int y = r.r0; y < r.r1; ++y) {
        // The channel's row with its borders repeated kRadius beyond both ends.
        const std::uint32_t* in = b.colour.data() + FlatIndex(y - r.r0, W);
        for (int x = -kRadius; x < W + kRadius; ++x)
            ch[static_cast<std::size_t>(x + kRadius)] =
                static_cast<float>(in[std::clamp(x, 0, W - 1)] >> (8 * c) & 0xff);
        float* out = b.along.data() + FlatIndex(y - r.r0, W);
        for (int x = 0; x < W; ++x) {
            double s = 0.0;
            for (int k = -kRadius; k <= kRadius; ++k)
                s += g[static_cast<std::size_t>(k + kRadius)] *
                     ch[static_cast<std::size_t>(x + k + kRadius)];
            out[x] = static_cast<float>(s);
        }
    }
}

// Rows s0 .. s1 - 1 of the along-smoothed channel, smoothed across, the borders repeated.
void SmoothAcross(const BlockRows& r, const std::vector<double>& g, BlockScratch& b) {
    const int W = r.W;
    for (int y = r.s0; y < r.s1; ++y) {
        const float* rows[2 * kRadius + 1];
        for (int k = -kRadius; k <= kRadius; ++k)
            rows[k + kRadius] = b.along.data() + FlatIndex(std::clamp(y + k, 0, r.H - 1) - r.r0, W);
        float* out = b.across.data() + FlatIndex(y - r.s0, W);
        for (int x = 0; x < W; ++x) {
            double s = 0.0;
            for (int k = -kRadius; k <= kRadius; ++k)
                s += g[static_cast<std::size_t>(k + kRadius)] * rows[k + kRadius][x];
            out[x] = static_cast<float>(s);
        }
    }
}

// Adds channel c's squared central-difference gradient to e's rows y0 .. y1 - 1 (the first
// channel sets them).
void AddGradient(const BlockRows& r, int c, const BlockScratch& b, float* e) {
    const int W = r.W;
    for (int y = r.y0; y < r.y1; ++y) {
        const float* mid = b.across.data() + FlatIndex(y - r.s0, W);
        const float* up = b.across.data() + FlatIndex(std::max(y - 1, 0) - r.s0, W);
        const float* down = b.across.data() + FlatIndex(std::min(y + 1, r.H - 1) - r.s0, W);
        float* out = e + FlatIndex(y, W);
        const auto add = [&](int x, int xa, int xb) {
            const double gx = 0.5 * (mid[xb] - mid[xa]);
            const double gy = 0.5 * (down[x] - up[x]);
            // The first channel's square as 0 + it would be (it is never below 0).
            const float sq = static_cast<float>(gx * gx + gy * gy);
            out[x] = c == 0 ? sq : out[x] + sq;
        };
        add(0, 0, std::min(1, W - 1));
        for (int x = 1; x < W - 1; ++x)
            add(x, x - 1, x + 1);
        if (W > 1) add(W - 1, W - 2, W - 1);
    }
}

// Sets e's rows y0 .. y1 - 1 to the sum of each channel's squared gradient after the Gaussian,
// the borders repeated: the same sums, in the same order, as whole-picture passes would make.
void EdgeBlock(const CDib& dib, const std::vector<double>& g, int y0, int y1, BlockScratch& b,
               float* e) {
    const int W = dib.GetWidth(), H = dib.GetHeight();
    BlockRows r{W, H, y0, y1, std::max(y0 - 1, 0), std::min(y1 + 1, H), 0, 0};
    r.r0 = std::max(r.s0 - kRadius, 0);
    r.r1 = std::min(r.s1 + kRadius, H);
    b.colour.resize(FlatSize(r.r1 - r.r0, W));
    b.along.resize(FlatSize(r.r1 - r.r0, W));
    b.across.resize(FlatSize(r.s1 - r.s0, W));
    dib.ColorRows(CRect(0, r.r0, W, r.r1), b.colour.data(), W);
    std::vector<float> ch(static_cast<std::size_t>(W) + 2 * kRadius);
    for (int c = 0; c < 3; ++c) {
        SmoothAlong(r, c, g, b, ch);
        SmoothAcross(r, g, b);
        AddGradient(r, c, b, e);
    }
}

}  // namespace

Picture EdgePicture(const CDib& original, int nThreads) {
    const int W = original.GetWidth(), H = original.GetHeight();
    Picture e;
    e.W = W;
    e.H = H;
    // Left unset: each block's first channel sets its rows, on the thread that makes them.
    e.d.resize(FlatSize(H, W));
    const std::vector<double> g = GaussTaps();
    // The channels' mean square, so that a grey step of C has the ridge a channel's has.
    const double gain = std::sqrt(2.0 * kPi) * kEdgeSigma;
    const int nBlocks = (H + kBlockRows - 1) / kBlockRows;
    std::atomic<int> next{0};
    ParallelFor(std::min(nThreads, nBlocks), nThreads, [&](int, int) {
        BlockScratch scratch;
        for (int k; (k = next.fetch_add(1)) < nBlocks;) {
            const int y0 = k * kBlockRows, y1 = std::min(H, y0 + kBlockRows);
            EdgeBlock(original, g, y0, y1, scratch, e.d.data());
            for (std::size_t i = FlatIndex(y0, W); i < FlatIndex(y1, W); ++i)
                e.d[i] = static_cast<float>(gain * std::sqrt(e.d[i] / 3.0));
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
