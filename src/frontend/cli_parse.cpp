/*
 * Turns the text of a setting into a typed value and answers false for text that does not match
 * its form in full. The point and range readers rest on ParseInts, which splits at the commas and
 * hands each piece to ParseInt, so the rules for one integer hold in a list too. CheckRangeInside
 * is a step of its own because it needs the image size, which the text alone does not give.
 */
#include "frontend/cli_parse.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "engine/line_transform.h"
#include "jobs/transform_job.h"
#include "platform/format.h"

bool ParseInt(const std::string& s, int* pValue) {
    // An empty string would otherwise pass as 0, since strtol converts nothing and end already
    // points at the terminator.
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The explicit bounds matter where long has 64 bits: 3000000000 sets no errno there, yet does
    // not fit an int.
    if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    *pValue = static_cast<int>(v);
    return true;
}

bool ParseInts(const std::string& s, int n, int* pValues) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t comma = s.find(',', start);
        const bool last = i == n - 1;
        // The last piece must have no comma after it and the others must have one: with n = 2, "7"
        // fails at i = 0 and "7,8,9" at i = 1. Values before the failing one are already written.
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
    const char* end = nullptr;
    double v = 0.0;
    if (!ReadNumber(s.c_str(), &v, &end) || errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    *pValue = v;
    return true;
}

bool ParseRange(const std::string& s, CRect* pRange, std::string* pWhat) {
    int v[4];
    if (!ParseInts(s, 4, v)) {
        *pWhat = "wants L,T,R,B in pixels";
        return false;
    }
    CRect rc(v[0], v[1], v[2], v[3]);
    // The corners may come in either order: 30,40,10,20 becomes 10,20,30,40, which is 20 x 20.
    rc.NormalizeRect();
    // In 64 bits: the span of two ints may not fit one.
    if (rc.Width64() < 4 || rc.Height64() < 4) {
        *pWhat = "must be at least 4 x 4 pixels";
        return false;
    }
    *pRange = rc;
    return true;
}

// Expects a normalised range, as ParseRange leaves it. The right and bottom edges may equal the
// size: 0,0,100,50 fits a 100 x 50 image.
bool CheckRangeInside(const std::string& cmd, const CRect& rc, int w, int h, std::string* pError) {
    if (rc.left >= 0 && rc.top >= 0 && rc.right <= w && rc.bottom <= h) return true;
    *pError = FormatText("%s: --range %d,%d,%d,%d lies outside the %d x %d image", cmd.c_str(),
                         rc.left, rc.top, rc.right, rc.bottom, w, h);
    return false;
}

namespace {

// A word of a code's list, by its position, into *pValue.
bool ParseWord(const std::string& s, std::initializer_list<std::pair<const char*, int>> words,
               int* pValue) {
    for (const auto& [word, value] : words) {
        if (s == word) {
            *pValue = value;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseProfileMethod(const std::string& s, int* pMethod) {
    return ParseWord(s, {{"sum", PROFILE_SUM}, {"min", PROFILE_MIN}, {"max", PROFILE_MAX}},
                     pMethod);
}
