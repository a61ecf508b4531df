// Parsing shared by the commands: numbers, points, ranges and the input image.
#pragma once

#include <string>

#include "image/dib.h"
#include "platform/wintypes.h"

// A whole decimal number that fits an int.
bool ParseInt(const std::string& s, int* pValue);
// "A,B,..." with exactly n integers.
bool ParseInts(const std::string& s, int n, int* pValues);
// "X,Y".
bool ParsePoint(const std::string& s, CPoint* pPoint);
// A finite number.
bool ParseNumber(const std::string& s, double* pValue);
// --range L,T,R,B: normalised, and refused below 4 x 4 pixels as a dragged range is.
bool ParseRangeValue(const std::string& cmd, const std::string& value, CRect* pRange,
                     std::string* pError);
// Where the transform settings' options (--mode, --method, --step, --line-width, --threads)
// store their values.
struct TransformOptionTargets {
    int* pMode;
    int* pHighPrecision;
    double* pStep;
    double* pLineWidth;
    int* pThreads;
};
enum class OptionResult { kNotMine, kOk, kBad };
// Takes `option` with its `value` when it is one of the transform settings; kBad with a reason
// (prefixed with cmd) when the value is not one the option takes.
OptionResult ParseTransformOption(const std::string& cmd, const std::string& option,
                                  const std::string& value, const TransformOptionTargets& to,
                                  std::string* pError);
// Reads a picture file (the installed picture reader); null with a reason naming the file.
CDibPtr LoadImage(const std::string& path, std::string* pError);
