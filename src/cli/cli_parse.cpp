/*
 * Turns the text of command-line values into integers, points, ranges and numbers, and opens the
 * input picture. The integer parsers build on one another: points and ranges split their text with
 * ParseInts, which hands each piece to ParseInt. The plain parsers answer only true or false,
 * while those given a command name or a path also compose the message for the user. Nothing is
 * kept between calls.
 */
#include "cli/cli_parse.h"

#include "image/picture_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

// The whole text must be used up, so 12x fails. Empty text is refused first because strtol would
// leave end on the terminator and it would pass as 0.
bool ParseInt(const std::string& s, int* pValue) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    *pValue = static_cast<int>(v);
    return true;
}

// Each piece but the last must be followed by a comma and the last must not be: with n = 2, both 3
// and 3,4,5 fail. A failure part way leaves the earlier values written.
bool ParseInts(const std::string& s, int n, int* pValues) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t comma = s.find(',', start);
        const bool last = i == n - 1;
        if (last != (comma == std::string::npos)) return false;
        if (!ParseInt(s.substr(start, last ? std::string::npos : comma - start), &pValues[i]))
            return false;
        start = comma + 1;
    }
    return true;
}

bool ParsePoint(const std::string& s, CPoint* pPoint) {
    int v[2];
    if (!ParseInts(s, 2, v)) return false;
    *pPoint = CPoint(v[0], v[1]);
    return true;
}

bool ParseNumber(const std::string& s, double* pValue) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also reads inf and nan, which isfinite refuses.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *pValue = v;
    return true;
}

bool ParseRangeValue(const std::string& cmd, const std::string& value, CRect* pRange,
                     std::string* pError) {
    int v[4];
    if (!ParseInts(value, 4, v)) {
        *pError = cmd + ": --range wants L,T,R,B in pixels, not '" + value + "'";
        return false;
    }
    CRect rc(v[0], v[1], v[2], v[3]);
    // Corners given in reverse are put in order first, so 10,10,0,0 passes as 0,0,10,10.
    rc.NormalizeRect();
    if (rc.Width() < 4 || rc.Height() < 4) {
        *pError = cmd + ": --range must be at least 4 x 4 pixels, not '" + value + "'";
        return false;
    }
    *pRange = rc;
    return true;
}

OptionResult ParseTransformOption(const std::string& cmd, const std::string& option,
                                  const std::string& value, const TransformOptionTargets& to,
                                  std::string* pError) {
    auto bad = [&](const std::string& what) {
        *pError = cmd + ": " + option + " " + what + ", not '" + value + "'";
        return OptionResult::kBad;
    };
    if (option == "--mode") {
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
        if (!ParseInt(value, to.pThreads) || *to.pThreads < 1)
            return bad("wants a whole number >= 1");
    } else {
        // Leaves *pError alone, so the caller can go on to other options.
        return OptionResult::kNotMine;
    }
    return OptionResult::kOk;
}

CDibPtr LoadImage(const std::string& path, std::string* pError) {
    CFile file;
    if (!file.Open(path, CFile::modeRead, pError)) return nullptr;
    std::string why;
    CDibPtr dib = ReadPicture(&file, &why);
    if (!dib) *pError = "cannot read '" + path + "': " + why;
    return dib;
}
