// The public BMP suite, when it is present beside the project: every file must load with the
// right size and depth and survive a round trip, or be refused with a reason; never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "bmp_fixture.h"

namespace {

// Loads files from a public BMP collection and checks each against a table of expected results.
// The folder comes from the environment variable if that is set, otherwise from the path compiled
// in. A file expected to load is written to memory, loaded again and compared pixel by pixel; one
// expected to be refused must give a reason containing the listed text. A second test compares the
// colours of pictures stored in different layouts, within a tolerance per group. Both tests load
// through LoadPath and skip when the folder is absent.
std::filesystem::path SuiteDir() {
    if (const char* env = std::getenv("ORTAX_BMPSUITE")) return env;
    return ORTAX_BMPSUITE_DIR;
}

// The subfolder g stands for the whole collection. Once it is there, a listed file that is missing
// fails its test instead of skipping it.
bool SuitePresent() {
    return std::filesystem::is_directory(SuiteDir() / "g");
}

// Uses EXPECT because gtest's ASSERT macros return without a value, which a function that returns
// a vector cannot do.
std::vector<BYTE> ReadAll(const std::filesystem::path& p) {
    CFile f;
    EXPECT_TRUE(f.Open(p.string(), CFile::modeRead));
    std::vector<BYTE> data(static_cast<std::size_t>(f.GetLength()));
    EXPECT_EQ(f.Read(data.data(), static_cast<UINT>(data.size())), data.size());
    return data;
}

// Null means that the file did not open or that the loader refused it; why carries the text from
// whichever step failed. The file object is gone on return, while callers go on reading the
// picture's pixels.
CDibPtr LoadPath(const std::filesystem::path& p, std::string* why) {
    CFile f;
    if (!f.Open(p.string(), CFile::modeRead, why)) return nullptr;
    return CDib::LoadDib(&f, 0, why);
}

// The bits value picks the branch of the test. At 0 the width and height are not looked at and
// reason is searched for in the message; otherwise reason is not read. It is the depth after
// loading, which can differ from the depth in the file's header.
struct Verdict {
    const char* file;
    int width, height, bits;  // bits 0: refused
    const char* reason;       // part of the refusal's text
};

// Converted files (non-standard masks) load as 24 bits; 12-byte headers, top-down rows and
// long headers load with their own colours.
// clang-format off
const Verdict kVerdicts[] = {
    {"g/pal1.bmp", 127, 64, 1, ""},           {"g/pal1bg.bmp", 127, 64, 1, ""},
    {"g/pal1wb.bmp", 127, 64, 1, ""},         {"g/pal4.bmp", 127, 64, 4, ""},
    {"g/pal4gs.bmp", 127, 64, 4, ""},         {"g/pal4rle.bmp", 127, 64, 4, ""},
    {"g/pal8-0.bmp", 127, 64, 8, ""},         {"g/pal8.bmp", 127, 64, 8, ""},
    {"g/pal8gs.bmp", 127, 64, 8, ""},         {"g/pal8nonsquare.bmp", 127, 32, 8, ""},
    {"g/pal8os2.bmp", 127, 64, 8, ""},        {"g/pal8rle.bmp", 127, 64, 8, ""},
    {"g/pal8topdown.bmp", 127, 64, 8, ""},    {"g/pal8v4.bmp", 127, 64, 8, ""},
    {"g/pal8v5.bmp", 127, 64, 8, ""},         {"g/pal8w124.bmp", 124, 61, 8, ""},
    {"g/pal8w125.bmp", 125, 62, 8, ""},       {"g/pal8w126.bmp", 126, 63, 8, ""},
    {"g/rgb16-565.bmp", 127, 64, 24, ""},     {"g/rgb16-565pal.bmp", 127, 64, 24, ""},
    {"g/rgb16.bmp", 127, 64, 16, ""},         {"g/rgb16bfdef.bmp", 127, 64, 16, ""},
    {"g/rgb24.bmp", 127, 64, 24, ""},         {"g/rgb24pal.bmp", 127, 64, 24, ""},
    {"g/rgb32.bmp", 127, 64, 32, ""},         {"g/rgb32bf.bmp", 127, 64, 24, ""},
    {"g/rgb32bfdef.bmp", 127, 64, 32, ""},    {"q/pal1huffmsb.bmp", 0, 0, 0, "BI_BITFIELDS"},
    {"q/pal1p1.bmp", 127, 64, 1, ""},         {"q/pal2.bmp", 127, 64, 2, ""},
    {"q/pal2color.bmp", 127, 64, 2, ""},      {"q/pal4rlecut.bmp", 127, 64, 4, ""},
    {"q/pal4rletrns.bmp", 127, 64, 4, ""},   {"q/pal8offs.bmp", 127, 64, 8, ""},
    {"q/pal8os2-hs.bmp", 127, 64, 8, ""},     {"q/pal8os2-sz.bmp", 127, 64, 8, ""},
    {"q/pal8os2sp.bmp", 127, 64, 8, ""},      {"q/pal8os2v2-16.bmp", 0, 0, 0, "16 bytes"},
    {"q/pal8os2v2-40sz.bmp", 127, 64, 8, ""}, {"q/pal8os2v2-sz.bmp", 127, 64, 8, ""},
    {"q/pal8os2v2.bmp", 127, 64, 8, ""},      {"q/pal8oversizepal.bmp", 127, 64, 8, ""},
    {"q/pal8rlecut.bmp", 127, 64, 8, ""},    {"q/pal8rletrns.bmp", 127, 64, 8, ""},
    {"q/rgb16-231.bmp", 127, 64, 24, ""},     {"q/rgb16-3103.bmp", 127, 64, 24, ""},
    {"q/rgb16faketrns.bmp", 127, 64, 16, ""}, {"q/rgb24jpeg.bmp", 0, 0, 0, "bit count 0"},
    {"q/rgb24largepal.bmp", 127, 64, 24, ""}, {"q/rgb24lprof.bmp", 127, 64, 24, ""},
    {"q/rgb24png.bmp", 0, 0, 0, "bit count 0"}, {"q/rgb24rle24.bmp", 0, 0, 0, "RLE24"},
    {"q/rgb32-111110.bmp", 127, 64, 24, ""},  {"q/rgb32-7187.bmp", 127, 64, 24, ""},
    {"q/rgb32-xbgr.bmp", 127, 64, 24, ""},    {"q/rgb32fakealpha.bmp", 127, 64, 32, ""},
    {"q/rgb32h52.bmp", 127, 64, 24, ""},      {"q/rgba16-1924.bmp", 127, 64, 24, ""},
    {"q/rgba16-4444.bmp", 127, 64, 24, ""},   {"q/rgba16-5551.bmp", 127, 64, 16, ""},
    {"q/rgba32-1.bmp", 127, 64, 32, ""},      {"q/rgba32-1010102.bmp", 127, 64, 24, ""},
    {"q/rgba32-2.bmp", 127, 64, 24, ""},      {"q/rgba32-61754.bmp", 127, 64, 24, ""},
    {"q/rgba32-81284.bmp", 127, 64, 24, ""},  {"q/rgba32abf.bmp", 0, 0, 0, "type 6"},
    {"q/rgba32h56.bmp", 127, 64, 24, ""},     {"q/rgba64.bmp", 0, 0, 0, "bit count 64"},
    {"b/badbitcount.bmp", 0, 0, 0, "bit count"}, {"b/badbitssize.bmp", 127, 64, 1, ""},
    {"b/baddens1.bmp", 127, 64, 1, ""},       {"b/baddens2.bmp", 127, 64, 1, ""},
    {"b/badfilesize.bmp", 127, 64, 1, ""},    {"b/badheadersize.bmp", 127, 64, 1, ""},
    {"b/badpalettesize.bmp", 127, 64, 8, ""}, {"b/badplanes.bmp", 127, 64, 1, ""},
    {"b/badrle.bmp", 127, 64, 8, ""},        {"b/badrle4.bmp", 127, 64, 4, ""},
    {"b/badrle4bis.bmp", 127, 64, 4, ""},    {"b/badrle4ter.bmp", 127, 64, 4, ""},
    {"b/badrlebis.bmp", 127, 64, 8, ""},     {"b/badrleter.bmp", 127, 64, 8, ""},
    {"b/badwidth.bmp", 0, 0, 0, "width"},     {"b/pal8badindex.bmp", 127, 64, 8, ""},
    {"b/reallybig.bmp", 0, 0, 0, "too large"}, {"b/rgb16-880.bmp", 0, 0, 0, "masks"},
    {"b/rletopdown.bmp", 127, 64, 8, ""},    {"b/shortfile.bmp", 0, 0, 0, "truncated"},
    {"x/ba-bm.bmp", 0, 0, 0, "offset"},
};
// clang-format on

class BmpSuite : public testing::TestWithParam<Verdict> {};

TEST_P(BmpSuite, LoadsAndRoundTripsOrIsRefused) {
    if (!SuitePresent()) GTEST_SKIP() << "BMP suite not found at " << SuiteDir();
    const Verdict& v = GetParam();
    const auto path = SuiteDir() / v.file;
    // LoadPath gives null for a missing file as well as for a refused one, so without this check a
    // missing file could be mistaken for a refusal.
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string why;
    CDibPtr dib = LoadPath(path, &why);
    if (v.bits == 0) {
        EXPECT_FALSE(dib);
        // A substring is enough, so the rest of the message can be reworded without touching the
        // table.
        EXPECT_NE(why.find(v.reason), std::string::npos) << why;
        return;
    }
    ASSERT_TRUE(dib) << why;
    EXPECT_EQ(dib->GetWidth(), v.width);
    EXPECT_EQ(dib->GetHeight(), v.height);
    EXPECT_EQ(dib->GetBitCount(), v.bits);

    const std::vector<BYTE> written = WriteToMemory(*dib);
    CDibPtr again = BmpBytes{written}.Load(&why);
    ASSERT_TRUE(again) << why;
    // Sizes are settled first because the loops below read both pictures at the same coordinates.
    ASSERT_EQ(again->GetSize(), dib->GetSize());
    for (int y = 0; y < v.height; ++y)
        for (int x = 0; x < v.width; ++x)
            ASSERT_EQ(again->GetPixelColor({x, y}), dib->GetPixelColor({x, y})) << x << "," << y;

    // A file taken as it is comes back byte for byte from the info header to the pixels' end.
    const std::vector<BYTE> original = ReadAll(path);
    // The info header follows the 14 bytes of the BMP file header.
    const BITMAPINFOHEADER h = BITMAPINFOHEADER::Read(original.data() + 14);
    const bool bRle = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    // Byte equality is expected just where nothing was converted. A 12-byte header has another
    // layout, a height that is not positive marks top-down rows, a differing bit count means the
    // pixels were converted on loading, and run-length data is written back uncompressed.
    if (h.biSize != 12 && h.biHeight > 0 && h.biBitCount == v.bits && !bRle) {
        // The original may carry extra bytes after its pixels, so it may be longer. It must not be
        // shorter, or std::equal would read past its end.
        ASSERT_LE(written.size(), original.size());
        // Comparison starts after the file header, so a file whose header states a wrong file size
        // can still match.
        EXPECT_TRUE(std::equal(written.begin() + 14, written.end(), original.begin() + 14));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpSuite, testing::ValuesIn(kVerdicts), [](const auto& info) {
    std::string name = info.param.file;
    // gtest accepts only letters, digits and underscores in these names, so "g/pal8-0.bmp" becomes
    // "g_pal8_0_bmp". Two table entries that differ only in punctuation would end up with the same
    // name, which gtest rejects.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

// Returns the largest difference found in a single channel, not a sum: RGB(10, 20, 30) against
// RGB(12, 20, 25) gives 5. The loops use the size of a, so b must be at least as large; the caller
// asserts equal sizes first.
int MaxChannelDifference(const CDib& a, const CDib& b) {
    int worst = 0;
    for (int y = 0; y < a.GetHeight(); ++y) {
        for (int x = 0; x < a.GetWidth(); ++x) {
            const COLORREF p = a.GetPixelColor({x, y}), q = b.GetPixelColor({x, y});
            worst = std::max({worst, std::abs(GetRValue(p) - GetRValue(q)),
                              std::abs(GetGValue(p) - GetGValue(q)),
                              std::abs(GetBValue(p) - GetBValue(q))});
        }
    }
    return worst;
}

// Files that hold the same picture in other layouts must show the same colours: this is what
// catches a colour table read from the wrong place or masks read the wrong way.
TEST(BmpSuiteColours, SamePictureInOtherLayoutsShowsTheSameColours) {
    if (!SuitePresent()) GTEST_SKIP() << "BMP suite not found at " << SuiteDir();
    // Each file is compared with the group's reference, not with its neighbours. A reference may
    // appear in several groups, which lets layouts of different precision have their own
    // tolerance.
    struct Group {
        const char* reference;
        std::vector<const char*> files;
        int tolerance;  // from the fewer bits per channel of some layouts
    } groups[] = {
        {"g/pal8.bmp",
         {"g/pal8-0.bmp", "g/pal8os2.bmp", "g/pal8topdown.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp",
          "q/pal8offs.bmp", "q/pal8os2-hs.bmp", "q/pal8os2-sz.bmp", "q/pal8os2sp.bmp",
          "q/pal8os2v2.bmp", "q/pal8os2v2-sz.bmp", "q/pal8os2v2-40sz.bmp", "q/pal8oversizepal.bmp"},
         0},
        {"g/pal1.bmp", {"g/pal1wb.bmp", "b/badheadersize.bmp"}, 0},
        {"g/rgb24.bmp",
         {"g/rgb32.bmp", "g/rgb32bf.bmp", "g/rgb32bfdef.bmp", "q/rgb32-xbgr.bmp", "q/rgb32h52.bmp",
          "q/rgb24lprof.bmp", "q/rgb32fakealpha.bmp"},
         0},
        {"g/rgb24.bmp", {"q/rgb32-111110.bmp", "q/rgb32-7187.bmp"}, 2},
        {"g/rgb24.bmp", {"g/rgb16.bmp", "g/rgb16-565.bmp", "g/rgb16bfdef.bmp"}, 5},
        {"q/rgba32-1.bmp",
         {"q/rgba32-2.bmp", "q/rgba32h56.bmp", "q/rgba32-1010102.bmp", "q/rgba32-81284.bmp"},
         1},
        {"q/rgba32-1.bmp", {"q/rgba32-61754.bmp", "q/rgba16-4444.bmp"}, 8},
    };
    for (const Group& g : groups) {
        std::string why;
        CDibPtr ref = LoadPath(SuiteDir() / g.reference, &why);
        // A picture that fails to load ends the whole test here, so the later groups are not
        // compared in that run.
        ASSERT_TRUE(ref) << g.reference << ": " << why;
        for (const char* f : g.files) {
            CDibPtr dib = LoadPath(SuiteDir() / f, &why);
            ASSERT_TRUE(dib) << f << ": " << why;
            ASSERT_EQ(dib->GetSize(), ref->GetSize()) << f;
            // A mismatch does not stop the loop, so one run lists all files of the group that are
            // off. With a tolerance of 5, a reference channel of 100 accepts 95 to 105. Four-bit
            // channels spread over 0 to 255 lie 17 apart, so the nearest level is up to 8 away.
            EXPECT_LE(MaxChannelDifference(*ref, *dib), g.tolerance)
                << f << " against " << g.reference;
        }
    }
}

}  // namespace
