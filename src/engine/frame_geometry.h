// The frame's geometry on the original image: the direction of the X axis, the image's corners
// around the origin, and where a line crosses them. Shared by the marker's read-out, the
// document's axis lines and the line finder.
#pragma once

#include "platform/wintypes.h"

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

// Direction from the origin to the axis point in radians, from +x towards +y (clockwise on
// screen). Not a number when the two points coincide.
double AxisDirection(const CPoint& ptOrigin, const CPoint& ptAxis);
