// Drawing images on a surface and storing drawn pixels back, at the size of a large scan.
// Argument of each benchmark: image side in pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

#include "blocks_only_dc.h"
#include "image/dib.h"
#include "platform/dc.h"

namespace {

// A surface that only keeps pixel blocks, row by row, as a toolkit's image would.
class MemoryDC : public BlocksOnlyDC {
public:
    MemoryDC(int w, int h) : m_w(w), m_h(h), m_pixels(static_cast<std::size_t>(w) * h) {}

    BOOL BltRgb(int x, int y, int cx, int cy, const std::uint32_t* pRows, std::ptrdiff_t nRowStride,
                const BYTE* pMask, std::ptrdiff_t nMaskStride) override {
        if (x < 0 || y < 0 || x + cx > m_w || y + cy > m_h) return FALSE;
        for (int j = 0; j < cy; ++j) {
            std::uint32_t* dst = m_pixels.data() + static_cast<std::size_t>(y + j) * m_w + x;
            const std::uint32_t* src = pRows + j * nRowStride;
            if (!pMask) {
                std::memcpy(dst, src, static_cast<std::size_t>(cx) * sizeof(std::uint32_t));
                continue;
            }
            const BYTE* m = pMask + j * nMaskStride;
            for (int i = 0; i < cx; ++i)
                if (!m[i]) dst[i] = src[i];
        }
        return TRUE;
    }

    const std::uint32_t* Rows() const { return m_pixels.data(); }

private:
    int m_w, m_h;
    std::vector<std::uint32_t> m_pixels;
};

// A square image with noise in every pixel; 8 bits with a 256-entry grey table.
CDib& Image(WORD bits, int side) {
    static std::map<std::pair<WORD, int>, CDibPtr> cache;
    CDibPtr& dib = cache[{bits, side}];
    if (!dib) {
        std::vector<PALETTEENTRY> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i].peRed = grey[i].peGreen = grey[i].peBlue = static_cast<BYTE>(i);
        const CPalette pal(grey);
        dib = CDib::CreateDib({side, side}, bits, bits <= 8 ? &pal : nullptr);
        std::uint32_t state = 11;
        for (int i = 0; i < dib->m_nImageSize; ++i) {
            state = state * 1664525u + 1013904223u;
            dib->m_pBits[i] = static_cast<BYTE>(state >> 24);
        }
    }
    return *dib;
}

void Draw(benchmark::State& state, WORD bits, DWORD rop) {
    const int side = static_cast<int>(state.range(0));
    CDib& dib = Image(bits, side);
    dib.SetTransparentPixel(0);
    MemoryDC dc(side, side);
    dib.Draw(&dc, 0, 0, rop);  // masks are built on first use, not timed
    for (auto _ : state) {
        benchmark::DoNotOptimize(dib.Draw(&dc, 0, 0, rop));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_Draw8(benchmark::State& state) {
    Draw(state, 8, SRCCOPY);
}
void BM_Draw8Transparent(benchmark::State& state) {
    Draw(state, 8, kRopTransparent);
}
void BM_Draw24(benchmark::State& state) {
    Draw(state, 24, SRCCOPY);
}
void BM_Draw1(benchmark::State& state) {
    Draw(state, 1, SRCCOPY);
}

// The view's capture: a drawn picture of a few hundred colours stored into an 8-bit image,
// whose nearest-entry search is paid once per colour.
void BM_StoreRgb8(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    CDib& dib = Image(8, side);
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(side) * side);
    std::uint32_t s = 5;
    for (auto& w : rows) {
        s = s * 1664525u + 1013904223u;
        const std::uint32_t k = (s >> 16) % 300;
        w = 0xFF000000 | (k * 0x10307u & 0x00FFFFFF);  // a toolkit's opaque alpha byte
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(dib.StoreRgb(0, 0, side, side, rows.data(), side));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_StoreRgb24(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    CDib& dib = Image(24, side);
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(side) * side);
    std::uint32_t s = 5;
    for (auto& w : rows) {
        s = s * 1664525u + 1013904223u;
        w = s >> 8;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(dib.StoreRgb(0, 0, side, side, rows.data(), side));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

}  // namespace

BENCHMARK(BM_Draw8)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw8Transparent)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw24)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw1)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRgb8)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRgb24)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
