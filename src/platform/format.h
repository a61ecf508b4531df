// printf-style formatting of the program's texts, as CString::Format does it.
//
// The conversions, flags, width, precision and length modifiers are printf's, with two
// differences: %f and %F round a value that lies exactly halfway between two results away
// from zero (0.25 with "%.1f" gives "0.3", where glibc rounds to even and gives "0.2"), and
// numbers always use '.' whatever the process locale says. %m gives strerror(errno); %n writes
// nothing; an unknown directive is copied to the output as it stands.
#pragma once

#include <cstdarg>
#include <string>

std::string FormatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// Reads the number "%lf" would read at the start of text (leading blanks skipped) in the C
// locale, whatever the process locale says; *pEnd (when given) points past it. False, with
// *pValue unchanged, when no number starts there.
bool ReadNumber(const char* text, double* pValue, const char** pEnd = nullptr);
