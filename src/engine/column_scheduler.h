// Columns computed in parallel, committed in order: a run stopped early has committed exactly
// a prefix of its columns, whatever the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "line_transform.h"

// compute(thread, column, slot) -> bool works on a column and returns false when the stop word
// cut it short; commit(column, slot) runs for the finished columns 0, 1, 2 ... one at a time.
// Columns in flight use slots 0 .. nWindow-1, so no more than nWindow are ever ahead of the last
// committed one. Progress: SetRange(0, nColumns), then SetPos(i) before column i may be
// committed; the stop word is looked at after each SetPos. Returns the number committed.
template <class Compute, class Commit>
int RunColumnsInOrder(int nColumns, int nThreads, int nWindow, const std::atomic<int>& nStop,
                      ITransformProgress* pProgress, Compute compute, Commit commit) {
    if (pProgress) {
        pProgress->SetRange(0, nColumns);
        if (nColumns > 0) pProgress->SetPos(0);
    }
    std::mutex m;
    std::condition_variable cv;
    int next = 0;
    int committed = 0;
    bool halted = nStop.load() != 0;
    std::vector<char> done(static_cast<std::size_t>(nWindow), 0);

    auto worker = [&](int t) {
        for (;;) {
            int i;
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] {
                    return halted || next >= nColumns || next < committed + nWindow;
                });
                if (halted || next >= nColumns) return;
                i = next++;
            }
            const bool finished = !nStop.load(std::memory_order_relaxed) &&
                                  compute(t, i, i % nWindow);
            std::lock_guard lock(m);
            if (!finished) halted = true;
            if (!halted) {
                done[static_cast<std::size_t>(i % nWindow)] = 1;
                while (committed < nColumns &&
                       done[static_cast<std::size_t>(committed % nWindow)]) {
                    done[static_cast<std::size_t>(committed % nWindow)] = 0;
                    commit(committed, committed % nWindow);
                    ++committed;
                    if (committed < nColumns && pProgress) pProgress->SetPos(committed);
                    if (nStop.load()) {
                        halted = true;
                        break;
                    }
                }
            }
            cv.notify_all();
            if (halted) return;
        }
    };

    std::vector<std::thread> threads;
    try {
        for (int t = 1; t < nThreads; ++t) threads.emplace_back(worker, t);
    } catch (const std::system_error&) {
        // Fewer threads only make it slower.
    }
    worker(0);
    for (std::thread& th : threads) th.join();
    return committed;
}
