// ortax-cli lines and run --lines as a user runs them: the three formats, several files with
// one that fails, refusals, pictures too small for the automatic points, edges in JPEG
// pictures made by ImageMagick, and the companion file of the result set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "document/lines_format.h"
#include "line_pictures.h"
#include "temp_dir.h"
#include "truth_sets.h"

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
    // The old columns keep their places; the new ones come last, the kind at the very end.
    EXPECT_EQ(rows[0],
              "rank,angle_deg,offset_px,column,row,strength,angle_sd,offset_sd,x1,y1,x2,y2,"
              "darker_side,kind");
    EXPECT_EQ(rows[1].substr(rows[1].size() - 6), ",,dark");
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
    EXPECT_NE(rows[0].find(",y2,segments,darker_side,kind"), std::string::npos) << rows[0];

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
        in + "--find",
        in + "--find edge",
        in + "--find dark,dark",
        in + "--find ''",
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
    EXPECT_EQ(rows[0] + "\n", LinesCsvHeader(false));
    EXPECT_TRUE(std::filesystem::exists(P("res.bmp")));

    // Without the step there is no list in the set.
    const CliRun plain =
        RunCli("run '" + P("two.bmp") + "' --out '" + P("plain.bmp") + "' --auto-axis");
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_FALSE(std::filesystem::exists(P("plain-lines.csv")));
}

// With no points given, a picture too small for the automatic ones says so, in one line, and
// the other files still go; with points it runs.
TEST_F(CliLines, PicturesTooSmallForTheAutomaticPoints) {
    for (const CSize size : {CSize(1, 1), CSize(2, 2), CSize(1, 50)}) {
        const std::string name = P("small.bmp");
        ASSERT_TRUE(CDib::CreateDib(size, 24)->Save(name.c_str()));
        const CliRun r = RunCli("lines '" + name + "' '" + P("two.bmp") + "' --format csv");
        EXPECT_EQ(r.code, 2) << size.cx << "x" << size.cy;
        EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("too small for the automatic origin and axis point"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;  // the header and two.bmp's lines
    }
    const CliRun r = RunCli("lines '" + P("small.bmp") + "' --origin 0,0 --axis 0,10");
    EXPECT_EQ(r.code, 0) << r.err;
}

bool HaveImageMagick() {
    return std::system("convert -version > /dev/null 2>&1") == 0;
}

// A rotated checkerboard drawn by ImageMagick, then blurred, noised and saved as JPEG as a
// camera would: its edges are found at the board's two angles, every square edge, nothing
// else; and the drawn page on a dark desk, saved as JPEG, gives its four edges.
TEST_F(CliLines, EdgesInJpegPictures) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const std::string board = P("board.jpg");
    // 6 x 6 squares of 40 px (the pattern's 15 px squares sampled up), turned by 17 degrees
    // clockwise on a grey ground.
    const std::string cmd =
        "convert -size 90x90 pattern:checkerboard -sample 240x240 +repage "
        "-background 'rgb(128,128,128)' -rotate 17 -gravity center -extent 400x400 "
        "-blur 0x0.8 -attenuate 0.4 +noise Gaussian -quality 90 '" +
        board + "' 2> /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CliRun r = RunCli("lines '" + board + "' --find edges --format csv --count 40");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> rows = Lines(r.out);
    int nBoard = 0, nOther = 0;
    for (std::size_t k = 1; k < rows.size(); ++k) {
        double a = 0;
        ASSERT_EQ(std::sscanf(rows[k].c_str(), "%*d,%lf", &a), 1);
        const double d = std::min(std::abs(a + 17), std::abs(a - 73));
        (d < 0.3 ? nBoard : nOther)++;
        EXPECT_NE(rows[k].find(",edge"), std::string::npos) << rows[k];
    }
    // 6 x 6 squares: 7 lines each way, the outer ones against the grey ground.
    EXPECT_EQ(nBoard, 14) << r.out;
    EXPECT_EQ(nOther, 0) << r.out;

    TruthCase page = EdgeTruthCases().back();
    ASSERT_TRUE(page.bJpeg);
    ASSERT_TRUE(DrawScene(page.scene)->Save(P("page.bmp").c_str()));
    ASSERT_EQ(std::system(
                  ("convert '" + P("page.bmp") + "' -quality 85 '" + P("page.jpg") + "'").c_str()),
              0);
    r = RunCli("lines '" + P("page.jpg") + "' --find edges --format csv");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 5u) << r.out;
}

}  // namespace
