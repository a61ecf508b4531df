// The values of the settings as words: numbers, points, ranges and the codes. ortax-cli and the
// Python module read every setting through these.
#pragma once

#include <string>

#include "platform/wintypes.h"

// A whole decimal number that fits an int.
bool ParseInt(const std::string& s, int* pValue);
// "A,B,..." with exactly n integers.
bool ParseInts(const std::string& s, int n, int* pValues);
// "X,Y".
bool ParsePoint(const std::string& s, CPoint* pPoint);
// A finite number.
bool ParseNumber(const std::string& s, double* pValue);
// L,T,R,B: normalised, and refused below 4 x 4 pixels as a dragged range is; on refusal
// *pWhat says what the value should be.
bool ParseRange(const std::string& s, CRect* pRange, std::string* pWhat);
// The range must lie inside a w x h image, as a dragged range does; else a reason naming cmd.
bool CheckRangeInside(const std::string& cmd, const CRect& rc, int w, int h, std::string* pError);
// sum | min | max, into the document's profile method.
bool ParseProfileMethod(const std::string& s, int* pMethod);
