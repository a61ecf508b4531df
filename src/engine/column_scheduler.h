// Columns computed in parallel, committed in order: a run stopped early has committed exactly
// a prefix of its columns, whatever the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/transform_progress.h"

// compute(thread, column, slot) -> bool works on a column and returns false when the stop word
// cut it short. commit(first, end) takes finished columns first .. end-1 in order, usually
// nBlock or more at once (the last ones, and those before a stop, may be fewer), one call at
// a time and without the scheduler's lock held; column i works in slot i % nWindow, and no
// column is computed nWindow or more ahead of the first uncommitted one (nWindow >= nBlock).
// Progress: SetRange(0, nColumns), then SetPos(i) once columns 0 .. i-1 are finished; the
// stop word is looked at after each SetPos. Returns the number of columns committed.
template <class Compute, class Commit>
int RunColumnsInOrder(int nColumns, int nThreads, int nWindow, int nBlock,
                      const std::atomic<int>& nStop, ITransformProgress* pProgress, Compute compute,
                      Commit commit) {
    if (pProgress) {
        pProgress->SetRange(0, nColumns);
        if (nColumns > 0) pProgress->SetPos(0);
    }
    std::mutex m;
    std::condition_variable cv;  // signalled when written grows or the run halts
    int next = 0;
    int finished = 0;  // columns 0 .. finished-1 are done
    int written = 0;   // and 0 .. written-1 committed
    bool committing = false;
    bool halted = nStop.load() != 0;
    std::vector<char> done(static_cast<std::size_t>(nWindow), 0);

    auto worker = [&](int t) {
        for (;;) {
            int i;
            {
                std::unique_lock lock(m);
                cv.wait(lock,
                        [&] { return halted || next >= nColumns || next < written + nWindow; });
                if (halted || next >= nColumns) return;
                i = next++;
            }
            const bool ok = !nStop.load(std::memory_order_relaxed) && compute(t, i, i % nWindow);
            std::unique_lock lock(m);
            if (!ok) {
                halted = true;
                cv.notify_all();
                return;
            }
            if (halted) return;
            done[static_cast<std::size_t>(i % nWindow)] = 1;
            while (finished < nColumns && done[static_cast<std::size_t>(finished % nWindow)]) {
                done[static_cast<std::size_t>(finished % nWindow)] = 0;
                ++finished;
                if (finished < nColumns && pProgress) pProgress->SetPos(finished);
                if (nStop.load()) {
                    halted = true;
                    cv.notify_all();
                    return;
                }
            }
            // One thread at a time writes the ready blocks, outside the lock, so the others
            // keep finishing columns meanwhile.
            while (!committing && !halted &&
                   (finished - written >= nBlock || (finished == nColumns && written < finished))) {
                committing = true;
                const int first = written, end = finished;
                lock.unlock();
                commit(first, end);
                lock.lock();
                committing = false;
                written = end;
                cv.notify_all();
            }
        }
    };

    std::vector<std::thread> threads;
    try {
        for (int t = 1; t < nThreads; ++t)
            threads.emplace_back(worker, t);
    } catch (const std::system_error&) {
        // Fewer threads only make it slower.
    }
    worker(0);
    for (std::thread& th : threads)
        th.join();
    // Finished columns waiting for a full block when the run stopped.
    if (written < finished) commit(written, finished);
    return finished;
}
