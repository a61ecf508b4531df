// ortax-cli run as a batch user runs it: the files it writes and prints, and its refusals.
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <array>
#include <cstdio>

#include "cli_runner.h"
#include "document/doc_fixture.h"
#include "platform/text_encoding.h"

namespace {

// The tests put pictures in the fixture's folder `dir`, start the program as a separate process
// and judge it by exit code, standard output, standard error and the files found afterwards. They
// expect code 0 for a finished run and 2 for a refusal.
class RunCliTest : public DocTest {
protected:
    CliRun Run(const std::string& args) { return RunCli("run " + args); }
    // The single quotes keep a path with spaces together as one argument; a name that itself holds
    // a single quote would end the quoting early, so don't use one here.
    std::string P(const std::string& name) const { return "'" + (dir / name).string() + "'"; }
};

TEST_F(RunCliTest, AutomaticAxisTransformAndProfileWriteTheWholeSet) {
    Picture("in.bmp", 30, 20);
    // The companions' base name ends at the first dot of OUT: out.final.bmp gives out-X.bmp and
    // out.txt, not out.final-X.bmp.
    const CliRun r =
        Run(P("in.bmp") + " --out " + P("out.final.bmp") + " --auto-axis --transform --profile");
    ASSERT_EQ(r.code, 0) << r.err;
    // Standard output is compared whole, so the order of the paths counts and one extra line of
    // chatter would fail the test.
    std::string expected;
    for (const char* n :
         {"out.final.bmp", "out-X.bmp", "out-Y.bmp", "out-X.dat", "out-Y.dat", "out.txt"})
        expected += (dir / n).string() + "\n";
    EXPECT_EQ(r.out, expected);
    CFile f;
    ASSERT_TRUE(f.Open((dir / "out.final.bmp").string(), CFile::modeRead));
    CDibPtr saved = CDib::LoadDib(&f);
    ASSERT_NE(saved, nullptr);
    // The transformed picture is 69 larger each way than the original, here 99 x 89.
    EXPECT_EQ(saved->GetSize(), CSize(30 + 69, 20 + 69));
    const std::string txt = ReadBytes(dir / "out.txt");
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test. The text file is in code page 932, hence the conversion of the UTF-8 literal.
    EXPECT_EQ(txt.rfind(Utf8ToCp932("このファイルはオルタクス変換プログラム[ortax-cli.exe]"), 0),
              0u);
    // The automatic origin of a 30 x 20 picture is its middle, (15, 10), and the X direction point
    // lies on the same row. "max" is what the text reports when no --profile-method is given.
    for (const char* line : {"元画像ファイル: in.bmp\n", "   元画像内の原点: ( 15, 10 )\n",
                             "   元画像内のX方向指示座標: ( 24, 10 )\n", " 計算方法: max\n",
                             "変換後保存ファイル: out.final.bmp\n", "   out-Y.dat: "})
        EXPECT_NE(txt.find(Utf8ToCp932(line)), std::string::npos) << line;
    // "index value" and its line feed are exactly 12 bytes, so a carriage return before the line
    // feed would fail too.
    EXPECT_EQ(ReadBytes(dir / "out-Y.dat").substr(0, 12), "index value\n");
}

TEST_F(RunCliTest, StepsRunInTheOrderGivenWithTheirHistory) {
    Picture("in.bmp", 30, 20);
    const CliRun r = Run(P("in.bmp") + " --out " + P("a.bmp") +
                         " --origin 10,10 --axis 20,12 --mode intercept --method high --step 30"
                         " --transform --range 2,2,12,12 --invert --invert --power 2"
                         " --extreme --profile-method sum --no-profile-data");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "a.bmp").string() + "\n" + (dir / "a.txt").string() + "\n");
    const std::string txt = ReadBytes(dir / "a.txt");
    // The text reports what was done, not the arguments: --step 30 appears as tstep 12.00, and the
    // two inversions are counted as 2 although the second undoes the first.
    for (const char* line : {" 変換方式: Angle and Y-interception(傾きと切片)\n", " tstep: 12.00\n",
                             "ネガポジ反転の回数: 2\n", "n乗処理による累積処理率: 2.000\n"})
        EXPECT_NE(txt.find(Utf8ToCp932(line)), std::string::npos) << line;
    // --no-profile-data wins although --profile-method is given: the text has no profile heading,
    // and the printed list above has no -X or -Y file.
    EXPECT_EQ(txt.find(Utf8ToCp932("投影プロファイル\n")), std::string::npos);
}

TEST_F(RunCliTest, TransformIsImpliedAndFlagsReachTheSave) {
    Picture("in.bmp", 30, 20);
    // No --transform here: an origin and an axis are enough to get one. The name "b" has no dot
    // and is still accepted, because this run writes no companions that would need a base name.
    const CliRun r = Run(P("in.bmp") + " --out " + P("b") +
                         " --origin 10,10 --axis 20,10 --save-axes --no-info-text");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, (dir / "b").string() + "\n");
    // With no dot the base name is empty, so a text file written in spite of --no-info-text would
    // be called just ".txt".
    EXPECT_FALSE(fs::exists(dir / ".txt"));
}

TEST_F(RunCliTest, RefusalsWriteNothing) {
    Picture("in.bmp", 30, 20);
    Picture("small.bmp", 8, 8);
    WriteBytes(dir / "junk.bmp", "not a bitmap at all");
    struct Case {
        std::string args;
        const char* says;
    };
    const std::string out = " --out " + P("o.bmp");
    // Each row breaks one rule. --extreme comes before its --range and so has none yet, as steps
    // take effect in the order given. The range's 40 passes the picture's width of 30. Equal
    // origin and axis points give no direction. The Japanese messages are matched as UTF-8, unlike
    // those in the text file.
    const Case cases[] = {
        {P("in.bmp"), "usage"},
        {P("in.bmp") + out + " --extreme --range 0,0,8,8", "--extreme needs a --range"},
        {P("in.bmp") + out + " --transform", "needs --origin and --axis"},
        {P("in.bmp") + out + " --auto-axis --bogus", "unknown option"},
        {P("in.bmp") + out + " --auto-axis --range 0,0,40,8", "lies outside"},
        {P("in.bmp") + out + " --origin 99,1 --axis 3,3", "lies outside"},
        {P("junk.bmp") + out + " --auto-axis", "ビットマップファイルとして読み込めない"},
        {P("in.bmp") + out + " --auto-axis --open-as-result " + P("small.bmp"),
         "画像サイズが元画像と異なるため開けません"},
        {P("in.bmp") + out + " --origin 5,5 --axis 5,5", "transform"},
    };
    for (const Case& c : cases) {
        const CliRun r = Run(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir / "o.bmp")) << c.args;
    }
    // The full listing also catches companions and temporaries, which the check for o.bmp alone
    // would miss.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.bmp", "junk.bmp", "small.bmp"}));
}

// OUT is the user's to replace; its companions only with --overwrite. Without it nothing of the
// set is written, not even OUT, and every existing companion is named.
TEST_F(RunCliTest, ExistingCompanionsAreReplacedOnlyWithOverwrite) {
    Picture("in.bmp", 30, 20);
    // The base name is "my", so the companions are my-X.bmp, my-Y.bmp, my-X.dat, my-Y.dat and
    // my.txt.
    const std::string args =
        P("in.bmp") + " --out " + P("my.result.v2.bmp") + " --auto-axis --profile";
    WriteBytes(dir / "my.txt", "my own notes");
    CliRun r = Run(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("--overwrite"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((dir / "my.txt").string()), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dir / "my.txt"), "my own notes");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.bmp", "my.txt"}));

    // With the note gone nothing stands in the way, so the same command without --overwrite now
    // builds the full set that the next step collides with.
    fs::remove(dir / "my.txt");
    ASSERT_EQ(Run(args).code, 0);
    // Marker texts replace two of the files, so that the refused run can be shown to have changed
    // neither OUT nor a companion.
    WriteBytes(dir / "my.result.v2.bmp", "an older result");  // OUT itself may go
    WriteBytes(dir / "my-X.dat", "kept");
    r = Run(args);
    EXPECT_EQ(r.code, 2) << r.err;
    // All five companions exist by now, and the message has to name every one, not stop at the
    // first.
    for (const char* f : {"my-X.bmp", "my-Y.bmp", "my-X.dat", "my-Y.dat", "my.txt"})
        EXPECT_NE(r.err.find((dir / f).string()), std::string::npos) << f << "\n" << r.err;
    // OUT may be replaced without asking, so it must not be listed among the obstacles.
    EXPECT_EQ(r.err.find((dir / "my.result.v2.bmp").string()), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(dir / "my-X.dat"), "kept");
    EXPECT_EQ(ReadBytes(dir / "my.result.v2.bmp"), "an older result");

    r = Run(args + " --overwrite");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadBytes(dir / "my-X.dat"), "kept");
    EXPECT_EQ(ReadBytes(dir / "my.result.v2.bmp").substr(0, 2), "BM");
}

TEST_F(RunCliTest, ANameWithAnEmptyBaseNameIsRefused) {
    Picture("in.bmp", 30, 20);
    // Both names have nothing usable before a first dot: "out" has no dot and ".bmp" begins with
    // one. Companions are asked for, so there is no name to build them from.
    for (const char* out : {"out", ".bmp"}) {
        const CliRun r = Run(P("in.bmp") + " --out " + P(out) + " --auto-axis --profile");
        EXPECT_EQ(r.code, 2) << out;
        EXPECT_NE(r.err.find("'.'"), std::string::npos) << r.err;
        EXPECT_EQ(Listing(), std::vector<std::string>{"in.bmp"}) << out;
    }
}

TEST_F(RunCliTest, PointsOnTheFarBorderAndLongNamesAreTaken) {
    Picture("in.bmp", 30, 20);
    // The name is 250 bytes and its longest companions 252, just under the usual limit of 255. A
    // temporary's name made of the whole name plus a tag would go over it.
    const std::string longName = std::string(246, 'n') + ".bmp";
    // Coordinates may equal the width and the height: (30, 20) is accepted although the last pixel
    // is (29, 19).
    CliRun r = Run(P("in.bmp") + " --out " + P(longName) + " --origin 30,20 --axis 0,20 --profile");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / longName));
    EXPECT_TRUE(fs::exists(dir / (std::string(246, 'n') + "-X.dat")));
    EXPECT_TRUE(fs::exists(dir / (std::string(246, 'n') + ".txt")));
    // Each pair is one step too far in a single coordinate: 31 past 30, 21 past 20, and -1 below
    // 0.
    for (const char* points :
         {"--origin 31,0 --axis 0,0", "--origin 0,0 --axis 0,21", "--origin -1,0 --axis 0,0"}) {
        r = Run(P("in.bmp") + " --out " + P("o.bmp") + " " + points);
        EXPECT_EQ(r.code, 2) << points;
        EXPECT_NE(r.err.find("lies outside"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "o.bmp"));
}

// Killed at any moment of a run, a save leaves at most temporaries of its own kind, and the
// next save of the set removes them and writes the whole set.
TEST_F(RunCliTest, KilledSavesLeaveNothingAfterTheNextSave) {
    Picture("in.bmp", 240, 180);
    const std::string args = "run " + (dir / "in.bmp").string() + " --out " +
                             (dir / "o.bmp").string() +
                             " --auto-axis --transform --profile --overwrite";
    // The shell's exec keeps the process number, so the one returned is that of ortax-cli itself
    // and SIGKILL hits it, not a shell around it. The caller must wait for each process started. A
    // failed start leaves through _exit, so the child never runs the test program's own exit
    // handlers.
    auto spawn = [&]() {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl("/bin/sh", "sh", "-c", ("exec " + std::string(ORTAX_CLI) + " " + args).c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    // One undisturbed run is timed to scale the delays below. It also leaves a full set, so the
    // killed runs are replacing files.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(spawn(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::vector<std::string> set = {"in.bmp",  "o-X.bmp", "o-X.dat", "o-Y.bmp",
                                          "o-Y.dat", "o.bmp",   "o.txt"};
    for (int i = 0; i < 40; ++i) {
        const pid_t pid = spawn();
        // The delays go from 0 to 19/16 of a full run, twice over; with a run of 160 ms, i = 8
        // kills after 80 ms. A run that has already ended is still unreaped, so its process number
        // cannot have passed to another process.
        std::this_thread::sleep_for(took * (i % 20) / 16);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::waitpid(spawn(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // An exact match of the folder shows both that the set is whole and that no temporary is left.
    EXPECT_EQ(Listing(), set);
    CFile f;
    ASSERT_TRUE(f.Open((dir / "o.bmp").string(), CFile::modeRead));
    CDibPtr saved = CDib::LoadDib(&f);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->GetSize(), CSize(240 + 69, 180 + 69));
}

// A 4-bit scan opened as the result of its own grey result: the same pixels the plain copy
// of the original gives, not a black image.
TEST_F(RunCliTest, OpenAsResultAfterALowBitOriginalMatchesTheCopy) {
    // Sixteen even greys from 0 to 255, as 15 * 17 = 255.
    std::vector<PALETTEENTRY> e;
    for (int i = 0; i < 16; ++i)
        e.push_back({BYTE(i * 17), BYTE(i * 17), BYTE(i * 17), 0});
    const CPalette pal(e);
    CDibPtr scan = CDib::CreateDib({30, 20}, 4, &pal);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            scan->SetPixel({x, y}, static_cast<DWORD>((x + 3 * y) % 16));
    ASSERT_TRUE(scan->Save((dir / "scan.bmp").string().c_str()));
    const std::string common = " --auto-axis --no-profile-data --no-info-text";
    // The first run copies the original as its result, the second opens the same scan as the
    // result; all other options are shared, so the two files must be equal byte for byte.
    CliRun r = Run(P("scan.bmp") + " --out " + P("copy.bmp") + common + " --copy-original");
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run(P("scan.bmp") + " --out " + P("opened.bmp") + common + " --open-as-result " +
            P("scan.bmp"));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string copied = ReadBytes(dir / "copy.bmp"), opened = ReadBytes(dir / "opened.bmp");
    EXPECT_EQ(opened, copied);
    CFile f;
    ASSERT_TRUE(f.Open((dir / "opened.bmp").string(), CFile::modeRead));
    CDibPtr result = CDib::LoadDib(&f);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetBitCount(), 8);
    // Pixel (5, 0) has index 5, which the palette turns into 5 * 17 = 85. An index taken directly
    // for a grey would give 5, almost black.
    EXPECT_EQ(result->GetPixelColor({5, 0}), RGB(85, 85, 85));
}

}  // namespace
