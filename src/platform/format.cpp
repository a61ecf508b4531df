/*
 * Expands a printf format one directive at a time. FormatTextV copies the literal text, parses
 * each directive into a Directive, takes the argument off its own va_list with the type the length
 * modifier names, and hands glibc a rebuilt format holding that single directive. Exact halves
 * under the fixed conversions leave this path and are rounded on their decimal digits instead.
 * Arguments must be consumed strictly in format order, since one wrong type shifts all that
 * follow. The whole expansion runs with the calling thread switched to the C locale, while
 * ReadNumber passes that locale explicitly.
 */
#include "platform/format.h"

#include <locale.h>

#include <sys/types.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace {

// One parsed directive. The length is a view into the caller's format string, so a Directive must
// not outlive that string.
struct Directive {
    std::string flags;
    int width = -1;           // -1: none
    int precision = -1;       // -1: none
    std::string_view length;  // "", "hh", "h", "l", "ll", "L", "j", "z", "t"
    char conv = 0;

    bool Has(char f) const { return flags.find(f) != std::string::npos; }

    // The directive for glibc with * resolved and the given length modifier.
    std::string ForGlibc(const char* len) const {
        // Width and precision appear only when set, so an absent precision keeps glibc's default.
        // "%-*ld" with a width of 8 and len "ll" becomes "%-8lld".
        std::string s(1, '%');
        s += flags;
        if (width >= 0) s += std::to_string(width);
        if (precision >= 0) {
            s += '.';
            s += std::to_string(precision);
        }
        s += len;
        s += conv;
        return s;
    }
};

// The compiler cannot check a format built at run time, so the caller must pair T with the
// modifier given to ForGlibc. Short results need one pass through the stack buffer; longer ones
// are printed again straight into the string. A conversion that glibc reports as failed adds
// nothing.
template <typename T>
void AppendC(std::string& out, const std::string& glibcFormat, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, glibcFormat.c_str(), value);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    // The extra byte takes the terminator snprintf insists on writing; the second resize cuts it
    // off again.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<std::size_t>(n) + 1, glibcFormat.c_str(), value);
    out.resize(at + static_cast<std::size_t>(n));
}

// True when |x| lies exactly halfway between two numbers of p decimals, that is when its
// expansion ends in a 5 at decimal p + 1. Bit 2^-k has exactly k decimals, the last a 5, so
// the lowest set bit decides: x * 2^(p+1) must be an odd integer.
template <typename F>
bool IsExactHalf(F x, int p) {
    // The precision limit also keeps p + 1 from overflowing when the caller passes INT_MAX. It
    // loses no halves: the finest long double bit, 2^-16445, ends well before decimal 20000.
    if (!std::isfinite(x) || p > 20000) return false;
    // Scaling by a power of two is exact here. 0.25 with p = 1 gives 1, odd, so a half; 0.5 gives
    // 2, even, and 0.125 gives 0.5, no integer, so neither is. A product that overflows to
    // infinity is too large to be an odd integer in F.
    const F y = std::ldexp(std::fabs(x), p + 1);
    return std::isfinite(y) && std::floor(y) == y && std::fmod(y, F(2)) == F(1);
}

// %f of an exact half, rounded away from zero. The p + 1 decimals that glibc prints are the
// exact value; dropping the final 5 and adding one unit in the last place is the rounding.
// Printing x nudged one ulp outward would not do: from 2^50 on an ulp is 0.25 or more and
// moves the printed digit itself (2^50 + 0.25 would print as ...624.5 with "%.1f").
template <typename F>
void AppendHalfAway(std::string& out, const Directive& d, F x, int p) {
    std::string digits;
    const std::string exact =
        "%." + std::to_string(p + 1) + (sizeof(F) == sizeof(double) ? "f" : "Lf");
    // Works on the magnitude, so that adding one unit moves away from zero for both signs. 0.25
    // with p = 1 prints as "0.25", is cut to "0.2" and becomes "0.3".
    AppendC(digits, exact, std::fabs(x));
    digits.pop_back();
    // Without decimals the cut leaves "2." from 2.5, so the point must go too before the last
    // digit is raised.
    if (p == 0) digits.pop_back();
    std::size_t i = digits.size();
    for (;;) {
        // The carry ran off the front: 9.5 with p = 0 goes from "9" to "0" and then to "10".
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            break;
        }
        --i;
        if (digits[i] == '.') continue;
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
    }
    // The '#' flag asks for a point even when no decimals follow it.
    if (p == 0 && d.Has('#')) digits += '.';

    std::string sign;
    if (std::signbit(x))
        sign = "-";
    else if (d.Has('+'))
        sign = "+";
    else if (d.Has(' '))
        sign = " ";
    // glibc sees only the bare digits on this path, so sign and padding are applied here by
    // printf's rules: '+' beats a space, '-' beats '0', and zeros go between sign and digits.
    // "%06.1f" of -0.25 gives "-000.3".
    const std::size_t len = sign.size() + digits.size();
    const std::size_t pad = d.width > 0 && static_cast<std::size_t>(d.width) > len
                                ? static_cast<std::size_t>(d.width) - len
                                : 0;
    if (d.Has('-'))
        out += sign + digits + std::string(pad, ' ');
    else if (d.Has('0'))
        out += sign + std::string(pad, '0') + digits;
    else
        out += std::string(pad, ' ') + sign + digits;
}

// Precision defaults to 6, as in printf. Infinities and NaN fail the half test and are left to
// glibc.
template <typename F>
void AppendFixed(std::string& out, const Directive& d, F x) {
    const int p = d.precision >= 0 ? d.precision : 6;
    if (IsExactHalf(x, p))
        AppendHalfAway(out, d, x, p);
    else
        AppendC(out, d.ForGlibc(sizeof(F) == sizeof(double) ? "" : "L"), x);
}

// Variadic char and short arguments arrive as int, so they are read as int and then narrowed: 300
// under "%hhd" prints 44. Everything is then widened to long long, so one glibc modifier serves
// all lengths. The list is taken by reference so that the caller's position advances.
void AppendSigned(std::string& out, const Directive& d, va_list& ap) {
    long long v;
    const std::string_view l = d.length;
    if (l == "hh")
        v = static_cast<signed char>(va_arg(ap, int));
    else if (l == "h")
        v = static_cast<short>(va_arg(ap, int));
    else if (l == "l")
        v = va_arg(ap, long);
    else if (l == "ll")
        v = va_arg(ap, long long);
    else if (l == "j")
        v = va_arg(ap, std::intmax_t);
    else if (l == "z")
        v = va_arg(ap, ssize_t);
    else if (l == "t")
        v = va_arg(ap, std::ptrdiff_t);
    else
        v = va_arg(ap, int);
    AppendC(out, d.ForGlibc("ll"), v);
}

// The unsigned counterpart, also for octal and hex. Narrowing before widening matters: -1 under
// "%hhx" must print "ff", not a full row of f digits.
void AppendUnsigned(std::string& out, const Directive& d, va_list& ap) {
    unsigned long long v;
    const std::string_view l = d.length;
    if (l == "hh")
        v = static_cast<unsigned char>(va_arg(ap, unsigned));
    else if (l == "h")
        v = static_cast<unsigned short>(va_arg(ap, unsigned));
    else if (l == "l")
        v = va_arg(ap, unsigned long);
    else if (l == "ll")
        v = va_arg(ap, unsigned long long);
    else if (l == "j")
        v = va_arg(ap, std::uintmax_t);
    else if (l == "z")
        v = va_arg(ap, std::size_t);
    else if (l == "t")
        v = static_cast<unsigned long long>(va_arg(ap, std::ptrdiff_t));
    else
        v = va_arg(ap, unsigned);
    AppendC(out, d.ForGlibc("ll"), v);
}

// Numbers in the program's texts always use '.', even after a GUI toolkit has switched the
// process to the user's locale.
class ClassicLocaleScope {
public:
    ClassicLocaleScope() {
        // Created once and kept for the life of the process; uselocale affects only the calling
        // thread.
        static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (classic) m_old = uselocale(classic);
    }
    ~ClassicLocaleScope() {
        // Stays null when the C locale could not be created, and then there is nothing to restore.
        if (m_old) uselocale(m_old);
    }
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    locale_t m_old = static_cast<locale_t>(0);
};

// Consumes every digit but caps the value at 1000000000, so a long run cannot overflow int.
// Without a digit the value is 0, which makes "%.f" mean precision 0.
const char* ParseDigits(const char* p, int& value) {
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 1000000000) v = v * 10 + (*p - '0');
        ++p;
    }
    value = static_cast<int>(v > 1000000000 ? 1000000000 : v);
    return p;
}

}  // namespace

std::string FormatText(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = FormatTextV(fmt, ap);
    va_end(ap);
    return s;
}

std::string FormatTextV(const char* fmt, va_list args) {
    const int savedErrno = errno;  // for %m, before anything here can change it
    std::string out;
    // Must return before va_copy, which needs a matching va_end.
    if (!fmt) return out;
    ClassicLocaleScope classic;
    va_list ap;
    // The copy is also what lets the helpers take a va_list by reference: where va_list is an
    // array type, the parameter itself has decayed to a pointer.
    va_copy(ap, args);
    const char* p = fmt;
    while (*p) {
        const char* pct = std::strchr(p, '%');
        if (!pct) {
            out += p;
            break;
        }
        out.append(p, pct);
        const char* q = pct + 1;
        Directive d;
        // strchr also finds the terminator, hence the separate test for the end of the string.
        while (*q && std::strchr("-+ #0'", *q))
            d.flags += *q++;
        if (*q == '*') {
            int w = va_arg(ap, int);
            // A negative '*' width means left alignment in its absolute value: -5 with the number
            // 7 gives "7" and four blanks. INT_MIN has no positive counterpart in int.
            if (w < 0) {
                d.flags += '-';
                w = w == INT_MIN ? INT_MAX : -w;
            }
            d.width = w;
            ++q;
        } else if (*q >= '0' && *q <= '9') {
            q = ParseDigits(q, d.width);
        }
        if (*q == '.') {
            ++q;
            if (*q == '*') {
                const int prec = va_arg(ap, int);
                // A negative '*' precision counts as none given.
                d.precision = prec < 0 ? -1 : prec;
                ++q;
            } else {
                q = ParseDigits(q, d.precision);
            }
        }
        // The doubled letters must be tried first, or "ll" would be read as "l" followed by a
        // conversion 'l'.
        if ((q[0] == 'h' && q[1] == 'h') || (q[0] == 'l' && q[1] == 'l')) {
            d.length = std::string_view(q, 2);
            q += 2;
        } else if (*q && std::strchr("hlLjzt", *q)) {
            d.length = std::string_view(q, 1);
            ++q;
        }
        d.conv = *q;
        switch (d.conv) {
            case '%':
                out += '%';
                break;
            case 'd':
            case 'i':
                AppendSigned(out, d, ap);
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                AppendUnsigned(out, d, ap);
                break;
            case 'm':
                out += std::strerror(savedErrno);
                break;
            case 'C':
                // %C and %S are the older spellings of %lc and %ls, and are rewritten to those.
                d.conv = 'c';
                AppendC(out, d.ForGlibc("l"), static_cast<wint_t>(va_arg(ap, wint_t)));
                break;
            case 'S':
                d.conv = 's';
                AppendC(out, d.ForGlibc("l"), va_arg(ap, const wchar_t*));
                break;
            case 'c':
                if (d.length == "l")
                    AppendC(out, d.ForGlibc("l"), static_cast<wint_t>(va_arg(ap, wint_t)));
                else
                    AppendC(out, d.ForGlibc(""), va_arg(ap, int));
                break;
            case 's':
                if (d.length == "l")
                    AppendC(out, d.ForGlibc("l"), va_arg(ap, const wchar_t*));
                else
                    AppendC(out, d.ForGlibc(""), va_arg(ap, const char*));
                break;
            case 'p':
                AppendC(out, d.ForGlibc(""), va_arg(ap, void*));
                break;
            case 'n':
                // Counting into the caller's memory is a classic hole; nothing is written.
                (void)va_arg(ap, void*);
                break;
            case 'f':
            case 'F':
                if (d.length == "L")
                    AppendFixed(out, d, va_arg(ap, long double));
                else
                    AppendFixed(out, d, va_arg(ap, double));
                break;
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (d.length == "L")
                    AppendC(out, d.ForGlibc("L"), va_arg(ap, long double));
                else
                    AppendC(out, d.ForGlibc(""), va_arg(ap, double));
                break;
            default:
                // Unknown or cut-off directive: keep it as written.
                out.append(pct, *q ? q + 1 : q);
                break;
        }
        // A format that ends inside a directive, such as "50%", leaves q on the terminator;
        // stepping over it would read past the string.
        p = *q ? q + 1 : q;
    }
    va_end(ap);
    return out;
}

bool ReadNumber(const char* text, double* pValue, const char** pEnd) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    char* pStop = nullptr;
    // Parsing stops at the first character that does not fit: "12,5" gives 12 with the end at the
    // comma. A number too large for double still counts as read and gives infinity.
    const double d = cLocale ? strtod_l(text, &pStop, cLocale) : std::strtod(text, &pStop);
    if (pEnd) *pEnd = pStop;
    // No characters were consumed; *pEnd has then already been set to text.
    if (pStop == text) return false;
    *pValue = d;
    return true;
}
