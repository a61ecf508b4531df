// ortax-cli as a user runs it: output, exit codes and files.
#include <gtest/gtest.h>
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

}  // namespace
