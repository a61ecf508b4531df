// What each setting's value must be, whoever wrote it: ortax-cli's option tables check the
// numbers they parse here, and the Python module the numbers it is given. Each returns "" for a
// good value, else what the setting wants, in the words both print after the setting's name.
#pragma once

#include <string>

// --count: at least one line.
std::string CheckCount(int nCount);
// --threads: at least one thread (the Python module also takes 0, every core, before this).
std::string CheckThreads(int nThreads);
// --step and --line-width: a finite number of pixels, not negative.
std::string CheckLength(double dPixels);
// --min-angle, --min-offset, --threshold, --min-length, --max-gap: finite and not negative.
std::string CheckNotNegative(double dValue);
// --angle-step: degrees above 0 and at most 10.
std::string CheckAngleStep(double dDegrees);
// --n: any finite number.
std::string CheckFinite(double dValue);
