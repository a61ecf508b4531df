// The line transform, fast and exact: the same sums in the same order as scanning every sample
// and every grid point, but each visited only where it can count.
#include "engine/line_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "engine/frame_geometry.h"
#include "engine/transform_frame.h"
#include "platform/flat_index.h"
#include "platform/format.h"

using transform_detail::kWriteBlock;
using transform_detail::RunSetup;

namespace {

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
double EstimatedWork(const RunSetup& f, const TransformParams& params) {
    const double lines = static_cast<double>(f.W) * f.H;
    if (params.bHighPrecision == 0) {
        const double diag = std::hypot(static_cast<double>(f.W), static_cast<double>(f.H));
        return lines * (8.0 + diag / std::fabs(params.dStep));
    }
    const double tstep = TransformGridStep(params.dStep);
    const double nx = std::ceil(f.W / tstep), ny = std::ceil(f.H / tstep);
    const double across = std::min(ny, 2.0 * std::fabs(params.dLineWidth) / tstep + 1.0);
    return lines * (8.0 + nx * (1.0 + 4.0 * across));
}

// Checks the inputs and derives the frame; false with the refusal in *pRefusal.
bool Prepare(const CDib& original, int nBitCount, const CPoint& ptOrigin, const CPoint& ptAxis,
             const TransformParams& params, int nThreads, RunSetup& f, TransformResult* pRefusal) {
    const int nWidth = original.IsEmpty() ? 0 : original.GetWidth();
    const int nHeight = original.IsEmpty() ? 0 : original.GetHeight();
    if (const auto why = CheckFrame(nWidth, nHeight, ptOrigin, ptAxis, params)) {
        *pRefusal = Refuse(FrameRefusalText(*why, nWidth, nHeight));
        return false;
    }
    f.W = original.GetWidth();
    f.H = original.GetHeight();
    f.L = TransformMaxLevel(nBitCount);
    f.ox = ptOrigin.x;
    f.oy = ptOrigin.y;
    f.nMode = params.nMode;
    f.alpha = AxisDirection(ptOrigin, ptAxis);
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
    if (result.IsEmpty()) return Refuse(FrameRefusalText(FrameRefusal::kNoPicture, 0, 0));
    RunSetup f;
    if (TransformResult refusal;
        !Prepare(original, result.GetBitCount(), ptOrigin, ptAxis, params, nThreads, f, &refusal))
        return refusal;
    const bool bPrecise = params.bHighPrecision != 0;

    try {
        transform_detail::ResultWriter writer(result);
        if (bPrecise)
            transform_detail::RunPreciseMethod(f, original, writer, params.dStep, params.dLineWidth,
                                               nStop, pProgress);
        else
            transform_detail::RunRoughMethod(f, original, writer, params.dStep, nStop, pProgress);
        return Finish(nStop);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the transform", nStop.load());
    }
}

TransformResult RunLineTransformValues(const CDib& original, int nBitCount, const CPoint& ptOrigin,
                                       const CPoint& ptAxis, const TransformParams& params,
                                       double* pOut, std::atomic<int>& nStop,
                                       ITransformProgress* pProgress, int nThreads) {
    RunSetup f;
    if (TransformResult refusal;
        !Prepare(original, nBitCount, ptOrigin, ptAxis, params, nThreads, f, &refusal))
        return refusal;
    try {
        // Column by column as the methods compute them, then turned into rows.
        std::vector<double> acc(FlatSize(f.W, f.H), 0.0);
        if (params.bHighPrecision == 0)
            transform_detail::RunRoughValues(f, original, params.dStep, acc.data(), nStop,
                                             pProgress);
        else
            transform_detail::RunPreciseValues(f, original, params.dStep, params.dLineWidth,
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
