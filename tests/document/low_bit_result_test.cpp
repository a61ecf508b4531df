// Originals whose colour table lacks some of the 256 greys get an 8-bit grey result image, so
// the transform has all its levels; every other original keeps the result it always had.
#include <algorithm>
#include <numeric>
#include <random>

#include "doc_fixture.h"
#include "image/grey_dib.h"
#include "support/reference_transform.h"

namespace {

// Table entries as (grey) levels; the picture's stored values cycle through them so dark and
// light lines are there to find.
CDibPtr PaletteOriginal(WORD bits, const std::vector<int>& levels, int w = 21, int h = 14) {
    std::vector<PALETTEENTRY> e;
    for (int g : levels)
        e.push_back({BYTE(g), BYTE(g), BYTE(g), 0});
    const CPalette pal(e);
    CDibPtr dib = CDib::CreateDib({w, h}, bits, &pal);
    const DWORD n = static_cast<DWORD>(levels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib->SetPixel({x, y}, (x == y || y == 4) ? 0 : static_cast<DWORD>((x * 7 + y) % n));
    return dib;
}

std::vector<int> Ramp(int n, int top) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = n > 1 ? i * top / (n - 1) : 0;
    return v;
}

std::vector<BYTE> PixelBytes(const CDib& d) {
    return std::vector<BYTE>(d.m_pBits, d.m_pBits + d.m_nImageSize);
}
std::vector<BYTE> InfoBytes(const CDib& d) {
    return std::vector<BYTE>(d.m_pInfo.get(), d.m_pInfo.get() + d.m_nInfoSize);
}

class LowBitResult : public DocTest {
protected:
    // Opens the original, runs the transform through the document as the window does, and
    // compares the result with the reference transform into the expected image.
    void Check(const CDib& original, bool bGreyResult) {
        const std::string path = (dir / "orig.bmp").string();
        ASSERT_TRUE(original.Save(path.c_str()));
        for (const TransformParams& p :
             {TransformParams{1, 0, 3.0, 2.5}, TransformParams{0, 1, 10.0, 3.0}}) {
            ASSERT_TRUE(doc.OnOpenDocument(path));
            doc.m_nMode = p.nMode;
            doc.m_bHighPrecision = p.bHighPrecision;
            doc.m_dStep = p.dStep;
            doc.m_dLineWidth = p.dLineWidth;
            doc.m_ptOrigin = CPoint(9, 6);
            doc.m_ptAxis = CPoint(17, 9);
            doc.ComputeAxisLines();
            doc.m_nState = STATE_AXIS;
            ASSERT_TRUE(view.OnTransform());
            const CDib& result = *doc.m_pDibResult;

            CDibPtr expected = bGreyResult ? CreateGreyDib(original.GetSize())
                                           : CDib::CloneDib(original.GetSize(), &original);
            std::atomic<int> stop{0};
            ReferenceTransform(*doc.m_pDibOriginal, *expected, doc.m_ptOrigin, doc.m_ptAxis, p,
                               stop);
            EXPECT_EQ(result.GetBitCount(), bGreyResult ? 8 : original.GetBitCount());
            EXPECT_EQ(InfoBytes(result), InfoBytes(*expected));
            EXPECT_EQ(PixelBytes(result), PixelBytes(*expected));
            // The grey result is spread over the levels, not a handful of them.
            if (bGreyResult && p.bHighPrecision) {
                std::set<DWORD> levels;
                for (int y = 1; y + 1 < result.GetHeight(); ++y)
                    for (int x = 1; x + 1 < result.GetWidth(); ++x)
                        levels.insert(result.GetPixelDirect({x, y}));
                EXPECT_GT(levels.size(), 40u);
            }
        }
    }
};

TEST_F(LowBitResult, TablesWithoutEveryGreyGetTheGreyResult) {
    struct Case {
        const char* name;
        WORD bits;
        std::vector<int> levels;
    } cases[] = {
        {"1 bit", 1, {0, 255}},
        {"2 bits", 2, Ramp(4, 255)},
        {"4 bits", 4, Ramp(16, 255)},
        {"8 bits, greys stopping at 218", 8, Ramp(219, 218)},
        {"8 bits, 256 entries with one grey twice", 8,
         [] {
             std::vector<int> v = Ramp(256, 255);
             v[77] = 76;
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Check(*PaletteOriginal(c.bits, c.levels), true);
    }
}

TEST_F(LowBitResult, EveryGreyInAnyOrderAndDeepOriginalsKeepTheirResult) {
    std::vector<int> shuffled(256);
    std::iota(shuffled.begin(), shuffled.end(), 0);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<int> extra = Ramp(256, 255);
    extra.push_back(12);  // 257 entries: all greys and one more
    {
        SCOPED_TRACE("8 bits, shuffled greys");
        Check(*PaletteOriginal(8, shuffled), false);
    }
    {
        SCOPED_TRACE("8 bits, plain greys");
        Check(*MakeGreyPicture(21, 14), false);
    }
    for (WORD bits : {16, 24, 32}) {
        SCOPED_TRACE(bits);
        CDibPtr deep = CDib::CreateDib({21, 14}, bits);
        CDibPtr grey = MakeGreyPicture(21, 14);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 21; ++x)
                deep->SetPixelColor({x, y}, grey->GetPixelColor({x, y}));
        Check(*deep, false);
    }
}

// The strips, the composed save and open-as-result all follow the 8-bit grey result.
TEST_F(LowBitResult, StripsSaveAndOpenAsResultFollowTheResult) {
    const std::string path = (dir / "scan.bmp").string();
    ASSERT_TRUE(PaletteOriginal(1, {0, 255}, 24, 16)->Save(path.c_str()));
    ASSERT_TRUE(doc.OnOpenDocument(path));
    doc.SetAutoAxis();
    doc.m_nProfileMethod = 0;  // sums: never a flat profile here
    ASSERT_TRUE(view.OnTransform());
    ASSERT_TRUE(view.OnProfile());
    EXPECT_EQ(doc.m_pDibProfileX->GetBitCount(), 8);
    EXPECT_EQ(doc.m_pDibResultWithAxes->GetBitCount(), 8);
    const std::string out = (dir / "scan_ortax.bmp").string();
    ASSERT_TRUE(doc.OnSaveDocument(out));
    CFile f;
    ASSERT_TRUE(f.Open(out, CFile::modeRead));
    CDibPtr saved = CDib::LoadDib(&f);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetBitCount(), 8);
    ASSERT_EQ(saved->GetSize(), CSize(24 + 69, 16 + 69));
    // The X strip's bars were composed in (a refused Blt would leave them black).
    bool bBar = false;
    for (int x = 0; x < 24; ++x)
        bBar = bBar || saved->GetPixelDirect({x, 16 + 5 + 63}) != 0;
    EXPECT_TRUE(bBar);
    // The plain result saved before opens back as the result image.
    doc.m_bSaveProfileInImage = 0;
    ASSERT_TRUE(doc.OnSaveDocument(out));
    ASSERT_TRUE(view.OnInvert());
    ASSERT_TRUE(doc.OpenAsResult(out));
    CFile g0;
    ASSERT_TRUE(g0.Open(out, CFile::modeRead));
    EXPECT_EQ(PixelBytes(*doc.m_pDibResult), PixelBytes(*CDib::LoadDib(&g0)));
    // The plain copy puts the black and white scan into the grey result.
    ASSERT_TRUE(view.OnCopyOriginal());
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_EQ(doc.m_pDibResult->GetPixelColor({x, y}),
                      doc.m_pDibOriginal->GetPixelColor({x, y}));
    ASSERT_TRUE(doc.OpenAsResult(out));
    CFile g;
    ASSERT_TRUE(g.Open(out, CFile::modeRead));
    CDibPtr plain = CDib::LoadDib(&g);
    EXPECT_EQ(PixelBytes(*doc.m_pDibResult), PixelBytes(*plain));
}

}  // namespace

// A picture of the original's own low-bit kind, opened as the grey result, comes in as its
// greys, as the plain copy has them; one of another size is refused and changes nothing.
TEST_F(LowBitResult, OpenAsResultTakesTheOriginalsKind) {
    const std::string path = (dir / "scan4.bmp").string();
    ASSERT_TRUE(PaletteOriginal(4, Ramp(16, 255), 24, 16)->Save(path.c_str()));
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_EQ(doc.m_pDibResult->GetBitCount(), 8);
    ASSERT_TRUE(view.OnCopyOriginal());
    const std::vector<BYTE> copied = PixelBytes(*doc.m_pDibResult);
    ASSERT_TRUE(std::any_of(copied.begin(), copied.end(), [](BYTE b) { return b != 0; }));
    doc.m_pDibResult->Fill(0);
    ASSERT_TRUE(doc.OpenAsResult(path));
    EXPECT_EQ(PixelBytes(*doc.m_pDibResult), copied);

    const std::string other = (dir / "other4.bmp").string();
    ASSERT_TRUE(PaletteOriginal(4, Ramp(16, 255), 25, 16)->Save(other.c_str()));
    box.m_texts.clear();
    EXPECT_FALSE(doc.OpenAsResult(other));
    ASSERT_EQ(box.m_texts.size(), 1u);
    EXPECT_EQ(box.m_texts[0], kSizeMismatchMessage);
    EXPECT_EQ(PixelBytes(*doc.m_pDibResult), copied);
}
