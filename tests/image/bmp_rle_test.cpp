// Run-length encoded BMP files: decoded into plain rows, every run and delta kept inside the
// picture, and written back uncompressed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "bmp_fixture.h"

namespace {

// An RLE file of w x h pixels at 8 or 4 bits with a 16-entry grey table (index i is grey 16 i)
// and the given run bytes.
BmpBytes RleFile(int w, int h, WORD bits, const std::vector<BYTE>& runs) {
    const int entries = 16;
    const int offBits = 14 + 40 + 4 * entries;
    BmpBytes b;
    b.bytes.assign(static_cast<std::size_t>(offBits), 0);
    BYTE* p = b.bytes.data();
    p[0] = 'B';
    p[1] = 'M';
    WriteLE32(p + 10, static_cast<DWORD>(offBits));
    BITMAPINFOHEADER hdr;
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = bits;
    hdr.biCompression = bits == 8 ? BI_RLE8 : BI_RLE4;
    hdr.biSizeImage = static_cast<DWORD>(runs.size());
    hdr.biClrUsed = entries;
    hdr.Write(p + 14);
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c)
            p[54 + 4 * i + c] = static_cast<BYTE>(16 * i);
    b.bytes.insert(b.bytes.end(), runs.begin(), runs.end());
    WriteLE32(b.bytes.data() + 2, b.size());
    return b;
}

// The picture's stored values, top row first, one string per row ('0'..'f').
std::vector<std::string> Rows(const CDib& dib) {
    std::vector<std::string> rows;
    for (int y = 0; y < dib.GetHeight(); ++y) {
        std::string r;
        for (int x = 0; x < dib.GetWidth(); ++x)
            r += "0123456789abcdef"[dib.GetPixelDirect({x, y}) & 15];
        rows.push_back(r);
    }
    return rows;
}

struct RleCase {
    const char* name;
    WORD bits;
    int w, h;
    std::vector<BYTE> runs;
    std::vector<std::string> rows;  // top row first; the data's first row is the bottom one
};

// clang-format off
const RleCase kCases[] = {
    {"encodedAndAbsolute8", 8, 5, 2,
     {3, 1, 1, 7, 1, 9,   0, 0,   0, 5, 2, 3, 4, 5, 6, 0,   0, 1},
     {"23456", "11179"}},
    {"encodedAndAbsolute4", 4, 5, 2,
     {5, 0x12,   0, 0,   0, 3, 0xab, 0xc0,   2, 0x77,   0, 1},
     {"abc77", "12121"}},
    // ImageMagick pads each row's run into the padding past the width: clipped.
    {"runPastRowEndIsClipped8", 8, 3, 2,
     {4, 5,   0, 0,   0, 4, 1, 2, 3, 4,   0, 1},
     {"123", "555"}},
    {"runPastRowEndIsClipped4", 4, 3, 1,
     {8, 0x9a, 0, 1},
     {"9a9"}},
    // A run does not wrap into the next row.
    {"runDoesNotWrap", 8, 2, 2,
     {3, 7, 1, 8,   0, 1},
     {"00", "77"}},
    {"deltaSkipsPixels", 8, 4, 3,
     {1, 1,   0, 2, 2, 1,   1, 2,   0, 1},
     {"0000", "0002", "1000"}},
    {"deltaPastRightEdgeClips", 8, 3, 2,
     {1, 4,   0, 2, 200, 0,   2, 5,   0, 0,   1, 6,   0, 1},
     {"600", "400"}},
    {"deltaPastTopEnds", 8, 2, 2,
     {2, 3,   0, 2, 0, 200,   2, 4,   0, 1},
     {"00", "33"}},
    {"endOfLinePastTopEnds", 8, 1, 1,
     {1, 3,   0, 0,   0, 0,   1, 4,   0, 1},
     {"3"}},
    {"missingEndOfBitmapKeepsRows", 8, 2, 2,
     {2, 9},
     {"00", "99"}},
    {"cutInsideAnAbsoluteRun", 8, 4, 1,
     {0, 4, 1, 2},
     {"1200"}},
    {"cutInsideADelta", 8, 2, 1,
     {1, 5,   0, 2, 1},
     {"50"}},
    {"oddByteAfterCommand", 8, 2, 1,
     {2, 6, 0},
     {"66"}},
};
// clang-format on

class BmpRle : public testing::TestWithParam<RleCase> {};

TEST_P(BmpRle, DecodesInsideThePicture) {
    const RleCase& c = GetParam();
    std::string why;
    CDibPtr dib = RleFile(c.w, c.h, c.bits, c.runs).Load(&why);
    ASSERT_TRUE(dib) << why;
    EXPECT_EQ(dib->GetBitCount(), c.bits);
    EXPECT_EQ(Rows(*dib), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Runs, BmpRle, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpRle, TopDownRowsStartAtTheTop) {
    BmpBytes b = RleFile(2, 2, 8, {2, 1, 0, 0, 2, 2, 0, 1});
    b.Set32(22, static_cast<DWORD>(-2));
    CDibPtr dib = b.Load();
    ASSERT_TRUE(dib);
    EXPECT_EQ(Rows(*dib), (std::vector<std::string>{"11", "22"}));
}

TEST(BmpRle, IsWrittenBackUncompressed) {
    CDibPtr dib = RleFile(5, 2, 4, {5, 0x12, 0, 0, 0, 3, 0xab, 0xc0, 2, 0x77, 0, 1}).Load();
    ASSERT_TRUE(dib);
    const std::vector<BYTE> written = WriteToMemory(*dib);
    const BITMAPINFOHEADER h = BITMAPINFOHEADER::Read(written.data() + 14);
    EXPECT_EQ(h.biCompression, BI_RGB);
    EXPECT_EQ(h.biSizeImage, 8u);
    EXPECT_EQ(written.size(), 14u + 40 + 64 + 8);
    CDibPtr again = BmpBytes{written}.Load();
    ASSERT_TRUE(again);
    EXPECT_EQ(Rows(*again), Rows(*dib));
}

TEST(BmpRle, PixelLimitRefusesBeforeAllocating) {
    // 60000 x 30000 pixels described by four bytes.
    const BmpBytes b = RleFile(60000, 30000, 8, {0, 1});
    std::string why;
    EXPECT_FALSE(CDib::LoadDibFromMemory(b.bytes.data(), b.size(), &why, 1'000'000));
    EXPECT_NE(why.find("limit"), std::string::npos) << why;
    // A caller that names no limit still has the default one: a billion-pixel-wide RLE4
    // header (found by the fuzzer) must not allocate 2 GB.
    const BmpBytes wide = RleFile(1'023'410'185, 4, 4, {0, 1});
    why.clear();
    EXPECT_FALSE(CDib::LoadDibFromMemory(wide.bytes.data(), wide.size(), &why));
    EXPECT_NE(why.find("limit"), std::string::npos) << why;
    CMemFile file(std::vector<BYTE>(wide.bytes.begin(), wide.bytes.end()));
    EXPECT_FALSE(CDib::LoadDib(&file, 0, &why));
}

std::filesystem::path SuiteDir() {
    if (const char* env = std::getenv("ORTAX_BMPSUITE")) return env;
    return ORTAX_BMPSUITE_DIR;
}

CDibPtr LoadSuite(const char* name) {
    CFile f;
    std::string why;
    if (!f.Open((SuiteDir() / name).string(), CFile::modeRead, &why)) return nullptr;
    CDibPtr dib = CDib::LoadDib(&f, 0, &why);
    EXPECT_TRUE(dib) << name << ": " << why;
    return dib;
}

// The suite's encoded files hold the same picture as the plain ones; where the questionable
// ones skip pixels, those are index 0.
TEST(BmpRle, SuiteFilesMatchTheirPlainPictures) {
    if (!std::filesystem::is_directory(SuiteDir() / "g"))
        GTEST_SKIP() << "BMP suite not found at " << SuiteDir();
    struct Pair {
        const char* plain;
        const char* encoded;
        bool bSkips;
    } pairs[] = {
        {"g/pal8.bmp", "g/pal8rle.bmp", false},    {"g/pal4.bmp", "g/pal4rle.bmp", false},
        {"g/pal8.bmp", "q/pal8rletrns.bmp", true}, {"g/pal4.bmp", "q/pal4rletrns.bmp", true},
        {"g/pal8.bmp", "q/pal8rlecut.bmp", true},  {"g/pal4.bmp", "q/pal4rlecut.bmp", true},
    };
    for (const Pair& p : pairs) {
        CDibPtr plain = LoadSuite(p.plain), encoded = LoadSuite(p.encoded);
        ASSERT_TRUE(plain && encoded);
        ASSERT_EQ(plain->GetSize(), encoded->GetSize());
        int same = 0, skipped = 0;
        for (int y = 0; y < plain->GetHeight(); ++y) {
            for (int x = 0; x < plain->GetWidth(); ++x) {
                const COLORREF a = plain->GetPixelColor({x, y}), b = encoded->GetPixelColor({x, y});
                if (a == b) {
                    ++same;
                } else {
                    ASSERT_TRUE(p.bSkips) << p.encoded << " at " << x << "," << y;
                    ASSERT_EQ(encoded->GetPixelDirect({x, y}), 0u) << p.encoded;
                    ++skipped;
                }
            }
        }
        EXPECT_EQ(skipped > 0, p.bSkips) << p.encoded;
        EXPECT_GT(same, plain->GetWidth() * plain->GetHeight() / 2) << p.encoded;
    }
}

}  // namespace
