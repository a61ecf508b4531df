// The line finder on pictures of known lines: 512 x 512 and a 4000 x 3000 photo-sized one, on
// 16 threads and on one; dark lines only, and dark and light lines and edges at once; the
// default count and a count of 100000 (which must cost the same). Arguments of each
// benchmark: width, height, threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <random>
#include <utility>

#include "engine/line_finder.h"
#include "line_pictures.h"

namespace {

// Twenty dark lines of random angle and width in light noise, 24-bit.
const CDib& Picture(int W, int H) {
    static std::map<std::pair<int, int>, CDibPtr> cache;
    CDibPtr& dib = cache[{W, H}];
    if (!dib) {
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<TrueLine> lines;
        for (int k = 0; k < 20; ++k) {
            TrueLine l;
            l.px = W * (0.2 + 0.6 * unit(gen));
            l.py = H * (0.2 + 0.6 * unit(gen));
            l.psi = std::acos(-1.0) * unit(gen);
            l.width = 1.0 + 2.0 * unit(gen);
            l.colour = RGB(40, 40, 40);
            lines.push_back(l);
        }
        PictureRecipe recipe;
        recipe.W = W;
        recipe.H = H;
        recipe.ground = RGB(220, 220, 220);
        recipe.noise = 12;
        dib = DrawLinesPicture(recipe, lines);
    }
    return *dib;
}

void Find(benchmark::State& state, bool bHigh, unsigned nFind = kFindDark, int nCount = 20) {
    const int W = static_cast<int>(state.range(0)), H = static_cast<int>(state.range(1));
    const int nThreads = static_cast<int>(state.range(2));
    const CDib& dib = Picture(W, H);
    LineFinderSettings s;
    s.transform.bHighPrecision = bHigh ? 1 : 0;
    s.nFind = nFind;
    s.nCount = nCount;
    const CPoint origin{W / 2, H / 2}, axis{W * 4 / 5, H / 2};
    for (auto _ : state) {
        std::atomic<int> stop{0};
        const FindResult r = FindLines(dib, origin, axis, s, stop, nullptr, nThreads);
        if (!r.Ok()) state.SkipWithError("finder refused");
        benchmark::DoNotOptimize(r.lines.data());
        state.counters["lines"] = static_cast<double>(r.lines.size());
    }
    state.counters["threads"] = nThreads;
}

void BM_Lines_Rough(benchmark::State& state) {
    Find(state, false);
}
void BM_Lines_High(benchmark::State& state) {
    Find(state, true);
}

void BM_Lines_All(benchmark::State& state) {
    Find(state, false, kFindDark | kFindLight | kFindEdges);
}
void BM_Lines_All_Count100000(benchmark::State& state) {
    Find(state, false, kFindDark | kFindLight | kFindEdges, 100000);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({512, 512, 16})->Args({512, 512, 1})->Args({4000, 3000, 16})->Args({4000, 3000, 1});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_Lines_Rough)->Apply(Sizes);
BENCHMARK(BM_Lines_High)->Apply(Sizes);
BENCHMARK(BM_Lines_All)->Apply(Sizes);
BENCHMARK(BM_Lines_All_Count100000)->Apply(Sizes);

BENCHMARK_MAIN();
