// The line finder against the drawn truth sets: edges of shapes, hard lines and pictures with
// no line, each case found as a user would (--count the true lines', and the defaults), its
// figures asserted against the truth, in tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/line_finder.h"
#include "truth_sets.h"

namespace {

struct Bounds {
    double medianAngle, maxAngle, medianOffset, maxOffset;
};

// Every true line exactly once and nothing else, with --count the truth's and with the
// default count; then the set's figures within the bounds and the uncertainties honest.
void CheckSet(const std::vector<TruthCase>& set, const Bounds& b) {
    TruthScore all;
    for (const TruthCase& c : set) {
        const CDibPtr dib = DrawScene(c.scene);
        const TruthScore m = RunTruthCase(c, *dib);
        EXPECT_EQ(m.nMissed, 0) << c.name;
        EXPECT_EQ(m.nDuplicated, 0) << c.name;
        EXPECT_EQ(m.nExtra, 0) << c.name;
        const TruthScore d = RunTruthCase(c, *dib, 20);
        EXPECT_EQ(d.nMissed + d.nDuplicated + d.nExtra, 0) << c.name << ", default count";
        all.Add(m);
    }
    EXPECT_LE(MedianOf(all.angleErr), b.medianAngle);
    EXPECT_LE(MaxOf(all.angleErr), b.maxAngle);
    EXPECT_LE(MedianOf(all.offsetErr), b.medianOffset);
    EXPECT_LE(MaxOf(all.offsetErr), b.maxOffset);
    // The +- a user reads: the true value within two of them nine times in ten.
    EXPECT_GE(all.nWithin2Sd, 0.9 * all.nMeasures) << all.nWithin2Sd << " of " << all.nMeasures;
}

TEST(TruthSets, EdgesOfShapes) {
    CheckSet(EdgeTruthCases(), {0.02, 0.3, 0.1, 0.6});
}

TEST(TruthSets, HardLines) {
    CheckSet(HardLineCases(), {0.02, 0.3, 0.1, 0.6});
}

// Noise, a gradient, vignetting, smooth blobs and discs hold no line, light line or edge.
TEST(TruthSets, NothingOnPicturesWithoutLines) {
    for (const TruthCase& c : LineFreeCases()) {
        const CDibPtr dib = DrawScene(c.scene);
        FindResult r;
        RunTruthCase(c, *dib, 20, &r);
        ASSERT_TRUE(r.Ok()) << r.message;
        EXPECT_TRUE(r.lines.empty())
            << c.name << ": " << r.lines.size() << " lines, first "
            << LineKindName(r.lines.front().kind) << " at " << r.lines.front().dAngle;
    }
}

// --count only truncates: the first K lines of a larger count are the lines of count K, with
// lines and edges mixed and on pictures with more lines than asked for.
TEST(TruthSets, CountOnlyTruncates) {
    std::vector<CDibPtr> pictures;
    for (const TruthCase& c : EdgeTruthCases())
        pictures.push_back(DrawScene(c.scene));
    std::mt19937 gen(31);
    for (int k = 0; k < 3; ++k) {
        const LinesCase c = MakeLinesCase(k == 0 ? 1 : 6, gen, 300, 240);
        pictures.push_back(DrawLinesPicture(c.recipe, c.lines));
    }
    for (const CDibPtr& dib : pictures) {
        const CPoint o{dib->GetWidth() / 2, dib->GetHeight() / 2};
        const CPoint ax{dib->GetWidth() * 4 / 5, dib->GetHeight() / 2};
        LineFinderSettings s;
        s.nFind = kFindDark | kFindLight | kFindEdges;
        s.nCount = 40;
        std::atomic<int> stop{0};
        const FindResult many = FindLines(*dib, o, ax, s, stop);
        for (const int n : {1, 2, 5}) {
            s.nCount = n;
            const FindResult few = FindLines(*dib, o, ax, s, stop);
            ASSERT_EQ(few.lines.size(), std::min<std::size_t>(n, many.lines.size()));
            for (std::size_t q = 0; q < few.lines.size(); ++q) {
                EXPECT_EQ(few.lines[q].dAngle, many.lines[q].dAngle) << n << ", line " << q;
                EXPECT_EQ(few.lines[q].dOffset, many.lines[q].dOffset) << n << ", line " << q;
            }
        }
    }
}

// Asked for lines and edges together, a thin line is one line, not two edges; a band's sides
// are no edges of their own either.
TEST(TruthSets, ALineIsNotTwoEdges) {
    for (const double width : {1.5, 3.0, 9.0}) {
        Scene sc;
        sc.lines = {ThinLine(160, 120, 25, width, 40)};
        const CDibPtr dib = DrawScene(sc);
        TruthCase c;
        c.nFind = kFindDark | kFindEdges;
        c.truth = sc.lines;
        FindResult r;
        const TruthScore m = RunTruthCase(c, *dib, 20, &r);
        ASSERT_EQ(r.lines.size(), 1u) << width;
        EXPECT_EQ(r.lines[0].kind, LineKind::kDark) << width;
        EXPECT_EQ(m.nMissed, 0) << width;
    }
}

// A suppression radius wider than the gap between lines drops lines, and never puts phantoms
// (the arms that cross the dropped lines at a shallow angle) in their place.
TEST(TruthSets, WideSuppressionMakesNoPhantoms) {
    const TruthCase grid = HardLineCases()[3];
    ASSERT_EQ(grid.truth.size(), 6u);
    const CDibPtr dib = DrawScene(grid.scene);
    for (const double radius : {3.0, 6.0, 10.0, 30.0}) {
        LineFinderSettings s;
        s.dMinOffset = radius;
        std::atomic<int> stop{0};
        const CPoint o{dib->GetWidth() / 2, dib->GetHeight() / 2};
        const CPoint ax{dib->GetWidth() * 4 / 5, dib->GetHeight() / 2};
        const FindResult r = FindLines(*dib, o, ax, s, stop);
        const TruthScore m = ScoreLines(grid.truth, r, o, ax);
        EXPECT_EQ(m.nExtra, 0) << radius;
        EXPECT_GE(r.lines.size(), 1u) << radius;
    }
}

// The darker side of an edge: + when the side of larger offset (above the origin in the
// automatic frame) is darker, - for the other, mixed where it changes along the edge.
TEST(TruthSets, DarkerSide) {
    const struct {
        Rgb top, bottom, topRight;
        DarkerSide side;
    } cases[] = {
        {{40, 40, 40}, {220, 220, 220}, {40, 40, 40}, DarkerSide::kPlus},
        {{220, 220, 220}, {40, 40, 40}, {220, 220, 220}, DarkerSide::kMinus},
        {{40, 40, 40}, {220, 220, 220}, {220, 220, 220}, DarkerSide::kMixed},
    };
    for (const auto& c : cases) {
        Scene sc;
        const Rgb top = c.top, bottom = c.bottom, topRight = c.topRight;
        sc.ground = [=](double x, double y) {
            if (y < 100.3) return x < 160 ? top : topRight;
            return x < 160 ? bottom : (topRight.r == top.r ? bottom : top);
        };
        const CDibPtr dib = DrawScene(sc);
        LineFinderSettings s;
        s.nFind = kFindEdges;
        s.nCount = 1;
        std::atomic<int> stop{0};
        const FindResult r = FindLines(*dib, {160, 120}, {256, 120}, s, stop);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].kind, LineKind::kEdge);
        EXPECT_NEAR(r.lines[0].dOffset, 120 - 100.3, 0.1);  // pixel centres on integers
        EXPECT_EQ(r.lines[0].darkerSide, c.side) << DarkerSideName(r.lines[0].darkerSide);
    }
}

}  // namespace
