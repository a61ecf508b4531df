// ortax-cli invert, power and extreme as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "cli_runner.h"
#include "jobs/extreme_readout.h"
#include "jobs/job_fixture.h"
#include "missing_lines.h"
#include "platform/format.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs three subcommands of the program on one small picture and checks exit code, both output
// streams and written files. SetUp saves that picture before each test, P quotes a path for the
// command line, Cli runs the command, and Read loads a written picture back. For invert and power
// the expected picture comes from running the same job in-process on the same input; for extreme
// the printed text is compared whole. Refusals must end with code 2 and leave standard output
// empty.
class JobsCli : public TempDirTest {
protected:
    // The dim pixels hold x + y, so they run from 0 at (0, 0) to 11 + 9 = 20. The minimum is
    // therefore a single pixel, while the maximum, 250, is shared by two; the extreme tests depend
    // on both.
    void SetUp() override {
        TempDirTest::SetUp();
        // 12 x 10 grey picture: a 2-pixel bright spot at (8, 3) and (8, 4), dim elsewhere.
        CDibPtr image = GreyImage(
            8, 12, 10, [](int x, int y) { return x == 8 && (y == 3 || y == 4) ? 250 : x + y; });
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // its input.
        ASSERT_TRUE(image->Save((dir / "in.bmp").c_str()));
    }
    // The single quotes keep a path with spaces one word in the command string. Read opens the
    // same path without them, because there it is used directly as a file name.
    std::string P(const char* name) const { return "'" + (dir / name).string() + "'"; }

    CliRun Cli(const std::string& args) { return RunCli(args); }
    // Returns null when the file cannot be opened, so a caller must check the picture before using
    // it.
    CDibPtr Read(const char* name) {
        CFile f;
        if (!f.Open((dir / name).string(), CFile::modeRead)) return nullptr;
        return CDib::LoadDib(&f);
    }
};

TEST_F(JobsCli, InvertAndPowerWriteTheJobsResult) {
    // The range names its corners in reverse, right and bottom first. It must act like the ordered
    // rectangle (2, 1) to (10, 8) given to the job below.
    const CliRun inv = Cli("invert " + P("in.bmp") + " " + P("inv.bmp") + " --range 10,8,2,1");
    ASSERT_EQ(inv.code, 0) << inv.err;
    EXPECT_EQ(inv.out + inv.err, "");
    const CliRun pow = Cli("power " + P("in.bmp") + " " + P("pow.bmp") + " --n 2");
    ASSERT_EQ(pow.code, 0) << pow.err;

    CDibPtr in = Read("in.bmp"), inv8 = Read("inv.bmp"), pow8 = Read("pow.bmp");
    // Fatal, because each of the three pictures is dereferenced from here on.
    ASSERT_TRUE(in && inv8 && pow8);
    EXPECT_EQ(inv8->GetBitCount(), 8);
    CMemoryJobHost host;
    Load(host, *in);
    host.m_rcRange = CRect(2, 1, 10, 8);
    RunJobHeadless(host, JOB_INVERT);
    // Compares the stored pixel values, so the command must give exactly what the job gives for
    // the same file and range.
    EXPECT_EQ(Stored(*inv8), Stored(*host.m_pDibResult));

    CMemoryJobHost power;
    Load(power, *in);
    power.m_dPowerN = 2;
    RunJobHeadless(power, JOB_POWER);
    EXPECT_EQ(Stored(*pow8), Stored(*power.m_pDibResult));
    // These two values are fixed by hand and do not come from the job: the largest grey, 250, is
    // stretched to 255, and 0 stays 0. They would still catch an error that the command and the
    // in-process run share.
    EXPECT_EQ(Grey(*pow8, 8, 3), 255);
    EXPECT_EQ(Grey(*pow8, 0, 0), 0);
}

TEST_F(JobsCli, ExtremePrintsThePointAndItsLine) {
    CliRun r = Cli("extreme " + P("in.bmp") + " --method max --range 4,0,12,10");
    EXPECT_EQ(r.code, 0) << r.err;
    // (8, 3) and (8, 4) both hold 250, and the upper one is reported. With no origin given, the
    // point is the whole output.
    EXPECT_EQ(r.out, "point=8,3\n");

    // W = 12: column 8 is 2/12 of a half turn, 30 degrees; row 3 is 2 rows above the origin.
    r = Cli("extreme " + P("in.bmp") +
            " --method max --range 4,0,12,10 --origin 6,5 --axis 10,5 --mode distance");
    EXPECT_EQ(r.code, 0) << r.err;
    // Only the end points of the line are taken from ReadExtreme; the angle, distance and value
    // expected below are written out by hand.
    const ExtremeReadout k = ReadExtreme({8, 3}, {6, 5}, {10, 5}, 1, {12, 10}, nullptr);
    ASSERT_TRUE(k.bLine);
    EXPECT_EQ(r.out, FormatText("point=8,3\nangle=30.000\ndistance=2.0\nline=%d,%d,%d,%d\n"
                                "value=250\n",
                                k.rcLine.left, k.rcLine.top, k.rcLine.right, k.rcLine.bottom));

    // An origin without an axis is accepted, and with no range the whole picture is searched.
    // Column 0 lies 6 of 12 columns left of the origin, so the angle is -6/12 * 180 = -90, and row
    // 0 is 5 rows above it.
    r = Cli("extreme " + P("in.bmp") + " --method min --origin 6,5");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "point=0,0\nangle=-90.000\ndistance=5.0\nline=none\nvalue=0\n");
}

TEST_F(JobsCli, ExtremeSaysWhenARangeHoldsOnlyLinesThatMissThePicture) {
    // From the top-left corner the steep lines of the first columns lie left of the picture.
    ASSERT_TRUE(GreyImage(8, 40, 40, [](int x, int y) {
                    return (x * y) % 200;
                })->Save((dir / "square.bmp").c_str()));
    // The block's position is computed from the line cover for the same origin, axis and size as
    // the command gets, so the two must be changed together.
    const int top = TopOfMissingBlock(ResultLineCover({0, 0}, {10, 0}, 1, {40, 40}), 40);
    // A negative row would make the range below invalid, and the command would then be refused for
    // the wrong reason.
    ASSERT_GE(top, 0);
    const std::string range = FormatText(" --range 0,%d,4,%d", top, top + 4);
    CliRun r = Cli("extreme " + P("square.bmp") + range + " --origin 0,0 --axis 10,0");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "ortax-cli: extreme: every pixel of the range stands for a line that misses the "
              "picture; there is no extreme to find\n");
    // Without the frame the pixels are not known to miss: the search runs as it always did.
    r = Cli("extreme " + P("square.bmp") + range);
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(JobsCli, RefusesBadArgumentsWithOneLine) {
    const std::string in = P("in.bmp");
    for (const std::string& args : {
             "invert " + in + " " + P("o.bmp") + " --range 1,1,4,9",    // 3 wide
             "invert " + in + " " + P("o.bmp") + " --range 1,1,9",      // three numbers
             "invert " + in + " " + P("o.bmp") + " --range 0,0,13,10",  // beyond the image
             "power " + in + " " + P("o.bmp") + " --n x",
             "power " + in + " " + P("o.bmp") + " --n",
             "power " + in,
             "extreme " + in + " --method mean",
             "extreme " + in + " --axis 3,3",
             "extreme " + in + " --origin 3",
             "extreme " + in + " --mode sideways",
             "extreme " + P("missing.bmp"),
             "invert " + P("missing.bmp") + " " + P("o.bmp"),
         }) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        // Exactly one newline: a silent refusal fails here just as a message of several lines
        // does.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
    // One check after the loop covers every case, since they all name the same output file and
    // nothing removes it in between.
    EXPECT_FALSE(fs::exists(dir / "o.bmp"));
}

}  // namespace
