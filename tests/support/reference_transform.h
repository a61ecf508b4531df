// The line transform written out plainly, for comparison: every sample of every walk and every
// grid point for every line, read and written through the bounds-checked colour access.
// Slow (W x H x W x H distances in the high-precision method); for small images only.
#pragma once

#include <atomic>
#include <functional>

#include "engine/line_transform.h"
#include "image/dib.h"

// onColumn(i) is called at the start of column i (as the progress position); it may set the
// stop word. Returns the stop word at the end. The inputs must be ones the engine accepts.
int ReferenceTransform(const CDib& original, CDib& result, const CPoint& ptOrigin,
                       const CPoint& ptAxis, const TransformParams& params, std::atomic<int>& nStop,
                       const std::function<void(int)>& onColumn = {});
