// The line finder's coarse stage: line means over a grid that covers every line crossing a
// reduced copy of the picture (a half-turn of angles plus a margin at both ends, offsets to the
// farthest corner), and the candidate peaks picked from it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "engine/finder_geometry.h"
#include "engine/finder_sampling.h"
#include "engine/line_finder.h"
#include "engine/transform_progress.h"

namespace finder {

struct Coarse {
    int f = 1;           // reduction of the picture
    int nA = 0, nR = 0;  // columns (angles) and rows (offsets)
    double a0 = 0.0, da = 0.0;
    double r0 = 0.0, dr = 0.0;  // offset of row 0 and the row step, px
    std::vector<float> mean;    // column by column; NaN where the line is too short
    float At(int i, int j) const { return mean[FlatIndex(i, nR, j)]; }
};

// A peak of the coarse means: where, and its height above the ground of its column.
struct Candidate {
    FrameLine fl;
    double score = 0.0;
};

// The grid's shape for the picture and the settings (no means yet); an empty message when it
// fits in memory, else why not.
std::string PlanCoarse(const Picture& pic, const LineFrame& frame, const LineFinderSettings& s,
                       Coarse* pGrid);

// Fills the grid's means from the picture reduced by its factor. False when stopped.
bool AccumulateCoarse(const Picture& pic, const LineFrame& frame, double dMinChord, int nThreads,
                      std::atomic<int>& nStop, ITransformProgress* pProgress, Coarse* pGrid);

// The local maxima of the grid, strongest first, thinned by what the grid resolves (two angle
// steps and 2 px, at least a grid cell), at most nKeep; on a reduced grid each with seeds on
// both sides of it.
std::vector<Candidate> CoarsePeaks(const Coarse& grid, const LineFinderSettings& s,
                                   std::size_t nKeep, int nThreads);

}  // namespace finder
