// ortax-cli as a user runs it: output, exit codes and files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "cli_runner.h"
#include "image/dib.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

class CliTest : public TempDirTest {
protected:
    std::string P(const char* name) const { return "'" + (dir / name).string() + "'"; }

    // A 4-bit picture with its own colour table.
    void MakePicture(const char* name) {
        std::vector<PALETTEENTRY> e(16);
        for (int i = 0; i < 16; ++i)
            e[i] = {BYTE(i * 16), BYTE(255 - i * 8), BYTE(i * 3), 0};
        CPalette pal(e);
        CDibPtr dib = CDib::CreateDib({5, 3}, 4, &pal);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                dib->SetPixel({x, y}, DWORD((x * 3 + y) % 16));
        ASSERT_TRUE(dib->Save((dir / name).c_str()));
    }
    CDibPtr Load(const char* name) {
        CFile f;
        if (!f.Open((dir / name).string(), CFile::modeRead)) return nullptr;
        return CDib::LoadDib(&f);
    }
};

TEST_F(CliTest, InfoPrintsOneLine) {
    MakePicture("a.bmp");
    CliRun r = RunCli("info " + P("a.bmp"));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "width=5 height=3 bits=4 colors=16\n");
}

TEST_F(CliTest, CopyAndConvertKeepTheColours) {
    MakePicture("a.bmp");
    ASSERT_EQ(RunCli("copy " + P("a.bmp") + " " + P("b.bmp")).code, 0);
    ASSERT_EQ(RunCli("convert " + P("a.bmp") + " " + P("c.bmp") + " --bits 24").code, 0);
    CDibPtr a = Load("a.bmp"), b = Load("b.bmp"), c = Load("c.bmp");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(fs::file_size(dir / "a.bmp"), fs::file_size(dir / "b.bmp"));
    EXPECT_EQ(c->GetBitCount(), 24);
    EXPECT_EQ(c->m_nInfoSize, 40);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(b->GetPixelColor({x, y}), a->GetPixelColor({x, y}));
            EXPECT_EQ(c->GetPixelColor({x, y}), a->GetPixelColor({x, y}));
        }
    }
}

TEST_F(CliTest, FailuresSayWhatIsWrongAndExitWithTwo) {
    MakePicture("a.bmp");
    {
        std::FILE* f = std::fopen((dir / "bad.bmp").c_str(), "wb");
        std::fputs("BM this is not a picture", f);
        std::fclose(f);
    }
    const std::string cases[] = {
        "",
        "frobnicate",
        "info",
        "info " + P("missing.bmp"),
        "info " + P(""),  // a directory
        "info " + P("bad.bmp"),
        "copy " + P("a.bmp"),
        "copy " + P("missing.bmp") + " " + P("out.bmp"),
        "copy " + P("a.bmp") + " " + P("no/such/folder/out.bmp"),
        "convert " + P("a.bmp") + " " + P("out.bmp") + " --bits 8",
        "convert " + P("a.bmp") + " " + P("out.bmp"),
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        CliRun r = RunCli(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.find("ortax-cli"), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out.bmp"));
}

TEST_F(CliTest, AFailedCopyLeavesTheOldFileAlone) {
    MakePicture("a.bmp");
    MakePicture("keep.bmp");
    const auto before = fs::file_size(dir / "keep.bmp");
    {
        std::FILE* f = std::fopen((dir / "bad.bmp").c_str(), "wb");
        std::fputs("BM not a picture at all", f);
        std::fclose(f);
    }
    EXPECT_EQ(RunCli("copy " + P("bad.bmp") + " " + P("keep.bmp")).code, 2);
    EXPECT_EQ(fs::file_size(dir / "keep.bmp"), before);
}

TEST_F(CliTest, DashIsStandardInputAndOutput) {
    MakePicture("a.bmp");
    ASSERT_EQ(RunCli("copy " + P("a.bmp") + " " + P("b.bmp")).code, 0);
    CliRun r = RunCli("copy - - <" + P("a.bmp") + " >" + P("c.bmp"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText((dir / "c.bmp").string()), ReadText((dir / "b.bmp").string()));
    r = RunCli("info - <" + P("a.bmp"));
    EXPECT_EQ(r.out, "width=5 height=3 bits=4 colors=16\n");
    r = RunCli("invert - - <" + P("a.bmp") + " | " + ORTAX_CLI + " info -");
    EXPECT_EQ(r.out, "width=5 height=3 bits=4 colors=16\n") << r.err;
    r = RunCli("info - </dev/null");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
}

TEST_F(CliTest, NodesThatAreNotFilesAreRefusedWithoutWaiting) {
    MakePicture("a.bmp");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "sub");
    struct Case {
        std::string args;
        const char* says;
    };
    // Nobody writes into the FIFO: an open that waited would hang the test.
    const Case cases[] = {
        {"info " + P("fifo"), "FIFO"},
        {"copy " + P("fifo") + " " + P("o.bmp"), "FIFO"},
        {"copy " + P("a.bmp") + " " + P("fifo"), "FIFO"},
        {"info /dev/zero", "device"},
        {"copy " + P("a.bmp") + " /dev/null", "device"},
        {"info " + P("sub"), "directory"},
        {"run " + P("fifo") + " --out " + P("o.bmp") + " --auto-axis", "FIFO"},
        {"run - --out " + P("o.bmp") + " --auto-axis", "not '-'"},
        {"run " + P("a.bmp") + " --out - --auto-axis", "not '-'"},
    };
    for (const Case& c : cases) {
        const CliRun r = RunCli(c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists(dir / "o.bmp"));
}

TEST_F(CliTest, RangesAtTheEndsOfTheIntRangeGetTheRightMessage) {
    MakePicture("a.bmp");
    struct Case {
        const char* range;
        const char* says;
    };
    const Case cases[] = {
        {"-2147483648,0,10,10", "lies outside"},
        {"2147483647,0,-2147483648,10", "lies outside"},
        {"0,-2147483648,4,2147483647", "lies outside"},
        {"-2147483648,-2147483648,2147483647,2147483647", "lies outside"},
        {"0,0,3,3", "at least 4 x 4"},
        {"-2147483649,0,1,1", "wants L,T,R,B"},
    };
    for (const Case& c : cases) {
        for (const char* cmd : {"invert", "power"}) {
            const CliRun r = RunCli(std::string(cmd) + " " + P("a.bmp") + " " + P("o.bmp") +
                                    " --range " + c.range);
            EXPECT_EQ(r.code, 2) << cmd << " " << c.range;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << c.range << "\n" << r.err;
        }
        const CliRun r = RunCli("extreme " + P("a.bmp") + " --range " + c.range);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.range << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "o.bmp"));
}

}  // namespace
