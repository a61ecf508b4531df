// The line transform, fast and exact: the same sums in the same order as scanning every sample
// and every grid point, but each visited only where it can count.
#include "engine/line_transform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "engine/transform_frame.h"
#include "platform/flat_index.h"
#include "platform/format.h"

using transform_detail::Frame;
using transform_detail::kWriteBlock;

namespace {

// Keeps every pixel-to-point difference inside an int.
constexpr int kMaxCoordinate = 1 << 29;

// 0, or a size the arithmetic handles without subnormal or overflowing intermediates.
bool LengthInRange(double v) {
    const double a = std::fabs(v);
    return a == 0.0 || (a >= kTransformMinLength && a <= kTransformMaxLength);
}

std::string RangeMessage(const char* what) {
    return FormatText("the %s must be 0 or have a size between %g and %g pixels", what,
                      kTransformMinLength, kTransformMaxLength);
}

TransformResult Refuse(std::string why) {
    TransformResult r;
    r.status = TransformStatus::kRefused;
    r.message = std::move(why);
    return r;
}

TransformResult Fail(std::string why, int nStop) {
    TransformResult r;
    r.status = TransformStatus::kFailed;
    r.nStop = nStop;
    r.message = std::move(why);
    return r;
}

TransformResult Finish(const std::atomic<int>& nStop) {
    TransformResult r;
    r.nStop = nStop.load();
    r.status = r.nStop ? TransformStatus::kStopped : TransformStatus::kDone;
    return r;
}

}  // namespace

int TransformMaxLevel(int nBitCount) {
    // 2^bits as a 32-bit power: 32 bits and more wrap to 0, and 0 - 1 is all ones.
    const std::uint32_t p = nBitCount >= 32 ? 0u : (std::uint32_t{1} << nBitCount);
    return static_cast<int>((p - 1u) & 0xFFu);
}

double TransformMinRoughStep(int nWidth, int nHeight) {
    const double diag = std::hypot(static_cast<double>(nWidth), static_cast<double>(nHeight));
    // A line's two walks cover at most the diagonal, plus P0 twice and the two outside ends.
    return diag / (kMaxRoughWalkPerPixel * diag - 2.0);
}

int TransformGridStep(double dStep) {
    if (!(dStep > 25.0)) return 1;
    const double t = std::trunc(dStep - 24.0);
    return 2 * static_cast<int>(std::min(t, 1073741823.0));
}

namespace {

// Units of work (about one walk position of the rough method each) worth a thread.
constexpr double kWorkPerThread = 250000.0;

// The work of a run, roughly: positions walked, or grid points looked at (each about four
// positions), with a per-line cost for each.
double EstimatedWork(const Frame& f, const TransformParams& params) {
    const double lines = static_cast<double>(f.W) * f.H;
    if (params.m_bHighPrecision == 0) {
        const double diag = std::hypot(static_cast<double>(f.W), static_cast<double>(f.H));
        return lines * (8.0 + diag / std::fabs(params.m_dStep));
    }
    const double tstep = TransformGridStep(params.m_dStep);
    const double nx = std::ceil(f.W / tstep), ny = std::ceil(f.H / tstep);
    const double across = std::min(ny, 2.0 * std::fabs(params.m_dLineWidth) / tstep + 1.0);
    return lines * (8.0 + nx * (1.0 + 4.0 * across));
}

// Checks the inputs and derives the frame; false with the refusal in *pRefusal.
bool Prepare(const CDib& original, int nBitCount, const CPoint& ptOrigin, const CPoint& ptAxis,
             const TransformParams& params, int nThreads, Frame& f, TransformResult* pRefusal) {
    auto refuse = [&](std::string why) {
        *pRefusal = Refuse(std::move(why));
        return false;
    };
    if (original.IsEmpty() || original.GetWidth() <= 0 || original.GetHeight() <= 0)
        return refuse("there is no image to transform");
    if (!std::isfinite(params.m_dStep) || !std::isfinite(params.m_dLineWidth))
        return refuse("the step and the line width must be finite numbers");
    // 64 bits: the coordinates are checked only below, and their differences need 33 bits.
    const std::int64_t dx = static_cast<std::int64_t>(ptAxis.x) - ptOrigin.x;
    const std::int64_t dy = static_cast<std::int64_t>(ptAxis.y) - ptOrigin.y;
    if (dx == 0 && dy == 0)
        return refuse(
            "the origin point and the axis point are the same pixel, so the X axis "
            "has no direction");
    for (const int c : {ptOrigin.x, ptOrigin.y, ptAxis.x, ptAxis.y})
        if (c < -kMaxCoordinate || c > kMaxCoordinate)
            return refuse("the coordinates of the points must lie between -" +
                          std::to_string(kMaxCoordinate) + " and " +
                          std::to_string(kMaxCoordinate));
    // |dx|, |dy| <= 2^30 now, so the squares cannot overflow 64 bits.
    if (dx * dx + dy * dy > INT_MAX)
        return refuse("the origin point and the axis point are too far apart");
    const bool bPrecise = params.m_bHighPrecision != 0;
    if (!bPrecise && params.m_dStep == 0.0)
        return refuse("the step is 0, so the rough method would never move along a line");
    if (!bPrecise) {
        const double dMin = TransformMinRoughStep(original.GetWidth(), original.GetHeight());
        if (std::fabs(params.m_dStep) < dMin)
            return refuse(FormatText(
                "the step is too small for this picture: the rough method walks at most %d "
                "positions per pixel of the diagonal, so the smallest step allowed for this "
                "picture is %.4f pixels",
                kMaxRoughWalkPerPixel, std::ceil(dMin * 1e4) / 1e4));
    }
    if (!LengthInRange(params.m_dStep)) return refuse(RangeMessage("step"));
    if (!LengthInRange(params.m_dLineWidth)) return refuse(RangeMessage("line width"));

    f.W = original.GetWidth();
    f.H = original.GetHeight();
    f.L = TransformMaxLevel(nBitCount);
    f.ox = ptOrigin.x;
    f.oy = ptOrigin.y;
    f.nMode = params.m_nMode;
    {
        const int idx = static_cast<int>(dx), idy = static_cast<int>(dy);
        const double len = std::sqrt(static_cast<double>(idx * idx + idy * idy));
        const double s = std::asin(idy / len);
        f.alpha = idx >= 0 ? s : std::acos(-1.0) - s;
    }
    f.ca = std::cos(f.alpha);
    f.sa = std::sin(f.alpha);

    if (nThreads <= 0) {
        // Every core, but no more threads than the work keeps busy: starting one costs about
        // as much as a few hundred thousand walk positions.
        const double cores = std::max(1u, std::thread::hardware_concurrency());
        nThreads = static_cast<int>(
            std::min(cores, std::max(1.0, EstimatedWork(f, params) / kWorkPerThread)));
    }
    f.nThreads = std::clamp(nThreads, 1, f.W);
    // Enough that a thread the system holds back for a while does not stall the others.
    f.nWindow = std::min(f.W, std::max(8 * f.nThreads, 4 * kWriteBlock));
    return true;
}

}  // namespace

TransformResult RunLineTransform(const CDib& original, CDib& result, const CPoint& ptOrigin,
                                 const CPoint& ptAxis, const TransformParams& params,
                                 std::atomic<int>& nStop, ITransformProgress* pProgress,
                                 int nThreads) {
    if (result.IsEmpty()) return Refuse("there is no image to transform");
    Frame f;
    if (TransformResult refusal;
        !Prepare(original, result.GetBitCount(), ptOrigin, ptAxis, params, nThreads, f, &refusal))
        return refusal;
    const bool bPrecise = params.m_bHighPrecision != 0;

    try {
        transform_detail::ResultWriter writer(result);
        if (bPrecise)
            transform_detail::RunPreciseMethod(f, original, writer, params.m_dStep,
                                               params.m_dLineWidth, nStop, pProgress);
        else
            transform_detail::RunRoughMethod(f, original, writer, params.m_dStep, nStop, pProgress);
        return Finish(nStop);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the transform", nStop.load());
    }
}

TransformResult RunLineTransformValues(const CDib& original, int nBitCount, const CPoint& ptOrigin,
                                       const CPoint& ptAxis, const TransformParams& params,
                                       double* pOut, std::atomic<int>& nStop,
                                       ITransformProgress* pProgress, int nThreads) {
    Frame f;
    if (TransformResult refusal;
        !Prepare(original, nBitCount, ptOrigin, ptAxis, params, nThreads, f, &refusal))
        return refusal;
    try {
        // Column by column as the methods compute them, then turned into rows.
        std::vector<double> acc(FlatSize(f.W, f.H), 0.0);
        if (params.m_bHighPrecision == 0)
            transform_detail::RunRoughValues(f, original, params.m_dStep, acc.data(), nStop,
                                             pProgress);
        else
            transform_detail::RunPreciseValues(f, original, params.m_dStep, params.m_dLineWidth,
                                               acc.data(), nStop, pProgress);
        transform_detail::ParallelFor(f.H, f.nThreads, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j)
                for (int i = 0; i < f.W; ++i)
                    pOut[FlatIndex(j, f.W, i)] = acc[FlatIndex(i, f.H, j)];
        });
        return Finish(nStop);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the transform", nStop.load());
    }
}
