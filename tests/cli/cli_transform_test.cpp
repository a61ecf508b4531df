// ortax-cli transform as a user runs it: the written file, refusals, Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cli_runner.h"
#include "engine/line_transform.h"
#include "image/grey_dib.h"
#include "temp_dir.h"
#include "test_images.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

class CliTransform : public TempDirTest {
protected:
    std::string P(const char* name) const { return (dir / name).string(); }
    CDibPtr Load(const char* name) {
        CFile f;
        if (!f.Open(P(name), CFile::modeRead)) return nullptr;
        return CDib::LoadDib(&f);
    }
};

// A 4-bit original's table lacks most greys: the result is the 8-bit grey image (L = 255).
TEST_F(CliTransform, WritesTheEngineResultAsAnEightBitGreyImage) {
    CDibPtr img = MakeTestImage(4, 31, 20, 5);
    ASSERT_TRUE(img->Save(P("in.bmp").c_str()));
    struct Run {
        std::string args;
        CPoint origin, axis;
        TransformParams p;
    };
    // --auto-axis: origin (trunc(31 * 0.5), trunc(20 * 0.5)), axis (trunc(31 * 0.8), 10).
    const Run runs[] = {
        {"--auto-axis", {15, 10}, {24, 10}, {1, 0, 10.0, 2.5}},
        {"--origin 3,4 --axis 20,17 --mode intercept --method high --step 25.1 "
         "--line-width 5 --threads 2",
         {3, 4},
         {20, 17},
         {0, 1, 25.1, 5.0}},
        {"--origin 31,20 --axis 0,0 --method rough --step 0.5 --mode distance",
         {31, 20},
         {0, 0},
         {1, 0, 0.5, 2.5}},
    };
    for (const Run& run : runs) {
        const std::string cmd =
            "transform '" + P("in.bmp") + "' '" + P("out.bmp") + "' " + run.args;
        const CliRun t = RunCli(cmd);
        ASSERT_EQ(t.code, 0) << t.err;
        EXPECT_EQ(t.out + t.err, "");  // no progress bar when stderr is not a terminal
        CDibPtr out = Load("out.bmp");
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetBitCount(), 8);
        EXPECT_EQ(out->GetSize(), img->GetSize());
        CDibPtr expected = CreateGreyDib(img->GetSize());
        std::atomic<int> stop{0};
        ASSERT_TRUE(RunLineTransform(*img, *expected, run.origin, run.axis, run.p, stop).Ok());
        EXPECT_EQ(StoredValues(*out), StoredValues(*expected)) << run.args;
    }
}

TEST_F(CliTransform, BadArgumentsOneLineExitTwoNothingWritten) {
    CDibPtr img = MakeTestImage(8, 12, 9);
    ASSERT_TRUE(img->Save(P("in.bmp").c_str()));
    const std::string io = "transform '" + P("in.bmp") + "' '" + P("out.bmp") + "' ";
    const std::string bad[] = {
        io + "--origin 3,3",                         // no axis point
        io,                                          // no points at all
        io + "--auto-axis --origin 1,1 --axis 5,5",  // both ways at once
        io + "--origin 3,3 --axis 3,3",              // same pixel: refused
        io + "--auto-axis --step 0",                 // rough with step 0: refused
        io + "--auto-axis --step ten",
        io + "--auto-axis --line-width -1",
        io + "--auto-axis --threads 0",
        io + "--auto-axis --mode polar",
        io + "--auto-axis --method fine",
        io + "--auto-axis --colour red",
        io + "--origin '3;3' --axis 5,5",
        io + "--auto-axis --step",
        "transform '" + P("missing.bmp") + "' '" + P("out.bmp") + "' --auto-axis",
        "transform '" + P("in.bmp") + "' --auto-axis",
    };
    for (const std::string& args : bad) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_FALSE(fs::exists(P("out.bmp"))) << args;
    }
}

// Values at the arithmetic's edges end at once with the limit they broke, writing nothing.
TEST_F(CliTransform, ExtremeValuesEndAtOnceNamingTheLimit) {
    CDibPtr img = MakeTestImage(4, 31, 20, 5);
    ASSERT_TRUE(img->Save(P("in.bmp").c_str()));
    const std::string io = "transform '" + P("in.bmp") + "' '" + P("out.bmp") + "' ";
    const std::pair<std::string, std::string> cases[] = {
        {"--auto-axis --step 1e-300", "smallest step allowed for this picture is 0.0157"},
        {"--auto-axis --method high --line-width 1e300", "between 1e-06 and 1e+09"},
        {"--origin -2147483648,0 --axis 2147483647,0", "between -536870912 and 536870912"},
    };
    for (const auto& [args, says] : cases) {
        const CliRun r = RunCli(io + args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE(r.err.find(says), std::string::npos) << args << ": " << r.err;
        EXPECT_FALSE(fs::exists(P("out.bmp"))) << args;
    }
}

TEST_F(CliTransform, InterruptWritesNothing) {
    // Big enough to run for seconds on one thread, so the signal arrives mid-run.
    CDibPtr img = MakeTestImage(8, 900, 900, 2);
    ASSERT_TRUE(img->Save(P("in.bmp").c_str()));
    const std::string in = P("in.bmp"), out = P("out.bmp");
    const char* argv[] = {ORTAX_CLI,  "transform", in.c_str(),  out.c_str(), "--auto-axis",
                          "--method", "high",      "--threads", "1",         nullptr};
    // Blocked until the program has its handler in place, so that a slow start (a sanitizer
    // build on a busy machine) cannot let the signal end it before then.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    posix_spawnattr_setsigmask(&attr, &blocked);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, ORTAX_CLI, nullptr, &attr, const_cast<char**>(argv), environ), 0);
    posix_spawnattr_destroy(&attr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
