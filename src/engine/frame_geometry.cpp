#include "engine/frame_geometry.h"

#include <cmath>
#include <cstdint>

int ClipLineToRect(const PointD corners[4], double a, double b, double c, double& x1, double& y1,
                   double& x2, double& y2) {
    double f[4];
    for (int i = 0; i < 4; ++i)
        f[i] = a * corners[i].x + b * corners[i].y + c;
    int nFound = 0;
    for (int i = 0; i < 4 && nFound < 2; ++i) {
        const int j = (i + 1) % 4;
        if (f[i] * f[j] > 0) continue;
        // Both ends on the line make the ratio 0 / 0; take the first corner.
        const double d = f[i] - f[j];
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
    if (dx < 0) theta = pi - theta;
    return theta;
}
