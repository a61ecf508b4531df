/*
 * Judges single numbers against the range each setting allows, returning an empty string for a
 * good value and otherwise the words that say what is wanted.
 */
#include "frontend/setting_checks.h"

#include <cmath>

std::string CheckCount(int nCount) {
    return nCount >= 1 ? std::string() : "wants a whole number of at least 1";
}

std::string CheckThreads(int nThreads) {
    return nThreads >= 1 ? std::string() : "wants a whole number >= 1";
}

std::string CheckLength(double dPixels) {
    return std::isfinite(dPixels) && dPixels >= 0 ? std::string() : "wants a number of pixels >= 0";
}

std::string CheckNotNegative(double dValue) {
    return std::isfinite(dValue) && dValue >= 0 ? std::string() : "wants a number >= 0";
}

// Needs no isfinite: a NaN fails both comparisons and an infinity fails one of them.
std::string CheckAngleStep(double dDegrees) {
    return dDegrees > 0 && dDegrees <= 10 ? std::string() : "wants degrees above 0 and at most 10";
}

std::string CheckFinite(double dValue) {
    return std::isfinite(dValue) ? std::string() : "wants a number";
}
