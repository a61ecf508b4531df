// Bands of an index range on threads of their own, for the engine's passes over rows or columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

// Runs body(first, end) over nThreads bands of 0 .. n-1, each on its own thread.
template <class Body>
void ParallelFor(int n, int nThreads, Body body) {
    const int nBands = std::max(1, std::min(nThreads, n));
    std::vector<std::thread> threads;
    auto band = [&](int b) {
        body(static_cast<int>(static_cast<std::int64_t>(n) * b / nBands),
             static_cast<int>(static_cast<std::int64_t>(n) * (b + 1) / nBands));
    };
    int b = 1;
    try {
        for (; b < nBands; ++b)
            threads.emplace_back(band, b);
    } catch (const std::system_error&) {
        // Fewer threads only make it slower.
    }
    for (int rest = b; rest < nBands; ++rest)
        band(rest);
    band(0);
    for (std::thread& t : threads)
        t.join();
}
