/*
 * Checks the text that FormatText and FormatTextV build from printf-style formats. Fixed-point
 * output is tested against a table, with width and precision passed as arguments, and against an
 * oracle that gets the wanted rounding out of snprintf by switching the floating-point rounding
 * mode. Further tests take other conversions, malformed directives, errno text and repeated use of
 * one va_list. The rounding mode and the numeric locale belong to the running program, so the code
 * that changes them puts them back before any result is compared.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/types.h>

namespace {

// A row pairs a format that takes exactly one double with the exact text wanted. The argument is
// passed on as a double, so a format with the L modifier cannot go in this table.
struct FixedCase {
    const char* fmt;
    double value;
    const char* want;
};

// googletest finds this by argument-dependent lookup and uses it to name the parameter in failure
// output. Without it the struct would be shown as raw bytes.
void PrintTo(const FixedCase& c, std::ostream* os) {
    char v[64];
    // Seventeen significant digits tell any two doubles apart: 0.15 shows as 0.14999999999999999,
    // which explains why its row wants 0.1 and not 0.2.
    std::snprintf(v, sizeof v, "%.17g", c.value);
    *os << '"' << c.fmt << "\" " << v;
}

class FixedRounding : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedRounding, MatchesTable) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(FormatText(c.fmt, c.value), c.want);
}

// Because of these steps, sums such as kTwo50 + 0.25 and kTwo51 + 0.5 are exact doubles, so the
// rows using them hold true halves and not the result of a rounded addition.
const double kTwo50 = 1125899906842624.0;  // 2^50, where one ulp is 0.25
const double kTwo51 = 2251799813685248.0;  // 2^51, where one ulp is 0.5

// What counts as a half is the stored binary value, not the decimal in the source. 0.125 is stored
// exactly, so two decimals give 0.13; 2.675 is stored slightly low and gives 2.67, while 2.345 is
// stored slightly high and gives 2.35. The row with 0.49999999999999994 catches rounding done by
// adding 0.5, since that sum already rounds to 1.
INSTANTIATE_TEST_SUITE_P(
    Format, FixedRounding,
    testing::Values(
        // Exact halves go away from zero, where glibc goes to even.
        FixedCase{"%.1lf", 0.25, "0.3"}, FixedCase{"%.1lf", 1.25, "1.3"},
        FixedCase{"%.1lf", 0.75, "0.8"}, FixedCase{"%.0f", 0.5, "1"}, FixedCase{"%.0f", 1.5, "2"},
        FixedCase{"%.0f", 2.5, "3"}, FixedCase{"%.2f", 0.125, "0.13"},
        FixedCase{"%.2lf", 0.375, "0.38"}, FixedCase{"%.3f", 1.0625, "1.063"},
        FixedCase{"%f", 0.5078125, "0.507813"}, FixedCase{"%.1lf", -0.25, "-0.3"},
        FixedCase{"%.0f", -0.5, "-1"}, FixedCase{"%.0f", -2.5, "-3"},
        // Carries through nines and into a new leading digit.
        FixedCase{"%.0f", 9.5, "10"}, FixedCase{"%.0f", 999.5, "1000"},
        FixedCase{"%.1f", 99.75, "99.8"}, FixedCase{"%.2f", -0.875, "-0.88"},
        // Large values where one ulp is as big as the last printed digit: a nudge by one
        // ulp would print the wrong digit here.
        FixedCase{"%.0f", kTwo51 + 0.5, "2251799813685249"},
        FixedCase{"%.1f", kTwo50 + 0.25, "1125899906842624.3"},
        FixedCase{"%.1f", kTwo50 + 0.75, "1125899906842624.8"},
        FixedCase{"%.0f", -(kTwo51 + 1.5), "-2251799813685250"},
        FixedCase{"%.0f", 1e300,
                  "10000000000000000525047602552044202487044685811081591549158541155118024579889081"
                  "95786371375080447864043704443832883878176942523235360430575644792184786706982848"
                  "38720092657580373783023379478809005936895323497079994508111903896764088007465274"
                  "2780142494579258788820056842838115669472196386865459400540160"},
        // Not exact halves: glibc's correctly rounded answer.
        FixedCase{"%.2lf", 2.345, "2.35"}, FixedCase{"%.1f", 0.15, "0.1"},
        FixedCase{"%.1f", 0.35, "0.3"}, FixedCase{"%.2f", 2.675, "2.67"},
        FixedCase{"%.2f", 1.005, "1.00"}, FixedCase{"%.1f", 0.26, "0.3"},
        FixedCase{"%.1f", 0.24, "0.2"}, FixedCase{"%.2f", 0.25, "0.25"},
        FixedCase{"%.20f", 0.25, "0.25000000000000000000"},
        FixedCase{"%.0f", 0.49999999999999994, "0"},
        FixedCase{"%.0f", kTwo51 + 1.0, "2251799813685249"},
        // Zero and signed zero.
        FixedCase{"%.1f", 0.0, "0.0"}, FixedCase{"%.0f", 0.0, "0"}, FixedCase{"%.1f", -0.0, "-0.0"},
        FixedCase{"%f", 0.0, "0.000000"},
        // Width and flags on a rounded half and on a plain value.
        FixedCase{"%8.1f", 1.25, "     1.3"}, FixedCase{"%-8.1f|", 1.25, "1.3     |"},
        FixedCase{"%08.1f", 1.25, "000001.3"}, FixedCase{"%+08.1f", 1.25, "+00001.3"},
        FixedCase{"%+.1f", 0.25, "+0.3"}, FixedCase{"% .1f", 0.25, " 0.3"},
        FixedCase{"%08.1f", -0.25, "-00000.3"}, FixedCase{"%-+7.0f|", 2.5, "+3     |"},
        FixedCase{"%#.0f", 0.5, "1."}, FixedCase{"%#.0f", 2.0, "2."},
        FixedCase{"%2.1f", 1.25, "1.3"}, FixedCase{"%08.1f", 1.2, "000001.2"},
        FixedCase{"%.1F", 0.25, "0.3"}, FixedCase{"%.1lf px", 1.25, "1.3 px"},
        // Infinities and NaN pass through.
        FixedCase{"%.1f", HUGE_VAL, "inf"}, FixedCase{"%.1f", -HUGE_VAL, "-inf"},
        FixedCase{"%5.1f", HUGE_VAL, "  inf"}, FixedCase{"%F", HUGE_VAL, "INF"},
        FixedCase{"%.1f", std::numeric_limits<double>::quiet_NaN(), "nan"}));

// The half rule has to work with the precision after it is read from the arguments. With 1, the
// value 0.25 is a half in the second decimal; with -1 the default of six applies, and 0.5078125 is
// a half in the seventh.
TEST(FormatFixed, StarWidthAndPrecision) {
    EXPECT_EQ(FormatText("%.*f", 1, 0.25), "0.3");
    EXPECT_EQ(FormatText("%*.*f|", 6, 1, 0.25), "   0.3|");
    EXPECT_EQ(FormatText("%*.1f|", -6, 0.25), "0.3   |");      // negative width: left-justified
    EXPECT_EQ(FormatText("%.*f", -1, 0.5078125), "0.507813");  // negative: default precision
}

// The L modifier means the argument must be fetched as a long double; reading it as a double would
// also misplace what follows. 0.25 and 2.5 are exact in both types, so they are halves here too.
TEST(FormatFixed, LongDoubleHalvesToo) {
    EXPECT_EQ(FormatText("%.1Lf", 0.25L), "0.3");
    EXPECT_EQ(FormatText("%.2Lf", 2.345L), "2.35");
    EXPECT_EQ(FormatText("%.0Lf", -2.5L), "-3");
}

// The digits after decimal p of |x|, printed exactly (a double has at most 1074 decimals),
// are "5" and then only zeros.
bool IsHalfByDigits(double x, int p) {
    // Room for the longest output: 309 digits before the point, the point, 1100 decimals and the
    // terminator make 1411.
    std::vector<char> buf(1500);
    std::snprintf(buf.data(), buf.size(), "%.1100f", std::fabs(x));
    std::string s(buf.data());
    // Skips the point and the p digits that are kept, so tail starts at the first dropped digit.
    // For 0.125 and p = 2 it is "500...", a half; for p = 1 it is "2500...", not one. x must be
    // finite, because "inf" has no point to find, and the numeric locale must use a dot.
    std::string tail = s.substr(s.find('.') + 1 + static_cast<std::size_t>(p));
    return tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos;
}

// glibc honours the rounding mode: rounding upward (downward for negatives) is rounding away
// from zero, which for an exact half is the wanted answer.
std::string Oracle(int p, double x) {
    // The finiteness test comes first because the digit check relies on finding a decimal point.
    const bool half = std::isfinite(x) && IsHalfByDigits(x, p);
    const int saved = std::fegetround();
    // With p = 1, upward mode turns 0.25 into 0.3 and downward mode turns -0.25 into -0.3. Other
    // values must keep the normal mode, or 0.21 would also become 0.3. Zero is never a half, so
    // the sign test needs no third case.
    if (half) std::fesetround(x > 0 ? FE_UPWARD : FE_DOWNWARD);
    char buf[2000];
    std::snprintf(buf, sizeof buf, "%.*f", p, x);
    // Restored before returning, since the caller formats the same value next and must do so in
    // the normal mode.
    std::fesetround(saved);
    return buf;
}

TEST(FormatFixed, AgreesWithOracleOnHalvesTheirNeighboursAndRandomValues) {
    // The fixed seed makes the engine deliver the same numbers on each run, so a failure can be
    // reproduced.
    std::mt19937_64 rng(20261218);
    int halves = 0;
    for (int i = 0; i < 20000; ++i) {
        const int p = static_cast<int>(rng() % 24);
        double x;
        switch (i % 4) {
            case 0:  // an exact half: an odd multiple of 2^-(p+1) that a double holds
            case 1: {
                const int bits = 1 + static_cast<int>(rng() % 53);
                // Keeps the top bits of the random number, 1 to 53 of them, and sets the lowest.
                // At most 53 bits convert to double without rounding. With odd = 5 and p = 1 the
                // next line gives 5 / 4 = 1.25, a half at one decimal.
                const std::uint64_t odd = (rng() >> (64 - bits)) | 1;
                x = std::ldexp(static_cast<double>(odd), -(p + 1));
                // Moves to the adjacent double above or below the half, where ordinary rounding
                // must take over again. x is still positive here, so 0.0 means downward.
                if (i % 4 == 1) x = std::nextafter(x, (rng() & 1) ? HUGE_VAL : 0.0);
                break;
            }
            case 2:  // a short decimal, as users type them
                x = static_cast<double>(rng() % 100000) / std::pow(10.0, rng() % 6);
                break;
            default:  // any bit pattern
                // Draws again when the exponent bits are all ones, which means infinity or NaN and
                // happens about once in 2048 patterns. Copying the bytes avoids reading an integer
                // through a double pointer.
                do {
                    const std::uint64_t b = rng();
                    std::memcpy(&x, &b, sizeof x);
                } while (!std::isfinite(x));
        }
        // Comes after the switch so that the first three kinds, which are built without a sign,
        // are tested as negatives too, including -0.0.
        if (rng() & 1) x = -x;
        if (std::isfinite(x) && IsHalfByDigits(x, p)) ++halves;
        const std::string want = Oracle(p, x);
        // Stops at the first mismatch, and the message shows x with 60 decimals so that a near
        // half can be told from a real one.
        ASSERT_EQ(FormatText("%.*f", p, x), want) << "p=" << p << " x=" << Oracle(60, x);
    }
    // Case 0 supplies exactly 5000 of the 20000 values, so the strict comparison also needs halves
    // from the other kinds, such as 2.5 with p = 0.
    EXPECT_GT(halves, 5000);  // the generator really produces halves
}

TEST(FormatFixed, IgnoresTheProcessLocale) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    // A null name only queries. The result is copied because a later setlocale call may overwrite
    // the string it points to.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    // A failed setlocale returns null and changes nothing, so when no name works the test can skip
    // without restoring anything.
    for (const char* n : names)
        if (std::setlocale(LC_NUMERIC, n)) {
            found = n;
            break;
        }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma installed";
    // Results are collected while the comma locale is active and compared after it has been reset,
    // so a failing check cannot leave the comma behind for later tests.
    const std::string a = FormatText("%.2f", 1.5), b = FormatText("%.1f", 0.25),
                      c = FormatText("%g", 0.5);
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(a, "1.50");
    EXPECT_EQ(b, "0.3");
    EXPECT_EQ(c, "0.5");
}

TEST(Format, OtherConversions) {
    int x = 0;
    char ptr[64];
    // The text for %p is up to the C library, so the expected value is taken from snprintf for the
    // same address.
    std::snprintf(ptr, sizeof ptr, "%p", static_cast<void*>(&x));
    const std::string big(1000, 'q');
    struct Case {
        std::string got;
        std::string want;
    };
    // The calls are spelled out because arguments of different types cannot be stored in one
    // table. All of them run while the array is initialised, before the first comparison, and the
    // index in the message tells which row failed.
    const Case cases[] = {
        {FormatText("%d", 42), "42"},
        {FormatText("%i|%d", -7, INT_MIN), "-7|-2147483648"},
        {FormatText("%5d|%-5d|%05d|%+d|% d", 42, 42, -42, 42, 42), "   42|42   |-0042|+42| 42"},
        {FormatText("%.3d|%8.3d", 7, -7), "007|    -007"},
        {FormatText("%u", 4294967295u), "4294967295"},
        {FormatText("%x|%X|%#x|%#X|%08x", 255u, 255u, 255u, 255u, 0xbeefu),
         "ff|FF|0xff|0XFF|0000beef"},
        {FormatText("%o|%#o", 8u, 8u), "10|010"},
        {FormatText("%hd|%hu", static_cast<short>(-2), static_cast<unsigned short>(65535)),
         "-2|65535"},
        {FormatText("%hhd|%hhu", static_cast<signed char>(-1), static_cast<unsigned char>(200)),
         "-1|200"},
        {FormatText("%ld|%lu", -1234567890123L, 1234567890123UL), "-1234567890123|1234567890123"},
        {FormatText("%lld|%llu", LLONG_MIN, ULLONG_MAX),
         "-9223372036854775808|18446744073709551615"},
        {FormatText("%zu|%zd", SIZE_MAX, static_cast<ssize_t>(-3)), "18446744073709551615|-3"},
        {FormatText("%llx", 0x123456789abcdefULL), "123456789abcdef"},
        {FormatText("%c%c|%3c|%-3c|", 'O', 'K', 'x', 'y'), "OK|  x|y  |"},
        {FormatText("%s|%.2s|%6s|%-6s|", "abc", "abc", "abc", "abc"), "abc|ab|   abc|abc   |"},
        {FormatText("%s", "\xe5\xa4\x89\xe6\x8f\x9b"), "\xe5\xa4\x89\xe6\x8f\x9b"},  // UTF-8 as is
        {FormatText("%s", big.c_str()), big},
        {FormatText("%p", static_cast<void*>(&x)), ptr},
        {FormatText("100%%"), "100%"},
        {FormatText("%e|%E", 12345.678, 0.000123), "1.234568e+04|1.230000E-04"},
        {FormatText("%.2e", 0.125), "1.25e-01"},
        {FormatText("%g|%g|%G|%g", 0.0001, 1e-10, 1e-10, 100000.0), "0.0001|1e-10|1E-10|100000"},
        {FormatText("%a", 1.0), "0x1p+0"},
        {FormatText("%.300f", 0.5), "0." + std::string(1, '5') + std::string(299, '0')},
        {FormatText("x=%d y=%d (%s) %.2lf", 3, -4, "ok", 2.345), "x=3 y=-4 (ok) 2.35"},
        {FormatText("%'d|%'.1f", 1234567, 1234.25), "1234567|1234.3"},  // no grouping in C
        {FormatText("%ls|%S|%lc%C", L"wide", L"text", L'o', L'k'), "wide|text|ok"},
        {FormatText("%s", ""), ""},
        {FormatText("%s", "plain text"), "plain text"},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
TEST(Format, OddDirectivesDoNotDerailTheRest) {
    // Had %y taken the 5, the %d after it would have read past the end of the arguments.
    EXPECT_EQ(FormatText("%y|%d", 5), "%y|5");  // unknown: kept, takes no argument
    EXPECT_EQ(FormatText("abc%"), "abc%");      // cut off at the end
    EXPECT_EQ(FormatText("%5"), "%5");
    int n = 77;
    EXPECT_EQ(FormatText("ab%n|%d", &n, 3), "ab|3");  // %n consumes its pointer, writes nothing
    EXPECT_EQ(n, 77);
    EXPECT_EQ(FormatText(nullptr), "");
}
#pragma GCC diagnostic pop

// GCC does not accept the attribute in this place on a definition, hence the separate declaration.
// It lets the compiler check the arguments of ViaList against the format.
std::string ViaList(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string ViaList(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // The caller's list must survive, so the same list can be formatted twice.
    std::string first = FormatTextV(fmt, ap);
    // On platforms where va_list is an array type, passing it hands over a pointer, so a callee
    // that read from it directly would leave ap used up and this second call would read beyond the
    // arguments.
    std::string second = FormatTextV(fmt, ap);
    va_end(ap);
    return first + "/" + second;
}

TEST(Format, ErrnoText) {
    // Set directly before the call, since any library call in between could change it. %m takes no
    // argument, so the 3 belongs to %d.
    errno = ENOENT;
    EXPECT_EQ(FormatText("open: %m (%d)", 3), "open: No such file or directory (3)");
}

TEST(Format, ListVariantLeavesTheCallersListAlone) {
    EXPECT_EQ(ViaList("%d %s %.1f", 7, "x", 0.25), "7 x 0.3/7 x 0.3");
}

}  // namespace
