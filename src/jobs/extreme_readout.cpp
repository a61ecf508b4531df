#include "jobs/extreme_readout.h"

#include <cmath>

#include "engine/line_transform.h"
#include "platform/format.h"

namespace {

bool FitsInt(double v) {
    return v > -2147483648.0 && v < 2147483648.0;
}

}  // namespace

ExtremeReadout ReadExtreme(const CPoint& ptExtreme, const CPoint& ptOrigin, const CPoint& ptAxis,
                           int nMode, const CSize& sizeOriginal, const CDib* pResult) {
    ExtremeReadout r;
    if (ptExtreme.x < 0) return r;
    if (ptOrigin.x < 0) {
        r.status = ExtremeReadout::Status::kNoOrigin;
        return r;
    }
    r.status = ExtremeReadout::Status::kDone;
    const int W = sizeOriginal.cx;
    const int ex = ptExtreme.x, ey = ptExtreme.y, ox = ptOrigin.x, oy = ptOrigin.y;
    const double pi = std::acos(-1.0);

    const int xc = W / 2;
    const double u = static_cast<double>(ex - xc) / W;
    const double theta = -u * pi;

    const int v = ey - oy;
    const double rho = nMode == MODE_INTERCEPT ? v * std::cos(theta) : static_cast<double>(v);

    if (ptAxis.x >= 0 && ptAxis != ptOrigin) {
        const double phi = AxisDirection(ptOrigin, ptAxis) + theta;
        PointD corners[4];
        ImageCornersAroundOrigin(ptOrigin, sizeOriginal, corners);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (ClipLineToRect(corners, std::sin(phi), -std::cos(phi), rho, x1, y1, x2, y2) == 2 &&
            FitsInt(x1) && FitsInt(y1) && FitsInt(x2) && FitsInt(y2)) {
            r.rcLine = CRect(static_cast<int>(x1) + ox, static_cast<int>(y1) + oy,
                             static_cast<int>(x2) + ox, static_cast<int>(y2) + oy);
            r.bLine = true;
        }
    }

    const COLORREF cr = pResult ? pResult->GetPixelColor(ptExtreme) : 0;
    r.nValue = (GetRValue(cr) + GetGValue(cr) + GetBValue(cr)) / 3;

    r.dAngle = u * 180;
    r.dDistance = -v;
    r.strPos =
        FormatText("極点(%d, %d)=(%.3lf deg, %.1lf px)          ", ex, ey, r.dAngle, r.dDistance);
    r.strValue = FormatText("極点の値 = %d       ", r.nValue);
    return r;
}
