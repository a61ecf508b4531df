// The line transform, the plain reference against the fast engine, on 8-bit images in one run.
// Arguments of each benchmark: image side in pixels, then the engine's thread count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <thread>

#include "bench_picture.h"
#include "engine/line_transform.h"
#include "reference_transform.h"

namespace {

// The benchmark picture of a side, made once.
const CDib& Original(int side) {
    // The static map owns each picture until the program ends, so the returned reference stays
    // valid across benchmarks and the cost of drawing is paid once per side.
    static std::map<int, CDibPtr> cache;
    CDibPtr& dib = cache[side];
    if (!dib) dib = BenchPicture(side);
    return *dib;
}

// The fields are mode, high precision, step and LW, in the order ortax-reference reads them: here
// distance mode, rough method, step 10.
const TransformParams kRough10{1, 0, 10.0, 2.5};
const TransformParams kRough1{1, 0, 1.0, 2.5};
const TransformParams kPrecise{1, 1, 10.0, 2.5};  // grid step 1

// Both methods get the same picture, frame and parameters, so their times compare directly. The
// result image is cloned once before the timed loop and reused by each iteration.
void Run(benchmark::State& state, const TransformParams& p, bool reference) {
    const int side = static_cast<int>(state.range(0));
    const int nThreads = static_cast<int>(state.range(1));
    const CDib& original = Original(side);
    CDibPtr result = CDib::CloneDib(original.GetSize(), &original);
    // Integer division truncates: side 512 gives origin (256, 256) and axis point (409, 256).
    const CPoint origin{side / 2, side / 2}, axis{side * 4 / 5, side / 2};
    for (auto _ : state) {
        // Nothing here sets the stop word, so no iteration is asked to end early.
        std::atomic<int> stop{0};
        if (reference)
            ReferenceTransform(original, *result, origin, axis, p, stop);
        else if (!RunLineTransform(original, *result, origin, axis, p, stop, nullptr, nThreads)
                      .Ok())
            state.SkipWithError("transform refused");
        benchmark::DoNotOptimize(result->m_pBits);
    }
    // The reference takes no thread count, so it reports 1 whatever the second argument says.
    state.counters["threads"] = reference ? 1 : nThreads;
}

void Reference_Rough10(benchmark::State& s) {
    Run(s, kRough10, true);
}
void Engine_Rough10(benchmark::State& s) {
    Run(s, kRough10, false);
}
void Reference_Rough1(benchmark::State& s) {
    Run(s, kRough1, true);
}
void Engine_Rough1(benchmark::State& s) {
    Run(s, kRough1, false);
}
void Reference_High(benchmark::State& s) {
    Run(s, kPrecise, true);
}
void Engine_High(benchmark::State& s) {
    Run(s, kPrecise, false);
}

// Must stay above the registrations below: initialisers in one source file run in order, and those
// read this value. The library may return 0 when the count is unknown.
const int kCores = static_cast<int>(std::thread::hardware_concurrency());

// With both set, each side runs on one thread and again on all cores; a single-core machine skips
// the second, identical run. Real time is used because the main thread's CPU time would leave out
// the engine's other threads.
void Sizes(benchmark::internal::Benchmark* b, std::initializer_list<int> sides, bool both) {
    for (int side : sides) {
        b->Args({side, 1});
        if (both && kCores > 1) b->Args({side, kCores});
    }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(Reference_Rough10)->Apply([](auto* b) { Sizes(b, {128, 256, 512}, false); });
BENCHMARK(Engine_Rough10)->Apply([](auto* b) { Sizes(b, {128, 256, 512}, true); });
BENCHMARK(Reference_Rough1)->Apply([](auto* b) { Sizes(b, {128, 256, 512}, false); });
BENCHMARK(Engine_Rough1)->Apply([](auto* b) { Sizes(b, {128, 256, 512}, true); });
// The literal high-precision method needs about W^4 distances: 512 x 512 would take minutes.
BENCHMARK(Reference_High)->Apply([](auto* b) {
    Sizes(b, {128, 256}, false);
    // Without a fixed count the library chooses how often to repeat.
    b->Iterations(1);
});
BENCHMARK(Engine_High)->Apply([](auto* b) { Sizes(b, {128, 256, 512}, true); });
// 2048 x 2048, the engine alone and on every core.
BENCHMARK(Engine_Rough10)->Args({2048, kCores})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_Rough1)
    ->Args({2048, kCores})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(Engine_High)
    ->Args({2048, kCores})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Growth from 256 to 4096 on every core (bench/growth.sh prints the exponents).
template <void (*kCase)(benchmark::State&)>
void Growth(const char* name, int maxSide) {
    // A maxSide of 4096 registers five sides: 256, 512 and 1024 with 8 iterations, 2048 with 2,
    // and 4096 with 1.
    for (int side = 256; side <= maxSide; side *= 2)
        benchmark::RegisterBenchmark(name, kCase)
            ->Args({side, kCores})
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(side <= 1024   ? 8
                         : side == 2048 ? 2
                                        : 1);
}
// The value is a dummy; initialising it registers the growth cases before main runs.
const int kGrowth = [] {
    Growth<Engine_Rough10>("Growth_Rough10", 4096);
    Growth<Engine_Rough1>("Growth_Rough1", 4096);
    Growth<Engine_High>("Growth_High", 2048);
    return 0;
}();

BENCHMARK_MAIN();
