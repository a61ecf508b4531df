/*
 * Checks that bitmaps survive the trip between file bytes and CDib, and that malformed files are
 * turned down. Most tests build a file with BmpBytes::Make, patch fields at fixed offsets, load
 * it, then check the CDib or the bytes it writes back. Accepted input may be stored in another
 * form: top-down rows are flipped, core headers are widened and unusual masks become 24-bit
 * colour. The refusal cases sit in one table that drives a parameterised test, which loads each
 * file before and after spoiling it. Every test builds its own bytes, so none depends on another.
 */
#include <gtest/gtest.h>

#include <climits>

#include "bmp_fixture.h"

namespace {

TEST(BmpWrite, LayoutOfImagesTheProgramBuilds) {
    std::vector<PALETTEENTRY> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
    CPalette pal(grey);
    // Lengths follow from rows padded to 4 bytes. For 3 x 2 at 8 bits, the pixels start at 14 + 40
    // + 4 * 256 = 1078 and two 4-byte rows end at 1086. For 5 x 1 at 24 bits, 15 bytes pad to 16,
    // giving 70.
    struct Case {
        CSize size;
        WORD bits;
        const CPalette* palette;
        std::size_t length;
        DWORD offBits;
    } cases[] = {
        {{3, 2}, 8, &pal, 1086, 1078},
        {{5, 1}, 24, nullptr, 70, 54},
        {{9, 3}, 1, nullptr, 62 + 4 * 3, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        CDibPtr dib = CDib::CreateDib(c.size, c.bits, c.palette);
        ASSERT_TRUE(dib);
        std::vector<BYTE> f = WriteToMemory(*dib);
        ASSERT_EQ(f.size(), c.length);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        EXPECT_EQ(ReadLE32(&f[2]), c.length);
        EXPECT_EQ(ReadLE32(&f[6]), 0u);  // both reserved words
        EXPECT_EQ(ReadLE32(&f[10]), c.offBits);
        EXPECT_EQ(ReadLE32(&f[14]), 40u);
        EXPECT_EQ(ReadLE16(&f[28]), c.bits);
        EXPECT_EQ(ReadLE32(&f[34]), c.length - c.offBits);  // biSizeImage
    }
    // The 1-bit default table: black, then white.
    CDibPtr mono = CDib::CreateDib({9, 3}, 1);
    std::vector<BYTE> f = WriteToMemory(*mono);
    const BYTE expected[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    // The table starts at 54, right after the two headers, with each entry stored as blue, green,
    // red and a zero byte.
    EXPECT_EQ(0, std::memcmp(&f[54], expected, 8));
    EXPECT_EQ(ReadLE32(&f[46]), 2u);  // biClrUsed
}

TEST(BmpRead, RoundTripKeepsEverythingFromTheInfoHeaderToThePixelsEnd) {
    struct Case {
        int w, h;
        WORD bits;
        int entries, infoSize;
    } cases[] = {
        {3, 2, 8, 256, 40}, {5, 3, 24, 0, 40}, {7, 2, 1, 2, 40}, {5, 5, 4, 16, 108},
        {4, 3, 32, 0, 124}, {6, 2, 16, 0, 56}, {3, 3, 2, 4, 40}, {5, 2, 12, 0, 40},
        {9, 4, 8, 300, 40},  // more entries than 8 bits can index: all kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, header " << c.infoSize);
        BmpBytes b = BmpBytes::Make(c.w, c.h, c.bits, c.entries, c.infoSize);
        // Taken before the junk is appended, since this is the length the written copy must have.
        const std::size_t end = b.bytes.size();
        b.bytes.insert(b.bytes.end(), {1, 2, 3, 4, 5});  // trailing bytes are dropped
        b.Set16(6, 0x1234);
        // The wrong length does no harm here because Load passes the real buffer size. The copy
        // must carry a correct length and zero reserved words, whatever the source held.
        b.Set32(2, 0xDEADBEEF);
        CDibPtr dib = b.Load();
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->GetWidth(), c.w);
        EXPECT_EQ(dib->GetHeight(), c.h);
        EXPECT_EQ(dib->GetBitCount(), c.bits);
        EXPECT_EQ(dib->m_nColors, c.entries);
        std::vector<BYTE> f = WriteToMemory(*dib);
        ASSERT_EQ(f.size(), end);
        // The first 14 bytes are left out because the writer rebuilds the file header; its fields
        // are checked one by one below.
        EXPECT_TRUE(std::equal(f.begin() + 14, f.end(), b.bytes.begin() + 14));
        EXPECT_EQ(ReadLE32(&f[2]), end);
        EXPECT_EQ(ReadLE32(&f[6]), 0u);
        EXPECT_EQ(ReadLE32(&f[10]), b.OffBits());
    }
}

// Other readers give an 8-bit file without a table the grey one; so does this one, so that its
// copy is a complete file.
TEST(BmpRead, PaletteFileWithoutATableGetsTheGreyTable) {
    for (WORD bits : {WORD{1}, WORD{4}, WORD{8}}) {
        SCOPED_TRACE(bits);
        // Zero entries puts the pixels directly after the header, at offset 54, although the bit
        // count calls for a palette.
        BmpBytes b = BmpBytes::Make(6, 3, bits, 0);
        std::string why;
        CDibPtr dib = CDib::LoadDibFromMemory(b.data(), b.size(), &why);
        ASSERT_NE(dib, nullptr) << why;
        const int n = 1 << bits;
        EXPECT_EQ(dib->m_nColors, n);
        // The ramp must span the full range at each depth, so the highest index is white: 1 at 1
        // bit, 15 at 4 bits, 255 at 8 bits.
        EXPECT_EQ(dib->PixelToColor(DWORD(n - 1)), RGB(255, 255, 255));
        EXPECT_EQ(dib->PixelToColor(0), RGB(0, 0, 0));
        CMemFile out;
        ASSERT_TRUE(dib->Write(&out));
        // The copy grows by exactly the added table, for example 4 * 16 = 64 bytes at 4 bits.
        EXPECT_EQ(out.Data().size(), b.bytes.size() + 4u * static_cast<unsigned>(n));
        CDibPtr again =
            CDib::LoadDibFromMemory(out.Data().data(), static_cast<UINT>(out.Data().size()), &why);
        ASSERT_NE(again, nullptr) << why;
        EXPECT_EQ(again->m_nColors, n);
    }
}

TEST(BmpRead, FileHeaderFields) {
    BmpBytes b = BmpBytes::Make(4, 2, 24);
    b.SetByte(0, 'X');  // the type is not examined
    b.SetByte(1, 'Y');
    ASSERT_TRUE(b.Load());
    EXPECT_EQ(b.Load()->m_nColors, 0);

    // A length below 14 means unknown: bfSize is used.
    CDibPtr viaSize = CDib::LoadDibFromMemory(b.data(), 0);
    ASSERT_TRUE(viaSize);
    EXPECT_EQ(viaSize->GetWidth(), 4);
}

TEST(BmpRead, ColourTableFollowsTheHeaderWhateverItsSize) {
    for (int infoSize : {40, 52, 56, 64, 108, 124}) {
        SCOPED_TRACE(infoSize);
        BmpBytes b = BmpBytes::Make(4, 2, 8, 16, infoSize);
        CDibPtr dib = b.Load();
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib->m_nColors, 16);
        // The info block counts header and table together: 16 entries of 4 bytes add 64.
        EXPECT_EQ(dib->m_nInfoSize, infoSize + 64);
        // Make gives entry 5 blue 15, green 25 and red 35. A table read from the wrong place, such
        // as a fixed offset of 54, would give other colours for the longer headers.
        EXPECT_EQ(dib->PixelToColor(5), RGB(35, 25, 15));
        EXPECT_EQ(dib->ColorToPixel(RGB(35, 25, 15)), 5u);
    }
}

TEST(BmpRead, BitfieldsWithStandardMasksStayAsTheyAre) {
    BmpBytes b16 = BmpBytes::Make(3, 2, 16, 3, 40, BI_BITFIELDS);
    // Offset 54 is 14 + 40, so the masks fill the three entries reserved after the header. They
    // move the pixels to 54 + 12 = 66.
    b16.Set32(54, 0x7C00);
    b16.Set32(58, 0x03E0);
    b16.Set32(62, 0x001F);
    CDibPtr d16 = b16.Load();
    ASSERT_TRUE(d16);
    EXPECT_EQ(d16->GetBitCount(), 16);
    EXPECT_EQ(d16->m_nColors, 3);  // the masks count as entries
    EXPECT_EQ(b16.OffBits(), 66u);

    BmpBytes b32 = BmpBytes::Make(3, 2, 32, 0, 108, BI_BITFIELDS);
    // The same offsets now lie inside the 108-byte header, so no entries are needed after it and
    // the info block stays at 108 bytes.
    b32.Set32(54, 0xFF0000);
    b32.Set32(58, 0x00FF00);
    b32.Set32(62, 0x0000FF);
    b32.Set32(66, 0xFF000000);  // alpha is ignored
    CDibPtr d32 = b32.Load();
    ASSERT_TRUE(d32);
    EXPECT_EQ(d32->GetBitCount(), 32);
    EXPECT_EQ(d32->m_nInfoSize, 108);
}

TEST(BmpRead, OtherMasksBecomeTrueColourWithTheColoursTheyMean) {
    // 5-6-5: one pixel pure red, one mid green, one blue 1.
    BmpBytes b = BmpBytes::Make(3, 1, 16, 3, 40, BI_BITFIELDS);
    b.Set32(54, 0xF800);
    b.Set32(58, 0x07E0);
    b.Set32(62, 0x001F);
    const std::size_t px = b.OffBits();
    b.Set16(px, 0xF800);
    // Green has six bits, so 32 of 63 scales to 32 * 255 / 63 = 129, rounded down. Blue 1 of 31
    // gives 8 in the same way.
    b.Set16(px + 2, 32 << 5);
    b.Set16(px + 4, 0x0001);
    CDibPtr dib = b.Load();
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetBitCount(), 24);
    EXPECT_EQ(dib->m_nInfoSize, 40);
    // Offset 16 of the info header is the compression field. It must change along with the pixels,
    // or the converted image would still claim to have masks.
    EXPECT_EQ(ReadLE32(dib->m_pInfo.get() + 16), BI_RGB);
    EXPECT_EQ(dib->GetPixelColor({0, 0}), RGB(255, 0, 0));
    EXPECT_EQ(dib->GetPixelColor({1, 0}), RGB(0, 32 * 255 / 63, 0));
    EXPECT_EQ(dib->GetPixelColor({2, 0}), RGB(0, 0, 255 / 31));

    // 32 bits, x-b-g-r in a V5 header, top-down.
    BmpBytes x = BmpBytes::Make(2, -2, 32, 0, 124, BI_BITFIELDS);
    x.Set32(54, 0xFF000000);
    x.Set32(58, 0x00FF0000);
    x.Set32(62, 0x0000FF00);
    const std::size_t q = x.OffBits();
    // Red is the top byte and blue the third, so 0x0A, 0x14 and 0x1E read as 10, 20 and 30. The
    // lowest byte belongs to no mask.
    x.Set32(q, 0x0A141E00);      // top-left: r 10, g 20, b 30
    // Two 32-bit pixels make an 8-byte row with no padding, so `q + 8` starts the next one.
    x.Set32(q + 8, 0xC8000000);  // first pixel of the second (lower) row
    CDibPtr xd = x.Load();
    ASSERT_TRUE(xd);
    EXPECT_EQ(xd->GetBitCount(), 24);
    EXPECT_EQ(xd->GetHeight(), 2);
    EXPECT_EQ(xd->GetPixelColor({0, 0}), RGB(10, 20, 30));
    EXPECT_EQ(xd->GetPixelColor({0, 1}), RGB(200, 0, 0));
}

TEST(BmpRead, TopDownRowsAreTurnedBottomUp) {
    BmpBytes b = BmpBytes::Make(3, -4, 8, 256);
    const std::size_t px = b.OffBits();
    // Three 8-bit pixels pad to 4 bytes a row. The first pixel of each stored row is tagged 100 to
    // 103 from the top down, so the assertions can tell where each row ended up.
    for (int row = 0; row < 4; ++row)
        b.SetByte(px + 4 * row, static_cast<BYTE>(100 + row));
    CDibPtr dib = b.Load();
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetHeight(), 4);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(dib->GetPixel({0, y}), DWORD(100 + y));
    std::vector<BYTE> f = WriteToMemory(*dib);
    EXPECT_EQ(ReadLE32s(&f[22]), 4);
    EXPECT_EQ(f[b.OffBits()], 103);  // the bottom row comes first in the written file
}

TEST(BmpRead, CoreHeaderIsConvertedToTheFortyByteForm) {
    const int w = 5, h = 2;
    const int stride = CDib::CalcStride(8, w);
    // A core header has 12 bytes, 16-bit width and height, and 3-byte colour entries, so the table
    // starts at 26 and the pixels at 794. Reading it with the 4-byte entry size would shift every
    // colour after the first.
    std::vector<BYTE> f(14 + 12 + 3 * 256 + stride * h);
    f[0] = 'B';
    f[1] = 'M';
    WriteLE32(&f[10], 14 + 12 + 3 * 256);
    WriteLE32(&f[14], 12);
    WriteLE16(&f[18], w);
    WriteLE16(&f[20], h);
    WriteLE16(&f[22], 1);
    WriteLE16(&f[24], 8);
    for (int i = 0; i < 256; ++i) {
        f[26 + 3 * i] = BYTE(i);            // blue
        f[26 + 3 * i + 1] = BYTE(255 - i);  // green
        f[26 + 3 * i + 2] = 7;              // red
    }
    const std::size_t px = 14 + 12 + 3 * 256;
    // With two bottom-up rows, the second stored row is the top one. Index 9 selects blue 9, green
    // 255 - 9 = 246 and red 7.
    f[px + stride] = 9;  // top-left pixel (rows are bottom-up)
    std::string why;
    CDibPtr dib = CDib::LoadDibFromMemory(f.data(), static_cast<UINT>(f.size()), &why);
    ASSERT_TRUE(dib) << why;
    EXPECT_EQ(dib->GetSize(), CSize(w, h));
    EXPECT_EQ(dib->m_nColors, 256);
    EXPECT_EQ(dib->m_nInfoSize, 40 + 4 * 256);
    EXPECT_EQ(ReadLE32(dib->m_pInfo.get()), 40u);
    EXPECT_EQ(dib->GetPixel({0, 0}), 9u);
    EXPECT_EQ(dib->GetPixelColor({0, 0}), RGB(7, 246, 9));
    // Loading the written copy proves that the widened header and table agree with each other and
    // with the pixel offset.
    CDibPtr again = BmpBytes{WriteToMemory(*dib)}.Load();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetPixelColor({0, 0}), RGB(7, 246, 9));
}

TEST(BmpRead, OddBitCountsGetRowsThatHoldEveryBit) {
    BmpBytes b = BmpBytes::Make(3, 2, 12, 0);  // 36 bits a row: 5 bytes, padded to 8
    CDibPtr dib = b.Load();
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->m_nStride, 8);
    // The third pixel covers bits 24 to 35 and so runs into the fifth byte. A row size cut down to
    // whole bytes, 36 / 8 = 4, would have no room for its last four bits.
    dib->SetPixelDirect({2, 1}, 0xABC);
    EXPECT_EQ(dib->GetPixelDirect({2, 1}), 0xABCu);
}

TEST(BmpRead, LoadDibReadsTheRestOfAnOpenFile) {
    BmpBytes b = BmpBytes::Make(4, 2, 24);
    // Three bytes of other data come first and are read past, so the pixel offset in the header
    // has to count from the current position, not from the start of the file.
    std::vector<BYTE> data = {9, 9, 9};
    data.insert(data.end(), b.bytes.begin(), b.bytes.end());
    CMemFile file(data);
    BYTE skip[3];
    ASSERT_EQ(file.Read(skip, 3), 3u);
    CDibPtr dib = CDib::LoadDib(&file);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->GetWidth(), 4);

    // Thirteen bytes is one short of the file header.
    CMemFile tiny(std::vector<BYTE>(13, 0));
    std::string why;
    EXPECT_FALSE(CDib::LoadDib(&tiny, 0, &why));
    EXPECT_NE(why.find("shorter"), std::string::npos) << why;
}

// Each case spoils one thing in a sound 8 x 4 file (8 bits with a colour table, or 16 bits
// with masks for the mask cases); the reader must refuse and say why.
struct Hostile {
    // Used as the test name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    BmpBytes (*base)();  // the sound file the case spoils
    // Edits the file in place. Captureless lambdas convert to this plain pointer, so a case cannot
    // carry state of its own.
    void (*spoil)(BmpBytes&);
    // A fragment the message must contain. Some cases break several rules, so it also pins the
    // order of checks: 24 bits with RLE8 makes the pixels too short as well, yet the compression
    // has to be named.
    const char* reason;
};

// The pixels are 4 rows of 8 bytes from offset 1078, so the file is 1110 bytes long with none to
// spare; losing even one must count as truncation.
BmpBytes Base() {
    return BmpBytes::Make(8, 4, 8, 256);
}
// Sound 5-6-5 masks, from which the cases step away: green 0x0FE0 shares bit 0x0800 with red, and
// blue 0x0015 has gaps between its bits. Moving the pixel offset to 62 leaves room for only two
// masks.
BmpBytes Base16Fields() {
    BmpBytes b = BmpBytes::Make(8, 4, 16, 3, 40, BI_BITFIELDS);
    b.Set32(54, 0xF800);
    b.Set32(58, 0x07E0);
    b.Set32(62, 0x001F);
    return b;
}

// clang-format off
const Hostile kHostile[] = {
    {"offBits14", Base, [](BmpBytes& b) { b.Set32(10, 14); }, "offset"},
    {"offBitsAtEnd", Base, [](BmpBytes& b) { b.Set32(10, b.size()); }, "offset"},
    {"offBitsHuge", Base, [](BmpBytes& b) { b.Set32(10, 0xFFFFFFFF); }, "offset"},
    {"infoTooShortForSize", Base, [](BmpBytes& b) { b.Set32(10, 16); }, "incomplete"},
    {"headerOf16Bytes", Base, [](BmpBytes& b) { b.Set32(14, 16); }, "info header"},
    {"headerSizeZero", Base, [](BmpBytes& b) { b.Set32(14, 0); }, "info header"},
    {"headerLongerThanInfoBlock", Base, [](BmpBytes& b) { b.Set32(14, 5000); }, "longer"},
    {"bitCount0", Base, [](BmpBytes& b) { b.Set16(28, 0); }, "bit count"},
    {"bitCount33", Base, [](BmpBytes& b) { b.Set16(28, 33); }, "bit count"},
    {"bitCount64", Base, [](BmpBytes& b) { b.Set16(28, 64); }, "bit count"},
    {"rle8At24Bits", Base, [](BmpBytes& b) { b.Set16(28, 24); b.Set32(30, BI_RLE8); }, "RLE8"},
    {"rle4At8Bits", Base, [](BmpBytes& b) { b.Set32(30, BI_RLE4); }, "RLE4"},
    {"bitfieldsAt8", Base, [](BmpBytes& b) { b.Set32(30, BI_BITFIELDS); }, "compression"},
    {"jpeg", Base, [](BmpBytes& b) { b.Set32(30, BI_JPEG); }, "JPEG"},
    {"png", Base, [](BmpBytes& b) { b.Set32(30, BI_PNG); }, "PNG"},
    {"alphaBitfields", Base, [](BmpBytes& b) { b.Set16(28, 32); b.Set32(30, 6); }, "compression"},
    {"width0", Base, [](BmpBytes& b) { b.Set32(18, 0); }, "width"},
    {"widthNegative", Base, [](BmpBytes& b) { b.Set32(18, DWORD(-8)); }, "width"},
    {"height0", Base, [](BmpBytes& b) { b.Set32(22, 0); }, "height"},
    {"heightIntMin", Base, [](BmpBytes& b) { b.Set32(22, 0x80000000u); }, "height"},
    {"sizeOverflowsInt", Base, [](BmpBytes& b) { b.Set32(18, 0x7FFFFFFF); b.Set32(22, 0x7FFFFFFF); }, "too large"},
    {"strideOverflowsInt", Base, [](BmpBytes& b) { b.Set32(18, 0x7FFFFFFF); b.Set16(28, 32); b.Set32(22, 1); }, "too large"},
    {"truncatedByOneByte", Base, [](BmpBytes& b) { b.Shrink(1); }, "truncated"},
    {"largerThanTheFile", Base, [](BmpBytes& b) { b.Set32(22, 400); }, "truncated"},
    {"masksMissing", Base16Fields, [](BmpBytes& b) { b.Set32(10, 14 + 40 + 8); }, "masks"},
    {"maskZero", Base16Fields, [](BmpBytes& b) { b.Set32(62, 0); }, "masks"},
    {"masksOverlap", Base16Fields, [](BmpBytes& b) { b.Set32(58, 0x0FE0); }, "masks"},
    {"maskNotContiguous", Base16Fields, [](BmpBytes& b) { b.Set32(62, 0x0015); }, "contiguous"},
    {"maskBeyondSixteenBits", Base16Fields, [](BmpBytes& b) { b.Set32(54, 0x1F0000); }, "masks"},
};
// clang-format on

class BmpHostile : public testing::TestWithParam<Hostile> {};

TEST_P(BmpHostile, IsRefusedWithAReason) {
    const Hostile& h = GetParam();
    BmpBytes b = h.base();
    // Shows that the file loads before it is spoiled, so the refusal below can only come from the
    // one edit.
    ASSERT_TRUE(b.Load());
    h.spoil(b);
    std::string why;
    EXPECT_FALSE(b.Load(&why));
    EXPECT_NE(why.find(h.reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Headers, BmpHostile, testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Fields of 25 bits and more scale in 64 bits: all ones is full intensity, half is half.
TEST(BmpMasks, WideFieldsScaleWithoutOverflow) {
    BmpBytes b = BmpBytes::Make(2, 1, 32, 3, 40, BI_BITFIELDS);
    // Red takes 25 bits, green 2 and blue 5, which together use all 32 without overlap. Full red
    // times 255 is 8556379905, more than 32 bits can hold.
    b.Set32(54, 0x01FFFFFF);
    b.Set32(58, 0x06000000);
    b.Set32(62, 0xF8000000);
    const DWORD off = b.OffBits();
    b.Set32(off, 0xFFFFFFFF);
    // Red is 2^24 of 2^25 - 1, which scales to just over 127.5 and is cut to 127. Green is 1 of 3,
    // so 85, and the blue bits are clear.
    b.Set32(off + 4, 0x01000000 | 0x02000000);  // red half way up, green 1 of 3
    std::string why;
    CDibPtr dib = b.Load(&why);
    ASSERT_TRUE(dib) << why;
    EXPECT_EQ(dib->GetPixelColor({0, 0}), RGB(255, 255, 255));
    EXPECT_EQ(dib->GetPixelColor({1, 0}), RGB(127, 85, 0));
}
