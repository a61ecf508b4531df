// The extreme marker read back as a line of the original image: the column gives the angle,
// the row the offset from the origin, and the line is clipped to the original image.
// Plain arithmetic, no user interface: the view stores what ReadExtreme returns.
#pragma once

#include <string>

#include "image/dib.h"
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

inline constexpr const char* kNoOriginMessage = "元画像上での原点が不明のため、計算できません";

struct ExtremeReadout {
    enum class Status {
        kNoMarker,  // the marker is unset: clear the line only
        kNoOrigin,  // the origin is unset: show kNoOriginMessage and change nothing
        kDone,      // store the line and both texts
    };
    Status status = Status::kNoMarker;
    CRect rcLine{-1, -1, -1, -1};  // m_rcExtremeLine as x1, y1, x2, y2; all -1 for no line
    bool bLine = false;
    double dAngle = 0.0;     // degrees, counter-clockwise on screen
    double dDistance = 0.0;  // pixels, positive above the origin's row
    int nValue = 0;          // (R + G + B) / 3 of the result pixel under the marker
    std::string strPos;      // m_strExtremePos
    std::string strValue;    // m_strExtremeValue
};

// nMode MODE_INTERCEPT reads the row as the Y intercept, anything else as the distance from the
// origin.
// sizeOriginal is the original image's size; pResult (may be null) gives the value.
// There is no line when the axis point is unset or on the origin, or when the line misses
// the image.
ExtremeReadout ReadExtreme(const CPoint& ptExtreme, const CPoint& ptOrigin, const CPoint& ptAxis,
                           int nMode, const CSize& sizeOriginal, const CDib* pResult);
