#include "cli_parse.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool ParseInt(const std::string& s, int* pValue) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    *pValue = static_cast<int>(v);
    return true;
}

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
    rc.NormalizeRect();
    if (rc.Width() < 4 || rc.Height() < 4) {
        *pError = cmd + ": --range must be at least 4 x 4 pixels, not '" + value + "'";
        return false;
    }
    *pRange = rc;
    return true;
}

CDibPtr LoadImage(const std::string& path, std::string* pError) {
    CFile file;
    if (!file.Open(path, CFile::modeRead, pError)) return nullptr;
    std::string why;
    CDibPtr dib = CDib::LoadDib(&file, 0, &why);
    if (!dib) *pError = "cannot read '" + path + "': " + why;
    return dib;
}
