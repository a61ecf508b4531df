// Columns computed in parallel, committed in order: a run stopped early has committed exactly
// a prefix of its columns, whatever the number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "line_transform.h"

// compute(thread, column, slot) -> bool works on a column and returns false when the stop word
// cut it short. commit(first, end, slots) takes finished columns first .. end-1 in order, in
// blocks of up to nBlock (the last block, or the one before a stop, may be shorter), one call
// at a time; slot of column i is i % nWindow, and no column is computed more than nWindow
// ahead of the last committed one (nWindow >= nBlock). Progress: SetRange(0, nColumns), then
// SetPos(i) once columns 0 .. i-1 are finished; the stop word is looked at after each SetPos.
// Returns the number of columns committed.
template <class Compute, class Commit>
int RunColumnsInOrder(int nColumns, int nThreads, int nWindow, int nBlock,
                      const std::atomic<int>& nStop, ITransformProgress* pProgress,
                      Compute compute, Commit commit) {
    if (pProgress) {
        pProgress->SetRange(0, nColumns);
        if (nColumns > 0) pProgress->SetPos(0);
    }
    std::mutex m;
    std::condition_variable cv;
    int next = 0;
    int finished = 0;  // columns 0 .. finished-1 are done
    int written = 0;   // and 0 .. written-1 committed
    bool halted = nStop.load() != 0;
    std::vector<char> done(static_cast<std::size_t>(nWindow), 0);

    auto worker = [&](int t) {
        for (;;) {
            int i;
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] {
                    return halted || next >= nColumns || next < written + nWindow;
                });
                if (halted || next >= nColumns) return;
                i = next++;
            }
            const bool ok = !nStop.load(std::memory_order_relaxed) && compute(t, i, i % nWindow);
            std::lock_guard lock(m);
            if (!ok) halted = true;
            if (!halted) {
                done[static_cast<std::size_t>(i % nWindow)] = 1;
                while (finished < nColumns &&
                       done[static_cast<std::size_t>(finished % nWindow)]) {
                    done[static_cast<std::size_t>(finished % nWindow)] = 0;
                    ++finished;
                    if (finished < nColumns && pProgress) pProgress->SetPos(finished);
                    if (nStop.load()) {
                        halted = true;
                        break;
                    }
                }
                if (!halted && (finished - written >= nBlock || finished == nColumns)) {
                    commit(written, finished);
                    written = finished;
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
    // Finished columns waiting for a full block when the run stopped.
    if (written < finished) commit(written, finished);
    return finished;
}
