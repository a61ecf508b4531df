// The extreme marker read back as a line of the original image: the column gives the angle,
// the row the offset from the origin, and the line is clipped to the original image.
// Plain arithmetic, no user interface: the view stores what ReadExtreme returns.
#pragma once

#include <string>

#include "engine/frame_geometry.h"
#include "image/dib.h"
#include "platform/wintypes.h"

inline constexpr const char* kNoOriginMessage = "元画像上での原点が不明のため、計算できません";
inline constexpr const char* kNoMeasurementMessage =
    "範囲内の点はどれも元画像と交わらない直線を表すため、極点はありません";

// The marker the extreme search leaves when every pixel of its range stands for a line that
// misses the original picture: unset (x < 0) for every other reader, and a message here.
inline constexpr CPoint kExtremeNoMeasurement{-2, -2};

// Which pixels of a result image stand for a line that meets the original picture, in the
// frame the result was made in. A line that meets no pixel was never measured: its grey level
// is what the outside of the picture gives. The picture is the one the marker's line is
// clipped to (ImageCornersAroundOrigin); a line touching its edge meets it.
class ResultLineCover {
public:
    // Unknown (every pixel counts) when the origin or the axis point is unset, or both coincide.
    ResultLineCover(const CPoint& ptOrigin, const CPoint& ptAxis, int nMode,
                    const CSize& sizeOriginal);
    bool Known() const { return m_bKnown; }

    // One result column: the offsets its rows may have and still meet the picture.
    struct Column {
        double dLow = 0.0, dHigh = 0.0, dCos = 1.0;
    };
    Column ColumnAt(int nColumn) const;
    bool Meets(const Column& c, int nRow) const;
    bool Meets(int nColumn, int nRow) const { return !m_bKnown || Meets(ColumnAt(nColumn), nRow); }

private:
    bool m_bKnown = false;
    int m_nMode = 0;
    int m_nWidth = 0;
    int m_nOriginY = 0;
    double m_dAxis = 0.0;
    PointD m_corners[4];
};

struct ExtremeReadout {
    enum class Status {
        kNoMarker,       // the marker is unset: clear the line only
        kNoOrigin,       // the origin is unset: show kNoOriginMessage and change nothing
        kNoMeasurement,  // kExtremeNoMeasurement: clear the line, show kNoMeasurementMessage
        kDone,           // store the line and both texts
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

// The message a view shows for the read-out, or null.
const char* ExtremeReadoutMessage(const ExtremeReadout& r);
