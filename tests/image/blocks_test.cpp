// Clipping, filling and copying rectangles, checked against a per-pixel model.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "image/dib.h"

namespace {

// Xorshift generator, so a fixed seed replays the same cases on each run. The seed must not be
// zero: a zero state stays zero through all three shifts and would yield nothing but zeros.
struct Rng {
    DWORD s;
    DWORD Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Returns 0 to n - 1; n must be positive, since zero would divide by zero.
    int Pick(int n) { return static_cast<int>(Next() % static_cast<DWORD>(n)); }
    template <class T, std::size_t N>
    T Of(const T (&values)[N]) {
        // The array length comes from the type, so the index stays in range. Listing a value
        // twice, as the case tables below do with 0, doubles its chance of being drawn.
        return values[Pick(static_cast<int>(N))];
    }
};

// Takes the whole pixel memory, row padding included, so comparing two results also catches writes
// outside the visible pixels.
std::vector<BYTE> Bytes(const CDib& dib) {
    return std::vector<BYTE>(dib.m_pBits, dib.m_pBits + dib.m_nImageSize);
}

// Every byte of the pixel memory, padding included, so that stray writes show.
void Scramble(CDib& dib, Rng& rng) {
    for (int i = 0; i < dib.m_nImageSize; ++i)
        dib.m_pBits[i] = static_cast<BYTE>(rng.Next());
}

// Takes a snapshot for the model to work on. The clone supplies format and colours, and the memcpy
// brings the stored bytes over exactly, padding too. The clone must carry the source's colour
// table, because ModelBlt calls PixelToColor on such a snapshot.
CDibPtr Copy(const CDib& dib) {
    CDibPtr copy = CDib::CloneDib(dib.GetSize(), &dib);
    EXPECT_TRUE(copy);
    if (copy) std::memcpy(copy->m_pBits, dib.m_pBits, static_cast<std::size_t>(dib.m_nImageSize));
    return copy;
}

// A failed creation is recorded as a non-fatal failure and null is returned, so callers check the
// pointer themselves before using it.
CDibPtr Make(WORD bits, int w, int h, const CPalette* pal = nullptr) {
    CDibPtr dib = CDib::CreateDib(CSize(w, h), bits, pal);
    EXPECT_TRUE(dib);
    return dib;
}

::testing::AssertionResult SameBytes(const CDib& actual, const CDib& expected,
                                     const std::string& what) {
    const std::vector<BYTE> a = Bytes(actual), e = Bytes(expected);
    if (a == e) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < a.size() && i < e.size() && a[i] == e[i])
        ++i;
    // Rows are stored bottom-up, so the stored row number is turned round to name the picture row.
    // With height 5 and stride 40, byte 85 lies in stored row 2, which is picture row 5 - 1 - 2 =
    // 2, at byte 5.
    const int stride = expected.m_nStride;
    std::ostringstream os;
    os << what << ": first differing byte " << i << " (picture row "
       << expected.GetHeight() - 1 - static_cast<int>(i) / stride << ", byte "
       << static_cast<int>(i) % stride << " of the row): got " << int(a[i]) << ", want "
       << int(e[i]);
    return ::testing::AssertionFailure() << os.str();
}

// The rectangle (x, y, cx, cy), widened to 64 bits so that huge sizes do not overflow.
bool InRect(std::int64_t px, std::int64_t py, int x, int y, int cx, int cy) {
    // The right and bottom edges are exclusive, so a zero or negative size contains no pixel.
    return px >= x && px < static_cast<std::int64_t>(x) + cx && py >= y &&
           py < static_cast<std::int64_t>(y) + cy;
}

// Visits each pixel of the image and asks whether it is inside, instead of clipping the rectangle,
// so it shares no clipping arithmetic with the Fill it checks.
void ModelFill(CDib& dib, DWORD value, int x, int y, int cx, int cy) {
    // Width and height fall back separately, and to the full image size rather than to what
    // remains right of x. With x = 7 and cx = 0 on 37 pixels the rectangle is 7 to 43, of which 7
    // to 36 are filled.
    if (cx <= 0) cx = dib.GetWidth();
    if (cy <= 0) cy = dib.GetHeight();
    for (int py = 0; py < dib.GetHeight(); ++py)
        for (int px = 0; px < dib.GetWidth(); ++px)
            if (InRect(px, py, x, y, cx, cy)) dib.SetPixelDirect(CPoint(px, py), value);
}

// What Blt must leave: each pixel of the requested rectangle that lies in both images is
// copied, unless the source's transparency mode skips it. Returns whether any pixel qualified.
bool ModelBlt(CDib& dst, int x, int y, const CDib& src, int xs, int ys, int cx, int cy, int mode,
              DWORD key, COLORREF keyColour) {
    // Only when both sizes are zero or negative does the whole source count. If just one is, the
    // rectangle stays empty, no pixel qualifies and the expected result is FALSE.
    if (cx <= 0 && cy <= 0) {
        cx = src.GetWidth();
        cy = src.GetHeight();
    }
    bool any = false;
    for (int py = 0; py < dst.GetHeight(); ++py) {
        for (int px = 0; px < dst.GetWidth(); ++px) {
            // This test must come before the subtractions below. Once it passes, px - x lies
            // between 0 and cx - 1 and fits an int, even when the cases use INT_MIN as an origin.
            if (!InRect(px, py, x, y, cx, cy)) continue;
            const std::int64_t sx = static_cast<std::int64_t>(xs) + (px - x);
            const std::int64_t sy = static_cast<std::int64_t>(ys) + (py - y);
            if (sx < 0 || sy < 0 || sx >= src.GetWidth() || sy >= src.GetHeight()) continue;
            // Set before the key tests, so a copy whose pixels are all transparent still counts as
            // done: Blt must return TRUE although nothing changes.
            any = true;
            const DWORD v = src.GetPixelDirect(CPoint(static_cast<int>(sx), static_cast<int>(sy)));
            // Mode 1 compares the stored value, mode 2 the colour it stands for. With a table
            // where indices 0 and 2 share a colour, key 0 skips only index 0, while the colour key
            // skips both.
            if (mode == 1 && v == key) continue;
            if (mode == 2 && src.PixelToColor(v) == keyColour) continue;
            // The stored value goes across unchanged. It is not matched to the destination's own
            // colours.
            dst.SetPixelDirect(CPoint(px, py), v);
        }
    }
    return any;
}

// A request as passed to Fill or Blt, before any clipping, so sizes may be zero or negative and
// the origin may lie outside the image.
struct Rect {
    int x, y, cx, cy;
};

std::string Describe(const char* op, const Rect& r, int xs = 0, int ys = 0) {
    std::ostringstream os;
    os << op << " at (" << r.x << ", " << r.y << ") size (" << r.cx << ", " << r.cy << ") from ("
       << xs << ", " << ys << ")";
    return os.str();
}

// At 1 bit a row holds 37 bits in 8 bytes, because rows are padded to 32 bits. The 27 spare bits
// are compared as well and must survive each call.
constexpr int kW = 37, kH = 5;    // destination: odd width, not a whole number of bytes
constexpr int kSW = 29, kSH = 6;  // source: another size

// Rectangles of every bit phase at 1 and 4 bits, and widths around byte boundaries.
std::vector<std::pair<Rect, CPoint>> PhaseCases() {
    // Gives 8 x 8 x 9 = 576 cases, none of which needs clipping: the furthest destination column
    // used is 27 of 37 and the furthest source column 27 of 29. Widths 8 and 9 have bit 8 set and
    // so start 8 pixels further right, which keeps the 1-bit phase but moves the start by one
    // byte.
    std::vector<std::pair<Rect, CPoint>> cases;
    for (int xd = 0; xd < 8; ++xd)
        for (int xs = 0; xs < 8; ++xs)
            for (int cx : {1, 2, 3, 5, 8, 9, 16, 17, 21})
                cases.push_back({Rect{xd + (cx & 8), 1, cx, 3}, CPoint(xs, 2)});
    return cases;
}

// Rectangles hanging over every edge, negative origins, zero, negative and huge sizes.
std::vector<std::pair<Rect, CPoint>> EdgeCases(Rng& rng) {
    // Mixes the coordinate lists at random rather than trying each combination. INT_MIN and
    // INT_MAX are there to expose sums such as x + cx that overflow in 32 bits.
    const int xs[] = {INT_MIN, -40, -9, -1, 0, 1, 7, 20, 33, 36, 37, 50, INT_MAX};
    const int ys[] = {INT_MIN, -7, -1, 0, 2, 4, 5, 9};
    const int cxs[] = {INT_MIN, -3, -1, 0, 0, 1, 4, 17, 29, 37, 40, INT_MAX};
    const int cys[] = {-1, 0, 0, 1, 3, 5, 6, INT_MAX};
    const int sxs[] = {-30, -5, -1, 0, 0, 3, 12, 28, 29, 40};
    const int sys[] = {-6, -2, 0, 0, 1, 5, 6};
    std::vector<std::pair<Rect, CPoint>> cases;
    for (int i = 0; i < 700; ++i)
        cases.push_back({Rect{rng.Of(xs), rng.Of(ys), rng.Of(cxs), rng.Of(cys)},
                         CPoint(rng.Of(sxs), rng.Of(sys))});
    return cases;
}

// Runs each test below once per pixel depth. The fixture builds images suited to the depth and
// checks each Blt by applying ModelBlt to a snapshot and comparing all bytes.
class BlockGridTest : public ::testing::TestWithParam<WORD> {
protected:
    WORD Bits() const { return GetParam(); }
    // The remainder test adds 12 bits to the depths with a table; 16, 24 and 32 bits have none.
    bool HasTable() const { return Bits() <= 8 || Bits() % 8 != 0; }

    // Palette depths get a table in which several indices share a colour, so that a colour key
    // matches more than one stored value; 8 and 12 bits also hold values beyond the table.
    CPalette SourcePalette() const {
        const COLORREF c[] = {RGB(10, 20, 30), RGB(200, 0, 0), RGB(10, 20, 30),
                              RGB(0, 0, 99),   RGB(200, 0, 0), RGB(1, 1, 1)};
        // With six entries, indices 0 and 2 share one colour and 1 and 4 another. With four only 0
        // and 2 do, and at 1 bit the two colours differ, so there a colour key matches a single
        // index.
        const int n = Bits() == 1 ? 2 : Bits() == 2 ? 4 : 6;
        std::vector<PALETTEENTRY> e;
        for (int i = 0; i < n; ++i)
            e.push_back({GetRValue(c[i]), GetGValue(c[i]), GetBValue(c[i]), 0});
        return CPalette(e);
    }

    // A source whose pixels come from a small pool, so that keys match often; 16 and 32 bits
    // add values that differ only in the bits the colour ignores.
    CDibPtr MakeSource(Rng& rng, int w, int h) {
        CPalette pal = SourcePalette();
        CDibPtr src = Make(Bits(), w, h, HasTable() ? &pal : nullptr);
        if (!src) return src;
        // Comes before the pixels are set, so that the padding also holds random bytes. Each
        // visible pixel is then overwritten.
        Scramble(*src, rng);
        std::vector<DWORD> pool;
        for (int i = 0; i < 4; ++i)
            pool.push_back(rng.Next());
        // The new value differs from pool[0] only in the top bit, so a value key tells the two
        // apart while a colour key treats them alike. The next line does the same with the top
        // byte at 32 bits.
        if (Bits() == 16) pool.push_back(pool[0] ^ 0x8000);
        if (Bits() == 32) pool.push_back(pool[0] ^ 0xAB000000);
        // Index 8 lies past the six entries SourcePalette supplies, while 1 and 3 fall inside them
        // when there are at least four.
        if (HasTable()) pool.push_back(1), pool.push_back(3), pool.push_back(8);
        // About one pixel in three is fully random and the rest come from the pool, so a key taken
        // from some pixel usually matches many others.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src->SetPixelDirect(
                    CPoint(x, y), rng.Pick(3) == 0 ? rng.Next() : pool[rng.Pick(int(pool.size()))]);
        return src;
    }

    // Gets no palette, even at depths where the source has one, since the model copies stored
    // values only. The random content makes both missed and stray writes visible.
    CDibPtr MakeDest(Rng& rng) {
        CDibPtr dst = Make(Bits(), kW, kH);
        if (dst) Scramble(*dst, rng);
        return dst;
    }

    // One Blt call against the model; the source's mode and keys are set by the caller.
    void CheckBlt(CDib& dst, CDib& src, const Rect& r, const CPoint& s, int mode, DWORD key,
                  COLORREF keyColour, const char* what) {
        // Both snapshots must be taken before Blt runs. The model reads from srcBefore, so when
        // source and destination are one image it still sees the original pixels, which is the
        // result an overlapping copy has to give.
        CDibPtr expected = Copy(dst);
        CDibPtr srcBefore = Copy(src);
        ASSERT_TRUE(expected && srcBefore);
        const bool any =
            ModelBlt(*expected, r.x, r.y, *srcBefore, s.x, s.y, r.cx, r.cy, mode, key, keyColour);
        const std::string d = std::string(what) + " " + Describe("Blt", r, s.x, s.y);
        EXPECT_EQ(dst.Blt(r.x, r.y, &src, s.x, s.y, r.cx, r.cy), any ? TRUE : FALSE) << d;
        ASSERT_TRUE(SameBytes(dst, *expected, d));
        // In a self-copy the source is meant to change, and the check above has already covered
        // it.
        if (&src != &dst) {
            ASSERT_TRUE(SameBytes(src, *srcBefore, d + " (source)"));
        }
    }

    // Mode 0 sets no key and relies on a newly created source being opaque. The destination is not
    // reset between cases, so each one starts from what the previous one left.
    void RunBlts(int mode) {
        Rng rng{0x1234567u + Bits() * 77u + static_cast<DWORD>(mode)};
        CDibPtr src = MakeSource(rng, kSW, kSH);
        CDibPtr dst = MakeDest(rng);
        ASSERT_TRUE(src && dst);
        std::vector<std::pair<Rect, CPoint>> cases = PhaseCases();
        for (auto& c : EdgeCases(rng))
            cases.push_back(c);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Every fifth case uses a key that the source seldom or never holds. At depths below
            // 32 bits no pixel can equal 0xFFFFFFFF, and RGB(3, 4, 5) is not in the test palette.
            DWORD key = 0;
            COLORREF keyColour = 0;
            const CPoint probe(rng.Pick(kSW), rng.Pick(kSH));
            if (mode == 1) {
                key = i % 5 == 4 ? 0xFFFFFFFFu : src->GetPixelDirect(probe);
                src->SetTransparentPixel(key);
            } else if (mode == 2) {
                keyColour = i % 5 == 4 ? RGB(3, 4, 5) : src->GetPixelColorDirect(probe);
                src->SetTransparentColor(keyColour);
            }
            CheckBlt(*dst, *src, cases[i].first, cases[i].second, mode, key, keyColour,
                     mode == 0   ? "opaque"
                     : mode == 1 ? "by value"
                                 : "by colour");
            // A failed ASSERT inside CheckBlt leaves only that function, so the loop has to stop
            // here or it would go on with images that already differ.
            if (HasFatalFailure()) return;
            // After many copies the destination is largely made of source values, and a pixel
            // wrongly left alone could match by chance. Fresh random bytes prevent that.
            if (i % 50 == 0) Scramble(*dst, rng);
        }
    }
};

TEST_P(BlockGridTest, Fill) {
    Rng rng{0xC0FFEEu + Bits()};
    CDibPtr dst = MakeDest(rng);
    ASSERT_TRUE(dst);
    std::vector<std::pair<Rect, CPoint>> cases = PhaseCases();
    for (auto& c : EdgeCases(rng))
        cases.push_back(c);
    // Fill must return TRUE in each case, even when clipping leaves nothing, unlike Blt, which
    // then returns FALSE. Zero is chosen on purpose in about a quarter of the cases so that
    // clearing is tested as well as setting.
    for (const auto& c : cases) {
        const Rect& r = c.first;
        // Values beyond the depth's bits must be cut to it, never spill into neighbours.
        const DWORD value = rng.Pick(4) == 0 ? 0 : rng.Next();
        CDibPtr expected = Copy(*dst);
        ASSERT_TRUE(expected);
        ModelFill(*expected, value, r.x, r.y, r.cx, r.cy);
        const std::string d = Describe("Fill", r) + " value " + std::to_string(value);
        EXPECT_EQ(dst->Fill(value, r.x, r.y, r.cx, r.cy), TRUE) << d;
        ASSERT_TRUE(SameBytes(*dst, *expected, d));
    }
}

TEST_P(BlockGridTest, BltOpaque) {
    RunBlts(0);
}
TEST_P(BlockGridTest, BltByStoredValue) {
    RunBlts(1);
}
TEST_P(BlockGridTest, BltByColour) {
    RunBlts(2);
}

// Onto an overlapping part of itself, in every direction and every mode.
TEST_P(BlockGridTest, BltOntoItself) {
    Rng rng{0xABCDEFu + Bits()};
    // The image is 37 by 8 pixels. The source origin lies at most 4 columns and 2 rows from the
    // destination, so most larger rectangles overlap themselves.
    CDibPtr img = MakeSource(rng, kW, kH + 3);
    ASSERT_TRUE(img);
    for (int i = 0; i < 400; ++i) {
        const int mode = i % 3;
        const Rect r{rng.Pick(kW + 4) - 2, rng.Pick(kH + 5) - 2, rng.Pick(kW + 2),
                     rng.Pick(kH + 4)};
        const CPoint s(r.x + rng.Pick(9) - 4, r.y + rng.Pick(5) - 2);
        DWORD key = 0;
        COLORREF keyColour = 0;
        const CPoint probe(rng.Pick(kW), rng.Pick(kH));
        // The same image serves all three modes in turn, so the key left by the previous round has
        // to be switched off explicitly.
        if (mode == 0) img->m_nTransparentMode = 0;
        if (mode == 1) img->SetTransparentPixel(key = img->GetPixelDirect(probe));
        if (mode == 2) img->SetTransparentColor(keyColour = img->GetPixelColorDirect(probe));
        CheckBlt(*img, *img, r, s, mode, key, keyColour, "self");
        if (HasFatalFailure()) return;
        // Repeated self-copies by small offsets smear the picture into repeating patterns that
        // would hide a wrong copy order. Only the bytes are replaced; the image object and its
        // colour table stay. Both images have the same size and depth, so the byte counts agree.
        if (i % 40 == 0) {
            CDibPtr fresh = MakeSource(rng, kW, kH + 3);
            ASSERT_TRUE(fresh);
            std::memcpy(img->m_pBits, fresh->m_pBits, static_cast<std::size_t>(img->m_nImageSize));
        }
    }
}

// The second lambda turns the depth into the test's suffix, such as 12bits, so a failure names its
// depth directly.
INSTANTIATE_TEST_SUITE_P(Depths, BlockGridTest, ::testing::Values(1, 2, 4, 8, 12, 16, 24, 32),
                         [](const auto& info) { return std::to_string(info.param) + "bits"; });

// --- Worked examples ------------------------------------------------------------------------

TEST(ClipRectTest, Table) {
    // Each row clips against a 5 by 5 image. In the first, x = -3 becomes 0, the width drops from
    // 10 to 7 and is then cut to 5, and pOther moves right by the same 3, from 100 to 103. Cutting
    // at the right or bottom leaves pOther alone.
    struct {
        CPoint pt;
        CSize size;
        BOOL result;
        CPoint ptOut;
        CSize sizeOut;
        CPoint otherOut;  // pOther starts at (100, 200)
    } cases[] = {
        {{-3, 2}, {10, 10}, TRUE, {0, 2}, {5, 3}, {103, 200}},
        {{5, 0}, {1, 1}, FALSE, {5, 0}, {0, 1}, {100, 200}},
        {{0, 0}, {5, 5}, TRUE, {0, 0}, {5, 5}, {100, 200}},
        {{-1, -2}, {7, 7}, TRUE, {0, 0}, {5, 5}, {101, 202}},
        {{4, 4}, {3, 3}, TRUE, {4, 4}, {1, 1}, {100, 200}},
        {{1, 1}, {2, 2}, TRUE, {1, 1}, {2, 2}, {100, 200}},
        {{-2, 0}, {2, 2}, FALSE, {0, 0}, {0, 2}, {102, 200}},
        {{1, 1}, {3, 0}, FALSE, {1, 1}, {3, 0}, {100, 200}},
    };
    CDibPtr dib = Make(8, 5, 5);
    ASSERT_TRUE(dib);
    for (const auto& c : cases) {
        CPoint pt = c.pt, other(100, 200);
        CSize size = c.size;
        EXPECT_EQ(dib->ClipRect(pt, size, &other), c.result) << c.pt.x << "," << c.pt.y;
        // Point and size are compared only when something is left, so in the FALSE rows those
        // columns are not checked. pOther is checked regardless: the row starting at x = -2 with
        // width 2 ends empty, yet still moves it to 102.
        if (c.result) {
            EXPECT_EQ(pt, c.ptOut) << c.pt.x << "," << c.pt.y;
            EXPECT_EQ(size, c.sizeOut) << c.pt.x << "," << c.pt.y;
        }
        EXPECT_EQ(other, c.otherOut) << c.pt.x << "," << c.pt.y;
        // Repeats the call on fresh copies, as the first one changed its arguments, to show that
        // pOther may be null.
        CPoint pt2 = c.pt;
        CSize size2 = c.size;
        EXPECT_EQ(dib->ClipRect(pt2, size2, nullptr), c.result);
    }
}

TEST(FillTest, ExactBytes) {
    // Each row lists the full stored row with padding, and its zeros rely on a new image starting
    // cleared. At 1 bit, pixels 3 to 12 give 0x1F and 0xF8, since the leftmost pixel is the
    // highest bit. At 4 bits 0x3A is cut to 0xA, but at 1 bit the value 2 still sets the pixels.
    struct {
        WORD bits;
        int w;
        DWORD value;
        Rect r;
        std::vector<BYTE> row;
    } cases[] = {
        {4, 8, 7, {1, 0, 4, 1}, {0x07, 0x77, 0x70, 0x00}},
        {4, 8, 0x3A, {0, 0, 3, 1}, {0xAA, 0xA0, 0x00, 0x00}},
        {1, 16, 1, {3, 0, 10, 1}, {0x1F, 0xF8, 0x00, 0x00}},
        {1, 16, 1, {2, 0, 3, 1}, {0x38, 0x00, 0x00, 0x00}},
        {1, 40, 2, {7, 0, 18, 1}, {0x01, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00}},
        {1, 16, 1, {0, 0, 0, 1}, {0xFF, 0xFF, 0x00, 0x00}},  // cx 0: the full width
        {16, 2, 0xABCD1234, {1, 0, 1, 1}, {0x00, 0x00, 0x34, 0x12}},
        {24, 1, 0xFF030201, {0, 0, 1, 1}, {0x01, 0x02, 0x03, 0x00}},
    };
    for (const auto& c : cases) {
        CDibPtr dib = Make(c.bits, c.w, 1);
        ASSERT_TRUE(dib);
        EXPECT_TRUE(dib->Fill(c.value, c.r.x, c.r.y, c.r.cx, c.r.cy));
        EXPECT_EQ(Bytes(*dib), c.row) << Describe("Fill", c.r) << " bits " << c.bits;
    }
    CDibPtr dib = Make(1, 8, 8);
    ASSERT_TRUE(dib);
    EXPECT_TRUE(dib->Fill(1, 8, 0, 3, 3));  // nothing left after clipping still succeeds
    EXPECT_EQ(Bytes(*dib), std::vector<BYTE>(32, 0));
}

// Gives the pixels consecutive values in picture order, top row first, so at 8 bits a copied pixel
// shows where it came from as long as the numbers stay below 256.
CDibPtr Numbered(WORD bits, int w, int h, int base = 1) {
    CDibPtr dib = Make(bits, w, h);
    if (dib)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dib->SetPixelDirect(CPoint(x, y), static_cast<DWORD>(base + y * w + x));
    return dib;
}

TEST(BltTest, RefusedCopiesChangeNothing) {
    // The first three rows pair different depths, the next three have just one usable size, and
    // the rest are clipped away. In the last, clipping 2 columns off the left leaves width 1 and
    // moves the source from 5 to 7, past its 6 columns.
    struct {
        WORD dstBits, srcBits;
        Rect r;
        CPoint s;
    } cases[] = {
        {8, 24, {0, 0, 0, 0}, {0, 0}}, {16, 12, {0, 0, 0, 0}, {0, 0}},
        {4, 1, {0, 0, 2, 2}, {0, 0}},  {8, 8, {0, 0, 0, 5}, {0, 0}},
        {8, 8, {0, 0, 5, 0}, {0, 0}},  {8, 8, {0, 0, -1, 3}, {0, 0}},
        {8, 8, {6, 0, 2, 2}, {0, 0}},  {8, 8, {0, -4, 3, 4}, {0, 0}},
        {8, 8, {0, 0, 3, 3}, {6, 0}},  {8, 8, {0, 0, 3, 3}, {-3, 0}},
        {8, 8, {-2, 0, 3, 3}, {5, 0}},  // the destination clip moves the source out
    };
    for (const auto& c : cases) {
        // At 8 bits the destination holds 100 to 129 and the source 1 to 30, so even one copied
        // pixel would change the bytes.
        CDibPtr dst = Numbered(c.dstBits, 6, 5, 100);
        CDibPtr src = Numbered(c.srcBits, 6, 5, 1);
        ASSERT_TRUE(dst && src);
        const std::vector<BYTE> before = Bytes(*dst);
        EXPECT_FALSE(dst->Blt(c.r.x, c.r.y, src.get(), c.s.x, c.s.y, c.r.cx, c.r.cy))
            << Describe("Blt", c.r, c.s.x, c.s.y) << " " << c.srcBits << " into " << c.dstBits;
        EXPECT_EQ(Bytes(*dst), before);
    }
}

TEST(BltTest, WholeImageAndOffsetCopy) {
    CDibPtr src = Numbered(8, 6, 5, 1);
    CDibPtr dst = Numbered(8, 6, 5, 100);
    ASSERT_TRUE(src && dst);
    EXPECT_TRUE(dst->Blt(0, 0, src.get(), 0, 0, 0, 0));
    EXPECT_EQ(Bytes(*dst), Bytes(*src));

    dst = Numbered(8, 6, 5, 100);
    ASSERT_TRUE(dst);
    // Zero sizes mean the whole 6 by 5 source, which is clipped to 4 by 3 here. Pixel (2, 2)
    // becomes 1, while (1, 2) keeps 113.
    EXPECT_TRUE(dst->Blt(2, 2, src.get(), 0, 0, 0, 0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const DWORD want = x >= 2 && y >= 2 ? src->GetPixel(CPoint(x - 2, y - 2))
                                                : static_cast<DWORD>(100 + y * 6 + x);
            EXPECT_EQ(dst->GetPixel(CPoint(x, y)), want) << x << "," << y;
        }
}

TEST(BltTest, OneBitPhasesGiveSamePixels) {
    Rng rng{42};
    CDibPtr src = Make(1, 40, 3);
    ASSERT_TRUE(src);
    Scramble(*src, rng);
    CDibPtr same = Make(1, 40, 3), other = Make(1, 40, 3);
    ASSERT_TRUE(same && other);
    // Start columns 11 and 3 both lie 3 bits into a byte, so whole bytes line up. Column 4 does
    // not, so the bits have to be shifted. Both ways must deliver the same 21 pixels.
    EXPECT_TRUE(same->Blt(11, 0, src.get(), 3, 0, 21, 3));  // equal bit phase
    EXPECT_TRUE(other->Blt(4, 0, src.get(), 3, 0, 21, 3));  // different phase
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 21; ++i) {
            const DWORD want = src->GetPixel(CPoint(3 + i, y));
            EXPECT_EQ(same->GetPixel(CPoint(11 + i, y)), want) << i << "," << y;
            EXPECT_EQ(other->GetPixel(CPoint(4 + i, y)), want) << i << "," << y;
        }
}

// Zero is a valid key and must not be taken for "no key": the zeros leave the 9s standing and the
// 5s are copied.
TEST(BltTest, KeyZeroCopiesOnlyOtherValues) {
    CDibPtr src = Make(8, 4, 1), dst = Make(8, 4, 1);
    ASSERT_TRUE(src && dst);
    const BYTE row[] = {0, 5, 0, 5};
    std::memcpy(src->m_pBits, row, 4);
    std::memset(dst->m_pBits, 9, 4);
    src->SetTransparentPixel(0);
    EXPECT_TRUE(dst->Blt(0, 0, src.get()));
    EXPECT_EQ(Bytes(*dst), (std::vector<BYTE>{9, 5, 9, 5}));
}

TEST(BltTest, OverlappingSelfCopyBothWays) {
    // In the rightward case a plain left-to-right copy would read pixels it had already
    // overwritten and give 1, 2, 1, 2, 1, 2, 1, 8. The leftward case fails in the same way if
    // copied right to left.
    struct {
        Rect r;
        CPoint s;
        std::vector<BYTE> row;
    } rowCases[] = {
        {{2, 0, 5, 1}, {0, 0}, {1, 2, 1, 2, 3, 4, 5, 8}},  // rightward
        {{0, 0, 5, 1}, {2, 0}, {3, 4, 5, 6, 7, 6, 7, 8}},  // leftward
    };
    for (const auto& c : rowCases) {
        CDibPtr img = Numbered(8, 8, 1);
        ASSERT_TRUE(img);
        EXPECT_TRUE(img->Blt(c.r.x, c.r.y, img.get(), c.s.x, c.s.y, c.r.cx, c.r.cy));
        EXPECT_EQ(Bytes(*img), c.row) << Describe("Blt", c.r, c.s.x, c.s.y);
    }
    // Vertically: the source below the destination and above it.
    for (int dy : {-1, 1}) {
        CDibPtr img = Numbered(8, 1, 6);
        ASSERT_TRUE(img);
        // Moves four rows by one. With dy = 1 the column 1 to 6 becomes 1, 1, 2, 3, 4, 6, and with
        // dy = -1 it becomes 2, 3, 4, 5, 5, 6.
        const int ys = dy < 0 ? 1 : 0, yd = ys + dy;
        EXPECT_TRUE(img->Blt(0, yd, img.get(), 0, ys, 1, 4));
        for (int y = 0; y < 6; ++y) {
            const bool copied = y >= yd && y < yd + 4;
            EXPECT_EQ(img->GetPixel(CPoint(0, y)), static_cast<DWORD>(copied ? y - dy + 1 : y + 1))
                << "dy " << dy << " y " << y;
        }
    }
}

TEST(TransparencyTest, SettersAndGetters) {
    CDibPtr dib = Make(8, 2, 2);
    ASSERT_TRUE(dib);
    // Only one kind of key is active at a time, and the getter of the other kind returns 0. As 0
    // is also a valid key, m_nTransparentMode is what tells whether a key is set.
    EXPECT_EQ(dib->GetTransparentPixel(), 0u);
    EXPECT_EQ(dib->GetTransparentColor(), 0u);
    dib->SetTransparentPixel(7);
    EXPECT_EQ(dib->m_nTransparentMode, 1);
    EXPECT_EQ(dib->GetTransparentPixel(), 7u);
    EXPECT_EQ(dib->GetTransparentColor(), 0u);
    dib->SetTransparentColor(RGB(1, 2, 3));
    EXPECT_EQ(dib->m_nTransparentMode, 2);
    EXPECT_EQ(dib->GetTransparentPixel(), 0u);
    EXPECT_EQ(dib->GetTransparentColor(), RGB(1, 2, 3));
}

}  // namespace
