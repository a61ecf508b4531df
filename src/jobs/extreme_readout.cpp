/*
 * Turns a pixel of a result image back into the straight line of the original image that it stands
 * for. ReadExtreme does this for the one marked pixel: it clips the line to the picture and
 * formats the texts. ResultLineCover only tells whether a pixel's line meets the picture, and
 * splits the work by column so that a search over many rows pays for the trigonometry once. Both
 * take the angle from the column and the offset from the row relative to the origin's row, so the
 * two must stay in step.
 */
#include "jobs/extreme_readout.h"

#include <cmath>

#include "engine/line_transform.h"
#include "platform/format.h"

namespace {

// Guards the casts to int, which are undefined for a double outside the range of int. A NaN fails
// both comparisons and is refused too.
bool FitsInt(double v) {
    return v > -2147483648.0 && v < 2147483648.0;
}

}  // namespace

ResultLineCover::ResultLineCover(const CPoint& ptOrigin, const CPoint& ptAxis, int nMode,
                                 const CSize& sizeOriginal)
    : m_nMode(nMode), m_nWidth(sizeOriginal.cx), m_nOriginY(ptOrigin.y) {
    m_bKnown = ptOrigin.x >= 0 && ptAxis.x >= 0 && ptAxis != ptOrigin && sizeOriginal.cx > 0 &&
               sizeOriginal.cy > 0;
    if (!m_bKnown) return;
    m_dAxis = AxisDirection(ptOrigin, ptAxis);
    ImageCornersAroundOrigin(ptOrigin, sizeOriginal, m_corners);
}

ResultLineCover::Column ResultLineCover::ColumnAt(int nColumn) const {
    // The read-out's line: sin(phi) x - cos(phi) y + rho = 0 around the origin. It crosses the
    // picture while rho lies between minus the corners' largest and smallest sin x - cos y.
    const double theta = TransformColumnAngle(nColumn, m_nWidth);
    const double phi = m_dAxis + theta;
    const double a = std::sin(phi), b = -std::cos(phi);
    double lo = 0.0, hi = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double g = a * m_corners[k].x + b * m_corners[k].y;
        if (k == 0 || g < lo) lo = g;
        if (k == 0 || g > hi) hi = g;
    }
    // The line equation gives rho as minus the corner value, so the largest corner value becomes
    // the low bound. Corner values from -30 to 50 allow rho from -50 to 30.
    return {-hi, -lo, std::cos(theta)};
}

bool ResultLineCover::Meets(const Column& c, int nRow) const {
    const int v = nRow - m_nOriginY;
    // In intercept mode the row offset is measured along the Y axis and is projected onto the
    // line's normal: with a cosine of 0.5, a row 40 below the origin has rho 20, against 40 in the
    // other mode.
    const double rho = m_nMode == MODE_INTERCEPT ? v * c.dCos : static_cast<double>(v);
    return rho >= c.dLow && rho <= c.dHigh;
}

const char* ExtremeReadoutMessage(const ExtremeReadout& r) {
    switch (r.status) {
        case ExtremeReadout::Status::kNoOrigin:
            return kNoOriginMessage;
        case ExtremeReadout::Status::kNoMeasurement:
            return kNoMeasurementMessage;
        default:
            return nullptr;
    }
}

ExtremeReadout ReadExtreme(const CPoint& ptExtreme, const CPoint& ptOrigin, const CPoint& ptAxis,
                           int nMode, const CSize& sizeOriginal, const CDib* pResult) {
    ExtremeReadout r;
    // This marker also has x < 0, so it must be tested before the unset marker below.
    if (ptExtreme == kExtremeNoMeasurement) {
        r.status = ExtremeReadout::Status::kNoMeasurement;
        return r;
    }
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
    // The middle column is angle 0 and the full width spans 180 degrees. With W = 400, column 300
    // gives u = 0.25, theta = -pi/4 and a reported angle of 45.
    const double u = static_cast<double>(ex - xc) / W;
    const double theta = -u * pi;

    const int v = ey - oy;
    const double rho = nMode == MODE_INTERCEPT ? v * std::cos(theta) : static_cast<double>(v);

    if (ptAxis.x >= 0 && ptAxis != ptOrigin) {
        const double phi = AxisDirection(ptOrigin, ptAxis) + theta;
        PointD corners[4];
        ImageCornersAroundOrigin(ptOrigin, sizeOriginal, corners);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Unless the clip returns 2 and both ends fit an int, rcLine stays at -1 and bLine false;
        // the angle, distance and value are still filled in.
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
    // Rows grow downwards, hence the sign: a marker 10 rows above the origin reads 10. Both modes
    // report the row offset, not rho.
    r.dDistance = -v;
    r.strPos =
        FormatText("極点(%d, %d)=(%.3lf deg, %.1lf px)          ", ex, ey, r.dAngle, r.dDistance);
    r.strValue = FormatText("極点の値 = %d       ", r.nValue);
    return r;
}
