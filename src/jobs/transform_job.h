// CTransformJob: the jobs that compute or rewrite the result image, one at a time.
//
// The processing rectangle is the host's range when one is set, else the whole result image;
// a range is normalised and cut to the image before use. Every loop scans columns left to
// right and, within a column, rows top to bottom, which fixes every tie-break.
//
// Threads: Run executes on the worker thread, with the view and the document left alone by
// everyone else meanwhile; progress goes to the sink from that thread only. The view's end
// calls (ClearProfileStrips, ShowExtreme) are not made by Run: the owner of the view calls
// RunEndCalls after Run has returned, on its own thread.
//
// Stop: the stop word is read only at each job's checkpoints (the inversion before each column
// and each pixel; the profiles before each column or row of each stage; the extreme search
// before each column); the copy and the n-th power never read it. A stop set inside SetPos
// is seen at the next checkpoint, so the profiles and the extreme search still finish that
// column or row and the inversion writes no pixel of it. A stopped job leaves what it wrote.
#pragma once

#include <atomic>
#include <string>

#include "engine/line_transform.h"
#include "jobs/job_host.h"

enum JobKind : int {
    JOB_TRANSFORM = 1,
    JOB_PROFILE = 2,
    JOB_INVERT = 3,
    JOB_COPY = 4,
    JOB_POWER = 5,
    JOB_EXTREME = 6,
};

// The line transform runs for every kind outside the result-image jobs (2 to 6).
inline bool IsTransformJob(int nJob) {
    return nJob < JOB_PROFILE || nJob > JOB_EXTREME;
}

// How a profile value, and the extreme point, are taken over a line of pixels: the codes
// stored in settings and files.
enum ProfileMethod : int {
    PROFILE_SUM = 0,  // sum of the colour values; the extreme point is their centroid
    PROFILE_MIN = 1,
    PROFILE_MAX = 2,
};

// The settings' defaults, for the document, the headless hosts and the command line.
inline constexpr int kDefaultProfileMethod = PROFILE_MAX;
inline constexpr double kDefaultPowerN = 1.5;

class CTransformJob {
public:
    // Sets the stop word to 0. pProgress may be null.
    CTransformJob(IJobHost* pHost, ITransformProgress* pProgress, int nThreads = 0);
    virtual ~CTransformJob() = default;
    CTransformJob(const CTransformJob&) = delete;
    CTransformJob& operator=(const CTransformJob&) = delete;

    // Runs the job of that kind; any kind other than 2 to 6 runs the line transform.
    void Run(int nJob);

    // Line transform of slot '1' into slot '2'; frees the profiles. Returns the stop word at
    // its end; TransformOutcome says whether the engine refused or failed.
    int DoTransform();
    // Original onto result, whole image.
    void DoCopy();
    // (L - c) mod 256 per component inside the rectangle.
    void DoInvert();
    // Stretch of the rectangle to 0..L, raised to the power m_dPowerN.
    void DoPower();
    // Column and row profiles of the rectangle and their bar strips.
    void DoProfile();
    // Maximum, minimum or centroid of the rectangle into the marker; (-1, -1) when no pixel
    // was scanned.
    void DoExtreme();

    // The view's end call the job asked for: ClearProfileStrips after the transform, copy,
    // inversion and n-th power, ShowExtreme after the extreme search. A second call does
    // nothing.
    void RunEndCalls();
    bool ClearProfileStripsPending() const { return m_bClearProfileStrips; }
    bool ShowExtremePending() const { return m_bShowExtreme; }

    const TransformResult& TransformOutcome() const { return m_transform; }

    IJobHost* m_pHost;
    ITransformProgress* m_pProgress;
    std::atomic<int>* m_pnStop;

private:
    bool Stopped() const { return m_pnStop->load() != 0; }
    void SetRange(int nUpper);
    void SetPos(int nPos);
    // The end shared by the transform, copy, inversion and n-th power.
    void DiscardProfiles();

    int m_nThreads;
    bool m_bClearProfileStrips = false;
    bool m_bShowExtreme = false;
    TransformResult m_transform;
};

// Runs one job and then its end calls on the calling thread, for headless use.
void RunJobHeadless(IJobHost& host, int nJob, ITransformProgress* pProgress = nullptr,
                    int nThreads = 0);

// The progress dialog's caption for a job: strTitle is the document's title (for the line
// transform, the title before the result name is applied). Empty for a kind outside 1 to 6.
std::string FormatJobCaption(int nJob, const std::string& strTitle, int bHighPrecision,
                             const CRect& rcRange, int nProfileMethod);

// The processing rectangle for a result image of that size: the range normalised and cut to
// the image when its left edge is 0 or more, else the whole image.
CRect ProcessingRect(const CRect& rcRange, const CSize& size);

// Pixel value of the n-th power and the extreme search: R + G + B times the double nearest 1/3.
inline double PixelValue(COLORREF cr) {
    return (GetRValue(cr) + GetGValue(cr) + GetBValue(cr)) * (1.0 / 3.0);
}
