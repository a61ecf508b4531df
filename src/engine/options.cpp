/*
 * Turns option text into numbers, points, ranges and codes, and checks how they fit together and
 * with the image. The basic number and point readers only return false; the option-level functions
 * above them add the command, the option and usually the refused text to an error string. A range
 * is parsed and normalised first, and its position checked against the image afterwards. No state
 * is kept between calls.
 */
#include "engine/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/format.h"

namespace options {

bool ParseInt(const std::string& s, int* pValue) {
    // strtol would stop at the terminator of an empty string and pass it off as 0.
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // Trailing text such as "12px" leaves end on the p and is refused. The explicit bounds matter
    // where long is wider than int; where it is not, errno reports the overflow.
    if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    *pValue = static_cast<int>(v);
    return true;
}

bool ParseInts(const std::string& s, int n, int* pValues) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t comma = s.find(',', start);
        const bool last = i == n - 1;
        // The last number must have no comma after it and the others must have one. With n = 2,
        // "3" fails at i = 0 and "3,4,5" at i = 1. Values read before a failure stay in pValues.
        if (last != (comma == std::string::npos)) return false;
        if (!ParseInt(s.substr(start, last ? std::string::npos : comma - start), &pValues[i]))
            return false;
        start = comma + 1;
    }
    return true;
}

bool ParsePoint(const std::string& s, CPoint* pPoint) {
    int v[2];
    // Parsed into a local array, so "5,x" leaves *pPoint as it was.
    if (!ParseInts(s, 2, v)) return false;
    *pPoint = CPoint(v[0], v[1]);
    return true;
}

bool ParseNumber(const std::string& s, double* pValue) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan" without setting errno, so finiteness needs its own test.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *pValue = v;
    return true;
}

bool ParsePointOption(const std::string& cmd, const std::string& option, const std::string& value,
                      CPoint* pPoint, std::string* pError) {
    if (ParsePoint(value, pPoint)) return true;
    *pError = cmd + ": " + option + " wants X,Y in pixels, not '" + value + "'";
    return false;
}

bool ParseRangeValue(const std::string& cmd, const std::string& value, CRect* pRange,
                     std::string* pError) {
    int v[4];
    if (!ParseInts(value, 4, v)) {
        *pError = cmd + ": --range wants L,T,R,B in pixels, not '" + value + "'";
        return false;
    }
    CRect rc(v[0], v[1], v[2], v[3]);
    // Corners may come in any order: 10,20,2,5 becomes 2,5,10,20, which is 8 x 15 and accepted.
    rc.NormalizeRect();
    if (rc.Width() < 4 || rc.Height() < 4) {
        *pError = cmd + ": --range must be at least 4 x 4 pixels, not '" + value + "'";
        return false;
    }
    *pRange = rc;
    return true;
}

bool CheckRangeInside(const std::string& cmd, const CRect& rc, const CSize& image,
                      std::string* pError) {
    // Right and bottom are exclusive, so 0,0,100,80 fits a 100 x 80 image. Testing one side per
    // edge relies on a normalised rectangle.
    if (rc.left >= 0 && rc.top >= 0 && rc.right <= image.cx && rc.bottom <= image.cy) return true;
    *pError = FormatText("%s: --range %d,%d,%d,%d lies outside the %d x %d image", cmd.c_str(),
                         rc.left, rc.top, rc.right, rc.bottom, image.cx, image.cy);
    return false;
}

// kNotMine leaves the targets and *pError alone, so a caller can try the option elsewhere. After
// kBad a numeric target may already hold the refused number.
Result ParseTransformOption(const std::string& cmd, const std::string& option,
                            const std::string& value, const TransformTargets& to,
                            std::string* pError) {
    auto bad = [&](const std::string& what) {
        *pError = cmd + ": " + option + " " + what + ", not '" + value + "'";
        return Result::kBad;
    };
    if (option == "--mode") {
        // These codes must stay equal to the TransformMode values.
        if (value == "distance")
            *to.pMode = 1;
        else if (value == "intercept")
            *to.pMode = 0;
        else
            return bad("is distance or intercept");
    } else if (option == "--method") {
        if (value == "rough")
            *to.pHighPrecision = 0;
        else if (value == "high")
            *to.pHighPrecision = 1;
        else
            return bad("is rough or high");
    } else if (option == "--step") {
        if (!ParseNumber(value, to.pStep) || *to.pStep < 0)
            return bad("wants a number of pixels >= 0");
    } else if (option == "--line-width") {
        if (!ParseNumber(value, to.pLineWidth) || *to.pLineWidth < 0)
            return bad("wants a number of pixels >= 0");
    } else if (option == "--threads") {
        // Zero is refused here, although RunLineTransform takes it as every core.
        if (!ParseInt(value, to.pThreads) || *to.pThreads < 1)
            return bad("wants a whole number >= 1");
    } else {
        return Result::kNotMine;
    }
    return Result::kOk;
}

bool ParseProfileMethod(const std::string& cmd, const std::string& value, int* pMethod,
                        std::string* pError) {
    if (value == "sum")
        *pMethod = 0;
    else if (value == "min")
        *pMethod = 1;
    else if (value == "max")
        *pMethod = 2;
    else {
        *pError = cmd + ": --method is sum, min or max, not '" + value + "'";
        return false;
    }
    return true;
}

bool ParsePowerN(const std::string& cmd, const std::string& value, double* pN,
                 std::string* pError) {
    if (ParseNumber(value, pN)) return true;
    *pError = cmd + ": --n wants a number, not '" + value + "'";
    return false;
}

// A null pointer means the point was not given; neither point, or an origin alone, passes.
bool CheckReadoutPoints(const std::string& cmd, const CPoint* pOrigin, const CPoint* pAxis,
                        std::string* pError) {
    if (pAxis && !pOrigin) {
        *pError = cmd + ": --axis needs --origin";
        return false;
    }
    if (pOrigin && pOrigin->x < 0) {
        *pError = cmd + ": the origin is unset (x < 0); the line cannot be computed";
        return false;
    }
    return true;
}

// Products are truncated: 101 x 75 gives origin (50, 37) and axis point (80, 37). Up to two pixels
// of width, both points coincide.
void AutoAxisPoints(const CSize& image, CPoint* pOrigin, CPoint* pAxis) {
    *pOrigin = CPoint(static_cast<int>(image.cx * 0.5), static_cast<int>(image.cy * 0.5));
    *pAxis = CPoint(static_cast<int>(image.cx * 0.8), static_cast<int>(image.cy * 0.5));
}

bool ResolvePoints(const std::string& cmd, bool bAuto, const CPoint* pOrigin, const CPoint* pAxis,
                   const CSize& image, CPoint* pOriginOut, CPoint* pAxisOut, std::string* pError) {
    if (bAuto && (pOrigin || pAxis)) {
        *pError = cmd + ": give either --auto-axis or --origin and --axis";
        return false;
    }
    // Past this test both pointers are non-null unless bAuto is set, which the copies below depend
    // on.
    if (!bAuto && !(pOrigin && pAxis)) {
        *pError = cmd + ": give --origin and --axis, or --auto-axis";
        return false;
    }
    if (bAuto) {
        AutoAxisPoints(image, pOriginOut, pAxisOut);
    } else {
        *pOriginOut = *pOrigin;
        *pAxisOut = *pAxis;
    }
    return true;
}

}  // namespace options
