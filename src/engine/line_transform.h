// The line transform: every pixel (i, j) of the result image stands for one straight line of
// the original image (column i its angle to the frame's X axis, row j its offset from the
// origin point), and its grey level says how dark the original is along that line.
//
// Threads: RunLineTransform computes columns on several threads; the rough method writes the
// result in column order from one thread at a time, the high-precision second pass writes it
// in bands of rows in parallel. The caller must not touch either image until it returns. The
// stop word may be set from any thread (or a signal handler) at any time.
#pragma once

#include <atomic>
#include <cmath>
#include <string>

#include "engine/transform_progress.h"
#include "image/dib.h"

// How a result row reads: the codes stored in settings and files.
enum TransformMode : int {
    MODE_INTERCEPT = 0,  // angle and Y intercept
    MODE_DISTANCE = 1,   // angle and distance from the origin (any code other than 0)
};

// The settings' defaults, for the document, the headless hosts and the command line.
inline constexpr int kDefaultTransformMode = MODE_DISTANCE;
inline constexpr int kDefaultHighPrecision = 0;
inline constexpr double kDefaultStep = 10.0;
inline constexpr double kDefaultLineWidth = 2.5;

// A plain value: its fields carry no m_ (see docs/architecture.md).
struct TransformParams {
    int nMode = kDefaultTransformMode;           // a TransformMode
    int bHighPrecision = kDefaultHighPrecision;  // 0 rough method, anything else high precision
    double dStep = kDefaultStep;  // pixels between samples (rough); decides the grid step (high)
    double dLineWidth = kDefaultLineWidth;  // high precision: full width at half maximum
};

enum class TransformStatus {
    kDone,     // every column computed and written
    kStopped,  // the stop word was nonzero at the end; see RunLineTransform for what was written
    kRefused,  // the inputs define no transform; nothing was written
    kFailed,   // not enough memory or threads; nothing was written
};

struct TransformResult {
    TransformStatus status = TransformStatus::kDone;
    int nStop = 0;        // the stop word at the end of the run
    std::string message;  // why, for kRefused and kFailed
    bool Ok() const { return status == TransformStatus::kDone; }
};

// Runs the transform of original into result (normally a blank image of the same size; the
// grey levels go to result's nearest colours, L comes from its bit count, and writes outside
// it are dropped). nThreads <= 0 uses every core; the pixels do not depend on it.
//
// Stop (any nonzero stop word): the rough method leaves a prefix of columns new and the rest as
// they were. The high-precision method ends its first pass after a prefix of columns and still
// writes every pixel, stretching over the reached columns only; pixels of columns not reached
// become 0, and all pixels are 0 when no column was reached.
//
// Refused, writing nothing, for every reason CheckFrame (engine/frame_geometry.h) gives, and
// for an empty result image.
TransformResult RunLineTransform(const CDib& original, CDib& result, const CPoint& ptOrigin,
                                 const CPoint& ptAxis, const TransformParams& params,
                                 std::atomic<int>& nStop, ITransformProgress* pProgress = nullptr,
                                 int nThreads = 0);

// The values before they become grey levels, for callers that want to measure them: pOut
// holds W x H doubles, row by row (pixel (i, j) at j * W + i). The rough method gives L less
// the mean level met along the line before it is truncated (0 where the line's first point
// lies outside the picture); the high-precision method the weighted means of the first pass,
// before the stretch (the border included). L comes from nBitCount, as from the result
// image's depth in RunLineTransform; the refusals are the same. Columns not reached after a
// stop hold 0.
TransformResult RunLineTransformValues(const CDib& original, int nBitCount, const CPoint& ptOrigin,
                                       const CPoint& ptAxis, const TransformParams& params,
                                       double* pOut, std::atomic<int>& nStop,
                                       ITransformProgress* pProgress = nullptr, int nThreads = 0);

// Derived values, shared with the tests.

// Sizes a nonzero step or line width may have.
inline constexpr double kTransformMinLength = 1e-6;
inline constexpr double kTransformMaxLength = 1e9;
// A rough walk reads at most this many positions per line for each pixel of the diagonal.
inline constexpr int kMaxRoughWalkPerPixel = 64;
// The smallest step size the rough method takes on a picture of that size: the one whose
// walks stay within kMaxRoughWalkPerPixel x the diagonal positions per line (about 1/64).
double TransformMinRoughStep(int nWidth, int nHeight);

// Grey level the result may hold at most: the low 8 bits of 2^bits - 1 (1, 15, 255, ...).
int TransformMaxLevel(int nBitCount);
// The high-precision grid step: 1 up to step 25, else 2 * trunc(step - 24).
int TransformGridStep(double dStep);
// The tstep the history text prints for Step: the same rule without the truncation, so a Step
// of 30.5 prints 13.00 while the grid steps 12 pixels. The printed figure is the one the saved
// detail files have always carried; the grid needs whole pixels.
inline double TransformPrintedTstep(double dStep) {
    return dStep > 25.0 ? (dStep - 24.0) * 2 : 1.0;
}
// Angle in radians of result column i of a W-column result, from the frame's X axis towards
// its Y axis: column W/2 (integer division) is 0, column 0 a quarter turn for even W.
inline double TransformColumnAngle(int i, int W) {
    return -std::acos(-1.0) * (i - W / 2) / W;
}
