// The marker read back as a line: angle, distance, clipped line, value and the two texts.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <tuple>

#include "engine/line_transform.h"
#include "job_fixture.h"
#include "jobs/extreme_readout.h"

namespace {

// ---- ReadExtreme ---------------------------------------------------------------------

struct ReadCase {
    const char* name;
    CPoint marker, origin, axis;
    int mode;
    CSize size;
    const char* pos;
    CRect line;
};

class Read : public testing::TestWithParam<ReadCase> {};

TEST_P(Read, GivesTheAngleDistanceAndLine) {
    const ReadCase& k = GetParam();
    CDibPtr result = GreyImage(8, k.size.cx, k.size.cy, [](int, int) { return 255; });
    const ExtremeReadout r = ReadExtreme(k.marker, k.origin, k.axis, k.mode, k.size, result.get());
    ASSERT_EQ(r.status, ExtremeReadout::Status::kDone) << k.name;
    EXPECT_EQ(r.strPos, k.pos) << k.name;
    EXPECT_EQ(r.rcLine, k.line) << k.name;
    EXPECT_EQ(r.bLine, k.line.left != -1) << k.name;
    // White inside; column W reads stored value 0, black in this table.
    const bool inside = k.marker.x < k.size.cx && k.marker.y < k.size.cy;
    EXPECT_EQ(r.strValue, inside ? "極点の値 = 255       " : "極点の値 = 0       ") << k.name;
}

// Lines from an independent evaluation of the same double arithmetic. Truncation of the
// crossings toward zero puts a row just below the origin's row one row up (129, not 130).
// clang-format off
const ReadCase kReadCases[] = {
    // name, marker, origin, axis, mode, size; then the position text and the line
    {"forty-five degrees", {150, 80}, {50, 100}, {150, 100}, 1, {200, 160},
     "極点(150, 80)=(45.000 deg, 20.0 px)          ", {0, 121, 121, 0}},
    {"forty-five degrees intercept", {150, 80}, {50, 100}, {150, 100}, 0, {200, 160},
     "極点(150, 80)=(45.000 deg, 20.0 px)          ", {0, 129, 130, 0}},
    {"parallel above", {100, 80}, {50, 100}, {150, 100}, 1, {200, 160},
     "極点(100, 80)=(0.000 deg, 20.0 px)          ", {0, 80, 199, 80}},
    {"parallel above intercept", {100, 80}, {50, 100}, {150, 100}, 0, {200, 160},
     "極点(100, 80)=(0.000 deg, 20.0 px)          ", {0, 80, 199, 80}},
    {"parallel below", {100, 130}, {50, 100}, {150, 100}, 1, {200, 160},
     "極点(100, 130)=(0.000 deg, -30.0 px)          ", {0, 129, 199, 129}},
    {"odd width middle", {100, 50}, {50, 50}, {150, 50}, 1, {201, 100},
     "極点(100, 50)=(0.000 deg, 0.0 px)          ", {0, 50, 200, 50}},
    {"slanted axis", {37, 20}, {60, 40}, {20, 70}, 1, {120, 90},
     "極点(37, 20)=(-34.500 deg, 20.0 px)          ", {0, 62, 119, 57}},
    {"slanted axis intercept", {37, 20}, {60, 40}, {20, 70}, 0, {120, 90},
     "極点(37, 20)=(-34.500 deg, 20.0 px)          ", {0, 58, 119, 54}},
    // Column W of an even width is a quarter turn; a vertical axis turns it back level.
    {"column W", {60, 5}, {30, 20}, {30, 50}, 1, {60, 40},
     "極点(60, 5)=(90.000 deg, 15.0 px)          ", {0, 5, 59, 5}},
    {"column 0", {0, 20}, {30, 20}, {50, 20}, 1, {60, 40},
     "極点(0, 20)=(-90.000 deg, 0.0 px)          ", {30, 39, 30, 0}},
    {"axis unset", {30, 5}, {30, 20}, {-1, -1}, 1, {60, 40},
     "極点(30, 5)=(0.000 deg, 15.0 px)          ", {-1, -1, -1, -1}},
    {"axis on the origin", {30, 5}, {30, 20}, {30, 20}, 1, {60, 40},
     "極点(30, 5)=(0.000 deg, 15.0 px)          ", {-1, -1, -1, -1}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Markers, Read, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (ch == ' ' || ch == '-') ch = '_';
                             return s;
                         });

TEST(Read, LineFarFromTheImageHasNoEnds) {
    // Distance mode, row 900 of a 60 x 40 image: the line lies 880 px from the origin.
    CDibPtr result = GreyImage(8, 60, 40, [](int, int) { return 0; });
    const ExtremeReadout r = ReadExtreme({30, 900}, {30, 20}, {50, 20}, 1, {60, 40}, result.get());
    EXPECT_EQ(r.status, ExtremeReadout::Status::kDone);
    EXPECT_FALSE(r.bLine);
    EXPECT_EQ(r.rcLine, CRect(-1, -1, -1, -1));
    EXPECT_EQ(r.strPos, "極点(30, 900)=(0.000 deg, -880.0 px)          ");
    // Outside the image the value is that of stored value 0.
    EXPECT_EQ(r.nValue, 0);
}

TEST(Read, ValueIsTheIntegerMeanOfTheComponents) {
    CDibPtr result = CDib::CreateDib({4, 4}, 24);
    result->SetPixelColor({1, 2}, RGB(10, 20, 31));
    result->SetPixelColor({2, 2}, RGB(255, 255, 255));
    EXPECT_EQ(ReadExtreme({1, 2}, {0, 0}, {3, 0}, 1, {4, 4}, result.get()).strValue,
              "極点の値 = 20       ");
    EXPECT_EQ(ReadExtreme({2, 2}, {0, 0}, {3, 0}, 1, {4, 4}, result.get()).nValue, 255);
}

TEST(Read, UnsetMarkerOrOrigin) {
    const ExtremeReadout none = ReadExtreme({-1, 7}, {3, 3}, {9, 3}, 1, {20, 20}, nullptr);
    EXPECT_EQ(none.status, ExtremeReadout::Status::kNoMarker);
    EXPECT_EQ(none.rcLine, CRect(-1, -1, -1, -1));
    EXPECT_EQ(ReadExtreme({5, 7}, {-1, 3}, {9, 3}, 1, {20, 20}, nullptr).status,
              ExtremeReadout::Status::kNoOrigin);

    // The host keeps the previous line and texts when the origin is unset.
    CMemoryJobHost host;
    host.m_pDibOriginal = GreyImage(8, 20, 20, [](int, int) { return 9; });
    host.m_pDibResult = CopyOf(*host.m_pDibOriginal);
    host.m_ptOrigin = CPoint(10, 10);
    host.m_ptAxis = CPoint(15, 10);
    host.m_ptExtreme = CPoint(10, 4);
    host.ShowExtreme();
    EXPECT_EQ(host.m_rcExtremeLine, CRect(0, 4, 19, 4));
    const std::string pos = host.m_strExtremePos;
    host.m_ptOrigin = CPoint(-1, -1);
    host.m_ptExtreme = CPoint(3, 3);
    host.ShowExtreme();
    EXPECT_EQ(host.m_messages, std::vector<std::string>{kNoOriginMessage});
    EXPECT_EQ(host.m_strExtremePos, pos);
    EXPECT_EQ(host.m_rcExtremeLine, CRect(0, 4, 19, 4));
    host.m_ptExtreme = CPoint(-1, -1);
    host.ShowExtreme();
    EXPECT_EQ(host.m_rcExtremeLine, CRect(-1, -1, -1, -1));
    EXPECT_EQ(host.m_messages.size(), 1u);
}

// ---- Result pixels whose line misses the picture -----------------------------------

// The transform of a square picture: its corner pixels stand for lines that meet no pixel and
// hold the outside's darkness, the brightest level.
struct MissedLines {
    CMemoryJobHost host;
    explicit MissedLines(CPoint origin = {20, 20}, CPoint axis = {32, 20}) {
        host.m_pDibOriginal = GreyImage(8, 40, 40, [](int x, int y) { return 120 + (x * y) % 90; });
        host.m_pDibResult = CopyOf(*host.m_pDibOriginal);
        host.m_ptOrigin = origin;
        host.m_ptAxis = axis;
        std::atomic<int> stop{0};
        EXPECT_TRUE(RunLineTransform(*host.m_pDibOriginal, *host.m_pDibResult, host.m_ptOrigin,
                                     host.m_ptAxis, host.m_params, stop)
                        .Ok());
    }
    CPoint Run(int nMethod, const CRect& range = CRect(-1, 0, 0, 0)) {
        host.m_nProfileMethod = nMethod;
        host.m_rcRange = range;
        RunJobHeadless(host, JOB_EXTREME);
        return host.m_ptExtreme;
    }
};

TEST(MissedLines, TheCoverAgreesWithTheReadOutsLine) {
    for (const auto& [origin, axis, mode] : {std::tuple{CPoint(20, 20), CPoint(32, 20), 1},
                                             {CPoint(3, 30), CPoint(35, 4), 1},
                                             {CPoint(20, 20), CPoint(20, 2), 0},
                                             {CPoint(39, 0), CPoint(0, 39), 0}}) {
        const ResultLineCover cover(origin, axis, mode, {40, 30});
        ASSERT_TRUE(cover.Known());
        int nMissed = 0;
        for (int x = 0; x < 40; ++x) {
            for (int y = 0; y < 30; ++y) {
                const ExtremeReadout r = ReadExtreme({x, y}, origin, axis, mode, {40, 30}, nullptr);
                // A line the read-out can draw across the picture meets it.
                if (r.bLine) {
                    EXPECT_TRUE(cover.Meets(x, y)) << x << "," << y;
                }
                nMissed += !cover.Meets(x, y);
            }
        }
        // In the distance mode the rows reach past the picture's extent somewhere.
        if (mode == 1) {
            EXPECT_GT(nMissed, 0);
        }
    }
    EXPECT_FALSE(ResultLineCover({-1, -1}, {5, 5}, 1, {40, 30}).Known());
    EXPECT_FALSE(ResultLineCover({5, 5}, {5, 5}, 1, {40, 30}).Known());
    EXPECT_TRUE(ResultLineCover({-1, -1}, {5, 5}, 1, {40, 30}).Meets(0, 0));
}

TEST(MissedLines, TheSearchPassesThemOver) {
    MissedLines m;
    const ResultLineCover cover(m.host.m_ptOrigin, m.host.m_ptAxis, 1, {40, 40});
    ASSERT_FALSE(cover.Meets(0, 0));
    // The brightest and darkest measured pixels, first in column order as the search goes.
    CPoint best(-1, -1), worst(-1, -1);
    int vBest = -1, vWorst = 1000;
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 40; ++y) {
            if (!cover.Meets(x, y)) continue;
            const int v = Grey(*m.host.m_pDibResult, x, y);
            if (v > vBest) {
                vBest = v;
                best = CPoint(x, y);
            }
            if (v < vWorst) {
                vWorst = v;
                worst = CPoint(x, y);
            }
        }
    }
    EXPECT_EQ(m.Run(PROFILE_MAX), best);
    EXPECT_EQ(m.Run(PROFILE_MIN), worst);
    EXPECT_TRUE(cover.Meets(m.Run(PROFILE_SUM).x, m.host.m_ptExtreme.y));
    EXPECT_TRUE(m.host.m_messages.empty());

    // Without the frame every pixel counts, as before: the corner is the brightest.
    m.host.m_ptOrigin = CPoint(-1, -1);
    EXPECT_EQ(m.Run(PROFILE_MAX), CPoint(0, 0));
}

TEST(MissedLines, ARangeOfOnlyThoseGetsAMessage) {
    // From the top-left corner the steep lines of the first columns lie left of the picture.
    MissedLines m({0, 0}, {10, 0});
    m.host.m_ptExtreme = CPoint(10, 10);
    m.host.ShowExtreme();
    ASSERT_NE(m.host.m_rcExtremeLine, CRect(-1, -1, -1, -1));
    const ResultLineCover cover(m.host.m_ptOrigin, m.host.m_ptAxis, 1, {40, 40});
    CRect range(-1, 0, 0, 0);
    for (int y = 0; y + 4 <= 40 && range.left < 0; ++y) {
        bool all = true;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                all = all && !cover.Meets(i, y + j);
        if (all) range = CRect(0, y, 4, y + 4);
    }
    ASSERT_GE(range.left, 0);
    EXPECT_EQ(m.Run(PROFILE_MAX, range), kExtremeNoMeasurement);
    EXPECT_EQ(m.host.m_lastReadout.status, ExtremeReadout::Status::kNoMeasurement);
    EXPECT_EQ(m.host.m_messages, std::vector<std::string>{kNoMeasurementMessage});
    EXPECT_EQ(m.host.m_rcExtremeLine, CRect(-1, -1, -1, -1));
}

}  // namespace
