// The line finder's sampling stage: the picture as darkness per pixel, its noise, and the mean
// darkness along a line by either of the transform's methods.
#pragma once

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "engine/finder_geometry.h"
#include "engine/line_finder.h"
#include "image/dib.h"
#include "platform/flat_index.h"

namespace finder {

// An allocator for pictures' pixels: the values are left unset (the passes that fill a picture
// touch its pages first, on many threads, rather than one thread zeroing them), and large
// blocks are 2 MB aligned and offered huge pages, which the system may refuse quietly.
template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLarge) return static_cast<T*>(::operator new(bytes));
        const std::size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
        void* p = std::aligned_alloc(kHuge, whole);
        if (!p) throw std::bad_alloc();
        madvise(p, whole, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kLarge)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept {
        return true;
    }

private:
    static constexpr std::size_t kHuge = std::size_t{2} << 20;
    static constexpr std::size_t kLarge = 2 * kHuge;
};

// The picture as darkness (or lightness) per pixel, 0 .. 255: 255 less the mean of R, G and B.
// Pixel centres lie on integer coordinates.
class Picture {
public:
    int W = 0, H = 0;
    std::vector<float, PixelAllocator<float>> d;

    void Load(const CDib& dib, bool bLight, int nThreads);
    float At(int x, int y) const { return d[FlatIndex(y, W, x)]; }
    bool Inside(Vec p) const { return p.x >= 0 && p.y >= 0 && p.x <= W - 1 && p.y <= H - 1; }
    // Bilinear value at a point inside; *pSq gets the sum of the squared weights.
    double Bilinear(Vec p, double* pSq = nullptr) const;
    // Gaussian-weighted value at a point inside or up to half a pixel beyond the centres, the
    // picture mirrored about its outermost pixels (sigma 0.5 px, six taps, so the cut tails
    // weigh nothing); *pSq gets the sum of the squared normalised weights. Unlike the bilinear
    // value, a line's mean then varies smoothly with its offset and turn, so lines along the
    // pixel grid are not pulled onto pixel centres.
    double Smooth(Vec p, double* pSq) const;
    // Robust noise of single pixels: the spread of each pixel less the mean of its four
    // neighbours, which flat ground and straight edges leave near zero.
    // At least the rounding's noise of a picture of few grey levels (a 4-bit scan's), whose
    // neighbours are mostly equal.
    double Noise(int nThreads) const;
    // The rounding's noise: the usual step between the grey levels used, over sqrt(12); pixels
    // step apart on both axes are read.
    double QuantumNoise(int step) const;
    // Whether the picture is black and white only (a 1-bit scan), whose lines' edges are
    // staircases; read on a sub-grid.
    bool TwoLevels() const;
};

// How far beyond the outermost pixels' centres a line mean reads the mirrored picture: far
// enough that a line on the outermost row, turned a little, keeps its whole chord (and so
// loses darkness, as one inside would).
constexpr double kMirrorReach = 0.5;

// Where line l lies within kMirrorReach of pic's pixel centres.
inline bool ClipToCells(const Line& l, const Picture& pic, double* t0, double* t1) {
    return ClipToRect(l.c, l.u, -kMirrorReach, pic.W - 1 + kMirrorReach, -kMirrorReach,
                      pic.H - 1 + kMirrorReach, t0, t1);
}

// One line mean: the value, and the factor that turns the pixel noise's variance into the
// mean's (independent pixels).
struct LineMean {
    double value = 0.0;
    double varFactor = 0.0;
    bool ok = false;
};

// Line means on one picture with the transform's method, step and line width. Lines whose
// chord through the picture is shorter than dMinChord have no mean.
class Sampler {
public:
    Sampler(const Picture& pic, const LineFinderSettings& s, double dMinChord);

    // pMask (may be null): lines whose neighbourhood (within dMask px) is left out.
    LineMean Mean(const Line& l, const std::vector<Line>* pMask = nullptr,
                  double dMask = 0.0) const;
    // The rough method's mean over t0 .. t1 along l whatever its chord (the high-precision
    // method's as Mean): the 5 x 5 means of a climb share one extent, so that a chord's end
    // passing a corner as the line turns does not change their means.
    LineMean MeanOver(const Line& l, double t0, double t1) const;
    const Picture& Pic() const { return m_pic; }
    double MinChord() const { return m_dMinChord; }

private:
    struct Mask {
        const std::vector<Line>* pLines;
        double dRadius;
        bool Covers(Vec p) const;
    };
    // The rough method: samples m_dStep apart both ways from the line's point.
    LineMean Walk(const Line& l, const Mask& mask) const;
    LineMean WalkOver(const Line& l, double t0, double t1, const Mask& mask) const;
    // The high-precision method: the grid points within the line width, Gaussian-weighted by
    // their distance from the line.
    LineMean Gaussian(const Line& l, const Mask& mask) const;
    // Weighted sums of the high-precision mean.
    struct Sums {
        double sw = 0.0, swv = 0.0, sww = 0.0;
    };
    // Adds the grid points across the line at major-axis position a (the line at minor
    // position mc, the points within lo .. hi).
    void AddAcross(int a, double mc, double lo, double hi, double scale, bool bAlongX,
                   const Mask& mask, Sums* pSums) const;

    static constexpr int kWeights = 1024;
    const Picture& m_pic;
    bool m_bHigh;
    double m_dStep, m_dLW;
    int m_nGrid;
    double m_dMinChord;
    double m_weight[kWeights + 1];
};

}  // namespace finder
