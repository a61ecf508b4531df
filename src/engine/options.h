// The settings as front ends take them in words (the command line, the Python module): what
// each one accepts and the message when it does not, in one place so that every front end
// says the same. Messages are prefixed with the command's name ("transform: ...").
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace options {

// A whole decimal number that fits an int.
bool ParseInt(const std::string& s, int* pValue);
// "A,B,..." with exactly n integers.
bool ParseInts(const std::string& s, int n, int* pValues);
// "X,Y".
bool ParsePoint(const std::string& s, CPoint* pPoint);
// A finite number.
bool ParseNumber(const std::string& s, double* pValue);

// --origin or --axis: "X,Y" in pixels.
bool ParsePointOption(const std::string& cmd, const std::string& option, const std::string& value,
                      CPoint* pPoint, std::string* pError);

// --range L,T,R,B: normalised, and refused below 4 x 4 pixels as a dragged range is.
bool ParseRangeValue(const std::string& cmd, const std::string& value, CRect* pRange,
                     std::string* pError);
// A range must lie inside the image, as a dragged range does.
bool CheckRangeInside(const std::string& cmd, const CRect& rc, const CSize& image,
                      std::string* pError);

// Where the transform settings' options (--mode, --method, --step, --line-width, --threads)
// store their values.
struct TransformTargets {
    int* pMode;
    int* pHighPrecision;
    double* pStep;
    double* pLineWidth;
    int* pThreads;
};
enum class Result { kNotMine, kOk, kBad };
// Takes `option` with its `value` when it is one of the transform settings; kBad with a reason
// when the value is not one the option takes.
Result ParseTransformOption(const std::string& cmd, const std::string& option,
                            const std::string& value, const TransformTargets& to,
                            std::string* pError);

// --method of the profiles and the extreme search: sum 0, min 1, max 2.
bool ParseProfileMethod(const std::string& cmd, const std::string& value, int* pMethod,
                        std::string* pError);
// --n of the n-th power: any finite number.
bool ParsePowerN(const std::string& cmd, const std::string& value, double* pN, std::string* pError);

// The extreme search's points for reading the marker back as a line: an axis point only with
// an origin, and an origin that is set (x >= 0).
bool CheckReadoutPoints(const std::string& cmd, const CPoint* pOrigin, const CPoint* pAxis,
                        std::string* pError);

// Origin and axis point given, or the automatic ones; exactly one of the two ways, else the
// message. The automatic points: the origin at the picture's centre, the axis point at 0.8 of
// its width on the same row, as the document's automatic axis sets them.
bool ResolvePoints(const std::string& cmd, bool bAuto, const CPoint* pOrigin, const CPoint* pAxis,
                   const CSize& image, CPoint* pOriginOut, CPoint* pAxisOut, std::string* pError);
void AutoAxisPoints(const CSize& image, CPoint* pOrigin, CPoint* pAxis);

}  // namespace options
