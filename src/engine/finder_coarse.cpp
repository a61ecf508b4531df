#include "engine/finder_coarse.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "engine/column_scheduler.h"
#include "engine/parallel_for.h"

namespace finder {

namespace {

// Columns of the half-turn's margin at both ends of the coarse grid.
constexpr int kMarginColumns = 4;
// The coarse pass works on a picture reduced to about this many pixels.
constexpr double kCoarsePixels = 1.5e5;
// The coarse accumulator's largest size, in cells (4 bytes each).
constexpr std::int64_t kMaxCells = std::int64_t{80} << 20;

// The picture reduced by f (box means), centres in full-size coordinates.
struct Reduced {
    int W = 0, H = 0, f = 1;
    std::vector<float> v;
};

Reduced Reduce(const Picture& pic, int f, int nThreads) {
    Reduced r;
    r.f = f;
    r.W = (pic.W + f - 1) / f;
    r.H = (pic.H + f - 1) / f;
    r.v.assign(FlatSize(r.H, r.W), 0.0f);
    ParallelFor(r.H, nThreads, [&](int y0, int y1) {
        for (int Y = y0; Y < y1; ++Y)
            for (int X = 0; X < r.W; ++X) {
                double s = 0.0;
                int n = 0;
                for (int y = Y * f; y < std::min(pic.H, (Y + 1) * f); ++y)
                    for (int x = X * f; x < std::min(pic.W, (X + 1) * f); ++x, ++n)
                        s += pic.At(x, y);
                r.v[FlatIndex(Y, r.W, X)] = static_cast<float>(s / n);
            }
    });
    return r;
}

// Adds one reduced row's pixels into the rows of the grid their line falls between. Four
// lanes of sums, so that neighbouring pixels landing in the same row do not wait for each
// other's additions.
void AddRow(const float* row, int nW, double b0, double db, std::size_t lane, float* acc) {
    int X = 0;
    for (; X + 4 <= nW; X += 4)
        for (int q = 0; q < 4; ++q) {
            const double b = b0 + (X + q) * db;
            const int k = static_cast<int>(b);
            const float fr = static_cast<float>(b - k);
            const float v = row[X + q];
            float* sum = acc + static_cast<std::size_t>(q) * lane;
            sum[k] += v - v * fr;
            sum[k + 1] += v * fr;
        }
    for (; X < nW; ++X) {
        const double b = b0 + X * db;
        const int k = static_cast<int>(b);
        const float fr = static_cast<float>(b - k);
        acc[static_cast<std::size_t>(k)] += row[X] - row[X] * fr;
        acc[static_cast<std::size_t>(k) + 1] += row[X] * fr;
    }
}

// One column of the grid: the sums of every reduced pixel, then each row's mean over the
// number of reduced pixels on its line (its chord through their cells).
bool Column(const Reduced& red, const LineFrame& frame, double minCount, int i,
            std::atomic<int>& nStop, std::vector<float>& acc, Coarse& cg) {
    const std::size_t lane = static_cast<std::size_t>(cg.nR) + 2;
    acc.assign(4 * lane, 0.0f);
    const double ox = frame.ox(), oy = frame.oy();
    const double phi = frame.alpha() - (cg.a0 + i * cg.da) * kPi / kDeg;
    const double sp = std::sin(phi), cp = std::cos(phi);
    const double half = (red.f - 1) * 0.5;
    const double db = -red.f * sp / cg.dr;
    for (int Y = 0; Y < red.H; ++Y) {
        if (nStop.load(std::memory_order_relaxed)) return false;
        const double py = Y * red.f + half - oy;
        // Row position of the line through each pixel, in rows of the grid.
        const double b0 = ((py * cp - (half - ox) * sp) - cg.r0) / cg.dr;
        AddRow(red.v.data() + FlatIndex(Y, red.W), red.W, b0, db, lane, acc.data());
    }
    // The reduced pixels' cells span this rectangle of the picture.
    const double cellX1 = red.f * red.W - 0.5, cellY1 = red.f * red.H - 0.5;
    float* out = cg.mean.data() + FlatIndex(i, cg.nR);
    for (int j = 0; j < cg.nR; ++j) {
        const double rho = cg.r0 + j * cg.dr;
        double t0, t1;
        if (!ClipToRect({ox - rho * sp, oy + rho * cp}, {cp, sp}, -0.5, cellX1, -0.5, cellY1, &t0,
                        &t1))
            continue;
        const double count = (t1 - t0) / red.f;
        if (count < minCount) continue;
        const std::size_t jj = static_cast<std::size_t>(j);
        const double sum =
            double(acc[jj]) + acc[jj + lane] + acc[jj + 2 * lane] + acc[jj + 3 * lane];
        out[j] = static_cast<float>(sum / count);
    }
    return true;
}

// A local maximum of its 3 x 3 neighbourhood; ties go to the first in scan order.
bool IsPeak(const Coarse& cg, int i, int j, float v) {
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj) {
            if (!di && !dj) continue;
            const float w = cg.At(i + di, j + dj);
            if (std::isnan(w)) continue;
            const bool before = di < 0 || (di == 0 && dj < 0);
            if (before ? w >= v : w > v) return false;
        }
    return true;
}

// The peaks of columns c0 .. c1 - 1 (inner columns), scored by their height above the median
// of their column nearby.
void PeaksOfColumns(const Coarse& cg, int c0, int c1, std::vector<Candidate>* pOut) {
    std::vector<double> win;
    for (int i = c0; i < c1; ++i)
        for (int j = 1; j < cg.nR - 1; ++j) {
            const float v = cg.At(i, j);
            if (std::isnan(v) || !IsPeak(cg, i, j, v)) continue;
            win.clear();
            for (int q = std::max(0, j - 16); q <= std::min(cg.nR - 1, j + 16); ++q)
                if (!std::isnan(cg.At(i, q))) win.push_back(cg.At(i, q));
            const double score = v - Median(win);
            if (score <= 0) continue;
            pOut->push_back({{cg.a0 + i * cg.da, cg.r0 + j * cg.dr}, score});
        }
}

}  // namespace

std::string PlanCoarse(const Picture& pic, const LineFrame& frame, const LineFinderSettings& s,
                       Coarse* pGrid) {
    const int W = pic.W, H = pic.H;
    Coarse& cg = *pGrid;
    // The picture reduced to about kCoarsePixels, angles f columns apart.
    cg.f = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(W) * H / kCoarsePixels))));
    cg.da = cg.f * s.dAngleStep;
    cg.a0 = -90.0 - kMarginColumns * cg.da;
    // Counted in doubles first: a tiny angle step would overflow an int.
    const double dColumns = std::ceil(kDeg / cg.da) + 2 * kMarginColumns + 1;
    if (dColumns > static_cast<double>(kMaxCells))
        return "the angle step is too fine for this picture";
    cg.nA = static_cast<int>(dColumns);
    double rMax = 0.0;
    for (int cx : {0, W - 1})
        for (int cy : {0, H - 1})
            rMax = std::max(rMax, std::hypot(cx - frame.ox(), cy - frame.oy()));
    cg.dr = cg.f;
    const int nHalf = static_cast<int>(std::ceil(rMax / cg.dr)) + 3;
    cg.nR = 2 * nHalf + 1;
    cg.r0 = -nHalf * cg.dr;
    if (static_cast<std::int64_t>(cg.nA) * cg.nR > kMaxCells)
        return "the angle step is too fine for this picture";
    return std::string();
}

bool AccumulateCoarse(const Picture& pic, const LineFrame& frame, double dMinChord, int nThreads,
                      std::atomic<int>& nStop, ITransformProgress* pProgress, Coarse* pGrid) {
    Coarse& cg = *pGrid;
    const Reduced red = Reduce(pic, cg.f, nThreads);
    cg.mean.assign(FlatSize(cg.nA, cg.nR), std::numeric_limits<float>::quiet_NaN());
    const double minCount = dMinChord / cg.f;
    std::vector<std::vector<float>> scratch(static_cast<std::size_t>(nThreads));
    auto column = [&](int t, int i, int) {
        return Column(red, frame, minCount, i, nStop, scratch[static_cast<std::size_t>(t)], cg);
    };
    RunColumnsInOrder(cg.nA, nThreads, cg.nA, 1, nStop, pProgress, column, [](int, int) {});
    return nStop.load() == 0;
}

std::vector<Candidate> CoarsePeaks(const Coarse& cg, const LineFinderSettings& s, std::size_t nKeep,
                                   int nThreads) {
    std::vector<Candidate> cands;
    std::mutex m;
    ParallelFor(cg.nA - 2, nThreads, [&](int c0, int c1) {
        std::vector<Candidate> mine;
        PeaksOfColumns(cg, c0 + 1, c1 + 1, &mine);
        const std::lock_guard lock(m);
        cands.insert(cands.end(), mine.begin(), mine.end());
    });
    std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        if (a.fl.a != b.fl.a) return a.fl.a < b.fl.a;
        return a.fl.rho < b.fl.rho;
    });
    std::vector<Candidate> kept;
    // By what the grid resolves, not by the user's radii: a line suppressed for a stronger
    // neighbour must still be refined, or the arms that cross it stand in for it.
    const double coarseAngle = std::max(2 * s.dAngleStep, 1.01 * cg.da);
    const double coarseOffset = std::max(2.0, 1.01 * cg.dr);
    for (const Candidate& c : cands) {
        if (kept.size() >= nKeep) break;
        bool near = false;
        for (const Candidate& k : kept)
            if (Near(c.fl, k.fl, coarseAngle, coarseOffset)) {
                near = true;
                break;
            }
        if (!near) kept.push_back(c);
    }
    // On a reduced picture, parallel lines a few pixels apart share one coarse peak: seed the
    // refinement on both sides of each peak too. Seeds that climb back to the same line are
    // suppressed like any other duplicate.
    if (cg.f > 1) {
        const std::size_t n = kept.size();
        for (std::size_t k = 0; k < n; ++k)
            for (const double side : {-1.0, 1.0}) {
                Candidate c = kept[k];
                c.fl.rho += side * 1.5 * cg.f;
                c.score *= 0.5;
                kept.push_back(c);
            }
    }
    return kept;
}

}  // namespace finder
