// Drawing images on a surface, their palettes and masks, colour rows and storing drawn pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "blocks_only_dc.h"
#include "platform/dc.h"
#include "image/dib.h"

namespace {

// Draws CDib pictures onto an in-memory surface and compares the result, word for word, with a
// slow model that works out each surface pixel on its own. Make builds pictures from a seeded
// generator, so a failing case repeats exactly. RecordingDC keeps the pixels, the blocks it was
// handed and counts of palette calls, and Expected computes what the surface should hold. Both
// start from this ground colour, so a pixel that still has it counts as untouched. Later tests
// hold bulk colour reading and storing against the single-pixel methods in the same way.
constexpr std::uint32_t kGround = 0x00123456;

// An in-memory surface: pixel blocks land in a word array, everything else is ignored.
class RecordingDC : public BlocksOnlyDC {
public:
    // The arguments of one BltRgb call as they came in, before the surface clips them. The palette
    // pointer is not owned; tests compare it by address.
    struct Block {
        int x, y, cx, cy;
        const CPalette* pPalette;  // selected while the block was drawn
        bool bMasked;
    };

    // The width is widened before the multiplication, so the pixel count is not computed in int.
    RecordingDC(int w, int h)
        : m_w(w), m_h(h), m_pixels(static_cast<std::size_t>(w) * h, kGround) {}

    // Row and mask strides count elements, words for the pixels and bytes for the mask, and may
    // exceed the block's width. A nonzero mask byte leaves the surface as it was. The result is
    // TRUE once some pixel of the block lies on the surface.
    BOOL BltRgb(int x, int y, int cx, int cy, const std::uint32_t* pRows, std::ptrdiff_t nRowStride,
                const BYTE* pMask, std::ptrdiff_t nMaskStride) override {
        // Recorded before clipping, so even a block that misses the surface shows up in the list.
        m_blocks.push_back({x, y, cx, cy, m_pPalette, pMask != nullptr});
        BOOL drawn = FALSE;
        for (int j = 0; j < cy; ++j) {
            for (int i = 0; i < cx; ++i) {
                if (x + i < 0 || y + j < 0 || x + i >= m_w || y + j >= m_h) continue;
                drawn = TRUE;
                // Tested after drawn is set, so a block that is transparent throughout still
                // counts as drawn.
                if (pMask && pMask[j * nMaskStride + i]) continue;
                At(x + i, y + j) = pRows[j * nRowStride + i];
            }
        }
        return drawn;
    }
    // Counts the call and leaves the selection itself to the base class, so that the inherited
    // m_pPalette tells BltRgb which palette is current.
    const CPalette* SelectPalette(const CPalette* pPalette, BOOL bForceBackground) override {
        ++m_nSelects;
        return CDC::SelectPalette(pPalette, bForceBackground);
    }
    // Reports 0 although a palette may be selected; drawing has to succeed all the same.
    UINT RealizePalette() override {
        ++m_nRealizes;
        return 0;
    }
    const CPalette* Selected() const { return m_pPalette; }

    // Rows are stored top first without gaps. Nothing checks the range, so BltRgb clips before
    // calling this.
    std::uint32_t& At(int x, int y) { return m_pixels[static_cast<std::size_t>(y) * m_w + x]; }

    int m_w, m_h;
    std::vector<std::uint32_t> m_pixels;
    std::vector<Block> m_blocks;
    // The counters run for the life of the surface. A test that selects a palette of its own sets
    // this one back to 0 before it counts.
    int m_nSelects = 0;
    int m_nRealizes = 0;
};

// A 32-bit xorshift generator. The seed must not be 0, because shifts and exclusive ors of 0 give
// 0 for ever; a nonzero state never gets there. Seed 1 yields 270369 first.
struct Rng {
    std::uint32_t s;
    std::uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Gives 0 to n - 1, so n must be positive. The remainder is taken unsigned, since a large word
    // turned into int first could give a negative index.
    int Pick(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

// Takes one word per entry, with red in the lowest byte. Seed 1 starts with 270369, which is
// 0x42021, so its first entry is red 0x21, green 0x20, blue 0x04. The generator is passed by
// reference, so the caller's sequence goes on from there.
CPalette RandomPalette(int n, Rng& rng) {
    std::vector<PALETTEENTRY> e(static_cast<std::size_t>(n));
    for (auto& p : e) {
        const std::uint32_t v = rng.Next();
        p = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), 0};
    }
    return CPalette(e);
}

// With nColors 0 the picture is created without a palette. The palette is drawn from the generator
// before the pixels, so another colour count also changes the pixel bytes. On failure the null
// pointer is returned after the failure has been recorded.
CDibPtr Make(WORD bits, int w, int h, int nColors, std::uint32_t seed) {
    Rng rng{seed};
    const CPalette pal = RandomPalette(nColors, rng);
    CDibPtr dib = CDib::CreateDib({w, h}, bits, nColors > 0 ? &pal : nullptr);
    EXPECT_TRUE(dib);
    if (!dib) return dib;
    // Fills the raw storage, row padding included. Stored values can therefore exceed the colour
    // count: an 8-bit picture with 100 colours also holds values from 100 to 255.
    for (int i = 0; i < dib->m_nImageSize; ++i)
        dib->m_pBits[i] = static_cast<BYTE>(rng.Next());
    return dib;
}

// The reference colour of one pixel, taken through the single-pixel getter and turned into the
// word layout the surface stores.
std::uint32_t Slow(const CDib& dib, int x, int y) {
    return RgbWord(dib.GetPixelColorDirect({x, y}));
}

// The surface after drawing the image's (xSrc, ySrc, cx, cy) at (x, y), pixel by pixel;
// isKept(value, colour) says where the surface shows through.
template <class Kept>
std::vector<std::uint32_t> Expected(const CDib& dib, const RecordingDC& dc, int x, int y, int cx,
                                    int cy, int xSrc, int ySrc, Kept isKept) {
    std::vector<std::uint32_t> out(dc.m_pixels.size(), kGround);
    for (int Y = 0; Y < dc.m_h; ++Y) {
        for (int X = 0; X < dc.m_w; ++X) {
            // Goes backwards from the surface to the source. With x = 5 and xSrc = -10, surface
            // column 15 maps to source column 0.
            const int sx = X - x + xSrc, sy = Y - y + ySrc;
            // Two separate limits apply: the rectangle asked for, then the picture itself. A pixel
            // outside either one keeps the ground colour.
            if (sx < xSrc || sy < ySrc || sx >= xSrc + cx || sy >= ySrc + cy) continue;
            if (!dib.IsInside({sx, sy})) continue;
            const DWORD v = dib.GetPixelDirect({sx, sy});
            // Both the stored value and its colour are handed over, so the same model serves keys
            // by value and keys by colour.
            if (isKept(v, dib.PixelToColor(v))) continue;
            out[static_cast<std::size_t>(Y) * dc.m_w + X] = Slow(dib, sx, sy);
        }
    }
    return out;
}

auto Opaque = [](DWORD, COLORREF) { return false; };

// --- Palettes and opaque drawing ---------------------------------------------------------------

TEST(DibDraw, TrueColourImageDrawsWithoutPalette) {
    CDibPtr dib = Make(24, 7, 5, 0, 1);
    RecordingDC dc(12, 9);
    EXPECT_TRUE(dib->Draw(&dc, 3, 2, SRCCOPY));
    EXPECT_EQ(dc.m_nSelects, 0);
    EXPECT_EQ(dc.m_nRealizes, 0);
    EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, 3, 2, 7, 5, 0, 0, Opaque));
    EXPECT_EQ(dib->GetPalette(), nullptr);
}

TEST(DibDraw, PaletteBuiltOnceSelectedAroundEachDrawAndRestored) {
    CDibPtr dib = Make(8, 6, 4, 256, 2);
    RecordingDC dc(6, 4);
    // Plays the part of a palette that was selected before drawing and has to be back in place
    // afterwards.
    const CPalette before;
    dc.SelectPalette(&before, FALSE);
    dc.m_nSelects = 0;

    ASSERT_TRUE(dib->Draw(&dc, 0, 0, SRCCOPY));
    const CPalette* pal = dib->GetPalette();
    ASSERT_NE(pal, nullptr);
    ASSERT_EQ(pal->GetEntryCount(), 256);
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD q = dib->GetColorEntry(i);
        const PALETTEENTRY& e = pal->GetEntry(i);
        EXPECT_EQ(e.peRed, q.rgbRed);
        EXPECT_EQ(e.peGreen, q.rgbGreen);
        EXPECT_EQ(e.peBlue, q.rgbBlue);
        EXPECT_EQ(e.peFlags, 0);
    }
    ASSERT_TRUE(dib->Draw(&dc, 0, 0, SRCCOPY));
    // The same address after a second drawing shows that the palette was kept rather than built
    // again.
    EXPECT_EQ(dib->GetPalette(), pal);
    EXPECT_EQ(dc.m_nSelects, 4);  // select and restore, per drawing
    EXPECT_EQ(dc.m_nRealizes, 2);
    // The palette has to be current at the moment each block arrives, not merely selected at some
    // point during the drawing.
    for (const auto& b : dc.m_blocks)
        EXPECT_EQ(b.pPalette, pal);
    EXPECT_EQ(dc.Selected(), &before);
    EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, 0, 0, 6, 4, 0, 0, Opaque));
}

TEST(DibDraw, PaletteCallsWithoutColourTableAndWithCallersPalette) {
    CDibPtr noTable = Make(8, 3, 3, 0, 3);
    // Asking repeatedly must keep giving null; a failed request may not leave a palette behind for
    // the next one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(noTable->GetPalette(nullptr), nullptr);
    EXPECT_EQ(noTable->BuildPalette(), nullptr);
    CPalette mine({PALETTEENTRY{1, 2, 3, 0}});
    EXPECT_EQ(noTable->GetPalette(&mine), nullptr);
    EXPECT_EQ(mine.GetEntryCount(), 1);  // untouched

    CDibPtr dib = Make(4, 3, 3, 10, 4);
    // A palette passed in is filled and handed back, growing here from 1 entry to 10.
    EXPECT_EQ(dib->GetPalette(&mine), &mine);
    EXPECT_EQ(mine.GetEntryCount(), 10);
    EXPECT_EQ(dib->m_pPalette, nullptr);  // the caller's, not the cache
    // BuildPalette gives the caller a palette of its own, separate from the one GetPalette keeps
    // in the picture.
    std::unique_ptr<CPalette> own = dib->BuildPalette();
    ASSERT_TRUE(own);
    EXPECT_NE(own.get(), dib->GetPalette());
    EXPECT_EQ(own->GetEntryCount(), 10);
}

TEST(DibDraw, FreeDropsThePalette) {
    CDibPtr dib = Make(8, 3, 3, 4, 5);
    ASSERT_NE(dib->GetPalette(), nullptr);
    Rng rng{9};
    const CPalette other = RandomPalette(7, rng);
    // Creating the picture anew must drop the kept palette. The old one had 4 entries and the new
    // table has 7, so a stale palette would show in the count.
    ASSERT_TRUE(dib->Create({3, 3}, 8, &other));
    const CPalette* pal = dib->GetPalette();
    ASSERT_NE(pal, nullptr);
    ASSERT_EQ(pal->GetEntryCount(), 7);
    EXPECT_EQ(pal->GetEntry(6).peRed, other.GetEntry(6).peRed);
    // A 24-bit picture has no colour table, so the palette kept from the 8-bit one must not
    // survive either.
    ASSERT_TRUE(dib->Create({3, 3}, 24));
    EXPECT_EQ(dib->GetPalette(), nullptr);
    ASSERT_TRUE(dib->Create({3, 3}, 8, &other));
    ASSERT_NE(dib->GetPalette(), nullptr);
    dib->Free();
    EXPECT_EQ(dib->m_pPalette, nullptr);
}

// The destination corner, the size and the source corner of one DrawRect call, with the result
// expected from it.
struct RectCase {
    int x, y, cx, cy, xSrc, ySrc;
    bool drawn;
};

class DrawRectTest : public ::testing::TestWithParam<RectCase> {};

// The source rectangle is cut to the 20 x 12 picture and the destination moves by whatever was cut
// at the left and top. For {30, 20, 10, 10, -3, -4}, source columns 0 to 6 land in columns 33 to
// 39 and source rows 0 to 5 in rows 24 to 29.
TEST_P(DrawRectTest, ClipsTheSourceAndMovesTheDestination) {
    const RectCase& c = GetParam();
    CDibPtr dib = Make(8, 20, 12, 200, 6);
    RecordingDC dc(60, 40);
    EXPECT_EQ(dib->DrawRect(&dc, c.x, c.y, c.cx, c.cy, c.xSrc, c.ySrc, SRCCOPY), c.drawn);
    EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, c.x, c.y, c.cx, c.cy, c.xSrc, c.ySrc, Opaque));
    // An empty result has to be noticed before the surface is touched, so not even a palette may
    // have been selected.
    if (!c.drawn) {
        EXPECT_TRUE(dc.m_blocks.empty());
        EXPECT_EQ(dc.m_nSelects, 0);
    }
}

// The cases that draw nothing sit close to the limits: source column 20 and row 12 are one past
// the last, and -5 with a width of 5 ends just before column 0. Zero and negative widths count as
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawRectTest,
    ::testing::Values(RectCase{5, 3, 30, 12, -10, 0, true},  // 20 columns from x + 10
                      RectCase{5, 3, 8, 6, 4, 3, true}, RectCase{0, 0, 50, 50, 15, 9, true},
                      RectCase{30, 20, 10, 10, -3, -4, true}, RectCase{2, 2, 5, 5, 20, 0, false},
                      RectCase{2, 2, 5, 5, 0, 12, false}, RectCase{2, 2, 5, 5, -5, 0, false},
                      RectCase{2, 2, 5, 5, 0, -9, false}, RectCase{2, 2, 0, 5, 0, 0, false},
                      RectCase{2, 2, -4, 5, 0, 0, false}));

TEST(DibDraw, SourceColumnsLandTenPixelsRight) {
    CDibPtr dib = Make(24, 20, 1, 0, 7);
    RecordingDC dc(40, 1);
    ASSERT_TRUE(dib->DrawRect(&dc, 2, 0, 30, 1, -10, 0, SRCCOPY));
    ASSERT_EQ(dc.m_blocks.size(), 1u);
    // The block arrives already clipped. Of the 30 columns asked for from -10, source columns 0 to
    // 19 remain, and they start at 2 + 10 = 12 and end at 31.
    EXPECT_EQ(dc.m_blocks[0].x, 12);
    EXPECT_EQ(dc.m_blocks[0].cx, 20);
    EXPECT_EQ(dc.At(12, 0), Slow(*dib, 0, 0));
    EXPECT_EQ(dc.At(31, 0), Slow(*dib, 19, 0));
    EXPECT_EQ(dc.At(11, 0), kGround);
    EXPECT_EQ(dc.At(32, 0), kGround);
}

TEST(DibDraw, RefusesWhatItCannotDraw) {
    CDibPtr dib = Make(8, 4, 4, 16, 8);
    RecordingDC dc(8, 8);
    EXPECT_FALSE(dib->Draw(nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(dib->Draw(&dc, 0, 0, 0x00EE0086));  // SRCPAINT: the surface only copies
    // A picture that was never created has no pixels, so drawing, storing a block and setting a
    // pixel must each return false.
    CDib empty;
    EXPECT_FALSE(empty.Draw(&dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(empty.StoreRgb(0, 0, 1, 1, &kGround, 1));
    EXPECT_FALSE(empty.SetPixelDC({0, 0}, 0, nullptr));
    EXPECT_TRUE(dc.m_blocks.empty());
}

// Bands of rows: a tall image goes to the surface in several blocks, none lost or shifted.
TEST(DibDraw, TallImageDrawnInBands) {
    // At 4 bits two pixels share a byte, so the odd width ends in half a byte and the source
    // column 7 used below starts in the middle of one.
    CDibPtr dib = Make(4, 301, 700, 16, 10);
    // Set before the opaque drawing on purpose: SRCCOPY has to ignore the key and draw value 3
    // like any other.
    dib->SetTransparentPixel(3);
    RecordingDC dc(320, 720);
    ASSERT_TRUE(dib->DrawRect(&dc, 4, 3, 290, 690, 7, 5, SRCCOPY));
    EXPECT_GT(dc.m_blocks.size(), 1u);
    EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, 4, 3, 290, 690, 7, 5, Opaque));

    // The same rectangle with the key in force, so the mask has to advance from band to band
    // together with the pixels.
    RecordingDC dc2(320, 720);
    ASSERT_TRUE(dib->DrawRect(&dc2, 4, 3, 290, 690, 7, 5, kRopTransparent));
    EXPECT_EQ(dc2.m_pixels,
              Expected(*dib, dc2, 4, 3, 290, 690, 7, 5, [](DWORD v, COLORREF) { return v == 3; }));
}

// --- Transparent drawing --------------------------------------------------------------------

TEST(DibDraw, StoredValueKeyKeepsTheSurface) {
    CDibPtr dib = Make(8, 9, 7, 256, 11);
    // Random bytes might hardly contain the key, so a diagonal of zeros guarantees some: (0, 0),
    // (1, 1) and so on, wrapping to (7, 0) and (8, 1).
    for (int i = 0; i < 9; ++i)
        dib->SetPixel({i, i % 7}, 0);
    dib->SetTransparentPixel(0);
    RecordingDC dc(16, 12);
    const CPalette before;
    dc.SelectPalette(&before, FALSE);
    ASSERT_TRUE(dib->Draw(&dc, 2, 3, kRopTransparent));
    EXPECT_EQ(dc.m_pixels,
              Expected(*dib, dc, 2, 3, 9, 7, 0, 0, [](DWORD v, COLORREF) { return v == 0; }));
    EXPECT_EQ(dc.At(2, 3), kGround);  // pixel (0, 0) holds 0
    ASSERT_TRUE(dib->m_pMaskDib);
    EXPECT_EQ(dib->m_pMaskDib->GetBitCount(), 1);
    // In the mask picture a 1 stands for a transparent pixel and is shown as white.
    EXPECT_EQ(dib->m_pMaskDib->GetColorEntry(1).rgbRed, 255);
    EXPECT_EQ(dib->m_pMaskDib->GetPixel({0, 0}), 1u);
    for (const auto& b : dc.m_blocks) {
        EXPECT_TRUE(b.bMasked);
        EXPECT_EQ(b.pPalette, dib->GetPalette());
    }
    EXPECT_EQ(dc.Selected(), &before);
}

// Two table entries of one colour: both are transparent by colour, only one by value.
TEST(DibDraw, ColourKeyMatchesEveryValueOfThatColour) {
    std::vector<PALETTEENTRY> e = {{10, 20, 30, 0}, {1, 2, 3, 0}, {10, 20, 30, 0}, {9, 9, 9, 0}};
    const CPalette pal(e);
    CDibPtr dib = CDib::CreateDib({8, 6}, 8, &pal);
    Rng rng{12};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            dib->SetPixel({x, y}, static_cast<DWORD>(rng.Pick(5)));  // 4 passes through
    dib->SetTransparentColor(RGB(10, 20, 30));
    RecordingDC dc(10, 10);
    ASSERT_TRUE(dib->DrawRect(&dc, 1, 1, 7, 5, 1, 1, kRopTransparent));
    // Values 0 and 2 share this colour, so the model keeps the surface for both by looking at the
    // colour and ignoring the value.
    auto kept = [](DWORD, COLORREF c) { return c == RGB(10, 20, 30); };
    EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, 1, 1, 7, 5, 1, 1, kept));
    // A colour key leaves its mask in m_pMaskBitmap, whereas the stored-value key in the test
    // before used m_pMaskDib.
    EXPECT_TRUE(dib->m_pMaskBitmap);

    CDibPtr rgb = Make(24, 8, 6, 0, 13);
    const COLORREF key = rgb->GetPixelColorDirect({3, 2});
    // A second pixel of the key's colour, away from the one the key was read from.
    rgb->SetPixelColor({5, 5}, key);
    rgb->SetTransparentColor(key);
    RecordingDC dc2(10, 10);
    // Drawn one column to the left of the surface: source column 0 is clipped, and the key pixel
    // (3, 2) lands at (2, 2), where the ground must show.
    ASSERT_TRUE(rgb->DrawTransparent(&dc2, -1, 0, 8, 6, 0, 0));
    EXPECT_EQ(dc2.m_pixels,
              Expected(*rgb, dc2, -1, 0, 8, 6, 0, 0, [&](DWORD, COLORREF c) { return c == key; }));
    EXPECT_EQ(dc2.At(2, 2), kGround);
}

TEST(DibDraw, MasksFollowTheKeyAndTheStoredPixels) {
    CDibPtr dib = Make(8, 10, 8, 6, 14);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
            dib->SetPixel({x, y}, static_cast<DWORD>((x + y) % 6));
    // Each call draws on a fresh surface, so nothing from an earlier key can hide a mistake. An
    // ASSERT inside the lambda leaves just the lambda, and the text passed in what tells which
    // step failed.
    auto drawAndCheck = [&](auto kept, const char* what) {
        RecordingDC dc(12, 10);
        ASSERT_TRUE(dib->Draw(&dc, 1, 1, kRopTransparent)) << what;
        EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, 1, 1, 10, 8, 0, 0, kept)) << what;
    };
    dib->SetTransparentPixel(2);
    drawAndCheck([](DWORD v, COLORREF) { return v == 2; }, "key 2");
    dib->SetTransparentPixel(5);
    // Looked at before the next drawing: changing the key must drop the old mask at once.
    EXPECT_FALSE(dib->m_pMaskDib);
    drawAndCheck([](DWORD v, COLORREF) { return v == 5; }, "key 5");
    const COLORREF c4 = dib->PixelToColor(4);
    dib->SetTransparentColor(c4);
    drawAndCheck([&](DWORD, COLORREF c) { return c == c4; }, "colour of 4");
    const COLORREF c1 = dib->PixelToColor(1);
    dib->SetTransparentColor(c1);
    // The same holds for a new key colour and the other mask.
    EXPECT_FALSE(dib->m_pMaskBitmap);
    drawAndCheck([&](DWORD, COLORREF c) { return c == c1; }, "colour of 1");

    // Pixels stored from a drawing make the mask stale: it is built again.
    const std::uint32_t word = RgbWord(c1);
    std::vector<std::uint32_t> block(3 * 2, word);
    // These six pixels now have the key's colour. Expected reads the picture after the change, so
    // drawing with the old mask would differ.
    ASSERT_TRUE(dib->StoreRgb(0, 0, 3, 2, block.data(), 3));
    drawAndCheck([&](DWORD, COLORREF c) { return c == c1; }, "after StoreRgb");
    // The last pixel of the 10 x 8 picture is changed alone, to show that the single-pixel path
    // also makes the mask stale.
    ASSERT_TRUE(dib->SetPixelDC({9, 7}, c1, nullptr));
    drawAndCheck([&](DWORD, COLORREF c) { return c == c1; }, "after SetPixelDC");

    dib->Free();
    EXPECT_FALSE(dib->m_pMaskBitmap);
    EXPECT_FALSE(dib->m_pMaskDib);
}

TEST(DibDraw, ModeZeroDrawsOpaque) {
    CDibPtr dib = Make(16, 5, 5, 0, 15);
    RecordingDC dc(5, 5);
    // No key has been set on this picture, so the transparent call must fall back to plain drawing
    // and pass no mask.
    ASSERT_TRUE(dib->DrawTransparent(&dc, 0, 0, 5, 5, 0, 0));
    EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, 0, 0, 5, 5, 0, 0, Opaque));
    EXPECT_FALSE(dc.m_blocks.at(0).bMasked);
}

// --- Colour rows per depth --------------------------------------------------------------------

struct DepthCase {
    WORD bits;
    int nColors;  // fewer than the values: the others pass through as colours
};
// gtest finds this overload by the argument's type and uses it to describe the parameter when a
// test fails.
void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.bits << " bits, " << c.nColors << " colours";
}

class DrawDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DrawDepthTest, ColorRowsMatchPixelToColor) {
    const DepthCase& c = GetParam();
    CDibPtr dib = Make(c.bits, 37, 11, c.nColors, 100u + c.bits);
    ASSERT_TRUE(dib);
    Rng rng{c.bits * 7u + 1};
    for (int k = 0; k < 40; ++k) {
        const int l = rng.Pick(37), t = rng.Pick(11);
        // The left and top lie inside the 37 x 11 picture, and the right and bottom are exclusive
        // and at least one further. With l = 36, Pick(1) is 0 and the right edge is 37, so the
        // rectangle is neither empty nor outside.
        const CRect rc(l, t, l + 1 + rng.Pick(37 - l), t + 1 + rng.Pick(11 - t));
        // Three spare words per row keep a known filler, so writing past the rectangle's width is
        // noticed.
        const int stride = rc.Width() + 3;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(stride) * rc.Height(), 0xDEADBEEF);
        dib->ColorRows(rc, out.data(), stride);
        for (int y = 0; y < rc.Height(); ++y) {
            for (int x = 0; x < stride; ++x) {
                const std::uint32_t got = out[static_cast<std::size_t>(y) * stride + x];
                if (x >= rc.Width()) {
                    ASSERT_EQ(got, 0xDEADBEEF) << "padding written";
                    continue;
                }
                ASSERT_EQ(got, Slow(*dib, rc.left + x, rc.top + y))
                    << "bits " << c.bits << " at " << rc.left + x << "," << rc.top + y;
            }
        }
    }
}

TEST_P(DrawDepthTest, StoreRgbStoresWhatSetPixelColorStores) {
    const DepthCase& c = GetParam();
    CDibPtr dib = Make(c.bits, 23, 9, c.nColors, 200u + c.bits);
    ASSERT_TRUE(dib);
    CDibPtr ref = CDib::CloneDib(dib->GetSize(), dib.get());
    // Both pictures must start from identical bytes, because the comparison below covers the whole
    // storage, with row padding and the rows the block does not reach.
    std::memcpy(ref->m_pBits, dib->m_pBits, static_cast<std::size_t>(dib->m_nImageSize));

    // A block hanging over the top-left corner, with a few repeated colours and a garbage
    // fourth byte as a toolkit's 32-bit rows carry it.
    Rng rng{c.bits + 5u};
    std::vector<std::uint32_t> colours(12);
    for (auto& w : colours)
        w = rng.Next() & 0x00FFFFFF;
    // The block covers columns -4 to 25 and rows -2 to 5 of a 23 x 9 picture, so it also hangs
    // over the right edge while rows 6 to 8 stay as they were. The stride of 33 leaves three
    // unused words after each row.
    const int bx = -4, by = -2, bw = 30, bh = 8, stride = 33;
    std::vector<std::uint32_t> block(static_cast<std::size_t>(stride) * bh);
    for (auto& w : block)
        w = (rng.Pick(3) ? colours[static_cast<std::size_t>(rng.Pick(12))] : rng.Next()) |
            0xFF000000;
    ASSERT_TRUE(dib->StoreRgb(bx, by, bw, bh, block.data(), stride));
    // The reference takes the block one pixel at a time. It also visits points outside the picture
    // and relies on SetPixelColor leaving the storage alone there.
    for (int j = 0; j < bh; ++j)
        for (int i = 0; i < bw; ++i)
            ref->SetPixelColor({bx + i, by + j},
                               ColorOfRgbWord(block[static_cast<std::size_t>(j) * stride + i]));
    EXPECT_EQ(std::memcmp(dib->m_pBits, ref->m_pBits, static_cast<std::size_t>(dib->m_nImageSize)),
              0);

    // Both blocks miss the picture by a hair: one starts at column 23, just past the last, the
    // other ends at column -1. The comparison that follows shows that a refused block stores
    // nothing.
    EXPECT_FALSE(dib->StoreRgb(23, 0, 5, 5, block.data(), stride));
    EXPECT_FALSE(dib->StoreRgb(-5, 0, 5, 5, block.data(), stride));
    EXPECT_EQ(std::memcmp(dib->m_pBits, ref->m_pBits, static_cast<std::size_t>(dib->m_nImageSize)),
              0);
}

TEST_P(DrawDepthTest, DrawShowsEveryPixel) {
    const DepthCase& c = GetParam();
    CDibPtr dib = Make(c.bits, 13, 6, c.nColors, 300u + c.bits);
    ASSERT_TRUE(dib);
    RecordingDC dc(15, 8);
    // At (1, 2) the 13 x 6 picture leaves a column free on each side and two rows above, so a
    // shifted drawing would spill into the ground.
    ASSERT_TRUE(dib->Draw(&dc, 1, 2, SRCCOPY));
    EXPECT_EQ(dc.m_pixels, Expected(*dib, dc, 1, 2, 13, 6, 0, 0, Opaque));
}

INSTANTIATE_TEST_SUITE_P(Depths, DrawDepthTest,
                         ::testing::Values(DepthCase{1, 2}, DepthCase{1, 1}, DepthCase{4, 16},
                                           DepthCase{4, 9}, DepthCase{8, 256}, DepthCase{8, 100},
                                           DepthCase{8, 0}, DepthCase{16, 0}, DepthCase{16, 4},
                                           DepthCase{24, 0}, DepthCase{32, 0}, DepthCase{2, 3},
                                           DepthCase{12, 50}, DepthCase{12, 0}),
                         [](const auto& info) {
                             // Gives names such as Bits8Colors100. A depth may appear several
                             // times, so the colour count is needed to keep them distinct.
                             return "Bits" + std::to_string(info.param.bits) + "Colors" +
                                    std::to_string(info.param.nColors);
                         });

// More distinct colours than the memo has slots: collisions must still give the nearest entry.
TEST(DibStoreRgb, ManyColoursIntoAPaletteImage) {
    CDibPtr dib = Make(8, 100, 60, 256, 16);
    CDibPtr ref = CDib::CloneDib(dib->GetSize(), dib.get());
    std::vector<std::uint32_t> block(100 * 60);
    Rng rng{17};
    for (auto& w : block)
        w = rng.Next() & 0x00FFFFFF;
    // The block holds 6000 random colours, and each must end up in the same table entry that
    // setting the pixel singly would choose.
    ASSERT_TRUE(dib->StoreRgb(0, 0, 100, 60, block.data(), 100));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ref->SetPixelColor({x, y},
                               ColorOfRgbWord(block[static_cast<std::size_t>(y) * 100 + x]));
    EXPECT_EQ(std::memcmp(dib->m_pBits, ref->m_pBits, static_cast<std::size_t>(dib->m_nImageSize)),
              0);
}

TEST(DibSetPixelDC, NearestEntryWithoutSurface) {
    std::vector<PALETTEENTRY> e = {{0, 0, 0, 0}, {200, 0, 0, 0}, {0, 0, 200, 0}};
    const CPalette pal(e);
    CDibPtr dib = CDib::CreateDib({4, 4}, 4, &pal);
    RecordingDC dc(4, 4);
    // RGB(180, 10, 20) is nearest to entry 1: its squared distance to (200, 0, 0) is 400 + 100 +
    // 400 = 900, against 32900 to black. In the next call RGB(0, 10, 250) is 2600 from entry 2 and
    // goes there.
    EXPECT_TRUE(dib->SetPixelDC({1, 2}, RGB(180, 10, 20), nullptr));
    EXPECT_TRUE(dib->SetPixelDC({3, 3}, RGB(0, 10, 250), &dc));
    EXPECT_EQ(dib->GetPixel({1, 2}), 1u);
    EXPECT_EQ(dib->GetPixel({3, 3}), 2u);
    // One column past the right edge and one row above the top: both are refused.
    EXPECT_FALSE(dib->SetPixelDC({4, 0}, RGB(200, 0, 0), nullptr));
    EXPECT_FALSE(dib->SetPixelDC({0, -1}, RGB(200, 0, 0), nullptr));
    // Passing a surface does not make SetPixelDC draw on it; the pixel goes into the picture
    // alone.
    EXPECT_TRUE(dc.m_blocks.empty());
}

}  // namespace
