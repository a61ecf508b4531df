#include "engine/line_transform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/transform_weight.h"
#include "reference_transform.h"
#include "test_images.h"

namespace {

struct Case {
    int bits, w, h;
    CPoint origin, axis;
    int mode, high;
    double step, lw;
};

std::string CaseName(const Case& c) {
    auto num = [](double v) {
        std::string s = std::to_string(static_cast<int>(std::lround(v * 100)));
        return s;
    };
    auto pt = [](const CPoint& p) {
        return (p.x < 0 ? "m" + std::to_string(-p.x) : std::to_string(p.x)) + "_" +
               (p.y < 0 ? "m" + std::to_string(-p.y) : std::to_string(p.y));
    };
    return std::string(c.high ? "high" : "rough") + (c.mode ? "Dist" : "Icpt") + "_b" +
           std::to_string(c.bits) + "_" + std::to_string(c.w) + "x" + std::to_string(c.h) + "_o" +
           pt(c.origin) + "_a" + pt(c.axis) + "_s" + num(c.step) +
           (c.high ? "_lw" + num(c.lw) : "");
}

// A spread of sizes, depths and point placements; each is run in both modes and both methods
// with a rotating choice of steps and line widths, so every value meets several geometries.
std::vector<Case> MakeCases() {
    struct Geometry {
        int w, h;
        CPoint origin, axis;
    };
    const Geometry geometries[] = {
        {40, 30, {20, 15}, {32, 15}},  // axis to the right: alpha = 0
        {31, 23, {12, 9}, {12, 20}},   // straight below: alpha = pi/2
        {31, 23, {12, 9}, {12, 2}},    // straight above
        {32, 24, {20, 10}, {3, 10}},   // straight to the left: alpha = pi
        {37, 29, {5, 25}, {30, 4}},    // oblique, up and right
        {33, 22, {28, 3}, {2, 19}},    // oblique, down and left
        {40, 30, {0, 0}, {7, 5}},      // origin on the corner
        {35, 27, {35, 27}, {10, 3}},   // origin on x = W, y = H
        {29, 31, {29, 0}, {0, 31}},    // both points on the far edges
        {30, 21, {15, 21}, {30, 10}},  // origin on y = H, axis on x = W
        {5, 3, {2, 1}, {4, 1}},        // tiny odd size
        {4, 4, {1, 2}, {3, 3}},        // tiny even size
        {2, 2, {0, 0}, {1, 1}},       {1, 1, {0, 0}, {1, 0}},
    };
    const int depths[] = {1, 4, 8, 16, 24, 32};
    const double roughSteps[] = {0.5, 1.0, 10.0, 25.1, 30.0};
    const double preciseSteps[] = {10.0, 25.1, 30.0, 1.0};
    const double widths[] = {2.5, 0.05, 5.0, 0.0, 2.5};
    std::vector<Case> cases;
    int k = 0;
    for (const Geometry& g : geometries) {
        for (int high = 0; high < 2; ++high) {
            for (int mode = 0; mode < 2; ++mode, ++k) {
                Case c{depths[k % 6], g.w, g.h, g.origin, g.axis, mode, high, 0.0, 0.0};
                c.step = high ? preciseSteps[k % 4] : roughSteps[k % 5];
                c.lw = widths[k % 5];
                cases.push_back(c);
            }
        }
    }
    return cases;
}

class ReferenceMatch : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceMatch, EngineGivesTheReferencePixels) {
    const Case& c = GetParam();
    CDibPtr original = MakeTestImage(c.bits, c.w, c.h, static_cast<std::uint32_t>(c.w * c.h));
    CDibPtr expected = MakeGreyResult(*original);
    CDibPtr actual = MakeGreyResult(*original);
    ASSERT_TRUE(expected && actual);
    const TransformParams p{c.mode, c.high, c.step, c.lw};
    std::atomic<int> stop{0};
    ReferenceTransform(*original, *expected, c.origin, c.axis, p, stop);
    // Every code path of the engine: eight lanes, four lanes, plain (as far as the
    // processor has them).
    for (int level : {2, 1, 0}) {
        TransformAllowVectorLevel(level);
        const TransformResult r =
            RunLineTransform(*original, *actual, c.origin, c.axis, p, stop, nullptr, 3);
        TransformAllowVectorLevel(2);
        ASSERT_EQ(r.status, TransformStatus::kDone) << r.message;
        EXPECT_EQ(r.nStop, 0);
        EXPECT_EQ(StoredValues(*actual), StoredValues(*expected)) << "lanes level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReferenceMatch, ::testing::ValuesIn(MakeCases()),
                         [](const auto& info) { return CaseName(info.param); });

// An 8-bit image, white everywhere, with a grey colour table.
CDibPtr WhiteImage(int w, int h) {
    std::vector<PALETTEENTRY> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i].peRed = grey[i].peGreen = grey[i].peBlue = static_cast<BYTE>(i);
    const CPalette pal(grey);
    CDibPtr dib = CDib::CreateDib({w, h}, 8, &pal);
    FillStored(*dib, 255);
    return dib;
}

TEST(RoughMethod, WorkedNumbersOnWhiteImage) {
    const TransformParams p{1, 0, 10.0, 2.5};
    std::atomic<int> stop{0};
    {
        // alpha = 0; column W/2, row oy walks along the image row oy from x = 25 in steps of
        // 10: forward 25, 35, 45, 55 inside, 65 outside; backward 25, 15, 5 inside, -5 outside.
        CDibPtr white = WhiteImage(60, 9);
        CDibPtr result = CDib::CloneDib(white->GetSize(), white.get());
        ASSERT_TRUE(RunLineTransform(*white, *result, {25, 4}, {40, 4}, p, stop).Ok());
        EXPECT_EQ(result->GetPixelColor({30, 4}), RGB(57, 57, 57));
        // Column 0 is a quarter turn from the X axis: P0 of row j is (ox + (j - oy), oy)...
        // with the origin on the left edge every row below oy has P0 left of the image.
        CDibPtr r2 = CDib::CloneDib(white->GetSize(), white.get());
        ASSERT_TRUE(RunLineTransform(*white, *r2, {0, 0}, {5, 0}, p, stop).Ok());
        for (int j = 1; j < 9; ++j)
            EXPECT_EQ(r2->GetPixel({0, j}), 0u) << "row " << j;
    }
    {
        // Step 30 in a 20-wide image: only P0 = (10, oy) lies inside, n_f = n_b = 2.
        CDibPtr white = WhiteImage(20, 5);
        CDibPtr result = CDib::CloneDib(white->GetSize(), white.get());
        const TransformParams p30{1, 0, 30.0, 2.5};
        ASSERT_TRUE(RunLineTransform(*white, *result, {10, 2}, {15, 2}, p30, stop).Ok());
        EXPECT_EQ(result->GetPixelColor({10, 2}), RGB(128, 128, 128));
    }
}

TEST(RoughMethod, PositionOnFarEdgeReadsStoredValueZero) {
    // alpha = 0, origin on x = W: the walk of row oy in column W/2 samples x = 10, 0 (going
    // backward) and the origin itself on x = W twice, which reads the colour of entry 0.
    CDibPtr img = WhiteImage(10, 3);
    CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
    std::atomic<int> stop{0};
    ASSERT_TRUE(RunLineTransform(*img, *result, {10, 1}, {12, 1}, {1, 0, 10.0, 2.5}, stop).Ok());
    // Samples: (10,1) twice -> black, (0,1) -> white; m = trunc(765 / 3 / (2 + 3)) = 51.
    EXPECT_EQ(result->GetPixelColor({5, 1}), RGB(204, 204, 204));
}

TEST(DerivedValues, GridStepTable) {
    EXPECT_EQ(TransformGridStep(0.0), 1);
    EXPECT_EQ(TransformGridStep(10.0), 1);
    EXPECT_EQ(TransformGridStep(25.0), 1);
    EXPECT_EQ(TransformGridStep(25.1), 2);
    EXPECT_EQ(TransformGridStep(26.0), 4);
    EXPECT_EQ(TransformGridStep(27.9), 6);
    EXPECT_EQ(TransformGridStep(30.0), 12);
}

TEST(DerivedValues, ColumnAnglesAndMaxLevel) {
    const double deg = 180.0 / std::acos(-1.0);
    const double w4[] = {90, 45, 0, -45};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(TransformColumnAngle(i, 4) * deg, w4[i], 1e-12);
    const double w5[] = {72, 36, 0, -36, -72};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(TransformColumnAngle(i, 5) * deg, w5[i], 1e-12);
    EXPECT_EQ(TransformColumnAngle(2, 4), 0.0);
    const int bits[] = {1, 4, 8, 16, 24, 32};
    const int levels[] = {1, 15, 255, 255, 255, 255};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(TransformMaxLevel(bits[k]), levels[k]);
}

// The weight must be faithfully rounded: within one unit in the last place of 2^x, checked
// against the extended-precision exp2l. The four-lane form must give the same bits.
TEST(Weight, FaithfulAndSameInFourLanes) {
    std::vector<double> d, value;
    for (double lw : {0.05, 2.5, 5.0, 0.7}) {
        d.clear();
        for (int k = 0; k < 20011; ++k)
            d.push_back(lw * k / 20011.0);
        d.push_back(std::nextafter(lw, 0.0));
        for (double x : d) {
            const double w = TransformWeight(x, lw);
            const double q = x / lw;
            const long double exact = std::exp2l(-4.0L * static_cast<long double>(q * q));
            const long double ulp =
                std::nextafter(static_cast<double>(exact), 2.0) - static_cast<double>(exact);
            ASSERT_LT(std::fabs(static_cast<long double>(w) - exact), ulp) << x << " " << lw;
        }
        value.assign(d.size(), 0.0);
        for (std::size_t k = 0; k < d.size(); ++k)
            value[k] = static_cast<double>(k % 511) - 255;
        std::vector<double> out(d.size());
        for (int level : {2, 1}) {
            TransformAllowVectorLevel(level);
            TransformWeightProducts(d.data(), value.data(), d.size(), lw, out.data());
            TransformAllowVectorLevel(2);
            for (std::size_t k = 0; k < d.size(); ++k)
                ASSERT_EQ(out[k], value[k] * TransformWeight(d[k], lw)) << k << " " << level;
        }
    }
    EXPECT_EQ(TransformWeight(0.0, 2.5), 1.0);
    EXPECT_EQ(TransformExp2(-1.0), 0.5);
    EXPECT_EQ(TransformExp2(-4.0), 0.0625);
}

TEST(PreciseMethod, FlatFirstPassGivesAllZero) {
    std::atomic<int> stop{0};
    // A uniform image gives the same value for every line; a zero line width reaches no
    // grid point at all. Either way every pixel becomes 0, frame included.
    CDibPtr white = WhiteImage(21, 17);
    CDibPtr varied = MakeTestImage(24, 21, 17);
    for (const auto& [img, lw] : {std::pair{white.get(), 2.5}, std::pair{varied.get(), 0.0}}) {
        CDibPtr result = CDib::CloneDib(img->GetSize(), img);
        FillStored(*result, 7);
        ASSERT_TRUE(RunLineTransform(*img, *result, {10, 8}, {15, 3}, {1, 1, 10.0, lw}, stop).Ok());
        for (DWORD v : StoredValues(*result))
            ASSERT_EQ(v, 0u);
    }
}

// Records what the transform reports and sets the stop word at the start of one column.
class StopAt : public ITransformProgress {
public:
    StopAt(std::atomic<int>& stop, int column) : m_stop(stop), m_column(column) {}
    void SetRange(int lo, int hi) override { ranges.push_back({lo, hi}); }
    void SetPos(int pos) override {
        positions.push_back(pos);
        if (pos == m_column) m_stop = 2;
    }
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;

private:
    std::atomic<int>& m_stop;
    int m_column;
};

TEST(Progress, OneRangeThenEveryColumnInOrder) {
    CDibPtr img = MakeTestImage(8, 23, 11);
    for (int high = 0; high < 2; ++high) {
        CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
        std::atomic<int> stop{0};
        StopAt progress(stop, -1);
        ASSERT_TRUE(RunLineTransform(*img, *result, {3, 4}, {9, 9}, {1, high, 10.0, 2.5}, stop,
                                     &progress, 4)
                        .Ok());
        ASSERT_EQ(progress.ranges.size(), 1u);
        EXPECT_EQ(progress.ranges[0], std::make_pair(0, 23));
        std::vector<int> expected(23);
        for (int i = 0; i < 23; ++i)
            expected[i] = i;
        EXPECT_EQ(progress.positions, expected);
    }
}

class StopTest : public ::testing::TestWithParam<int> {};

// Stopping at the start of column k: the rough method leaves columns 0 .. k-1 new and the
// rest as they were; whatever the thread count.
TEST_P(StopTest, RoughLeavesPrefixOfColumns) {
    const int nThreads = GetParam();
    CDibPtr img = MakeTestImage(24, 37, 21);
    const TransformParams p{1, 0, 1.0, 2.5};
    const CPoint o{18, 10}, a{30, 3};
    CDibPtr full = CDib::CloneDib(img->GetSize(), img.get());
    std::atomic<int> stop{0};
    ASSERT_TRUE(RunLineTransform(*img, *full, o, a, p, stop).Ok());
    const DWORD marker = 0x123456;
    for (int k : {0, 1, 13, 36}) {
        CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
        FillStored(*result, marker);
        stop = 0;
        StopAt progress(stop, k);
        const TransformResult r =
            RunLineTransform(*img, *result, o, a, p, stop, &progress, nThreads);
        EXPECT_EQ(r.status, TransformStatus::kStopped);
        EXPECT_EQ(r.nStop, 2);
        for (int x = 0; x < 37; ++x)
            for (int y = 0; y < 21; ++y)
                ASSERT_EQ(result->GetPixel({x, y}), x < k ? full->GetPixel({x, y}) : marker)
                    << "k " << k << " at " << x << "," << y;
    }
}

// The high-precision method stretches over the reached columns only and writes 0 elsewhere;
// the reference, stopped at the same column, shows the same.
TEST_P(StopTest, PreciseStretchesReachedColumnsOnly) {
    const int nThreads = GetParam();
    CDibPtr img = MakeTestImage(8, 29, 19);
    const TransformParams p{0, 1, 10.0, 2.5};
    const CPoint o{14, 9}, a{20, 13};
    for (int k : {0, 1, 2, 15}) {
        CDibPtr expected = CDib::CloneDib(img->GetSize(), img.get());
        CDibPtr actual = CDib::CloneDib(img->GetSize(), img.get());
        FillStored(*expected, 5);
        FillStored(*actual, 5);
        std::atomic<int> refStop{0};
        ReferenceTransform(*img, *expected, o, a, p, refStop, [&](int i) {
            if (i == k) refStop = 2;
        });
        std::atomic<int> stop{0};
        StopAt progress(stop, k);
        const TransformResult r =
            RunLineTransform(*img, *actual, o, a, p, stop, &progress, nThreads);
        EXPECT_EQ(r.status, TransformStatus::kStopped);
        EXPECT_EQ(StoredValues(*actual), StoredValues(*expected)) << "k " << k;
        // Column 0 is all frame: with no more reached, every pixel is black.
        if (k <= 1) {
            const DWORD black = actual->ColorToPixel(RGB(0, 0, 0));
            for (DWORD v : StoredValues(*actual))
                ASSERT_EQ(v, black);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, StopTest, ::testing::Values(1, 4, 16));

TEST(Stop, FromAnotherThreadLeavesPrefix) {
    CDibPtr img = MakeTestImage(8, 64, 48);
    const TransformParams p{1, 0, 0.5, 2.5};
    const CPoint o{30, 20}, a{40, 28};
    CDibPtr full = CDib::CloneDib(img->GetSize(), img.get());
    std::atomic<int> stop{0};
    ASSERT_TRUE(RunLineTransform(*img, *full, o, a, p, stop).Ok());
    for (int delayUs : {0, 200, 2000}) {
        CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
        FillStored(*result, 3);
        stop = 0;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            stop = 2;
        });
        RunLineTransform(*img, *result, o, a, p, stop, nullptr, 8);
        stopper.join();
        int k = 0;
        while (k < 64 && result->GetPixel({k, 0}) != 3)
            ++k;
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 48; ++y)
                ASSERT_EQ(result->GetPixel({x, y}), x < k ? full->GetPixel({x, y}) : 3u)
                    << "delay " << delayUs << " prefix " << k << " at " << x << "," << y;
    }
}

TEST(Threads, SamePixelsForEveryThreadCount) {
    CDibPtr img = MakeTestImage(24, 57, 43, 9);
    for (int high = 0; high < 2; ++high) {
        const TransformParams p{1, high, high ? 10.0 : 1.0, 2.5};
        std::vector<DWORD> first;
        for (int n : {1, 2, 3, 7, 16, 64}) {
            CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
            std::atomic<int> stop{0};
            ASSERT_TRUE(
                RunLineTransform(*img, *result, {20, 30}, {45, 12}, p, stop, nullptr, n).Ok());
            if (first.empty())
                first = StoredValues(*result);
            else
                EXPECT_EQ(StoredValues(*result), first) << high << " threads " << n;
        }
    }
}

TEST(Writes, OtherResultFormatAndSmallerResult) {
    // L and the nearest colour come from the result image; writes beyond it are dropped.
    CDibPtr img = MakeTestImage(24, 27, 19, 4);
    std::vector<PALETTEENTRY> odd(16);
    for (int i = 0; i < 16; ++i) {
        odd[i].peRed = static_cast<BYTE>(i * 17);
        odd[i].peGreen = static_cast<BYTE>(255 - i * 13);
        odd[i].peBlue = static_cast<BYTE>(i * 7);
    }
    const CPalette pal(odd);
    for (int high = 0; high < 2; ++high) {
        const TransformParams p{0, high, 1.0, 2.5};
        CDibPtr expected = CDib::CreateDib({20, 15}, 4, &pal);
        CDibPtr actual = CDib::CreateDib({20, 15}, 4, &pal);
        std::atomic<int> stop{0};
        ReferenceTransform(*img, *expected, {13, 9}, {3, 2}, p, stop);
        ASSERT_TRUE(RunLineTransform(*img, *actual, {13, 9}, {3, 2}, p, stop).Ok());
        EXPECT_EQ(StoredValues(*actual), StoredValues(*expected));
    }
    // Results whose rows are written in place: 8, 24 and 32 bits, narrower and shorter than
    // the original (the rough method commits blocks of columns that cross the result's edge).
    for (const WORD bits : {8, 24, 32}) {
        const CPalette grey = MakeTestPalette(256);
        for (int high = 0; high < 2; ++high) {
            const TransformParams p{1, high, 1.0, 2.5};
            CDibPtr expected = CDib::CreateDib({19, 11}, bits, bits == 8 ? &grey : nullptr);
            CDibPtr actual = CDib::CreateDib({19, 11}, bits, bits == 8 ? &grey : nullptr);
            std::atomic<int> stop{0};
            ReferenceTransform(*img, *expected, {13, 9}, {3, 2}, p, stop);
            ASSERT_TRUE(RunLineTransform(*img, *actual, {13, 9}, {3, 2}, p, stop, nullptr, 2).Ok());
            EXPECT_EQ(StoredValues(*actual), StoredValues(*expected)) << bits << " bits";
        }
    }
}

TEST(Refusal, WritesNothingAndSaysWhy) {
    CDibPtr img = MakeTestImage(8, 12, 9);
    struct Bad {
        CPoint origin, axis;
        TransformParams p;
    };
    const Bad cases[] = {
        {{4, 4}, {4, 4}, {1, 0, 10.0, 2.5}},          // same pixel, rough
        {{4, 4}, {4, 4}, {1, 1, 10.0, 2.5}},          // same pixel, high precision
        {{4, 4}, {8, 4}, {1, 0, 0.0, 2.5}},           // rough with step 0
        {{4, 4}, {8, 4}, {1, 0, std::nan(""), 2.5}},  // step not a number
        {{4, 4}, {8, 4}, {1, 1, 10.0, INFINITY}},     // line width not finite
        {{0, 0}, {50000, 50000}, {1, 0, 10.0, 2.5}},  // dx^2 + dy^2 beyond 32 bits
    };
    for (const Bad& b : cases) {
        CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
        FillStored(*result, 9);
        std::atomic<int> stop{0};
        StopAt progress(stop, -1);
        const TransformResult r =
            RunLineTransform(*img, *result, b.origin, b.axis, b.p, stop, &progress);
        EXPECT_EQ(r.status, TransformStatus::kRefused);
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(progress.ranges.empty());
        for (DWORD v : StoredValues(*result))
            ASSERT_EQ(v, 9u);
    }
    // Step 0 is fine for the high-precision method: its grid step is 1.
    CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
    std::atomic<int> stop{0};
    EXPECT_TRUE(RunLineTransform(*img, *result, {4, 4}, {8, 4}, {1, 1, 0.0, 2.5}, stop).Ok());
}

}  // namespace

// Values at the edges of what the arithmetic holds: each is refused at once, before any
// column, with a message that names the limit.
TEST(Refusal, ExtremeInputsNameTheirLimit) {
    CDibPtr img = MakeTestImage(8, 12, 9);  // diagonal 14.4: smallest rough step 0.01566
    struct Bad {
        const char* name;
        CPoint origin, axis;
        TransformParams p;
        const char* says;
    };
    constexpr int kMin = INT_MIN, kMax = INT_MAX;
    const Bad cases[] = {
        {"corners of 32 bits", {kMin, kMin}, {kMax, kMax}, {1, 0, 10.0, 2.5}, "-536870912 and"},
        {"axis at +2^31", {0, 0}, {kMax, 0}, {1, 1, 10.0, 2.5}, "between -536870912"},
        {"origin at -2^31", {kMin, 4}, {4, 4}, {1, 0, 10.0, 2.5}, "between -536870912"},
        {"same far pixel", {kMin, kMax}, {kMin, kMax}, {1, 0, 10.0, 2.5}, "same pixel"},
        {"2^30 apart", {-(1 << 29), 0}, {1 << 29, 0}, {1, 0, 10.0, 2.5}, "too far apart"},
        {"rough step 1e-300", {4, 4}, {8, 4}, {1, 0, 1e-300, 2.5}, "picture is 0.0157 pixels"},
        {"rough step subnormal", {4, 4}, {8, 4}, {1, 0, 4.9e-324, 2.5}, "smallest step"},
        {"rough step just below", {4, 4}, {8, 4}, {1, 0, 0.0156, 2.5}, "smallest step"},
        {"negative rough step", {4, 4}, {8, 4}, {1, 0, -10.0, 2.5}, "0 or more"},
        {"negative high step", {4, 4}, {8, 4}, {1, 1, -10.0, 2.5}, "0 or more"},
        {"negative width", {4, 4}, {8, 4}, {1, 1, 10.0, -2.5}, "0 or more"},
        {"rough step huge", {4, 4}, {8, 4}, {1, 0, 1e300, 2.5}, "step must be 0 or"},
        {"high step subnormal", {4, 4}, {8, 4}, {1, 1, 1e-310, 2.5}, "between 1e-06 and 1e+09"},
        {"width subnormal", {4, 4}, {8, 4}, {1, 1, 10.0, 1e-310}, "line width must be 0 or"},
        {"width huge", {4, 4}, {8, 4}, {1, 0, 10.0, 1e10}, "line width must be 0 or"},
    };
    for (const Bad& b : cases) {
        CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
        FillStored(*result, 9);
        std::atomic<int> stop{0};
        StopAt progress(stop, -1);
        const TransformResult r =
            RunLineTransform(*img, *result, b.origin, b.axis, b.p, stop, &progress);
        EXPECT_EQ(r.status, TransformStatus::kRefused) << b.name;
        EXPECT_NE(r.message.find(b.says), std::string::npos) << b.name << ": " << r.message;
        EXPECT_TRUE(progress.ranges.empty()) << b.name;
        for (DWORD v : StoredValues(*result))
            ASSERT_EQ(v, 9u) << b.name;
    }
}

TEST(Refusal, TheSmallestRoughStepAndTheRangesAreAccepted) {
    CDibPtr img = MakeTestImage(8, 12, 9);
    EXPECT_NEAR(TransformMinRoughStep(8, 12), 0.015659, 1e-6);
    const TransformParams ok[] = {
        {1, 0, 0.0157, 2.5},               // just above the smallest rough step
        {1, 0, kTransformMaxLength, 0.0},  // the largest step: one position per walk
        {1, 1, kTransformMinLength, kTransformMinLength},
        {1, 1, 0.0, kTransformMaxLength},
    };
    for (const TransformParams& p : ok) {
        CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
        std::atomic<int> stop{0};
        const TransformResult r = RunLineTransform(*img, *result, {4, 4}, {8, 4}, p, stop);
        EXPECT_TRUE(r.Ok()) << p.dStep << " " << p.dLineWidth << ": " << r.message;
    }
    // Far-apart points that still fit: 32767 along both axes keeps dx^2 + dy^2 just below 2^31.
    CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
    std::atomic<int> stop{0};
    EXPECT_TRUE(
        RunLineTransform(*img, *result, {0, 0}, {32767, 32767}, {1, 0, 10.0, 2.5}, stop).Ok());
}

namespace {

// Pictures whose colour sums take the table's narrow and wide forms.
enum class Kind { kGreyTable, kColour24, kGrey24, kBlack24 };

CDibPtr MakeKindImage(Kind kind, int w, int h, std::uint32_t seed) {
    if (kind == Kind::kColour24) return MakeTestImage(24, w, h, seed);
    CDibPtr dib;
    if (kind == Kind::kGreyTable) {
        std::vector<PALETTEENTRY> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i].peRed = grey[i].peGreen = grey[i].peBlue = static_cast<BYTE>(255 - i);
        const CPalette pal(grey);
        dib = CDib::CreateDib({w, h}, 8, &pal);
    } else {
        dib = CDib::CreateDib({w, h}, 24);
    }
    std::uint32_t state = seed * 2654435761u + 7u;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const BYTE g = kind == Kind::kBlack24 ? 0 : static_cast<BYTE>(state >> 24);
            if (kind == Kind::kGreyTable)
                dib->SetPixelDirect({x, y}, g);
            else
                dib->SetPixelColorDirect({x, y}, RGB(g, g, g));
        }
    }
    return dib;
}

struct EdgeCase {
    int w, h;
    Kind kind;
    int mode, high;
    double step, lw;
};

// Sizes around the lane forms' blocks (sixteen lines a round in the rough method, eight lines
// a pass in the high-precision one, eight positions a step), one-pixel-wide and -high
// pictures, and the narrow (8-bit) and wide (16-bit) tables of colour sums.
std::vector<EdgeCase> MakeEdgeCases() {
    const std::pair<int, int> sizes[] = {{1, 37},  {37, 1}, {1, 2},   {16, 16}, {17, 33},
                                         {33, 17}, {15, 9}, {47, 65}, {8, 24},  {9, 7}};
    const Kind kinds[] = {Kind::kGreyTable, Kind::kColour24, Kind::kGrey24, Kind::kBlack24};
    const double roughSteps[] = {1.0, 0.7, 10.0, 3.3, 2.0};
    const std::pair<double, double> precise[] = {{10.0, 2.5}, {30.0, 7.0}, {1.0, 0.6}};
    std::vector<EdgeCase> cases;
    int k = 0;
    for (const auto& [w, h] : sizes)
        for (int high = 0; high < 2; ++high)
            for (int mode = 0; mode < 2; ++mode, ++k) {
                EdgeCase c{w, h, kinds[k % 4], mode, high, roughSteps[k % 5], 2.5};
                if (high) std::tie(c.step, c.lw) = precise[k % 3];
                cases.push_back(c);
            }
    return cases;
}

class EdgeMatch : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeMatch, EngineGivesTheReferencePixels) {
    const EdgeCase& c = GetParam();
    CDibPtr original = MakeKindImage(c.kind, c.w, c.h, static_cast<std::uint32_t>(c.w + c.h));
    CDibPtr expected = MakeGreyResult(*original);
    CDibPtr actual = MakeGreyResult(*original);
    const TransformParams p{c.mode, c.high, c.step, c.lw};
    // An oblique frame from inside the picture, so that lines leave it on every side.
    const CPoint origin{c.w / 3, c.h / 2}, axis{c.w / 3 + 5, c.h / 2 + 2};
    std::atomic<int> stop{0};
    ReferenceTransform(*original, *expected, origin, axis, p, stop);
    for (int level : {2, 1, 0}) {
        for (int nThreads : {1, 3}) {
            TransformAllowVectorLevel(level);
            const TransformResult r =
                RunLineTransform(*original, *actual, origin, axis, p, stop, nullptr, nThreads);
            TransformAllowVectorLevel(2);
            ASSERT_TRUE(r.Ok()) << r.message;
            EXPECT_EQ(StoredValues(*actual), StoredValues(*expected))
                << "lanes level " << level << ", threads " << nThreads;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, EdgeMatch, ::testing::ValuesIn(MakeEdgeCases()),
                         [](const auto& info) {
                             const EdgeCase& c = info.param;
                             return std::string(c.high ? "high" : "rough") +
                                    (c.mode ? "Dist_" : "Icpt_") + std::to_string(c.w) + "x" +
                                    std::to_string(c.h) + "_kind" +
                                    std::to_string(static_cast<int>(c.kind)) + "_" +
                                    std::to_string(info.index);
                         });

// A stop in the middle of a column's rounds of lines: the rough method still leaves a prefix
// of whole columns, on a picture whose height is not a multiple of the rounds.
TEST(Stop, RoughPrefixWithPartRounds) {
    CDibPtr img = MakeKindImage(Kind::kGreyTable, 29, 53, 3);
    const TransformParams p{0, 0, 0.5, 2.5};
    const CPoint o{10, 20}, a{25, 31};
    CDibPtr full = CDib::CloneDib(img->GetSize(), img.get());
    std::atomic<int> stop{0};
    ASSERT_TRUE(RunLineTransform(*img, *full, o, a, p, stop, nullptr, 1).Ok());
    for (int level : {1, 0}) {
        for (int k : {0, 7, 28}) {
            CDibPtr result = CDib::CloneDib(img->GetSize(), img.get());
            FillStored(*result, 77);
            stop = 0;
            StopAt progress(stop, k);
            TransformAllowVectorLevel(level);
            const TransformResult r = RunLineTransform(*img, *result, o, a, p, stop, &progress, 2);
            TransformAllowVectorLevel(2);
            EXPECT_EQ(r.status, TransformStatus::kStopped);
            for (int x = 0; x < 29; ++x)
                for (int y = 0; y < 53; ++y)
                    ASSERT_EQ(result->GetPixel({x, y}), x < k ? full->GetPixel({x, y}) : 77u)
                        << "level " << level << " k " << k << " at " << x << "," << y;
        }
    }
}

}  // namespace
