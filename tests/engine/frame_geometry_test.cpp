// The line-against-quadrilateral clip that the marker's line and the axis lines share, and the
// frame's direction and corners.
#include "engine/frame_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

// ---- ClipLineToRect ----------------------------------------------------------------------

const PointD kSquare[4] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};  // left, bottom, right, top

struct ClipCase {
    const char* name;
    double a, b, c;
    int found;
    double x1, y1, x2, y2;  // 99 where an output must stay as it was
};

class Clip : public testing::TestWithParam<ClipCase> {};

TEST_P(Clip, CrossesTheEdgesInOrder) {
    const ClipCase& k = GetParam();
    double x1 = 99, y1 = 99, x2 = 99, y2 = 99;
    EXPECT_EQ(ClipLineToRect(kSquare, k.a, k.b, k.c, x1, y1, x2, y2), k.found) << k.name;
    EXPECT_DOUBLE_EQ(x1, k.x1) << k.name;
    EXPECT_DOUBLE_EQ(y1, k.y1) << k.name;
    EXPECT_DOUBLE_EQ(x2, k.x2) << k.name;
    EXPECT_DOUBLE_EQ(y2, k.y2) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Lines, Clip,
                         testing::Values(
                             // y = 4: left edge first, then the right edge.
                             ClipCase{"horizontal", 0, -1, 4, 2, 0, 4, 10, 4},
                             // x = 3: the bottom edge comes before the top edge.
                             ClipCase{"vertical", 1, 0, -3, 2, 3, 10, 3, 0},
                             // x + y = 10 passes through corner P1 (0, 10): left and bottom edge
                             // both report it and the other end, P3, is dropped.
                             ClipCase{"through a corner", 1, 1, -10, 2, 0, 10, 0, 10},
                             ClipCase{"misses", 0, -1, 20, 0, 99, 99, 99, 99},
                             // Touches only the corner P0: left edge and top edge.
                             ClipCase{"touches one corner", 1, 1, 0, 2, 0, 0, 0, 0},
                             // The line x = 0 lies on the left edge: that edge gives its first
                             // corner, the bottom edge its start P1.
                             ClipCase{"along an edge", 1, 0, 0, 2, 0, 0, 0, 10}),
                         [](const testing::TestParamInfo<ClipCase>& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (ch == ' ') ch = '_';
                             return s;
                         });

TEST(Clip, AxisDirectionAndCorners) {
    const double pi = std::acos(-1.0);
    EXPECT_DOUBLE_EQ(AxisDirection({10, 10}, {20, 10}), 0.0);
    EXPECT_DOUBLE_EQ(AxisDirection({10, 10}, {0, 10}), pi);
    EXPECT_DOUBLE_EQ(AxisDirection({10, 10}, {10, 30}), pi / 2);  // downward on screen
    EXPECT_DOUBLE_EQ(AxisDirection({10, 10}, {10, 0}), -pi / 2);
    EXPECT_TRUE(std::isnan(AxisDirection({10, 10}, {10, 10})));

    PointD c[4];
    ImageCornersAroundOrigin({30, 20}, {100, 50}, c);
    EXPECT_DOUBLE_EQ(c[0].x, -30);
    EXPECT_DOUBLE_EQ(c[0].y, -20);
    EXPECT_DOUBLE_EQ(c[1].y, 50 - 0.0001 - 20);
    EXPECT_DOUBLE_EQ(c[2].x, 100 - 0.0001 - 30);
    EXPECT_DOUBLE_EQ(c[3].y, -20);
}

// ---- CheckFrame --------------------------------------------------------------------------

TEST(CheckFrame, EachRuleHasItsReason) {
    struct Case {
        const char* name;
        int w, h;
        CPoint origin, axis;
        TransformParams p;
        std::optional<FrameRefusal> why;
    };
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"defaults", 8, 12, {4, 4}, {8, 4}, {}, std::nullopt},
        {"high precision, step and width 0", 8, 12, {4, 4}, {8, 4}, {1, 1, 0.0, 0.0}, std::nullopt},
        {"the far limit itself", 8, 12, {-(1 << 29), 0}, {-(1 << 29) + 30000, 0}, {}, std::nullopt},
        {"empty picture", 0, 12, {4, 4}, {8, 4}, {}, FrameRefusal::kNoPicture},
        {"step not a number", 8, 12, {4, 4}, {8, 4}, {1, 0, kNan, 2.5}, FrameRefusal::kNotFinite},
        {"same pixel", 8, 12, {4, 4}, {4, 4}, {}, FrameRefusal::kSamePoints},
        {"beyond 2^29", 8, 12, {4, 4}, {(1 << 29) + 1, 4}, {}, FrameRefusal::kFarCoordinate},
        {"2^30 apart", 8, 12, {-(1 << 29), 0}, {1 << 29, 0}, {}, FrameRefusal::kPointsFarApart},
        {"negative rough step",
         8,
         12,
         {4, 4},
         {8, 4},
         {1, 0, -10.0, 2.5},
         FrameRefusal::kNegativeLength},
        {"negative width, rough",
         8,
         12,
         {4, 4},
         {8, 4},
         {1, 0, 10.0, -2.5},
         FrameRefusal::kNegativeLength},
        {"rough step 0", 8, 12, {4, 4}, {8, 4}, {1, 0, 0.0, 2.5}, FrameRefusal::kZeroStep},
        {"rough step too small",
         8,
         12,
         {4, 4},
         {8, 4},
         {1, 0, 0.0156, 2.5},
         FrameRefusal::kStepTooSmall},
        {"high step subnormal",
         8,
         12,
         {4, 4},
         {8, 4},
         {1, 1, 1e-310, 2.5},
         FrameRefusal::kStepRange},
        {"width huge", 8, 12, {4, 4}, {8, 4}, {1, 0, 10.0, 1e10}, FrameRefusal::kLineWidthRange},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckFrame(c.w, c.h, c.origin, c.axis, c.p), c.why) << c.name;
        if (c.why) {
            EXPECT_FALSE(FrameRefusalText(*c.why, c.w, c.h).empty()) << c.name;
        }
    }
    // The step's limit is told with the picture's own figure.
    EXPECT_NE(FrameRefusalText(FrameRefusal::kStepTooSmall, 8, 12).find("0.0157 pixels"),
              std::string::npos);
}

}  // namespace
