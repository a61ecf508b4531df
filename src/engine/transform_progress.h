// How a long computation reports its progress; shared by the transform, the line finder and
// the jobs.
#pragma once

// Progress in the shape of a progress bar: SetRange(0, W) once before the first column, then
// SetPos(i) for i = 0, 1, ... W-1 as columns 0 .. i-1 are finished (as a sequential run sends
// it at the start of column i). Calls may come from any of the transform's threads, never two
// at once. Setting the stop word inside SetPos(i) stops the run with exactly columns 0 .. i-1
// written.
class ITransformProgress {
public:
    virtual ~ITransformProgress() = default;
    virtual void SetRange(int nLower, int nUpper) = 0;
    virtual void SetPos(int nPos) = 0;
};
