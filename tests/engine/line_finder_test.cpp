// The line finder on pictures drawn with known lines: every true line found once, with the
// angle and offset errors asserted against the truth, for every kind of picture and both
// methods; no line on pictures without one; the frame's arithmetic, segments, stop and
// refusals.
#include "engine/line_finder.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "line_pictures.h"

namespace {

const double kPi = std::acos(-1.0);

struct KindCase {
    int kind;
    const char* name;
};

const KindCase kKindCases[] = {
    {0, "Clean"},    {1, "Noise"},        {2, "OneBit"},   {3, "FourBit"},
    {4, "Coloured"}, {5, "NearVertical"}, {6, "Parallel"}, {7, "LightOnDark"},
};

class FinderAccuracy : public ::testing::TestWithParam<std::tuple<KindCase, int>> {};

// A few random pictures of each kind, found as a user would: the defaults, --count the number
// of true lines.
TEST_P(FinderAccuracy, FindsEveryLineOnceWithinTheErrorBounds) {
    const auto [kc, nHigh] = GetParam();
    std::mt19937 gen(1000u + static_cast<unsigned>(kc.kind) * 17u + static_cast<unsigned>(nHigh));
    MatchScore all;
    for (int p = 0; p < 3; ++p) {
        const int W = 320 + 40 * p, H = 300;
        const LinesCase c = MakeLinesCase(kc.kind, gen, W, H);
        const CDibPtr dib = DrawLinesPicture(c.recipe, c.lines);
        LineFinderSettings s;
        s.transform.bHighPrecision = nHigh;
        s.nCount = static_cast<int>(c.lines.size());
        s.nFind = c.bLight ? kFindLight : kFindDark;
        std::atomic<int> stop{0};
        const CPoint o{W / 2, H / 2}, ax{static_cast<int>(W * 0.8), H / 2};
        const FindResult r = FindLines(*dib, o, ax, s, stop);
        ASSERT_TRUE(r.Ok()) << r.message;
        std::vector<ShownLine> truth;
        for (const TrueLine& l : c.lines)
            truth.push_back(ToShown(l, o, ax));
        const MatchScore m = MatchLines(truth, r.lines);
        EXPECT_EQ(m.nMissed, 0) << "picture " << p;
        EXPECT_EQ(m.nDuplicated, 0) << "picture " << p;
        EXPECT_EQ(m.nExtra, 0) << "picture " << p;
        all.angleErr.insert(all.angleErr.end(), m.angleErr.begin(), m.angleErr.end());
        all.offsetErr.insert(all.offsetErr.end(), m.offsetErr.begin(), m.offsetErr.end());
    }
    EXPECT_LE(MedianOf(all.angleErr), 0.02);
    EXPECT_LE(MaxOf(all.angleErr), 0.3);
    EXPECT_LE(MedianOf(all.offsetErr), 0.1);
    EXPECT_LE(MaxOf(all.offsetErr), 0.6);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FinderAccuracy,
                         ::testing::Combine(::testing::ValuesIn(kKindCases),
                                            ::testing::Values(0, 1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_High" : "_Rough");
                         });

// Lines a fraction of a degree off the pixel grid (vertical and horizontal), one per picture,
// at fractional positions, anti-aliased and as 1-bit scans: read point by point, such a line's
// samples all fall at nearly the same place between pixel centres, and its means must still
// vary smoothly with the offset and the turn, or the peak sits on a plateau or a pixel column.
TEST(LineFinder, LinesAlongThePixelGridKeepTheirSubPixelPosition) {
    for (int nBits : {24, 1}) {
        for (int nHigh : {0, 1}) {
            std::mt19937 gen(77);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            const std::string what =
                std::string(nHigh ? "high" : "rough") + ", " + std::to_string(nBits) + " bits";
            MatchScore all;
            for (int k = 0; k < 16; ++k) {
                const int W = 400, H = 300;
                const double dev = (-0.2 + 0.4 * k / 15.0) * kPi / 180;
                TrueLine l;
                l.width = k % 4 < 2 ? 2.0 : 3.0;
                l.px = W / 2 + 60 * (unit(gen) - 0.5);
                l.py = H / 2 + 60 * (unit(gen) - 0.5);
                l.psi = (k % 2 ? 0.0 : kPi / 2) + dev;
                PictureRecipe recipe;
                recipe.W = W;
                recipe.H = H;
                recipe.nBits = nBits;
                const CDibPtr dib = DrawLinesPicture(recipe, {l});
                LineFinderSettings s;
                s.transform.bHighPrecision = nHigh;
                s.nCount = 1;
                std::atomic<int> stop{0};
                const CPoint o{W / 2, H / 2}, ax{W * 4 / 5, H / 2};
                const FindResult r = FindLines(*dib, o, ax, s, stop);
                ASSERT_TRUE(r.Ok()) << r.message;
                const MatchScore m = MatchLines({ToShown(l, o, ax)}, r.lines);
                EXPECT_EQ(m.nMissed, 0) << "line " << k << ", " << what;
                all.angleErr.insert(all.angleErr.end(), m.angleErr.begin(), m.angleErr.end());
                all.offsetErr.insert(all.offsetErr.end(), m.offsetErr.begin(), m.offsetErr.end());
            }
            // A 1-bit line this close to the grid steps once or twice along the picture, which
            // leaves its angle less certain than an anti-aliased line's.
            if (nBits == 24) {
                EXPECT_LE(MedianOf(all.angleErr), 0.02) << what;
            }
            EXPECT_LE(MaxOf(all.angleErr), 0.3) << what;
            EXPECT_LE(MedianOf(all.offsetErr), 0.1) << what;
            EXPECT_LE(MaxOf(all.offsetErr), 0.6) << what;
        }
    }
}

FindResult Find(const CDib& dib, const LineFinderSettings& s, CPoint o = {-1, -1},
                CPoint ax = {-1, -1}, int nThreads = 0) {
    if (o.x < 0) {
        o = {dib.GetWidth() / 2, dib.GetHeight() / 2};
        ax = {dib.GetWidth() * 4 / 5, dib.GetHeight() / 2};
    }
    std::atomic<int> stop{0};
    return FindLines(dib, o, ax, s, stop, nullptr, nThreads);
}

TEST(LineFinder, NoLineOnPicturesWithoutOne) {
    struct Row {
        const char* name;
        PictureRecipe recipe;
        bool bLight;
    };
    PictureRecipe white;
    PictureRecipe noise;
    noise.noise = 30;
    noise.ground = RGB(128, 128, 128);
    PictureRecipe strong = noise;
    strong.noise = 70;
    PictureRecipe bits = noise;
    bits.nBits = 1;
    bits.noise = 40;
    const Row rows[] = {{"white", white, false},
                        {"noise", noise, false},
                        {"strong noise", strong, false},
                        {"strong noise, light", strong, true},
                        {"1-bit noise", bits, false}};
    for (const Row& row : rows)
        for (int nHigh : {0, 1}) {
            LineFinderSettings s;
            s.transform.bHighPrecision = nHigh;
            s.nFind = row.bLight ? kFindLight : kFindDark;
            const FindResult r = Find(*DrawLinesPicture(row.recipe, {}), s);
            ASSERT_TRUE(r.Ok());
            EXPECT_TRUE(r.lines.empty())
                << row.name << " method " << nHigh << ": " << r.lines.size()
                << " lines, first strength " << r.lines[0].dStrength;
        }
}

// A horizontal line 40 px above the origin in the automatic frame, read back in both modes;
// and a frame turned by the axis point, where the same line's angle turns with it.
TEST(LineFinder, ReportsAngleOffsetAndSpotAsTheReadOut) {
    PictureRecipe recipe;
    recipe.W = 300;
    recipe.H = 200;
    TrueLine l;
    l.px = 10;
    l.py = 60;
    l.psi = 0;
    l.width = 2;
    const CDibPtr dib = DrawLinesPicture(recipe, {l});
    LineFinderSettings s;
    s.nCount = 1;
    for (int mode : {1, 0}) {
        s.transform.nMode = mode;
        const FindResult r = Find(*dib, s);
        ASSERT_EQ(r.lines.size(), 1u);
        const FoundLine& f = r.lines[0];
        EXPECT_EQ(f.nRank, 1);
        EXPECT_NEAR(f.dAngle, 0.0, 0.01);
        EXPECT_NEAR(f.dOffset, 40.0, 0.05);
        EXPECT_NEAR(f.dColumn, 150.0, 0.02);
        EXPECT_NEAR(f.dRow, 60.0, 0.05);
        EXPECT_NEAR(f.dStrength, 255.0, 40.0);
        EXPECT_GE(f.dAngleSd, 0.0);
        EXPECT_NEAR(std::min(f.x1, f.x2), 0.0, 0.01);
        EXPECT_NEAR(std::max(f.x1, f.x2), 299.0, 0.01);
        EXPECT_NEAR(f.y1, 60.0, 0.05);
        EXPECT_NEAR(f.y2, 60.0, 0.05);
    }

    // A line at 30 degrees below the image's x axis, in intercept mode: the intercept is the
    // distance over the cosine.
    TrueLine m;
    m.px = 150;
    m.py = 100;
    m.psi = kPi / 6;
    const CDibPtr dib2 = DrawLinesPicture(recipe, {m});
    const CPoint o{100, 100}, ax{200, 100};
    s.transform.nMode = 1;
    const FindResult rd = Find(*dib2, s, o, ax);
    s.transform.nMode = 0;
    const FindResult ri = Find(*dib2, s, o, ax);
    ASSERT_EQ(rd.lines.size(), 1u);
    ASSERT_EQ(ri.lines.size(), 1u);
    EXPECT_NEAR(rd.lines[0].dAngle, -30.0, 0.02);
    // Distance of the origin from the line: 50 * sin(30) = 25, the line below-right of it.
    // The rough method's samples, 10 px apart, step 5 rows exactly on this slope and so keep
    // one sub-pixel phase: its worst case, still well inside 0.6 px.
    EXPECT_NEAR(rd.lines[0].dOffset, 25.0, 0.15);
    EXPECT_NEAR(ri.lines[0].dOffset, 25.0 / std::cos(kPi / 6), 0.15);
    EXPECT_NEAR(ri.lines[0].dOffset, rd.lines[0].dOffset / std::cos(kPi / 6), 0.01);
    EXPECT_NEAR(ri.lines[0].dRow, 100 - ri.lines[0].dOffset, 1e-9);
    EXPECT_NEAR(rd.lines[0].dColumn, 150 - 30.0 * 300 / 180, 0.02);

    // The frame turned a quarter turn (axis point straight above the origin).
    const FindResult rt = Find(*dib2, s, o, {100, 20});
    ASSERT_EQ(rt.lines.size(), 1u);
    EXPECT_NEAR(rt.lines[0].dAngle, 60.0, 0.02);
}

TEST(LineFinder, StrongestFirstAtMostCount) {
    PictureRecipe recipe;
    std::vector<TrueLine> lines;
    const BYTE greys[] = {160, 0, 90};
    for (int k = 0; k < 3; ++k) {
        TrueLine l;
        l.px = 128;
        l.py = 128;
        l.psi = kPi * (0.1 + 0.3 * k);
        l.width = 2;
        l.colour = RGB(greys[k], greys[k], greys[k]);
        lines.push_back(l);
    }
    const CDibPtr dib = DrawLinesPicture(recipe, lines);
    LineFinderSettings s;
    s.nCount = 2;
    const FindResult r = Find(*dib, s);
    ASSERT_EQ(r.lines.size(), 2u);
    const CPoint o{128, 128}, ax{204, 128};
    EXPECT_LT(LineError(ToShown(lines[1], o, ax), r.lines[0]).angle, 0.05);
    EXPECT_LT(LineError(ToShown(lines[2], o, ax), r.lines[1]).angle, 0.05);
    EXPECT_EQ(r.lines[1].nRank, 2);
    EXPECT_GT(r.lines[0].dStrength, r.lines[1].dStrength);
    EXPECT_EQ(r.used.nCount, 2);
}

// A line near vertical drawn on both sides of the wrap is found once, in [-90, 90).
TEST(LineFinder, LinesAcrossTheWrapAreFoundOnce) {
    for (double deg : {-0.3, 0.0, 0.3}) {
        PictureRecipe recipe;
        TrueLine l;
        l.px = 100;
        l.py = 128;
        l.psi = kPi / 2 + deg * kPi / 180;
        const CDibPtr dib = DrawLinesPicture(recipe, {l});
        for (int nHigh : {0, 1}) {
            LineFinderSettings s;
            s.transform.bHighPrecision = nHigh;
            const FindResult r = Find(*dib, s);
            ASSERT_EQ(r.lines.size(), 1u) << deg;
            EXPECT_GE(r.lines[0].dAngle, -90.0);
            EXPECT_LT(r.lines[0].dAngle, 90.0);
            const ShownLine e = LineError(ToShown(l, {128, 128}, {204, 128}), r.lines[0]);
            EXPECT_LT(e.angle, 0.02) << deg;
            EXPECT_LT(e.offset, 0.1) << deg;
        }
    }
}

TEST(LineFinder, SegmentsWithTheirEnds) {
    PictureRecipe recipe;
    recipe.W = 400;
    recipe.H = 200;
    // One line in two pieces: t 0 .. 120 and 131 .. 250 from (60, 40) (an 11 px gap), and a
    // second one whole.
    TrueLine a;
    a.px = 60;
    a.py = 40;
    a.psi = 0.2;
    a.width = 2;
    TrueLine a1 = a, a2 = a;
    a1.tFrom = 0;
    a1.tTo = 120;
    a2.tFrom = 131;
    a2.tTo = 250;
    TrueLine b;
    b.px = 200;
    b.py = 100;
    b.psi = 2.0;
    b.width = 2;
    const CDibPtr dib = DrawLinesPicture(recipe, {a1, a2, b});
    LineFinderSettings s;
    s.nCount = 2;
    s.bSegments = true;
    auto at = [&](double t) {
        return std::pair{a.px + t * std::cos(a.psi), a.py + t * std::sin(a.psi)};
    };
    auto findA = [&](const FindResult& r) -> const FoundLine* {
        for (const FoundLine& f : r.lines)
            if (LineError(ToShown(a, {200, 100}, {320, 100}), f).angle < 0.1) return &f;
        return nullptr;
    };
    FindResult r = Find(*dib, s);
    const FoundLine* f = findA(r);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->segments.size(), 2u);
    const double ends[4] = {0, 120, 131, 250};
    for (int k = 0; k < 2; ++k) {
        const LineSegment& g = f->segments[static_cast<std::size_t>(k)];
        // The segments run along the line in either direction; compare as sets of ends.
        auto [x1, y1] = at(ends[2 * k]);
        auto [x2, y2] = at(ends[2 * k + 1]);
        const double same = std::hypot(g.x1 - x1, g.y1 - y1) + std::hypot(g.x2 - x2, g.y2 - y2);
        const double swapped = std::hypot(g.x1 - x2, g.y1 - y2) + std::hypot(g.x2 - x1, g.y2 - y1);
        const bool forward = same < swapped;
        const int kk = forward ? k : 1 - k;
        auto [ex1, ey1] = at(ends[2 * kk]);
        auto [ex2, ey2] = at(ends[2 * kk + 1]);
        EXPECT_LT(std::min(std::hypot(g.x1 - ex1, g.y1 - ey1), std::hypot(g.x1 - ex2, g.y1 - ey2)),
                  0.5);
        EXPECT_LT(std::min(std::hypot(g.x2 - ex1, g.y2 - ey1), std::hypot(g.x2 - ex2, g.y2 - ey2)),
                  0.5);
        EXPECT_NEAR(g.dLength, 119.0, 4.0);
    }
    // A gap shorter than --max-gap is bridged; a --min-length above the pieces drops both.
    s.dMaxGap = 15;
    r = Find(*dib, s);
    f = findA(r);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->segments.size(), 1u);
    EXPECT_NEAR(f->segments[0].dLength, 250.0, 6.0);
    // A line is only as long as its support: with --min-length above both pieces it is no
    // line at all, and the whole one still is.
    s.dMaxGap = 5;
    s.dMinLength = 130;
    r = Find(*dib, s);
    EXPECT_EQ(findA(r), nullptr);
    EXPECT_EQ(r.lines.size(), 1u);
}

TEST(LineFinder, ThreadsDoNotChangeTheLines) {
    std::mt19937 gen(7);
    const LinesCase c = MakeLinesCase(1, gen, 300, 260);
    const CDibPtr dib = DrawLinesPicture(c.recipe, c.lines);
    LineFinderSettings s;
    const FindResult one = Find(*dib, s, {-1, -1}, {-1, -1}, 1);
    const FindResult many = Find(*dib, s, {-1, -1}, {-1, -1}, 7);
    ASSERT_EQ(one.lines.size(), many.lines.size());
    for (std::size_t k = 0; k < one.lines.size(); ++k) {
        EXPECT_EQ(one.lines[k].dAngle, many.lines[k].dAngle);
        EXPECT_EQ(one.lines[k].dOffset, many.lines[k].dOffset);
    }
}

class CountingProgress : public ITransformProgress {
public:
    void SetRange(int, int nUpper) override { upper = nUpper; }
    void SetPos(int nPos) override {
        last = nPos;
        if (pStop && nPos >= stopAt) pStop->store(2);
    }
    int upper = -1, last = -1, stopAt = 1 << 30;
    std::atomic<int>* pStop = nullptr;
};

TEST(LineFinder, StopsAndReportsProgress) {
    std::mt19937 gen(3);
    const LinesCase c = MakeLinesCase(0, gen, 256, 256);
    const CDibPtr dib = DrawLinesPicture(c.recipe, c.lines);
    LineFinderSettings s;
    std::atomic<int> stop{0};
    CountingProgress p;
    FindResult r = FindLines(*dib, {128, 128}, {200, 128}, s, stop, &p, 2);
    ASSERT_TRUE(r.Ok());
    EXPECT_GT(p.upper, 0);
    EXPECT_EQ(p.last, p.upper);

    CountingProgress q;
    q.pStop = &stop;
    q.stopAt = 10;
    r = FindLines(*dib, {128, 128}, {200, 128}, s, stop, &q, 2);
    EXPECT_EQ(r.status, FindStatus::kStopped);
    EXPECT_TRUE(r.lines.empty());

    stop = 2;
    EXPECT_EQ(FindLines(*dib, {128, 128}, {200, 128}, s, stop).status, FindStatus::kStopped);
}

TEST(LineFinder, RefusesSettingsWithoutAMeaning) {
    const CDibPtr dib = DrawLinesPicture(PictureRecipe{}, {});
    struct Row {
        const char* name;
        CPoint axis;
        LineFinderSettings s;
    };
    LineFinderSettings step0;
    step0.transform.dStep = 0;
    LineFinderSettings lw0;
    lw0.transform.bHighPrecision = 1;
    lw0.transform.dLineWidth = 0;
    LineFinderSettings count0;
    count0.nCount = 0;
    LineFinderSettings nan;
    nan.dThreshold = std::nan("");
    LineFinderSettings coarse;
    coarse.dAngleStep = 45;
    // A walk of 1e300 positions would never end; a grid of 1e302 columns overflows an int.
    LineFinderSettings tinyStep;
    tinyStep.transform.dStep = 1e-300;
    LineFinderSettings fine;
    fine.dAngleStep = 1e-300;
    LineFinderSettings thin;
    thin.transform.bHighPrecision = 1;
    thin.transform.dLineWidth = 1e-300;
    const Row rows[] = {{"same points", {128, 128}, {}},      {"rough step 0", {200, 128}, step0},
                        {"line width 0", {200, 128}, lw0},    {"count 0", {200, 128}, count0},
                        {"not a number", {200, 128}, nan},    {"angle step", {200, 128}, coarse},
                        {"tiny step", {200, 128}, tinyStep},  {"tiny angle step", {200, 128}, fine},
                        {"tiny line width", {200, 128}, thin}};
    for (const Row& row : rows) {
        std::atomic<int> stop{0};
        const FindResult r = FindLines(*dib, {128, 128}, row.axis, row.s, stop);
        EXPECT_EQ(r.status, FindStatus::kRefused) << row.name;
        EXPECT_FALSE(r.message.empty()) << row.name;
    }
    std::atomic<int> stop{0};
    LineFinderSettings s;
    s.transform.dStep = 0.001;
    EXPECT_NE(FindLines(*dib, {128, 128}, {200, 128}, s, stop).message.find("smallest step"),
              std::string::npos);
}

// Any number of threads asked for runs: at most one a row or column is started.
TEST(LineFinder, HugeThreadCountsRun) {
    const CDibPtr dib = DrawLinesPicture(PictureRecipe{}, {});
    std::atomic<int> stop{0};
    EXPECT_TRUE(FindLines(*dib, {128, 128}, {200, 128}, {}, stop, nullptr, INT_MAX).Ok());
}

}  // namespace
