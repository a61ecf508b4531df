// Parsing shared by the commands: numbers, points, ranges and the input image.
#pragma once

#include <string>

#include "dib.h"
#include "wintypes.h"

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
// Reads a BMP file; null with a reason naming the file.
CDibPtr LoadImage(const std::string& path, std::string* pError);
