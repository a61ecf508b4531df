/*
 * Decides whether a picture, two points and the settings define a transform, and does the plane
 * geometry that such a frame needs. CheckFrame gives the first reason against a frame and
 * FrameRefusalText words it; both take the smallest rough step from TransformMinRoughStep, so test
 * and message agree. ImageCornersAroundOrigin lists corners in the order whose edges
 * ClipLineToRect walks, relative to the origin, so a line clipped against them needs coefficients
 * in those coordinates too.
 */
#include "engine/frame_geometry.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "platform/format.h"

namespace {

// 0, or a size the arithmetic handles without subnormal or overflowing intermediates.
bool LengthInRange(double v) {
    // Negative values and NaN fail here as well, but CheckFrame has already refused them with
    // reasons of their own.
    return v == 0.0 || (v >= kTransformMinLength && v <= kTransformMaxLength);
}

std::string RangeText(const char* what) {
    return FormatText("the %s must be 0 or have a size between %g and %g pixels", what,
                      kTransformMinLength, kTransformMaxLength);
}

}  // namespace

std::optional<FrameRefusal> CheckFrame(int nWidth, int nHeight, const CPoint& ptOrigin,
                                       const CPoint& ptAxis, const TransformParams& params) {
    using R = FrameRefusal;
    // Comes first so that TransformMinRoughStep below gets a picture with positive sides.
    if (nWidth <= 0 || nHeight <= 0) return R::kNoPicture;
    // NaN compares false with everything, so it would slip past the sign and rough-step tests and
    // be reported as a range error.
    if (!std::isfinite(params.dStep) || !std::isfinite(params.dLineWidth)) return R::kNotFinite;
    // 64 bits: the coordinates are checked only below, and their differences need 33 bits.
    const std::int64_t dx = std::int64_t{ptAxis.x} - ptOrigin.x;
    const std::int64_t dy = std::int64_t{ptAxis.y} - ptOrigin.y;
    if (dx == 0 && dy == 0) return R::kSamePoints;
    for (const int c : {ptOrigin.x, ptOrigin.y, ptAxis.x, ptAxis.y})
        if (c < -kMaxCoordinate || c > kMaxCoordinate) return R::kFarCoordinate;
    // |dx|, |dy| <= 2^30 now, so the squares cannot overflow 64 bits.
    if (dx * dx + dy * dy > INT_MAX) return R::kPointsFarApart;
    // The settings offer 0 and up; the sign would only mirror the walk or square away.
    if (params.dStep < 0.0 || params.dLineWidth < 0.0) return R::kNegativeLength;
    // Only the rough method needs a step above 0; with high precision a step of 0 passes, since
    // LengthInRange accepts it.
    if (params.bHighPrecision == 0) {
        if (params.dStep == 0.0) return R::kZeroStep;
        if (params.dStep < TransformMinRoughStep(nWidth, nHeight)) return R::kStepTooSmall;
    }
    if (!LengthInRange(params.dStep)) return R::kStepRange;
    if (!LengthInRange(params.dLineWidth)) return R::kLineWidthRange;
    return std::nullopt;
}

// The size matters only for kStepTooSmall and must be the one CheckFrame was given, or the text
// quotes another picture's limit.
std::string FrameRefusalText(FrameRefusal why, int nWidth, int nHeight) {
    switch (why) {
        case FrameRefusal::kNoPicture:
            return "there is no image to transform";
        case FrameRefusal::kNotFinite:
            return "the step and the line width must be finite numbers";
        case FrameRefusal::kSamePoints:
            return "the origin point and the axis point are the same pixel, so the X axis has no "
                   "direction";
        case FrameRefusal::kFarCoordinate:
            return "the coordinates of the points must lie between -" +
                   std::to_string(kMaxCoordinate) + " and " + std::to_string(kMaxCoordinate);
        // With dy = 0, dx = 46340 still fits (2147395600) while 46341 does not (2147488281).
        case FrameRefusal::kPointsFarApart:
            return "the origin point and the axis point are too far apart";
        case FrameRefusal::kNegativeLength:
            return "the step and the line width must be 0 or more";
        case FrameRefusal::kZeroStep:
            return "the step is 0, so the rough method would never move along a line";
        case FrameRefusal::kStepTooSmall:
            // The limit is rounded up so that the printed step is itself accepted: 0.12341 is
            // shown as 0.1235, where plain rounding would give 0.1234, which is refused.
            return FormatText(
                "the step is too small for this picture: the rough method walks at most %d "
                "positions per pixel of the diagonal, so the smallest step allowed for this "
                "picture is %.4f pixels",
                kMaxRoughWalkPerPixel,
                std::ceil(TransformMinRoughStep(nWidth, nHeight) * 1e4) / 1e4);
        case FrameRefusal::kStepRange:
            return RangeText("step");
        case FrameRefusal::kLineWidthRange:
            return RangeText("line width");
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return "the frame defines no transform";
}

int ClipLineToRect(const PointD corners[4], double a, double b, double c, double& x1, double& y1,
                   double& x2, double& y2) {
    double f[4];
    // The sign of f tells on which side of the line a corner lies, and its size grows in
    // proportion to the distance.
    for (int i = 0; i < 4; ++i)
        f[i] = a * corners[i].x + b * corners[i].y + c;
    int nFound = 0;
    for (int i = 0; i < 4 && nFound < 2; ++i) {
        const int j = (i + 1) % 4;
        if (f[i] * f[j] > 0) continue;
        // Both ends on the line make the ratio 0 / 0; take the first corner.
        const double d = f[i] - f[j];
        // The signs differ or one value is 0, so t stays within 0 to 1: f = 3 and -1 give d = 4
        // and t = 0.75, three quarters of the way to corner j.
        const double t = d == 0.0 ? 0.0 : std::fabs(f[i] / d);
        const double x = (1 - t) * corners[i].x + t * corners[j].x;
        const double y = (1 - t) * corners[i].y + t * corners[j].y;
        if (nFound == 0) {
            x1 = x;
            y1 = y;
        } else {
            x2 = x;
            y2 = y;
        }
        ++nFound;
    }
    return nFound;
}

void ImageCornersAroundOrigin(const CPoint& ptOrigin, const CSize& size, PointD corners[4]) {
    const double ox = ptOrigin.x, oy = ptOrigin.y;
    // With a width of 100 and the origin at x = 30 the corners span -30 to 69.9999; adding the
    // origin back and truncating gives column 99, not 100.
    corners[0] = {-ox, -oy};
    corners[1] = {-ox, size.cy - 0.0001 - oy};
    corners[2] = {size.cx - 0.0001 - ox, size.cy - 0.0001 - oy};
    corners[3] = {size.cx - 0.0001 - ox, -oy};
}

double AxisDirection(const CPoint& ptOrigin, const CPoint& ptAxis) {
    // Wider than int so that far-apart points do not overflow; the same value where int fits.
    const std::int64_t dx = std::int64_t{ptAxis.x} - ptOrigin.x;
    const std::int64_t dy = std::int64_t{ptAxis.y} - ptOrigin.y;
    const std::int64_t s = dx * dx + dy * dy;
    const double pi = std::acos(-1.0);
    double theta = std::asin(static_cast<double>(dy) / std::sqrt(static_cast<double>(s)));
    // asin covers only -pi/2 to pi/2, the half with dx >= 0, so the other half is mirrored: dx =
    // dy = -1 gives -pi/4, then 5 pi/4. The result therefore runs from -pi/2 to below 3 pi/2,
    // unlike atan2's range.
    if (dx < 0) theta = pi - theta;
    return theta;
}
