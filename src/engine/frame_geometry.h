// The frame's geometry on the original image: whether a frame and its settings define a
// transform at all, the direction of the X axis, the image's corners around the origin, and
// where a line crosses them. Shared by the transform, the line finder, the command sequence,
// the marker's read-out and the document's axis lines.
#pragma once

#include <optional>
#include <string>

#include "engine/line_transform.h"
#include "platform/wintypes.h"

// Keeps every pixel-to-point difference inside an int, and well inside a double's exact
// integers.
inline constexpr int kMaxCoordinate = 1 << 29;

// Why a frame and its settings define no transform; the checks run in this order, and the
// first that fails is the reason.
enum class FrameRefusal {
    kNoPicture,       // the picture is empty
    kNotFinite,       // the step or the line width is not a finite number
    kSamePoints,      // origin and axis point on one pixel: the X axis has no direction
    kFarCoordinate,   // a coordinate beyond +-kMaxCoordinate
    kPointsFarApart,  // dx^2 + dy^2 does not fit a 32-bit int
    kNegativeLength,  // a step or line width below 0
    kZeroStep,        // the rough method with step 0: a walk would never leave its point
    kStepTooSmall,    // the rough method below TransformMinRoughStep: a walk too long
    kStepRange,       // a step neither 0 nor of a size within the transform's lengths
    kLineWidthRange,  // likewise for the line width
};

// The one check of the frame: nothing when a picture of nWidth x nHeight pixels, the two
// points and the settings define a transform, else the first reason against it.
std::optional<FrameRefusal> CheckFrame(int nWidth, int nHeight, const CPoint& ptOrigin,
                                       const CPoint& ptAxis, const TransformParams& params);

// The reason in words, as the engine reports it (the step's limit depends on the picture's
// size).
std::string FrameRefusalText(FrameRefusal why, int nWidth, int nHeight);

struct PointD {
    double x = 0.0;
    double y = 0.0;
};

// Where the line a*x + b*y + c = 0 crosses the quadrilateral's edges P0-P1, P1-P2, P2-P3,
// P3-P0, in that order: the first two crossings go to (x1, y1) and (x2, y2), later ones are
// ignored, and an output without a crossing is left as it was. An edge counts as crossed
// unless the line leaves both its corners strictly on one side. Returns the number of
// outputs written (0, 1 or 2). An edge lying on the line gives its first corner.
int ClipLineToRect(const PointD corners[4], double a, double b, double c, double& x1, double& y1,
                   double& x2, double& y2);

// The image rectangle relative to the origin, as the axis lines and the marker's line clip
// against it: left, bottom, right, top edge in ClipLineToRect's order, the right and bottom
// edges 0.0001 inside the image.
void ImageCornersAroundOrigin(const CPoint& ptOrigin, const CSize& size, PointD corners[4]);

// The axis angle: the direction from the origin to the axis point in radians, from +x towards
// +y (clockwise on screen), dx = 0 counting as dx >= 0. Not a number when the two points
// coincide.
double AxisDirection(const CPoint& ptOrigin, const CPoint& ptAxis);
