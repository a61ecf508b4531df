// Parsing shared by the commands: numbers, points, ranges, the codes and the input image.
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
// L,T,R,B: normalised, and refused below 4 x 4 pixels as a dragged range is; on refusal
// *pWhat says what the value should be.
bool ParseRange(const std::string& s, CRect* pRange, std::string* pWhat);
// The range must lie inside a w x h image, as a dragged range does; else a reason naming cmd.
bool CheckRangeInside(const std::string& cmd, const CRect& rc, int w, int h, std::string* pError);
// distance | intercept, into the document's mode.
bool ParseMode(const std::string& s, int* pMode);
// rough | high, into the document's precision flag.
bool ParsePrecision(const std::string& s, int* pHighPrecision);
// sum | min | max, into the document's profile method.
bool ParseProfileMethod(const std::string& s, int* pMethod);
// Reads a BMP file, or standard input for "-" (read whole first); null with a reason naming
// the file.
CDibPtr LoadImage(const std::string& path, std::string* pError);
// Saves a BMP file (CDib::Save's rules), or writes it to standard output for "-".
bool SaveImage(const CDib& dib, const std::string& path, std::string* pError);
// "-": standard input or output.
bool IsStdio(const std::string& path);
