// The result-image jobs: copy, inversion, n-th power, profiles and extreme search, their
// progress, their stop checkpoints and their common end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <tuple>

#include "job_fixture.h"

namespace {

// A result image whose reads press STOP after a given number of pixel reads, to reach the
// checkpoint that comes between two pixels of one column.
class StopAfterReads : public CDib8 {
public:
    // The count is compared with ==, so STOP is pressed by one read alone. It is pressed before
    // the value is handed back, so the caller still gets its pixel and can finish it; the stop
    // word takes effect at the checkpoint after that.
    DWORD GetPixelDirect(const CPoint& pt) const override {
        if (++m_nReads == m_nStopAfter && m_pStop) m_pStop->store(2);
        return CDib8::GetPixelDirect(pt);
    }
    std::atomic<int>* m_pStop = nullptr;
    // The count is at least 1 when compared, so -1 means that no read presses STOP.
    int m_nStopAfter = -1;
    // Mutable because the reads being counted go through a const method. Set it back to 0 after
    // preparing the image, or reads made during set-up would count too.
    mutable int m_nReads = 0;
};

// ---- inversion -------------------------------------------------------------------------

class InvertByDepth : public testing::TestWithParam<int> {};

// Runs one inversion per depth on a 7 x 6 image and works out the expected stored value of each
// pixel from the untouched source image, both inside and outside the range.
TEST_P(InvertByDepth, InvertsEachComponentInsideTheRangeOnly) {
    const int bits = GetParam();
    // Colour-table depths get tables that are not grey, so each component counts.
    CDibPtr image;
    if (bits <= 8) {
        std::vector<PALETTEENTRY> e(1u << bits);
        for (std::size_t i = 0; i < e.size(); ++i)
            e[i] = {BYTE(i * 37 + 5), BYTE(255 - i * 11), BYTE(i * 3), 0};
        const CPalette pal(std::move(e));
        image = CDib::CreateDib({7, 6}, static_cast<WORD>(bits), &pal);
        // The modulo keeps the index inside the table: at 4 bits, x = 6 and y = 5 give 45 % 16 =
        // 13.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x)
                image->SetPixel({x, y}, DWORD((x * 5 + y * 3) % (1 << bits)));
    } else {
        image = CDib::CreateDib({7, 6}, static_cast<WORD>(bits));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x)
                image->SetPixelColor({x, y}, RGB(BYTE(x * 40), BYTE(y * 50 + 3), BYTE(x * y * 9)));
    }
    CMemoryJobHost host;
    Load(host, *image);
    // Swapping the sides gives (1, 1, 5, 4). Right and bottom are exclusive, so columns 1..4 and
    // rows 1..3 are inverted.
    host.m_rcRange = CRect(5, 4, 1, 1);  // not normalised: the job normalises it
    RunJobHeadless(host, JOB_INVERT);

    // L is the full level of the depth. At 1 bit the table components can exceed it, and the
    // difference then wraps in the BYTE cast: 1 - 5 = -4 becomes 252.
    const int L = bits == 1 ? 1 : bits == 4 ? 15 : 255;
    for (int x = 0; x < 7; ++x) {
        for (int y = 0; y < 6; ++y) {
            const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
            // The expectation starts from the colour read back, not from the RGB that was set, so
            // whatever a 16-bit pixel cannot hold is already gone on both sides of the comparison.
            const COLORREF c = image->GetPixelColor({x, y});
            const DWORD expected =
                inside ? image->ColorToPixel(RGB(BYTE(L - GetRValue(c)), BYTE(L - GetGValue(c)),
                                                 BYTE(L - GetBValue(c))))
                       : image->GetPixel({x, y});
            // Stored values are compared, not colours, so a pixel outside the range must keep its
            // very index.
            EXPECT_EQ(host.m_pDibResult->GetPixel({x, y}), expected) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, InvertByDepth, testing::Values(1, 4, 8, 16, 24, 32));

// An identity grey palette holds 255 - k for each k, and 24-bit pixels hold any component, so the
// first inversion loses nothing and the second can restore the image exactly.
TEST(Invert, TwiceGivesBackGreyAndTrueColourImages) {
    for (int bits : {8, 24}) {
        CDibPtr image = GreyImage(bits, 9, 5, [](int x, int y) { return x * 29 + y * 7; });
        if (bits == 24) image->SetPixelColor({3, 2}, RGB(1, 200, 77));
        CMemoryJobHost host;
        Load(host, *image);
        RunJobHeadless(host, JOB_INVERT);
        if (bits == 8) {
            for (int x = 0; x < 9; ++x)
                for (int y = 0; y < 5; ++y)
                    EXPECT_EQ(Grey(*host.m_pDibResult, x, y), 255 - Grey(*image, x, y));
        } else {
            // Each component is inverted by itself: 255 - 1 = 254, 255 - 200 = 55 and 255 - 77 =
            // 178.
            EXPECT_EQ(host.m_pDibResult->GetPixelColor({3, 2}), RGB(254, 55, 178));
        }
        RunJobHeadless(host, JOB_INVERT);
        EXPECT_EQ(Stored(*host.m_pDibResult), Stored(*image)) << bits;
    }
}

TEST(Invert, StopBeforeAPixelLeavesTheWrittenPixelsInverted) {
    // 4 x 3 range on a 6 x 5 image; STOP raised by the fifth read (column 2, second row).
    CDibPtr image = GreyImage(8, 6, 5, [](int x, int y) { return 10 + x * 10 + y; });
    CMemoryJobHost host;
    host.m_pDibOriginal = CopyOf(*image);
    auto result = std::make_unique<StopAfterReads>();
    ASSERT_TRUE(result->CreateCompatible(image->GetSize(), image.get()));
    result->Blt(0, 0, image.get());
    // Copying the image in may itself read pixels of the result, so the count restarts here and
    // the fifth read is the job's own.
    result->m_nReads = 0;
    result->m_pStop = &host.m_nStop;
    // The range has three rows per column, so read 5 is 3 + 2: the second row of the second
    // column.
    result->m_nStopAfter = 5;
    // Ownership moves to the host on the next line and leaves the unique_ptr empty, so a plain
    // pointer is kept for the checks. It is valid as long as the host holds this image.
    StopAfterReads* pResult = result.get();
    host.m_pDibResult = std::move(result);
    host.m_rcRange = CRect(1, 1, 5, 4);
    RecordingProgress progress;
    RunJobHeadless(host, JOB_INVERT, &progress);

    // Reads in scan order: (1,1) (1,2) (1,3) (2,1) (2,2) -- the fifth read sets STOP, its
    // pixel is still written, and (2,3) is not.
    for (int x = 0; x < 6; ++x) {
        for (int y = 0; y < 5; ++y) {
            const bool done = (x == 1 && y >= 1 && y <= 3) || (x == 2 && (y == 1 || y == 2));
            EXPECT_EQ(Grey(*pResult, x, y), done ? 255 - Grey(*image, x, y) : Grey(*image, x, y))
                << x << "," << y;
        }
    }
    // The position is sent as a column starts, so column 2 is reported although it was left
    // unfinished, and column 3 is not reported at all.
    EXPECT_EQ(progress.m_positions, (std::vector<int>{1, 2}));
    // A stopped inversion has still changed pixels, and its end call is still made once.
    EXPECT_EQ(host.m_nClearProfileStripsCalls, 1);
}

// Covers the two earlier places where STOP can arrive: inside a position call, where the columns
// before it stay inverted, and inside the range call, where no pixel has been touched yet.
TEST(Invert, StopBeforeAColumnStopsThere) {
    CDibPtr image = GreyImage(8, 6, 5, [](int x, int) { return 40 + x; });
    CMemoryJobHost host;
    Load(host, *image);
    RecordingProgress progress(&host.m_nStop);
    progress.StopAtCall(2);  // as column 1 starts: its first pixel checkpoint stops it
    RunJobHeadless(host, JOB_INVERT, &progress);
    // Column 0 was finished before the second call, so it holds 255 - 40 = 215; the columns from 1
    // on keep their 40 + x.
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(Grey(*host.m_pDibResult, x, 0), x == 0 ? 255 - 40 : 40 + x) << x;
    EXPECT_EQ(progress.m_positions, (std::vector<int>{0, 1}));

    CMemoryJobHost stopped;
    Load(stopped, *image);
    RecordingProgress atStart(&stopped.m_nStop);
    // The range is sent before the first column, so STOP is already up at the first checkpoint: no
    // position follows and the image stays as loaded, but the end call is still made.
    atStart.StopAtRange();
    RunJobHeadless(stopped, JOB_INVERT, &atStart);
    EXPECT_EQ(Stored(*stopped.m_pDibResult), Stored(*image));
    EXPECT_TRUE(atStart.m_positions.empty());
    EXPECT_EQ(stopped.m_nClearProfileStripsCalls, 1);
}

// ---- n-th power ------------------------------------------------------------------------

struct PowerCase {
    double n;
    // One entry per entry of kPowerLevels, in the same order.
    std::vector<int> expected;  // levels written for kPowerLevels
};

// Pixel levels of one row; expected values from an independent evaluation of
// trunc(255 * e^(n ln t)) in double precision.
const std::vector<int> kPowerLevels = {10, 20, 30, 60, 110, 100, 11};

class PowerStretch : public testing::TestWithParam<PowerCase> {};

// Within the range the minimum is 10 and the maximum 110, so a level v becomes t = (v - 10) / 100
// and the pixel becomes 255 * t^n, cut to an integer. For n = 2, level 60 gives t = 0.5 and 255 *
// 0.25 = 63.75, written as 63.
TEST_P(PowerStretch, StretchesAndRaisesTheRange) {
    const PowerCase& c = GetParam();
    // Row 1 carries the levels from column 1 on; row 0, column 0 and column 8 are outside.
    CDibPtr image = GreyImage(8, 9, 3, [](int x, int y) {
        // The surrounding 200 lies above the range's maximum of 110. If a pixel outside the range
        // entered the minimum and maximum search, the scale would change and the expected levels
        // would no longer match.
        return (y == 1 && x >= 1 && x <= 7) ? kPowerLevels[x - 1] : 200;
    });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_dPowerN = c.n;
    // Columns 1..7 of row 1 alone, since right and bottom are exclusive.
    host.m_rcRange = CRect(1, 1, 8, 2);
    RunJobHeadless(host, JOB_POWER);
    for (int x = 1; x <= 7; ++x)
        EXPECT_EQ(Grey(*host.m_pDibResult, x, 1), c.expected[x - 1]) << x;
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(Grey(*host.m_pDibResult, x, 0), 200);
        EXPECT_EQ(Grey(*host.m_pDibResult, x, 2), 200);
    }
    EXPECT_EQ(Grey(*host.m_pDibResult, 0, 1), 200);
    EXPECT_EQ(Grey(*host.m_pDibResult, 8, 1), 200);
}

// The minimum is written as 0 in each case, also for n = 0 and n < 0, where t^n at t = 0 would be
// 1 or infinite. Cutting rather than rounding shows at n = 1: level 20 gives 25.5 and is written
// as 25.
INSTANTIATE_TEST_SUITE_P(
    Exponents, PowerStretch,
    testing::Values(PowerCase{1.0, {0, 25, 51, 127, 255, 229, 2}},
                    PowerCase{2.0, {0, 2, 10, 63, 255, 206, 0}},
                    PowerCase{0.5, {0, 80, 114, 180, 255, 241, 25}},
                    // n = 0 and n < 0 give L above the minimum.
                    PowerCase{0.0, {0, 255, 255, 255, 255, 255, 255}},
                    PowerCase{-2.0, {0, 255, 255, 255, 255, 255, 255}},
                    // t^n beyond every double: still limited to L.
                    PowerCase{-5000.0, {0, 255, 255, 255, 255, 255, 255}},
                    // Not a number: only the maximum, where t^n is 1 for every n.
                    PowerCase{std::numeric_limits<double>::quiet_NaN(), {0, 0, 0, 0, 255, 0, 0}}));

// Checks only the two ends of the stretch, which do not depend on a positive n: t = 0 gives 0 and
// t = 1 gives L. The levels between them do depend on n and are left unchecked.
TEST(Power, MinimumAndMaximumReachZeroAndLInEveryDepth) {
    for (int bits : {1, 4, 8, 24}) {
        const int L = bits == 1 ? 1 : bits == 4 ? 15 : 255;
        auto level = [&](int x, int y) { return std::min(L, (x + y) % 4); };
        // The largest level present in the image: (x + y) % 4 reaches 3, but at 1 bit the levels
        // are cut to L = 1.
        const int top = std::min(L, 3);
        for (double n : {0.3, 1.0, 2.0, 7.5}) {
            CDibPtr image = GreyImage(bits, 5, 4, level);
            CMemoryJobHost host;
            Load(host, *image);
            host.m_dPowerN = n;
            RunJobHeadless(host, JOB_POWER);
            for (int x = 0; x < 5; ++x) {
                for (int y = 0; y < 4; ++y) {
                    if (level(x, y) == 0) {
                        EXPECT_EQ(Grey(*host.m_pDibResult, x, y), 0);
                    } else if (level(x, y) == top) {
                        EXPECT_EQ(Grey(*host.m_pDibResult, x, y), L);
                    }
                }
            }
        }
    }
}

// The stretch runs to L = 15 here, not 255: level 5 has t = 5 / 15, and 15 * t is 5 again. With an
// identity palette the index written equals the level, so the stored values can be compared
// directly.
TEST(Power, FourBitLevelsBecomeStoredValues) {
    // Levels 0, 5, 15 stretched with n = 1 over 0..15: 0, 5, 15 again, as palette indices.
    CDibPtr image = GreyImage(4, 3, 1, [](int x, int) { return x == 0 ? 0 : x == 1 ? 5 : 15; });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_dPowerN = 1.0;
    RunJobHeadless(host, JOB_POWER);
    EXPECT_EQ(Stored(*host.m_pDibResult), (std::vector<DWORD>{0, 5, 15}));
}

// With every pixel of the range at 77, maximum and minimum are equal and t would be 0 / 0. The
// rule for this case is to write 0, whatever the exponent, which is why none is set here.
TEST(Power, FlatRangeBecomesZero) {
    CDibPtr image = GreyImage(24, 6, 6, [](int x, int y) { return (x == 0 || y == 0) ? 9 : 77; });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_rcRange = CRect(1, 1, 6, 6);
    RunJobHeadless(host, JOB_POWER);
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(Grey(*host.m_pDibResult, x, y), (x == 0 || y == 0) ? 9 : 0);
}

// Runs each kind once undisturbed and once with STOP pressed at the range call, and expects the
// same image from both. Original and result start out different, so the final check can tell that
// the copy really comes from the original.
TEST(CopyAndPower, IgnoreStop) {
    CDibPtr original = GreyImage(8, 6, 4, [](int x, int y) { return x * 30 + y; });
    CDibPtr result = GreyImage(8, 6, 4, [](int x, int y) { return 200 - x * y; });
    for (int kind : {JOB_COPY, JOB_POWER}) {
        CMemoryJobHost plain, stopped;
        for (CMemoryJobHost* h : {&plain, &stopped}) {
            h->m_pDibOriginal = CopyOf(*original);
            h->m_pDibResult = CopyOf(*result);
        }
        RunJobHeadless(plain, kind);
        RecordingProgress progress(&stopped.m_nStop);
        // STOP has to be pressed from inside the run, because a job clears the stop word when it
        // starts. The range call is the earliest moment the recorder offers.
        progress.StopAtRange();
        RunJobHeadless(stopped, kind, &progress);
        EXPECT_EQ(Stored(*stopped.m_pDibResult), Stored(*plain.m_pDibResult)) << kind;
        // The word still reads 2 afterwards, which proves that STOP was really pressed during the
        // run and that the job did not clear it at its end.
        EXPECT_EQ(stopped.m_nStop.load(), 2);
    }
    CMemoryJobHost copy;
    copy.m_pDibOriginal = CopyOf(*original);
    copy.m_pDibResult = CopyOf(*result);
    RunJobHeadless(copy, JOB_COPY);
    EXPECT_EQ(Stored(*copy.m_pDibResult), Stored(*original));
}

// ---- profiles --------------------------------------------------------------------------

// 5 x 4 grey image; levels by row.
const int kProfileLevels[4][5] = {
    {10, 0, 7, 200, 3},
    {20, 0, 7, 100, 3},
    {30, 255, 7, 0, 3},
    {40, 0, 7, 50, 3},
};

struct ProfileCase {
    // 0 adds up the R + G + B of the pixels in a line, 1 takes the smallest such value and 2 the
    // largest. Other numbers leave zeros, as the cases 3 and -1 show.
    int method;
    // x has one entry per image column and y one per image row.
    std::vector<int> x, y;
};

class ProfileMethods : public testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileMethods, ComputeEveryColumnAndRow) {
    const ProfileCase& c = GetParam();
    // A true-colour pixel shows that sums add R, G and B, not the mean.
    CDibPtr image = GreyImage(24, 5, 4, [](int x, int y) { return kProfileLevels[y][x]; });
    // 1 + 2 + 6 = 9, the same as the grey level 3 it replaces, so column 4 still sums to 4 * 9 =
    // 36. Tripling the red component alone would give 3 for this pixel.
    image->SetPixelColor({4, 3}, RGB(1, 2, 6));
    CMemoryJobHost host;
    Load(host, *image);
    host.m_nProfileMethod = c.method;
    RunJobHeadless(host, JOB_PROFILE);
    ASSERT_TRUE(host.m_pnProfileX && host.m_pnProfileY);
    // The profile is a bare array without a length, indexed by image column, so the end of the
    // copy has to come from the image width; below, it comes from the height.
    EXPECT_EQ(std::vector<int>(host.m_pnProfileX.get(), host.m_pnProfileX.get() + 5), c.x);
    EXPECT_EQ(std::vector<int>(host.m_pnProfileY.get(), host.m_pnProfileY.get() + 4), c.y);
    // A profile run has just drawn the strips, so it must not ask for them to be cleared.
    EXPECT_EQ(host.m_nClearProfileStripsCalls, 0);
}

// Traced for method 0: column 0 is 3 * (10 + 20 + 30 + 40) = 300, and row 3 is 3 * (40 + 0 + 7 +
// 50) + 9 = 300.
INSTANTIATE_TEST_SUITE_P(
    Methods, ProfileMethods,
    testing::Values(ProfileCase{0, {300, 765, 84, 1050, 36}, {660, 390, 885, 300}},
                    ProfileCase{1, {30, 0, 21, 0, 9}, {0, 0, 0, 0}},
                    ProfileCase{2, {120, 765, 21, 600, 9}, {600, 300, 765, 150}},
                    ProfileCase{3, {0, 0, 0, 0, 0}, {0, 0, 0, 0}},
                    ProfileCase{-1, {0, 0, 0, 0, 0}, {0, 0, 0, 0}}));

// A column sum past 2^31 (765 x 2.9 million rows) must not wrap: the white column keeps the
// full bar and the black one none. 1 bit per pixel keeps the images and strips small.
TEST(ProfileSums, ColumnsTallerThan32BitSumsKeepTheirOrder) {
    // 765 * 2,900,000 = 2,218,500,000, just above the signed 32-bit limit of 2,147,483,647.
    // Wrapped, it would read as -2,076,467,296 and rank below the black column's 0, so the bars
    // would change places.
    constexpr int kRows = 2'900'000;
    const CPalette pal(std::vector<PALETTEENTRY>{{0, 0, 0, 0}, {255, 255, 255, 0}});
    CMemoryJobHost host;
    host.m_pDibOriginal = CDib::CreateDib({2, kRows}, 1, &pal);
    host.m_pDibResult = CDib::CreateDib({2, kRows}, 1, &pal);
    ASSERT_TRUE(host.m_pDibOriginal && host.m_pDibResult);
    for (int y = 0; y < kRows; ++y)
        host.m_pDibResult->SetPixelDirect({0, y}, 1);
    host.m_nProfileMethod = 0;
    RunJobHeadless(host, JOB_PROFILE);
    ASSERT_TRUE(host.m_pnProfileX && host.m_pDibProfileX);
    // The product is formed in 64 bits, since in plain int the expected value itself would
    // overflow.
    EXPECT_EQ(host.m_pnProfileX[0], std::int64_t{765} * kRows);
    EXPECT_EQ(host.m_pnProfileX[1], 0);
    const CDib& strip = *host.m_pDibProfileX;
    EXPECT_EQ(strip.GetPixelColor({0, 0}), RGB(255, 255, 255));  // the full bar's top row
    EXPECT_EQ(strip.GetPixelColor({1, 63}), RGB(0, 0, 0));       // no bar at all
}

// Strip column i as (grey level, bar rows), read bottom-up; -1 grey for a blank column.
std::pair<int, int> BarX(const CDib& strip, int i) {
    int rows = 0;
    // Counts from the bottom row upwards to the first blank pixel; the limit of 64 keeps a full
    // bar from reading above the strip.
    while (rows < 64 && strip.GetPixel({i, 63 - rows}) != 0)
        ++rows;
    // The rest of the column must be blank, so a bar with a gap or stray pixels above it fails
    // here instead of passing as a short bar.
    for (int j = rows; j < 64; ++j)
        EXPECT_EQ(strip.GetPixel({i, 63 - j}), 0u) << i << " " << j;
    // The grey is taken from the bottom row, which any bar covers. With no rows, -1 keeps "no bar"
    // apart from a real grey level.
    return {rows ? Grey(strip, i, 63) : -1, rows};
}

// The same reading for the Y strip, which lies on its side: one strip row per image row, with bars
// starting at column 63 and growing to the left.
std::pair<int, int> BarY(const CDib& strip, int i) {
    int cols = 0;
    while (cols < 64 && strip.GetPixel({63 - cols, i}) != 0)
        ++cols;
    for (int j = cols; j < 64; ++j)
        EXPECT_EQ(strip.GetPixel({63 - j, i}), 0u) << i << " " << j;
    return {cols ? Grey(strip, 63, i) : -1, cols};
}

TEST(Profile, RangeBarsAndFlatProfile) {
    // 6 x 6; range columns 1..3, rows 1..4; columns of levels 10, 20, 30 inside the range,
    // so the X sums are 120, 240, 360: no bar, half scale, full scale. Every row sums to the
    // same value, so the Y strip stays blank.
    CDibPtr image = GreyImage(8, 6, 6, [](int x, int) { return x * 10 + 1; });
    // Rows 0 and 5 get the same levels although they lie outside the range. If they were counted,
    // column 1 would sum to 6 * 30 = 180 instead of 4 * 30 = 120.
    for (int y = 0; y < 6; ++y)
        for (int x = 1; x <= 3; ++x)
            image->SetPixelColor({x, y}, RGB(BYTE(x * 10), BYTE(x * 10), BYTE(x * 10)));
    CMemoryJobHost host;
    Load(host, *image);
    host.m_nProfileMethod = 0;
    host.m_rcRange = CRect(1, 1, 4, 5);
    RunJobHeadless(host, JOB_PROFILE);

    // Entries outside the range stay 0, but the array still covers the whole image width.
    EXPECT_EQ(std::vector<int>(host.m_pnProfileX.get(), host.m_pnProfileX.get() + 6),
              (std::vector<int>{0, 120, 240, 360, 0, 0}));
    EXPECT_EQ(std::vector<int>(host.m_pnProfileY.get(), host.m_pnProfileY.get() + 6),
              (std::vector<int>{0, 180, 180, 180, 180, 0}));
    const CDib& sx = *host.m_pDibProfileX;
    // The strip is as long as the image, not the range, and 64 pixels deep, so column i of the
    // strip lines up with column i of the image.
    ASSERT_EQ(sx.GetSize(), CSize(6, 64));
    EXPECT_EQ(BarX(sx, 0), std::make_pair(-1, 0));
    // Column 1 holds the smallest sum in the range, so it gets no bar. The zeros outside the range
    // do not take part in the scale; otherwise 120 would stand above the minimum and be drawn.
    EXPECT_EQ(BarX(sx, 1), std::make_pair(-1, 0));
    // (240 - 120) / (360 - 120) = 0.5: the grey is 127.5 cut to 127, and the bar is 64 * 0.5 = 32
    // rows high.
    EXPECT_EQ(BarX(sx, 2), std::make_pair(127, 32));
    EXPECT_EQ(BarX(sx, 3), std::make_pair(255, 64));
    EXPECT_EQ(BarX(sx, 4), std::make_pair(-1, 0));
    ASSERT_EQ(host.m_pDibProfileY->GetSize(), CSize(64, 6));
    // All four rows in the range sum to 180, so there is no spread to scale by and nothing is
    // drawn.
    EXPECT_EQ(Stored(*host.m_pDibProfileY), std::vector<DWORD>(64 * 6, 0));
}

TEST(Profile, RowBarsGrowFromTheRightAndPartialBarsRoundUp) {
    // Row maxima 0, 3, 99, 300 (method max): r = 0, 0.01, 0.33, 1; bars of 0, ceil(0.64) = 1,
    // ceil(21.12) = 22 and 64 columns at grey 0 (none), 2, 84 and 255.
    const int rows[4] = {0, 1, 33, 100};
    CDibPtr image = GreyImage(24, 4, 4, [&](int, int y) { return rows[y]; });
    // The maximum is taken over whole pixels. Taking the largest R, G and B separately would give
    // 255 + 100 + 100 = 455 for this row.
    image->SetPixelColor({1, 3}, RGB(255, 40, 5));  // the same sum as (100, 100, 100)
    CMemoryJobHost host;
    Load(host, *image);
    host.m_nProfileMethod = 2;
    RunJobHeadless(host, JOB_PROFILE);
    EXPECT_EQ(std::vector<int>(host.m_pnProfileY.get(), host.m_pnProfileY.get() + 4),
              (std::vector<int>{0, 3, 99, 300}));
    // 24-bit strips hold the grey itself.
    EXPECT_EQ(BarY(*host.m_pDibProfileY, 0), std::make_pair(-1, 0));
    // The grey is cut and the bar length rounded up: r = 0.01 gives 2.55 as grey 2 and 0.64 as one
    // column, so even a small value stays visible.
    EXPECT_EQ(BarY(*host.m_pDibProfileY, 1), std::make_pair(2, 1));
    EXPECT_EQ(BarY(*host.m_pDibProfileY, 2), std::make_pair(84, 22));
    EXPECT_EQ(BarY(*host.m_pDibProfileY, 3), std::make_pair(255, 64));
}

// Where a STOP is pressed: the k-th progress call of a 6 x 5 job with range (1, 1, 5, 4).
// Calls 1-4 are the X profile, 5-10 the X strip, 11-13 the Y profile, 14-18 the Y strip.
class ProfileStop : public testing::TestWithParam<int> {};

// Compares a run stopped at call k with a full run on the same image. Whatever was handled up to
// and including call k must match the full run, and everything after it must still be zero.
TEST_P(ProfileStop, EndsThisStageAndEveryLaterOne) {
    const int k = GetParam();
    CDibPtr image = GreyImage(8, 6, 5, [](int x, int y) { return (x * 37 + y * 11) % 256; });
    CMemoryJobHost full, stopped;
    Load(full, *image);
    Load(stopped, *image);
    for (CMemoryJobHost* h : {&full, &stopped}) {
        h->m_nProfileMethod = 0;
        h->m_rcRange = CRect(1, 1, 5, 4);
    }
    RunJobHeadless(full, JOB_PROFILE);
    RecordingProgress progress(&stopped.m_nStop);
    // k = 0 stands for the range call, which comes before the first position.
    if (k == 0)
        progress.StopAtRange();
    else
        progress.StopAtCall(k);
    RunJobHeadless(stopped, JOB_PROFILE, &progress);
    // Even a stop at the range call leaves the X array and strip allocated and zeroed, which the
    // loops below rely on.
    ASSERT_TRUE(stopped.m_pnProfileX && stopped.m_pDibProfileX);
    EXPECT_EQ(static_cast<int>(progress.m_positions.size()), k);

    // The stage a call belongs to is completed for that column or row, then nothing more.
    for (int x = 0; x < 6; ++x) {
        // Call 1 belongs to column 1, so k = 3 completes columns 1..3.
        const bool done = x >= 1 && x < 5 && (x - 1) < k;
        EXPECT_EQ(stopped.m_pnProfileX[x], done ? full.m_pnProfileX[x] : 0) << x;
    }
    for (int i = 0; i < 6; ++i) {
        // The strip has a call for each of the 6 image columns, range or not, starting with call
        // 5: k = 7 draws columns 0..2, while k = 4 ends with the profile complete and the strip
        // empty.
        const bool drawn = k > 4 && i < k - 4;
        for (int j = 0; j < 64; ++j)
            EXPECT_EQ(stopped.m_pDibProfileX->GetPixel({i, j}),
                      drawn ? full.m_pDibProfileX->GetPixel({i, j}) : 0u);
    }
    for (int y = 0; y < 5; ++y) {
        // Row 1 belongs to call 11, so the four profile and six strip calls for X are taken off
        // first.
        const bool done = y >= 1 && y < 4 && k > 10 && (y - 1) < k - 10;
        EXPECT_EQ(stopped.m_pnProfileY[y], done ? full.m_pnProfileY[y] : 0) << y;
    }
    for (int i = 0; i < 5; ++i) {
        // Thirteen calls come before this strip, so k = 16 draws rows 0..2.
        const bool drawn = k > 13 && i < k - 13;
        for (int j = 0; j < 64; ++j)
            EXPECT_EQ(stopped.m_pDibProfileY->GetPixel({j, i}),
                      drawn ? full.m_pDibProfileY->GetPixel({j, i}) : 0u);
    }
}

// 0 is the range call; 1, 5, 11 and 14 are the first calls of the four stages, 4, 10 and 13 the
// last calls of the first three, and 3, 7 and 16 fall inside a stage.
INSTANTIATE_TEST_SUITE_P(Checkpoints, ProfileStop,
                         testing::Values(0, 1, 3, 4, 5, 7, 10, 11, 13, 14, 16));

// ---- extreme search --------------------------------------------------------------------

struct ExtremeCase {
    // Also becomes part of the test name, so it has to be unique within the table.
    const char* name;
    // 0 is the centroid weighted by level, 1 the darkest pixel and 2 the brightest.
    int method;
    std::vector<std::tuple<int, int, int>> spots;  // x, y, level on a background
    int background;
    CRect range;
    CPoint expected;
};

class ExtremeSearch : public testing::TestWithParam<ExtremeCase> {};

TEST_P(ExtremeSearch, FindsThePoint) {
    const ExtremeCase& c = GetParam();
    CDibPtr image = GreyImage(8, 12, 10, [&](int x, int y) {
        for (const auto& [sx, sy, level] : c.spots)
            if (sx == x && sy == y) return level;
        return c.background;
    });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_nProfileMethod = c.method;
    host.m_rcRange = c.range;
    RunJobHeadless(host, JOB_EXTREME);
    EXPECT_EQ(host.m_ptExtreme, c.expected) << c.name;
}

// Columns 2..9 and rows 1..8 of the 12 x 10 image. The first two cases put a stronger pixel
// outside it, at (1, 1) and (0, 0), which must not win.
const CRect kRange(2, 1, 10, 9);

// Equal levels go to the smallest x and then the smallest y, which is the order of a column by
// column scan: of (8, 2) and (5, 7) the second wins. An all-black centroid has no weight to divide
// by and gives (0, 0), whereas an unknown method leaves (-1, -1).
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtremeSearch,
    testing::Values(
        ExtremeCase{"single brightest", 2, {{7, 6, 201}, {1, 1, 255}}, 200, kRange, {7, 6}},
        ExtremeCase{"single darkest", 1, {{4, 8, 3}, {0, 0, 0}}, 90, kRange, {4, 8}},
        ExtremeCase{"maxima in two columns", 2, {{8, 2, 250}, {5, 7, 250}}, 9, kRange, {5, 7}},
        ExtremeCase{"maxima in one column", 2, {{5, 7, 250}, {5, 3, 250}}, 9, kRange, {5, 3}},
        ExtremeCase{
            "minima in one column", 1, {{6, 8, 1}, {6, 4, 1}, {9, 2, 1}}, 50, kRange, {6, 4}},
        ExtremeCase{"uniform max", 2, {}, 77, kRange, {2, 1}},
        ExtremeCase{"uniform min", 1, {}, 77, kRange, {2, 1}},
        ExtremeCase{"one white pixel", 0, {{7, 3, 255}}, 0, kRange, {7, 3}},
        ExtremeCase{"symmetric blob",
                    0,
                    {{5, 5, 90},
                     {4, 5, 30},
                     {6, 5, 30},
                     {5, 4, 60},
                     {5, 6, 60},
                     {4, 4, 7},
                     {6, 6, 7},
                     {4, 6, 7},
                     {6, 4, 7}},
                    0,
                    kRange,
                    {5, 5}},
        // Sx / T = 7 * 255 + 3 * 1 over 256 = 6.98...: truncated, not rounded.
        ExtremeCase{"centroid truncated", 0, {{7, 3, 255}, {3, 3, 1}}, 0, kRange, {6, 3}},
        ExtremeCase{"all black", 0, {}, 0, kRange, {0, 0}},
        ExtremeCase{"unknown method", 5, {{7, 6, 255}}, 0, kRange, {-1, -1}},
        ExtremeCase{"whole image without range", 2, {{0, 9, 255}}, 3, CRect(-1, 0, 0, 0), {0, 9}}),
    [](const testing::TestParamInfo<ExtremeCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, so the
        // spaces of the readable names are replaced.
        std::string s = info.param.name;
        for (char& ch : s)
            if (ch == ' ') ch = '_';
        return s;
    });

// The black columns 1990..1999 lie in the range but carry no weight, so they do not pull the
// centroid to the left.
TEST(Extreme, CentroidOfALargeBrightRangeDoesNotOverflow) {
    // Sum of x * v over a white 1000 x 40 block at x = 2000..2999 is about 2.5e10.
    CDibPtr image = GreyImage(8, 3000, 40, [](int x, int) { return x >= 2000 ? 255 : 0; });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_nProfileMethod = 0;
    host.m_rcRange = CRect(1990, 0, 3000, 40);
    RunJobHeadless(host, JOB_EXTREME);
    EXPECT_EQ(host.m_ptExtreme, CPoint(2499, 19));  // 2499.5 and 19.5, truncated
}

// A stopped search still gives an answer from the columns it has finished. Run to the end, the
// three methods would give (4, 2), (2, 1) and (6, 4).
TEST(Extreme, StopUsesTheColumnsScanned) {
    CDibPtr image = GreyImage(8, 8, 6, [](int x, int y) { return x * 20 + y; });
    for (int method : {0, 1, 2}) {
        CMemoryJobHost host;
        Load(host, *image);
        host.m_nProfileMethod = method;
        host.m_rcRange = CRect(2, 1, 7, 5);
        RecordingProgress progress(&host.m_nStop);
        progress.StopAtCall(2);  // columns 2 and 3 scanned
        RunJobHeadless(host, JOB_EXTREME, &progress);
        // Levels x * 20 + y: the centroid of columns 2..3, rows 1..4 is (2, 2) after
        // truncation (2.5..., 2.5...).
        const CPoint expected[3] = {{2, 2}, {2, 1}, {3, 4}};
        // In columns 2 and 3 the levels run from 41 at (2, 1) to 64 at (3, 4). The column weights
        // are 170 and 250, so the centroid's x is (2 * 170 + 3 * 250) / 420 = 2.59, cut to 2.
        EXPECT_EQ(host.m_ptExtreme, expected[method]) << method;

        CMemoryJobHost early;
        Load(early, *image);
        early.m_nProfileMethod = method;
        early.m_rcRange = CRect(2, 1, 7, 5);
        early.m_ptOrigin = CPoint(1, 1);
        RecordingProgress atStart(&early.m_nStop);
        atStart.StopAtRange();
        RunJobHeadless(early, JOB_EXTREME, &atStart);
        // With no column scanned there is no point, and each method reports (-1, -1). This differs
        // from the (0, 0) of a black range that was scanned.
        EXPECT_EQ(early.m_ptExtreme, CPoint(-1, -1)) << method;
        // The marker line stays unset as well, although an origin is given.
        EXPECT_EQ(early.m_rcExtremeLine, CRect(-1, -1, -1, -1));
    }
}

TEST(Extreme, EndsWithTheMarkerReadOut) {
    CDibPtr image = GreyImage(8, 20, 10, [](int x, int y) { return x == 15 && y == 2 ? 250 : 4; });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_rcRange = CRect(10, 0, 20, 10);
    host.m_ptOrigin = CPoint(10, 5);
    host.m_ptAxis = CPoint(15, 5);
    // Uses the job object directly, because RunJobHeadless would not let the test look between the
    // run and its end calls. A null progress is allowed.
    CTransformJob job(&host, nullptr);
    job.Run(JOB_EXTREME);
    // Run only notes that the read-out is due; RunEndCalls carries it out and clears the note.
    EXPECT_TRUE(job.ShowExtremePending());
    EXPECT_FALSE(job.ClearProfileStripsPending());
    EXPECT_TRUE(host.m_strExtremePos.empty());  // not from the job's thread
    job.RunEndCalls();
    EXPECT_EQ(host.m_ptExtreme, CPoint(15, 2));
    // The 3.0 px matches the three rows between the origin at y = 5 and the point at y = 2.
    EXPECT_EQ(host.m_strExtremePos, "極点(15, 2)=(45.000 deg, 3.0 px)          ");
    EXPECT_EQ(host.m_strExtremeValue, "極点の値 = 250       ");
    EXPECT_FALSE(job.ShowExtremePending());
}

// ---- protocol --------------------------------------------------------------------------

struct ProgressCase {
    int kind;
    int upper;
    std::vector<int> positions;
};

class JobProgress : public testing::TestWithParam<ProgressCase> {};

// Image and range differ in size (6 x 5 against 4 x 3), so the expected numbers show which of the
// two a kind counts by.
TEST_P(JobProgress, SendsTheRangeAndPositionsOfItsKind) {
    const ProgressCase& c = GetParam();
    CDibPtr image = GreyImage(8, 6, 5, [](int x, int y) { return x * 40 + y; });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_rcRange = CRect(1, 1, 5, 4);
    // Origin and axis must be two different points, or the line transform would refuse to run.
    host.m_ptOrigin = CPoint(2, 2);
    host.m_ptAxis = CPoint(5, 2);
    RecordingProgress progress;
    RunJobHeadless(host, c.kind, &progress);
    EXPECT_EQ(progress.m_nRangeCalls, 1);
    EXPECT_EQ(progress.m_range, std::make_pair(0, c.upper));
    EXPECT_EQ(progress.m_positions, c.positions);
}

// Inversion reports the image column itself, so its positions start at 1 under an upper bound of
// 6. The power job makes two passes: columns 1..4, then the same columns plus the width of 6,
// giving 7..10 out of 12. Profile's 18 is 4 + 6 + 3 + 5, one per step of its four stages.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JobProgress,
    testing::Values(ProgressCase{JOB_TRANSFORM, 6, {0, 1, 2, 3, 4, 5}},
                    ProgressCase{JOB_PROFILE,
                                 18,
                                 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
                    ProgressCase{JOB_INVERT, 6, {1, 2, 3, 4}}, ProgressCase{JOB_COPY, 3, {1, 2, 3}},
                    ProgressCase{JOB_POWER, 12, {1, 2, 3, 4, 7, 8, 9, 10}},
                    ProgressCase{JOB_EXTREME, 7, {0, 1, 2, 3}},
                    // Any other kind is the line transform.
                    ProgressCase{0, 6, {0, 1, 2, 3, 4, 5}}, ProgressCase{7, 6, {0, 1, 2, 3, 4, 5}},
                    ProgressCase{-2, 6, {0, 1, 2, 3, 4, 5}}));

TEST(Jobs, Captions) {
    const CRect rc(20, 10, 60, 50);
    // For the transform, the third argument selects the wording: 0 gives the rough, fast one and 3
    // the high-precision one.
    EXPECT_EQ(FormatJobCaption(JOB_TRANSFORM, "a.bmp", 0, rc, 0), "[ a.bmp ] をラフ（高速）変換中");
    EXPECT_EQ(FormatJobCaption(JOB_TRANSFORM, "a.bmp", 3, rc, 0), "[ a.bmp ] を高精度変換中");
    EXPECT_EQ(FormatJobCaption(JOB_PROFILE, "a", 0, rc, 0), "[ a ] の投影プロファイルを計算中");
    EXPECT_EQ(FormatJobCaption(JOB_INVERT, "a", 0, rc, 0), "[ a ] をポジネガ反転中");
    EXPECT_EQ(FormatJobCaption(JOB_COPY, "a", 0, rc, 0), "[ a ] をそのままコピー中");
    EXPECT_EQ(FormatJobCaption(JOB_POWER, "a", 0, rc, 0), "[ a ] を n 乗処理中");
    EXPECT_EQ(FormatJobCaption(JOB_EXTREME, "a", 0, rc, 0), "範囲 (20,10)-(60,50) のSum極点算出中");
    EXPECT_EQ(FormatJobCaption(JOB_EXTREME, "a", 0, rc, 1), "範囲 (20,10)-(60,50) のMin極点算出中");
    EXPECT_EQ(FormatJobCaption(JOB_EXTREME, "a", 0, rc, 2), "範囲 (20,10)-(60,50) のMax極点算出中");
    // Only methods 0 and 1 have words of their own; other numbers read as Max in the caption,
    // although the search itself finds no point for an unknown method.
    EXPECT_EQ(FormatJobCaption(JOB_EXTREME, "a", 0, rc, 9), "範囲 (20,10)-(60,50) のMax極点算出中");
    // An unknown kind has no caption, even though it runs as the line transform.
    EXPECT_EQ(FormatJobCaption(7, "a", 0, rc, 0), "");
}

TEST(Jobs, OtherKindsRunTheLineTransform) {
    CDibPtr image = GreyImage(8, 10, 8, [](int x, int y) { return x == y ? 0 : 255; });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_ptOrigin = CPoint(4, 4);
    host.m_ptAxis = CPoint(8, 4);
    RunJobHeadless(host, 9);

    // The direct call starts from a copy of the image, just as the host's result does, so pixels
    // the transform leaves alone compare equal too.
    CDibPtr expected = CopyOf(*image);
    std::atomic<int> stop{0};
    ASSERT_TRUE(RunLineTransform(*image, *expected, {4, 4}, {8, 4}, TransformParams{}, stop).Ok());
    EXPECT_EQ(Stored(*host.m_pDibResult), Stored(*expected));
}

// DoTransform returns the stop word, which says nothing about a refusal: with origin and axis on
// the same point it returns 0, and only TransformOutcome tells that no transform was made.
TEST(Jobs, TransformReportsTheStopWordAndARefusal) {
    CDibPtr image = GreyImage(8, 10, 8, [](int x, int) { return x * 20; });
    CMemoryJobHost host;
    Load(host, *image);
    host.m_ptOrigin = host.m_ptAxis = CPoint(3, 3);
    host.m_nStop = 2;  // the job starts with the stop word cleared
    CTransformJob job(&host, nullptr);
    EXPECT_EQ(host.m_nStop.load(), 0);
    EXPECT_EQ(job.DoTransform(), 0);
    EXPECT_EQ(job.TransformOutcome().status, TransformStatus::kRefused);

    host.m_ptAxis = CPoint(8, 3);
    RecordingProgress progress(&host.m_nStop);
    // Creating the second job clears the stop word again, so STOP has to come from a progress call
    // during the run.
    progress.StopAtCall(3);
    CTransformJob stopped(&host, &progress);
    EXPECT_EQ(stopped.DoTransform(), 2);
    EXPECT_EQ(stopped.TransformOutcome().status, TransformStatus::kStopped);
}

TEST(Jobs, TransformCopyInvertAndPowerDiscardTheProfiles) {
    CDibPtr image = GreyImage(8, 6, 5, [](int x, int y) { return x * 9 + y * 40; });
    for (int kind : {JOB_TRANSFORM, JOB_COPY, JOB_INVERT, JOB_POWER, JOB_PROFILE, JOB_EXTREME}) {
        CMemoryJobHost host;
        Load(host, *image);
        host.m_ptOrigin = CPoint(2, 2);
        host.m_ptAxis = CPoint(5, 2);
        // A profile run first, so that there are arrays and strips for the second job to discard
        // or keep.
        RunJobHeadless(host, JOB_PROFILE);
        ASSERT_TRUE(host.m_pDibProfileX);
        CTransformJob job(&host, nullptr);
        job.Run(kind);
        // The four kinds that rewrite the result image make the old profiles stale. Profile builds
        // them anew, and the extreme search leaves the image alone.
        const bool discards = kind != JOB_PROFILE && kind != JOB_EXTREME;
        EXPECT_EQ(host.m_pDibProfileX == nullptr, discards) << kind;
        EXPECT_EQ(host.m_pnProfileY == nullptr, discards) << kind;
        // The arrays and strips are dropped during the run, while the host call that follows from
        // it is only marked as pending.
        EXPECT_EQ(job.ClearProfileStripsPending(), discards) << kind;
        EXPECT_EQ(host.m_nClearProfileStripsCalls, 0) << kind;  // only after the job
        job.RunEndCalls();
        // The second call must do nothing: the first one uses up the pending mark, so the host is
        // told once.
        job.RunEndCalls();
        EXPECT_EQ(host.m_nClearProfileStripsCalls, discards ? 1 : 0) << kind;
    }
}

TEST(Jobs, RangeBeyondTheImageIsCutToIt) {
    CDibPtr image = GreyImage(8, 6, 5, [](int x, int y) { return x * 9 + y * 40; });
    for (int kind : {JOB_INVERT, JOB_POWER, JOB_PROFILE, JOB_EXTREME}) {
        CMemoryJobHost cut, inside;
        Load(cut, *image);
        Load(inside, *image);
        // On the 6 x 5 image this is cut to (3, 2, 6, 5), the range the second host is given
        // directly.
        cut.m_rcRange = CRect(3, 2, 40, 30);
        inside.m_rcRange = CRect(3, 2, 6, 5);
        RunJobHeadless(cut, kind);
        RunJobHeadless(inside, kind);
        EXPECT_EQ(Stored(*cut.m_pDibResult), Stored(*inside.m_pDibResult)) << kind;
        EXPECT_EQ(cut.m_ptExtreme, inside.m_ptExtreme) << kind;
        if (kind == JOB_PROFILE) {
            EXPECT_EQ(std::vector<int>(cut.m_pnProfileX.get(), cut.m_pnProfileX.get() + 6),
                      std::vector<int>(inside.m_pnProfileX.get(), inside.m_pnProfileX.get() + 6));
            EXPECT_EQ(Stored(*cut.m_pDibProfileY), Stored(*inside.m_pDibProfileY));
        }
    }
    // A left side of -1 means that no range is set, so the other three sides are ignored and the
    // whole image is used.
    EXPECT_EQ(ProcessingRect(CRect(-1, 5, 9, 9), {6, 5}), CRect(0, 0, 6, 5));
    // Swapped sides are put in order before use; the result lies inside 100 x 80, so nothing is
    // cut.
    EXPECT_EQ(ProcessingRect(CRect(60, 50, 20, 10), {100, 80}), CRect(20, 10, 60, 50));
}

}  // namespace
