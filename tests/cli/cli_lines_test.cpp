// ortax-cli lines and run --lines as a user runs them: the three formats, several files with
// one that fails, refusals, and the companion file of the result set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "line_pictures.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

class CliLines : public TempDirTest {
protected:
    std::string P(const char* name) const { return (dir / name).string(); }
    void SetUp() override {
        TempDirTest::SetUp();
        PictureRecipe recipe;
        recipe.W = 200;
        recipe.H = 160;
        TrueLine a;  // horizontal, 30 px above the automatic origin (100, 80)
        a.px = 0;
        a.py = 50;
        a.psi = 0;
        a.width = 2;
        TrueLine b;  // 40 degrees counter-clockwise through the origin
        b.px = 100;
        b.py = 80;
        b.psi = -40 * std::acos(-1.0) / 180;
        b.width = 2;
        ASSERT_TRUE(DrawLinesPicture(recipe, {a, b})->Save(P("two.bmp").c_str()));
        ASSERT_TRUE(DrawLinesPicture(recipe, {a})->Save(P("one.bmp").c_str()));
        std::ofstream(P("bad.bmp")) << "not a bitmap";
    }
};

TEST_F(CliLines, CsvTextAndJson) {
    CliRun r = RunCli("lines '" + P("two.bmp") + "' --format csv");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[0],
              "rank,angle_deg,offset_px,column,row,strength,angle_sd,offset_sd,x1,y1,x2,y2");
    double a1, o1, a2, o2;
    int k1, k2;
    ASSERT_EQ(std::sscanf(rows[1].c_str(), "%d,%lf,%lf", &k1, &a1, &o1), 3);
    ASSERT_EQ(std::sscanf(rows[2].c_str(), "%d,%lf,%lf", &k2, &a2, &o2), 3);
    EXPECT_EQ(k1, 1);
    EXPECT_EQ(k2, 2);
    // Either order: both lines are equally dark; their lengths differ.
    if (std::abs(a1) > std::abs(a2)) std::swap(a1, a2), std::swap(o1, o2);
    EXPECT_NEAR(a1, 0.0, 0.02);
    EXPECT_NEAR(o1, 30.0, 0.1);
    EXPECT_NEAR(a2, 40.0, 0.02);
    EXPECT_NEAR(o2, 0.0, 0.1);

    r = RunCli("lines '" + P("two.bmp") +
               "' --segments --min-length 30 --max-gap 3 --format csv --count 1");
    ASSERT_EQ(r.code, 0) << r.err;
    rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(rows[0].rfind(',')), ",segments");

    r = RunCli("lines '" + P("two.bmp") + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("origin 100,80  axis 160,80  distance  rough  2 lines"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("rank"), std::string::npos);

    r = RunCli("lines '" + P("two.bmp") +
               "' --format json --mode intercept --threshold 20 --light");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(
        r.out.find(
            "\"frame\": {\"origin\": [100, 80], \"axis\": [160, 80], \"mode\": \"intercept\"}"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"threshold\": 20.000000"), std::string::npos);
    EXPECT_NE(r.out.find("\"light\": true"), std::string::npos);
    // Dark lines on white seen as light ones: none.
    EXPECT_NE(r.out.find("\"lines\": []"), std::string::npos) << r.out;
}

TEST_F(CliLines, SeveralFilesOneFailing) {
    const CliRun r = RunCli("lines '" + P("one.bmp") + "' '" + P("bad.bmp") + "' '" + P("two.bmp") +
                            "' --format csv");
    EXPECT_EQ(r.code, 2);
    const std::vector<std::string> rows = Lines(r.out);
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[0].rfind("file,rank,angle_deg,", 0), 0u);
    EXPECT_EQ(rows[1].rfind(P("one.bmp") + ",1,", 0), 0u);
    EXPECT_EQ(rows[2].rfind(P("two.bmp") + ",1,", 0), 0u);
    EXPECT_EQ(rows[3].rfind(P("two.bmp") + ",2,", 0), 0u);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("bad.bmp"), std::string::npos);

    const CliRun j = RunCli("lines '" + P("one.bmp") + "' '" + P("bad.bmp") + "' --format json");
    EXPECT_EQ(j.code, 2);
    EXPECT_EQ(j.out.rfind("{\"files\": [", 0), 0u) << j.out;
    EXPECT_NE(j.out.find("\"error\": "), std::string::npos);
}

TEST_F(CliLines, BadArgumentsOneLineExitTwo) {
    const std::string in = "lines '" + P("two.bmp") + "' ";
    const std::string bad[] = {
        "lines",
        in + "--count 0",
        in + "--count x",
        in + "--format xml",
        in + "--min-length 5",  // without --segments
        in + "--angle-step 0",
        in + "--threshold -1",
        in + "--origin 3,3",
        in + "--origin 3,3 --axis 3,3",  // no direction
        in + "--nonsense",
    };
    for (const std::string& args : bad) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(Lines(r.err).size(), 1u) << args << ": " << r.err;
    }
}

TEST_F(CliLines, RunSavesTheListWithTheResultSet) {
    const CliRun r = RunCli("run '" + P("two.bmp") + "' --out '" + P("res.bmp") +
                            "' --auto-axis --lines --count 5");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(P("res-lines.csv")), std::string::npos) << r.out;
    std::ifstream f(P("res-lines.csv"));
    std::stringstream ss;
    ss << f.rdbuf();
    const std::vector<std::string> rows = Lines(ss.str());
    ASSERT_EQ(rows.size(), 3u) << ss.str();
    EXPECT_EQ(rows[0], kLinesCsvHeader);
    EXPECT_TRUE(std::filesystem::exists(P("res.bmp")));

    // Without the step there is no list in the set.
    const CliRun plain =
        RunCli("run '" + P("two.bmp") + "' --out '" + P("plain.bmp") + "' --auto-axis");
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_FALSE(std::filesystem::exists(P("plain-lines.csv")));
}

}  // namespace
