// The extreme marker read back as a line of the original image: the column gives the angle,
// the row the offset from the origin, and the line is clipped to the original image.
// Plain arithmetic, no user interface: the view stores what ReadExtreme returns.
#pragma once

#include <string>

#include "engine/frame_geometry.h"
#include "image/dib.h"
#include "platform/wintypes.h"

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
