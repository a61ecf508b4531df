// Creation, strides, row layout, colour conversion and pixel access of the CDib family.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "image/dib.h"

namespace {

// Entry i of the palette is colour i of the list, so a test can use a position in its list as the
// pixel value it expects. COLORREF keeps red in its low byte; the GetXValue macros take it apart
// in the red, green, blue order that PALETTEENTRY wants, and the flags stay 0.
CPalette MakePalette(const std::vector<COLORREF>& colours) {
    std::vector<PALETTEENTRY> entries;
    for (COLORREF c : colours)
        entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return CPalette(entries);
}

// Without a colour list the palette argument is null, not an empty palette, so the tests can tell
// the two kinds of creation apart. A failed creation is recorded here with its depth and size but
// still returns a null pointer, which is why callers assert on the result before they use it. The
// palette is a local, so the image has to hold its own copy of the colours.
CDibPtr Make(WORD bits, int w, int h, const std::vector<COLORREF>* colours = nullptr) {
    CPalette pal;
    if (colours) pal = MakePalette(*colours);
    CDibPtr dib = CDib::CreateDib(CSize(w, h), bits, colours ? &pal : nullptr);
    EXPECT_TRUE(dib) << "bits " << bits << " size " << w << "x" << h;
    return dib;
}

// Copies the pixel memory as it lies: bottom row first and with the padding at the end of each
// row. Comparisons made with it therefore also catch stray writes into padding.
std::vector<BYTE> Bytes(const CDib& dib) {
    return std::vector<BYTE>(dib.m_pBits, dib.m_pBits + dib.m_nImageSize);
}

// The offset counts bytes from the start of the info block, so 0 is the header size and 24 the
// horizontal resolution.
DWORD Field32(const CDib& dib, std::size_t offset) {
    return ReadLE32(dib.m_pInfo.get() + offset);
}

// --- Strides --------------------------------------------------------------------------------

struct StrideCase {
    WORD bits;
    int width;
    // Bytes per row after rounding up to a multiple of 4, or -1 where the width is refused.
    int stride;
};

class CalcStrideTest : public ::testing::TestWithParam<StrideCase> {};

TEST_P(CalcStrideTest, RowBytes) {
    const StrideCase& c = GetParam();
    EXPECT_EQ(CDib::CalcStride(c.bits, c.width), c.stride);
}

// Two worked rows: 24 bits x 5 pixels is 15 bytes, rounded to 16. At 3 bits a byte holds two whole
// pixels, so 9 pixels take 5 bytes and round to 8, although their 27 bits would fit in 4. Width 0
// gives 0 here and is not an error; creation is what refuses it. In the last case the row itself
// is 2147483646 bytes and fits, but the rounding reaches 2147483648.
INSTANTIATE_TEST_SUITE_P(
    Table, CalcStrideTest,
    ::testing::Values(StrideCase{1, 10, 4}, StrideCase{4, 5, 4}, StrideCase{24, 5, 16},
                      StrideCase{32, 3, 12}, StrideCase{8, 0, 0}, StrideCase{8, 8, 8},
                      StrideCase{1, 32, 4}, StrideCase{1, 33, 8}, StrideCase{4, 8, 4},
                      StrideCase{4, 9, 8}, StrideCase{8, 5, 8}, StrideCase{16, 3, 8},
                      StrideCase{24, 1, 4}, StrideCase{24, 4, 12}, StrideCase{32, 1, 4},
                      // Below 8 bits: whole pixels per byte, 8 / bits of them.
                      StrideCase{2, 5, 4}, StrideCase{2, 17, 8}, StrideCase{3, 9, 8},
                      // 9..31 bits not a multiple of 8: every bit of the row must fit.
                      StrideCase{12, 3, 8}, StrideCase{12, 11, 20}, StrideCase{9, 7, 8},
                      StrideCase{17, 2, 8}, StrideCase{31, 2, 8}, StrideCase{31, 1, 4},
                      // Rows that would not fit an int are refused, also when only the
                      // rounding to 4 bytes pushes them over.
                      StrideCase{1, INT_MAX, 268435456}, StrideCase{32, 0x20000000, -1},
                      StrideCase{24, 715827882, -1}));

// The dynamic class of an image (typeid on *ptr would call operator* inside typeid).
const std::type_info& TypeOf(const CDib& dib) { return typeid(dib); }

// --- Creation -------------------------------------------------------------------------------

TEST(NewDibTest, ClassPerBitCount) {
    // The temporary pointer lives until the end of the full expression, so the reference passed to
    // TypeOf is still valid when the type is compared.
    EXPECT_EQ(TypeOf(*CDib::NewDib(1)), typeid(CDib1));
    EXPECT_EQ(TypeOf(*CDib::NewDib(4)), typeid(CDib4));
    EXPECT_EQ(TypeOf(*CDib::NewDib(8)), typeid(CDib8));
    EXPECT_EQ(TypeOf(*CDib::NewDib(16)), typeid(CDib16));
    EXPECT_EQ(TypeOf(*CDib::NewDib(24)), typeid(CDib24));
    EXPECT_EQ(TypeOf(*CDib::NewDib(32)), typeid(CDib32));
    // Valid depths without a class of their own get the plain base class. NewDib picks the class
    // and allocates no image yet, hence IsEmpty.
    for (WORD bits : {2, 3, 5, 12, 31}) {
        CDibPtr dib = CDib::NewDib(bits);
        ASSERT_TRUE(dib) << bits;
        EXPECT_EQ(TypeOf(*dib), typeid(CDib)) << bits;
        EXPECT_TRUE(dib->IsEmpty());
    }
    // Depths run from 1 to 32. CreateDib has to refuse the same values as NewDib and return null.
    EXPECT_FALSE(CDib::NewDib(0));
    EXPECT_FALSE(CDib::NewDib(33));
    EXPECT_FALSE(CDib::CreateDib(CSize(4, 4), 0, nullptr));
    EXPECT_FALSE(CDib::CreateDib(CSize(4, 4), 33, nullptr));
}

struct CreateCase {
    WORD bits;
    int w, h;
    // A 1-bit image gets black and white by itself; the other depths listed below start with no
    // table, even 4 and 8 bits.
    int colours;  // expected table entries without a palette
};

class CreateDepthTest : public ::testing::TestWithParam<CreateCase> {};

// Checks that the members and the header bytes tell the same story, since both describe the image
// and code may read either. The info block is the 40-byte header plus 4 bytes per colour, so a
// 1-bit image has 48 bytes.
TEST_P(CreateDepthTest, HeaderTableAndZeroedPixels) {
    const CreateCase& c = GetParam();
    CDibPtr dib = Make(c.bits, c.w, c.h);
    ASSERT_TRUE(dib);
    const int stride = CDib::CalcStride(c.bits, c.w);
    EXPECT_EQ(dib->GetBitCount(), c.bits);
    EXPECT_EQ(dib->GetSize(), CSize(c.w, c.h));
    EXPECT_EQ(dib->m_nStride, stride);
    EXPECT_EQ(dib->m_nImageSize, stride * c.h);
    EXPECT_EQ(dib->m_nColors, c.colours);
    EXPECT_EQ(dib->m_nInfoSize, 40 + 4 * c.colours);

    // The header is decoded from the raw block, so what is tested is the bytes that would go into
    // a file and not a struct in memory.
    const BYTE* p = dib->m_pInfo.get();
    const BITMAPINFOHEADER hdr = BITMAPINFOHEADER::Read(p);
    EXPECT_EQ(hdr.biSize, 40u);
    EXPECT_EQ(hdr.biWidth, c.w);
    EXPECT_EQ(hdr.biHeight, c.h);
    EXPECT_EQ(hdr.biPlanes, 1);
    EXPECT_EQ(hdr.biBitCount, c.bits);
    EXPECT_EQ(hdr.biCompression, BI_RGB);
    EXPECT_EQ(hdr.biSizeImage, static_cast<DWORD>(stride * c.h));
    EXPECT_EQ(hdr.biXPelsPerMeter, 0);
    EXPECT_EQ(hdr.biYPelsPerMeter, 0);
    EXPECT_EQ(hdr.biClrUsed, static_cast<DWORD>(c.colours));
    EXPECT_EQ(hdr.biClrImportant, 0u);

    if (c.colours == 2) {
        // Table entries are stored blue, green, red, reserved. Entry 0 must be black and entry 1
        // white, because zeroed pixels then show as black.
        const std::vector<BYTE> table(p + 40, p + 48);
        EXPECT_EQ(table, (std::vector<BYTE>{0, 0, 0, 0, 255, 255, 255, 0}));
        EXPECT_EQ(dib->PixelToColor(1), RGB(255, 255, 255));
    }
    // The comparison covers the row padding as well: 5 pixels of 24 bits leave one padding byte
    // per row, and it must be 0 too.
    EXPECT_EQ(Bytes(*dib), std::vector<BYTE>(static_cast<std::size_t>(stride * c.h), 0));
}

INSTANTIATE_TEST_SUITE_P(WithoutPalette, CreateDepthTest,
                         ::testing::Values(CreateCase{1, 10, 3, 2}, CreateCase{2, 7, 2, 0},
                                           CreateCase{4, 5, 4, 0}, CreateCase{8, 3, 3, 0},
                                           CreateCase{12, 11, 2, 0}, CreateCase{16, 3, 1, 0},
                                           CreateCase{24, 5, 2, 0}, CreateCase{32, 1, 1, 0}));

// The table gets exactly the palette's entries and is not filled up to 16 or 256, so the block is
// 40 + 3 * 4 = 52 bytes. A table is also kept at 12 bits. RGB(200, 100, 50) has to appear as the
// bytes 50, 100, 200, 0.
TEST(CreateTest, PaletteGivesTableInQuadOrder) {
    const std::vector<COLORREF> colours{RGB(1, 2, 3), RGB(200, 100, 50), RGB(0, 0, 255)};
    for (WORD bits : {4, 8, 12}) {
        CDibPtr dib = Make(bits, 6, 2, &colours);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->m_nColors, 3);
        EXPECT_EQ(dib->m_nInfoSize, 52);
        EXPECT_EQ(Field32(*dib, bih::kClrUsed), 3u);
        const BYTE* t = dib->m_pInfo.get() + 40;
        EXPECT_EQ(std::vector<BYTE>(t, t + 12),
                  (std::vector<BYTE>{3, 2, 1, 0, 50, 100, 200, 0, 255, 0, 0, 0}));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dib->PixelToColor(i), colours[i]) << bits;
    }
}

// Zero and negative sizes are refused by each way of making an image tried here. Negative heights
// are refused too, so no image made this way has its rows stored from the top down.
TEST(CreateTest, RefusesEmptySizes) {
    for (const CSize& s : {CSize(0, 4), CSize(4, 0), CSize(-1, 4), CSize(4, -3), CSize(0, 0)}) {
        EXPECT_FALSE(CDib::CreateDib(s, 8, nullptr)) << s.cx << "x" << s.cy;
        // A new image per size keeps one refused Create from influencing the next check.
        CDibPtr dib = Make(8, 2, 2);
        ASSERT_TRUE(dib);
        EXPECT_FALSE(dib->Create(s, 8, nullptr));
        EXPECT_FALSE(dib->CreateCompatible(s, Make(8, 2, 2).get()));
    }
}

// Sizes whose byte count exceeds INT_MAX must fail before anything is allocated with a wrapped
// number. The first needs 2^34 bytes; the second is a single row that only goes over when rounded
// to 4 bytes; the third has rows of 98304 bytes, and 32768 of them make 3221225472.
TEST(CreateTest, RefusesPixelMemoryBeyondAnInt) {
    EXPECT_FALSE(CDib::CreateDib(CSize(0x10000, 0x10000), 32, nullptr));
    EXPECT_FALSE(CDib::CreateDib(CSize(INT_MAX, 1), 8, nullptr));
    CDibPtr tmpl = Make(24, 2, 2);
    ASSERT_TRUE(tmpl);
    EXPECT_FALSE(CDib::CloneDib(CSize(0x8000, 0x8000), tmpl.get()));
}

TEST(CreateTest, MakingAgainDropsTransparencyAndState) {
    CDibPtr dib = Make(8, 4, 4);
    ASSERT_TRUE(dib);
    // Transparency is set first so that a leftover from the old image would show after Create,
    // which reuses the same object.
    dib->SetTransparentPixel(3);
    ASSERT_TRUE(dib->Create(CSize(6, 2), 8, nullptr));
    EXPECT_EQ(dib->m_nTransparentMode, 0);
    EXPECT_EQ(dib->GetTransparentPixel(), 0u);
    EXPECT_EQ(dib->GetSize(), CSize(6, 2));

    // After Free the object must look as if it had never been created: sizes 0 and pointers null.
    // Otherwise a caller that trusts m_nImageSize or m_nStride would walk through released memory.
    dib->SetTransparentColor(RGB(1, 2, 3));
    dib->Free();
    EXPECT_TRUE(dib->IsEmpty());
    EXPECT_EQ(dib->m_nTransparentMode, 0);
    EXPECT_EQ(dib->m_nInfoSize, 0);
    EXPECT_EQ(dib->m_nImageSize, 0);
    EXPECT_EQ(dib->m_nStride, 0);
    EXPECT_EQ(dib->m_nColors, 0);
    EXPECT_EQ(dib->m_pBits, nullptr);
    EXPECT_EQ(dib->GetBitmap(), nullptr);
}

// CloneDib takes the depth, the header fields and the colour table from the template, but the size
// from its argument, and it does not copy pixels.
TEST(CloneDibTest, KeepsFullTableAndGivesNewSize) {
    // Red rises while green falls, so the 256 entries all differ and a table that is shifted or
    // cut short is noticed.
    std::vector<COLORREF> grey;
    for (int i = 0; i < 256; ++i)
        grey.push_back(RGB(static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7));
    CDibPtr tmpl = Make(8, 7, 5, &grey);
    ASSERT_TRUE(tmpl);
    // Gives the template nonzero pixels, so that the check for zeroed bytes further down proves
    // none were copied.
    tmpl->Fill(0x42);
    WriteLE32(tmpl->m_pInfo.get() + 24, 2835);  // resolution must survive the clone

    CDibPtr clone = CDib::CloneDib(CSize(13, 3), tmpl.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(TypeOf(*clone), typeid(CDib8));
    EXPECT_EQ(clone->GetSize(), CSize(13, 3));
    EXPECT_EQ(clone->m_nColors, 256);
    EXPECT_EQ(clone->m_nInfoSize, 40 + 1024);
    // 13 bytes round up to 16, and 3 rows make 48. The image size in the header must be worked out
    // again; the template's own value would be 8 * 5 = 40.
    EXPECT_EQ(clone->m_nStride, 16);
    EXPECT_EQ(clone->m_nImageSize, 48);
    EXPECT_EQ(Field32(*clone, bih::kSizeImage), 48u);
    EXPECT_EQ(Field32(*clone, 24), 2835u);
    EXPECT_EQ(0, std::memcmp(clone->m_pInfo.get() + 40, tmpl->m_pInfo.get() + 40, 1024));
    EXPECT_EQ(Bytes(*clone), std::vector<BYTE>(48, 0));
    EXPECT_EQ(clone->PixelToColor(200), grey[200]);
}

// A depth handled by the base class clones like the others: 11 pixels of 12 bits are 132 bits, so
// 17 bytes, rounded to 20, and 4 rows give 80. A null template or an empty size yields null.
TEST(CloneDibTest, BaseClassDepthAndNullTemplate) {
    CDibPtr tmpl = Make(12, 3, 2);
    ASSERT_TRUE(tmpl);
    CDibPtr clone = CDib::CloneDib(CSize(11, 4), tmpl.get());
    ASSERT_TRUE(clone);
    EXPECT_EQ(TypeOf(*clone), typeid(CDib));
    EXPECT_EQ(clone->GetBitCount(), 12);
    EXPECT_EQ(clone->m_nStride, 20);
    EXPECT_EQ(Field32(*clone, bih::kSizeImage), 80u);
    EXPECT_EQ(clone->m_nColors, 0);

    EXPECT_FALSE(CDib::CloneDib(CSize(2, 2), nullptr));
    EXPECT_FALSE(CDib::CloneDib(CSize(0, 2), tmpl.get()));
}

// A template read from a file may carry a longer header; the clone keeps the whole info block
// and finds the table right after that header.
TEST(CloneDibTest, LongHeaderTemplate) {
    // Serves only as a source for a valid 40-byte header, which is then placed at the start of the
    // longer one.
    CDibPtr small = Make(8, 2, 2);
    ASSERT_TRUE(small);
    CDib8 tmpl;
    // A 108-byte header and two table entries of 4 bytes. The template gets no pixel memory at
    // all, so cloning must work from the info block alone.
    tmpl.m_nInfoSize = 108 + 8;
    tmpl.m_pInfo.reset(new BYTE[116]());
    std::memcpy(tmpl.m_pInfo.get(), small->m_pInfo.get(), 40);
    // Has to follow the memcpy, which has just written the short header's size of 40 into the same
    // four bytes.
    WriteLE32(tmpl.m_pInfo.get(), 108);
    tmpl.m_pInfo[100] = 0x5A;  // somewhere inside the longer header
    const BYTE table[8] = {3, 2, 1, 0, 30, 20, 10, 0};
    std::memcpy(tmpl.m_pInfo.get() + 108, table, 8);

    CDibPtr clone = CDib::CloneDib(CSize(5, 3), &tmpl);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->m_nInfoSize, 116);
    // The copied header still says 0 colours used, so the count follows from the bytes after the
    // header: (116 - 108) / 4 = 2.
    EXPECT_EQ(clone->m_nColors, 2);
    EXPECT_EQ(Field32(*clone, 0), 108u);
    EXPECT_EQ(clone->m_pInfo[100], 0x5A);
    EXPECT_EQ(clone->PixelToColor(1), RGB(10, 20, 30));
    // Entry 1 is RGB(10, 20, 30), one step away in red and in blue, while entry 0 is RGB(1, 2, 3).
    // A table looked up at offset 40 instead of 108 would give other colours.
    EXPECT_EQ(clone->ColorToPixel(RGB(9, 20, 31)), 1u);
    EXPECT_EQ(Field32(*clone, bih::kSizeImage), 24u);
}

// --- Row order and bounds -------------------------------------------------------------------

TEST(RowOrderTest, BottomRowComesFirst) {
    // Row y starts at (height - 1 - y) * stride. With two rows, y = 0 is therefore one stride into
    // the memory and y = 1 is at its start.
    CDibPtr dib = Make(8, 3, 2);
    ASSERT_TRUE(dib);
    dib->SetPixelDirect(CPoint(0, 0), 7);
    EXPECT_EQ(dib->m_pBits[dib->m_nStride], 7);
    EXPECT_EQ(dib->m_pBits[0], 0);
    dib->SetPixelDirect(CPoint(0, 1), 9);
    EXPECT_EQ(dib->m_pBits[0], 9);
    EXPECT_EQ(dib->GetPixelAddress(CPoint(2, 0)), dib->m_pBits + dib->m_nStride + 2);
}

// The address is that of the byte holding the pixel's first bit, at x * bits / 8. For 12 bits,
// pixel 1 starts at bit 12, halfway through byte 1, and pixel 3 at bit 36, in byte 4. The caller
// must still work out the bit position inside that byte. Positions outside give null.
TEST(PixelAddressTest, PerClassAndBaseClass) {
    CDibPtr dib12 = Make(12, 5, 2);
    CDibPtr dib4 = Make(4, 5, 2);
    ASSERT_TRUE(dib12 && dib4);
    const BYTE* top12 = dib12->m_pBits + dib12->m_nStride;
    EXPECT_EQ(dib12->GetPixelAddress(CPoint(0, 0)), top12);
    EXPECT_EQ(dib12->GetPixelAddress(CPoint(1, 0)), top12 + 1);
    EXPECT_EQ(dib12->GetPixelAddress(CPoint(3, 0)), top12 + 4);
    EXPECT_EQ(dib12->GetPixelAddress(CPoint(4, 1)), dib12->m_pBits + 6);
    EXPECT_EQ(dib12->GetPixelAddress(CPoint(5, 0)), nullptr);
    EXPECT_EQ(dib12->GetPixelAddress(CPoint(0, -1)), nullptr);
    EXPECT_EQ(dib4->GetPixelAddress(CPoint(3, 1)), dib4->m_pBits + 1);
}

class DepthTest : public ::testing::TestWithParam<WORD> {};

// Reading outside gives 0 and writing outside changes nothing, whatever the memory holds.
TEST_P(DepthTest, OutsideTheImage) {
    const WORD bits = GetParam();
    CDibPtr dib = Make(bits, 5, 3);
    ASSERT_TRUE(dib);
    // With each bit set, a read that strays outside the row returns something other than 0 and so
    // cannot pass by luck.
    std::memset(dib->m_pBits, 0xFF, static_cast<std::size_t>(dib->m_nImageSize));
    const std::vector<BYTE> before = Bytes(*dib);
    // The info block is compared as well, since a write at a wrong address could land there
    // instead of in the pixels.
    const std::vector<BYTE> info(dib->m_pInfo.get(), dib->m_pInfo.get() + dib->m_nInfoSize);
    for (const CPoint& pt : {CPoint(-1, 0), CPoint(5, 0), CPoint(0, -1), CPoint(0, 3),
                             CPoint(-1, -1), CPoint(5, 3), CPoint(100, 1)}) {
        EXPECT_EQ(dib->GetPixel(pt), 0u) << pt.x << "," << pt.y;
        // An outside pixel counts as value 0 and is then converted like any other, so its colour
        // depends on the table.
        EXPECT_EQ(dib->GetPixelColor(pt), dib->PixelToColor(0));
        EXPECT_FALSE(dib->SetPixel(pt, 0));
        EXPECT_FALSE(dib->SetPixelColor(pt, RGB(1, 2, 3)));
    }
    EXPECT_EQ(Bytes(*dib), before);
    EXPECT_EQ(std::vector<BYTE>(dib->m_pInfo.get(), dib->m_pInfo.get() + dib->m_nInfoSize), info);
    // The far corner is still inside. Its left neighbour keeps its set bits, which shows that the
    // write cleared just one pixel.
    EXPECT_TRUE(dib->SetPixel(CPoint(4, 2), 0));
    EXPECT_EQ(dib->GetPixel(CPoint(4, 2)), 0u);
    EXPECT_NE(dib->GetPixel(CPoint(3, 2)), 0u);
}

// The top-left pixel lives at the start of the last row in memory, leftmost bits first.
TEST_P(DepthTest, TopLeftPixelInLastRowHighBits) {
    const WORD bits = GetParam();
    CDibPtr dib = Make(bits, 3, 4);
    ASSERT_TRUE(dib);
    ASSERT_TRUE(dib->SetPixel(CPoint(0, 0), 1));
    std::vector<BYTE> expected(static_cast<std::size_t>(dib->m_nImageSize), 0);
    const std::size_t top = static_cast<std::size_t>(3 * dib->m_nStride);
    // Three layouts for the value 1. Below 8 bits the pixel fills the top bits of the first byte,
    // so its lowest bit is 0x80, 0x40 or 0x10 for 1, 2 or 4 bits. Whole-byte depths put the low
    // byte first. For 12 bits the lowest bit is stream bit 11, that is byte 1 with mask 0x80 >> 3
    // = 0x10.
    if (bits < 8)
        expected[top] = static_cast<BYTE>(1 << (8 - bits));
    else if (bits % 8 == 0)
        expected[top] = 1;  // low byte first
    else
        expected[top + static_cast<std::size_t>((bits - 1) / 8)] =
            static_cast<BYTE>(0x80 >> ((bits - 1) % 8));
    EXPECT_EQ(Bytes(*dib), expected);
}

// 2 and 12 bits go through the base class, the others through the class for their depth.
INSTANTIATE_TEST_SUITE_P(Depths, DepthTest, ::testing::Values(1, 2, 4, 8, 12, 16, 24, 32));

// --- Colour-table conversion ----------------------------------------------------------------

TEST(ColourTableTest, OneBitBlackAndWhite) {
    // A 1-bit image picks the nearer of black and white rather than setting the bit for any colour
    // that is not black. Grey 127 is nearer to black and 128 to white; pure red differs from black
    // in one channel and from white in two, so it is stored as 0.
    CDibPtr dib = Make(1, 8, 1);
    ASSERT_TRUE(dib);
    struct {
        COLORREF cr;
        DWORD stored;
    } cases[] = {{RGB(200, 200, 200), 1}, {RGB(100, 100, 100), 0}, {RGB(128, 128, 128), 1},
                 {RGB(127, 127, 127), 0}, {RGB(255, 0, 0), 0},     {RGB(255, 255, 0), 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(dib->ColorToPixel(c.cr), c.stored) << std::hex << c.cr;
        ASSERT_TRUE(dib->SetPixelColor(CPoint(3, 0), c.cr));
        EXPECT_EQ(dib->GetPixel(CPoint(3, 0)), c.stored);
        EXPECT_EQ(dib->GetPixelColor(CPoint(3, 0)), c.stored ? RGB(255, 255, 255) : RGB(0, 0, 0));
    }
}

TEST(ColourTableTest, NearestEntryTiesAndExactMatches) {
    // Entries 1 and 6 are the same colour, and so are 3 and 4, so results that depend on the
    // search order become visible. The lower index must win each tie, which means a later entry
    // may replace the best one only when it is strictly nearer.
    const std::vector<COLORREF> table{RGB(0, 0, 0),   RGB(10, 10, 10), RGB(20, 20, 20),
                                      RGB(250, 0, 0), RGB(250, 0, 0),  RGB(0, 0, 250),
                                      RGB(10, 10, 10)};
    CDibPtr dib = Make(8, 4, 1, &table);
    ASSERT_TRUE(dib);
    struct {
        COLORREF cr;
        DWORD index;
    } cases[] = {
        {RGB(5, 5, 5), 0},                              // halfway between 0 and 1: the lower index
        {RGB(15, 15, 15), 1},                           // halfway between 1 and 2
        {RGB(16, 15, 15), 2},    {RGB(10, 10, 10), 1},  // exact, although entry 6 is identical
        {RGB(250, 0, 0), 3},                            // exact, entry 4 identical
        {RGB(240, 3, 0), 3},  // nearest of two identical entries: the first
        {RGB(0, 0, 255), 5},     {RGB(250, 0, 250), 3},  // equidistant from 3, 4 and 5
        {RGB(255, 255, 255), 3},                         // likewise, though further away
    };
    for (const auto& c : cases)
        EXPECT_EQ(dib->ColorToPixel(c.cr), c.index) << std::hex << c.cr;
}

TEST(ColourTableTest, ValuesOutsideTheTablePassUnchanged) {
    // With four entries, 3 is the last valid index and 4 the first outside. A pixel value beyond
    // the table is returned as the colour itself and must never index past the table's end.
    const std::vector<COLORREF> table{RGB(0, 0, 0), RGB(1, 2, 3), RGB(40, 50, 60), RGB(7, 8, 9)};
    CDibPtr dib = Make(8, 4, 1, &table);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->PixelToColor(2), RGB(40, 50, 60));
    EXPECT_EQ(dib->PixelToColor(3), RGB(7, 8, 9));
    EXPECT_EQ(dib->PixelToColor(4), 4u);
    EXPECT_EQ(dib->PixelToColor(5), 5u);
    EXPECT_EQ(dib->PixelToColor(0x123456), 0x123456u);
    ASSERT_TRUE(dib->SetPixel(CPoint(1, 0), 5));
    EXPECT_EQ(dib->GetPixelColor(CPoint(1, 0)), 5u);
    // The outside position reads as value 0 and so gives entry 0, which is black in this table.
    EXPECT_EQ(dib->GetPixelColor(CPoint(-1, 0)), 0u);
}

TEST(ColourTableTest, OutsideColourIsEntryZero) {
    // Entry 0 is deliberately not black, which separates "entry zero" from a fixed black for
    // outside positions.
    const std::vector<COLORREF> table{RGB(9, 8, 7), RGB(1, 1, 1)};
    CDibPtr dib = Make(8, 2, 2, &table);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetPixelColor(CPoint(2, 0)), RGB(9, 8, 7));
    EXPECT_EQ(dib->GetPixelColor(CPoint(0, 0)), RGB(9, 8, 7));
}

TEST(ColourTableTest, NoTableHandsColoursThrough) {
    // Without a table the COLORREF itself becomes the pixel value, and storing it cuts it to the
    // depth. RGB(0x12, 0x34, 0x56) is 0x563412 as a number, so an 8-bit pixel keeps 0x12, the red
    // part.
    CDibPtr dib8 = Make(8, 4, 1);
    ASSERT_TRUE(dib8);
    EXPECT_EQ(dib8->ColorToPixel(RGB(0x12, 0x34, 0x56)), RGB(0x12, 0x34, 0x56));
    ASSERT_TRUE(dib8->SetPixelColor(CPoint(1, 0), RGB(0x12, 0x34, 0x56)));
    EXPECT_EQ(dib8->GetPixel(CPoint(1, 0)), 0x12u);
    EXPECT_EQ(dib8->GetPixel(CPoint(0, 0)), 0u);
    EXPECT_EQ(dib8->GetPixel(CPoint(2, 0)), 0u);

    // A 4-bit image keeps only the low 4 bits; the neighbouring nibble stays.
    CDibPtr dib4 = Make(4, 4, 1);
    ASSERT_TRUE(dib4);
    // Pixel 1 is the low nibble of byte 0: red 0x1A leaves A there and the 5 of pixel 0 stays.
    // Pixel 2 is the high nibble of byte 1, so 0x23 becomes 0x30.
    dib4->m_pBits[0] = 0x50;
    ASSERT_TRUE(dib4->SetPixelColor(CPoint(1, 0), RGB(0x1A, 0xFF, 0xFF)));
    EXPECT_EQ(dib4->m_pBits[0], 0x5A);
    ASSERT_TRUE(dib4->SetPixelColor(CPoint(2, 0), RGB(0x23, 0xFF, 0xFF)));
    EXPECT_EQ(dib4->m_pBits[1], 0x30);
}

// --- Per-depth stored values ----------------------------------------------------------------

TEST(Dib1Test, BitsMsbFirstAndAnyNonzeroSets) {
    // Pixel 9 is byte 1 with mask 0x80 >> 1 = 0x40. The values 2 and 0x100 have a clear lowest
    // bit, and 0x100 even a zero low byte, so the test against zero has to use the full DWORD.
    // This differs from the base class, which keeps the low bits of the value.
    CDibPtr dib = Make(1, 17, 1);
    ASSERT_TRUE(dib);
    dib->SetPixelDirect(CPoint(0, 0), 1);
    dib->SetPixelDirect(CPoint(9, 0), 2);
    dib->SetPixelDirect(CPoint(16, 0), 0x100);
    EXPECT_EQ(Bytes(*dib), (std::vector<BYTE>{0x80, 0x40, 0x80, 0x00}));
    EXPECT_EQ(dib->GetPixelDirect(CPoint(9, 0)), 1u);
    EXPECT_EQ(dib->GetPixelDirect(CPoint(8, 0)), 0u);
    dib->SetPixelDirect(CPoint(0, 0), 0);
    EXPECT_EQ(dib->m_pBits[0], 0x00);
}

// Even x is the high nibble and odd x the low one. A write must mask the value to 4 bits first:
// 0x1A3 stores 3, and without the mask its A would spill into the neighbour.
TEST(Dib4Test, NibbleWrites) {
    CDibPtr dib = Make(4, 4, 1);
    ASSERT_TRUE(dib);
    struct {
        int x;
        DWORD value;
        BYTE before, after;
    } cases[] = {{1, 0x0A, 0x5F, 0x5A},  {0, 0x0A, 0x5F, 0xAF}, {1, 0x1A3, 0x5F, 0x53},
                 {0, 0x1A3, 0x5F, 0x3F}, {0, 0, 0xFF, 0x0F},    {1, 0, 0xFF, 0xF0}};
    for (const auto& c : cases) {
        dib->m_pBits[0] = c.before;
        // A marker in the next byte, to show that writing one nibble touches one byte.
        dib->m_pBits[1] = 0x77;
        dib->SetPixelDirect(CPoint(c.x, 0), c.value);
        EXPECT_EQ(dib->m_pBits[0], c.after) << c.x << " " << c.value;
        EXPECT_EQ(dib->m_pBits[1], 0x77);
    }
    dib->m_pBits[1] = 0xC3;
    EXPECT_EQ(dib->GetPixelDirect(CPoint(2, 0)), 0x0Cu);
    EXPECT_EQ(dib->GetPixelDirect(CPoint(3, 0)), 0x03u);
}

TEST(Dib8Test, LowByteStored) {
    CDibPtr dib = Make(8, 3, 1);
    ASSERT_TRUE(dib);
    dib->SetPixelDirect(CPoint(1, 0), 0xABCD);
    EXPECT_EQ(Bytes(*dib), (std::vector<BYTE>{0, 0xCD, 0, 0}));
}

TEST(Dib16Test, ConversionTable) {
    CDibPtr dib = Make(16, 2, 1);
    ASSERT_TRUE(dib);
    struct {
        COLORREF cr;
        // Red sits in bits 10 to 14, green in 5 to 9, blue in 0 to 4. A channel becomes c * 31 /
        // 255 with the fraction dropped: 128 gives 15, where a plain shift by 3 would give 16, and
        // 8 gives 0 while 9 gives 1.
        DWORD stored;
    } toPixel[] = {{RGB(255, 0, 0), 0x7C00},    {RGB(0, 255, 0), 0x03E0},
                   {RGB(0, 0, 255), 0x001F},    {RGB(128, 8, 255), 15 * 1024 + 31},
                   {RGB(7, 9, 16), 0 + 32 + 1}, {RGB(255, 255, 255), 0x7FFF}};
    for (const auto& c : toPixel)
        EXPECT_EQ(dib->ColorToPixel(c.cr), c.stored) << std::hex << c.cr;
    struct {
        DWORD stored;
        // The way back is v * 255 / 31, also cut: 16 gives 131 and 15 gives 123, so a colour need
        // not survive a round trip. The top bit takes no part, which is why 0x8000 is black.
        COLORREF cr;
    } toColour[] = {{0x7C00, RGB(255, 0, 0)},   {0x0210, RGB(0, 131, 131)},
                    {15 << 10, RGB(123, 0, 0)}, {0x7FFF, RGB(255, 255, 255)},
                    {0x8000, RGB(0, 0, 0)},     {0x801F, RGB(0, 0, 255)}};
    for (const auto& c : toColour)
        EXPECT_EQ(dib->PixelToColor(c.stored), c.cr) << std::hex << c.stored;
}

// The upper half of the DWORD is dropped and the low byte goes first in memory. Red as a colour is
// 0x7C00, hence the bytes 0x00 and 0x7C.
TEST(Dib16Test, LittleEndianWordLow16Bits) {
    CDibPtr dib = Make(16, 3, 1);
    ASSERT_TRUE(dib);
    dib->SetPixelDirect(CPoint(1, 0), 0xABCD1234);
    EXPECT_EQ(Bytes(*dib), (std::vector<BYTE>{0, 0, 0x34, 0x12, 0, 0, 0, 0}));
    EXPECT_EQ(dib->GetPixelDirect(CPoint(1, 0)), 0x1234u);
    ASSERT_TRUE(dib->SetPixelColor(CPoint(0, 0), RGB(255, 0, 0)));
    EXPECT_EQ(dib->m_pBits[0], 0x00);
    EXPECT_EQ(dib->m_pBits[1], 0x7C);
}

// Memory holds blue, green, red, so read as a little-endian number a pixel is 0xRRGGBB, while
// COLORREF is 0xBBGGRR. Converting swaps the outer bytes and drops the top one; the same swap
// works in both directions.
TEST(Dib24Test, ByteOrder) {
    CDibPtr dib = Make(24, 2, 1);
    ASSERT_TRUE(dib);
    const BYTE px[3] = {10, 20, 30};
    std::memcpy(dib->m_pBits + 3, px, 3);
    EXPECT_EQ(dib->GetPixelDirect(CPoint(1, 0)), 30u * 65536 + 20 * 256 + 10);
    EXPECT_EQ(dib->GetPixelColor(CPoint(1, 0)), RGB(30, 20, 10));

    // Two pixels use 6 of the 8 bytes in the row. The fill shows whether a write of one pixel
    // spills into the next one or into the padding, as a careless 4-byte store would.
    std::memset(dib->m_pBits, 0xEE, 8);
    ASSERT_TRUE(dib->SetPixelColor(CPoint(0, 0), RGB(30, 20, 10)));
    EXPECT_EQ(Bytes(*dib), (std::vector<BYTE>{10, 20, 30, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    dib->SetPixelDirect(CPoint(1, 0), 0xFF030201);
    EXPECT_EQ(Bytes(*dib), (std::vector<BYTE>{10, 20, 30, 1, 2, 3, 0xEE, 0xEE}));
    EXPECT_EQ(dib->ColorToPixel(0xFF332211), 0x112233u);
    EXPECT_EQ(dib->PixelToColor(0xFF332211), 0x112233u);
}

// The fourth byte belongs to the stored value but not to the colour. GetPixelDirect returns it, 40
// as the top byte 0x28; PixelToColor ignores it; writing a colour sets it to 0; and SetPixelDirect
// stores whatever the caller passes.
TEST(Dib32Test, ByteOrderAndClearedFourthByte) {
    CDibPtr dib = Make(32, 2, 1);
    ASSERT_TRUE(dib);
    const BYTE px[4] = {10, 20, 30, 40};
    std::memcpy(dib->m_pBits + 4, px, 4);
    EXPECT_EQ(dib->GetPixelDirect(CPoint(1, 0)), 0x281E140Au);
    EXPECT_EQ(dib->GetPixelColor(CPoint(1, 0)), RGB(30, 20, 10));

    std::memset(dib->m_pBits, 0xEE, 4);
    ASSERT_TRUE(dib->SetPixelColor(CPoint(0, 0), RGB(30, 20, 10)));
    EXPECT_EQ(Bytes(*dib), (std::vector<BYTE>{10, 20, 30, 0, 10, 20, 30, 40}));
    dib->SetPixelDirect(CPoint(0, 0), 0x01020304);
    EXPECT_EQ(Bytes(*dib), (std::vector<BYTE>{4, 3, 2, 1, 10, 20, 30, 40}));
    EXPECT_EQ(dib->ColorToPixel(0xFF332211), 0x112233u);
}

// --- Bit-stream access of the base class ----------------------------------------------------

// Independent model of the row as a bit stream, most significant bit first.
void PutBits(std::vector<BYTE>& row, std::size_t offset, int firstBit, int n, DWORD value) {
    // Step k takes bit n - 1 - k of the value, so the highest bit goes to the lowest stream
    // position. Zeros are written as well as ones, because the row already holds other data.
    for (int k = 0; k < n; ++k) {
        const int bit = firstBit + k;
        const BYTE mask = static_cast<BYTE>(0x80 >> (bit % 8));
        BYTE& b = row[offset + static_cast<std::size_t>(bit / 8)];
        if ((value >> (n - 1 - k)) & 1)
            b = static_cast<BYTE>(b | mask);
        else
            b = static_cast<BYTE>(b & ~mask);
    }
}

class BitStreamTest : public ::testing::TestWithParam<WORD> {};

TEST_P(BitStreamTest, RoundTripLeavesOtherBitsAlone) {
    const int n = GetParam();
    const int w = 13, h = 3;
    CDibPtr dib = Make(static_cast<WORD>(n), w, h);
    ASSERT_TRUE(dib);
    // Guards the purpose of the test: a depth that got its own class would no longer exercise the
    // bit-stream code.
    ASSERT_EQ(TypeOf(*dib), typeid(CDib));
    // The packed pixels must fit in the row, or the model would write into the next one.
    ASSERT_GE(dib->m_nStride * 8, w * n);

    // A small shift-and-xor generator with a fixed start, so a failure can be repeated. The start
    // must not be 0, since the generator would then return nothing but zeros; no depth used here
    // makes it 0.
    DWORD seed = 0x9E3779B9u ^ static_cast<DWORD>(n);
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // Noise in all bytes, padding included, makes a disturbed neighbouring bit show whether it was
    // set or cleared.
    for (int i = 0; i < dib->m_nImageSize; ++i)
        dib->m_pBits[i] = static_cast<BYTE>(next());
    std::vector<BYTE> model = Bytes(*dib);
    // The case for 32 is split off because shifting a 32-bit value by 32 is undefined.
    const DWORD low = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;

    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const DWORD v = next();  // high bits beyond n must be ignored
            EXPECT_TRUE(dib->SetPixelDirect(CPoint(x, y), v));
            PutBits(model, static_cast<std::size_t>((h - 1 - y) * dib->m_nStride), x * n, n, v);
            // The whole image is compared after each write, not just the pixel, and the assertion
            // stops at the first position that differs.
            ASSERT_EQ(Bytes(*dib), model) << "n " << n << " at " << x << "," << y;
            EXPECT_EQ(dib->GetPixelDirect(CPoint(x, y)), v & low);
            EXPECT_EQ(dib->GetPixel(CPoint(x, y)), v & low);
        }
    }
}

// These depths start pixels at many different bits within a byte. A 31-bit pixel at x = 1 starts
// at bit 7 of its byte and so touches 5 bytes, more than one 32-bit access can cover.
INSTANTIATE_TEST_SUITE_P(BitCounts, BitStreamTest,
                         ::testing::Values(2, 3, 5, 6, 7, 9, 12, 15, 17, 20, 31));

TEST(BitStreamLayoutTest, MsbFirstAcrossBytes) {
    // Rows worked out by hand, independent of the model above. The 12-bit pixel at x = 1 takes
    // bits 12 to 23: its A fills the low half of byte 1 and BC fills byte 2.
    struct {
        WORD bits;
        int x;
        DWORD value;
        std::vector<BYTE> row;
    } cases[] = {
        {2, 1, 3, {0x30, 0, 0, 0}},
        {2, 3, 1, {0x01, 0, 0, 0}},
        {3, 2, 5, {0x02, 0x80, 0, 0}},  // bits 6..8 straddle the byte boundary
        {12, 1, 0xABC, {0x00, 0x0A, 0xBC, 0, 0, 0, 0, 0}},
        {12, 0, 0xABC, {0xAB, 0xC0, 0x00, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CDibPtr dib = Make(c.bits, 5, 1);
        ASSERT_TRUE(dib);
        dib->SetPixelDirect(CPoint(c.x, 0), c.value);
        EXPECT_EQ(Bytes(*dib), c.row) << c.bits << " bits, x " << c.x;
    }
}

TEST(BitStreamLayoutTest, ColourTableConversion) {
    // The base class uses the same table rules as the others: RGB(10, 240, 3) is nearest to entry
    // 2, and 3, which fits in 2 bits but is past the three entries, comes back unchanged.
    const std::vector<COLORREF> table{RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0)};
    CDibPtr dib = Make(2, 5, 2, &table);
    ASSERT_TRUE(dib);
    ASSERT_TRUE(dib->SetPixelColor(CPoint(4, 1), RGB(10, 240, 3)));
    EXPECT_EQ(dib->GetPixel(CPoint(4, 1)), 2u);
    EXPECT_EQ(dib->GetPixelColor(CPoint(4, 1)), RGB(0, 255, 0));
    EXPECT_EQ(dib->PixelToColor(3), 3u);
}

}  // namespace
