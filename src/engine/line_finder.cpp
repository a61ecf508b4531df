// The line finder's door: the checks of the frame and the settings, the defaults resolved,
// then the stages in order (sampling, coarse grid and peaks, refinement, choice, segments)
// and the records of the lines chosen.
#include "engine/line_finder.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#include "engine/finder_coarse.h"
#include "engine/finder_geometry.h"
#include "engine/finder_refine.h"
#include "engine/finder_sampling.h"
#include "engine/finder_segments.h"
#include "engine/frame_geometry.h"

using namespace finder;

namespace {

// Forwards the coarse pass's progress, then one more step for the refinement.
class StepProgress : public ITransformProgress {
public:
    explicit StepProgress(ITransformProgress* p) : m_p(p) {}
    void SetRange(int nLower, int nUpper) override {
        m_upper = nUpper + 1;
        if (m_p) m_p->SetRange(nLower, m_upper);
    }
    void SetPos(int nPos) override {
        if (m_p) m_p->SetPos(nPos);
    }
    int Upper() const { return m_upper; }

private:
    ITransformProgress* m_p;
    int m_upper = 0;
};

// Why the finder cannot run on a W x H picture: the frame's own reasons first, then the
// finder's; empty when it can.
std::string CheckFinderSettings(int W, int H, const CPoint& ptOrigin, const CPoint& ptAxis,
                                const LineFinderSettings& s) {
    if (const auto why = CheckFrame(W, H, ptOrigin, ptAxis, s.transform))
        return FrameRefusalText(*why, W, H);
    for (const double v :
         {s.dAngleStep, s.dMinAngle, s.dMinOffset, s.dThreshold, s.dMinLength, s.dMaxGap})
        if (!std::isfinite(v)) return "a setting is not a finite number";
    // The transform takes a line width of 0 as "none"; the finder's weights need one.
    if (s.transform.m_bHighPrecision && s.transform.m_dLineWidth <= 0)
        return "the line width must be above 0";
    if (s.nCount < 1) return "the count must be at least 1";
    if (s.dAngleStep > 10.0) return "the angle step must be at most 10 degrees";
    return std::string();
}

// The settings with their automatic values resolved for a picture W px wide.
LineFinderSettings ResolveDefaults(const LineFinderSettings& settings, int W) {
    LineFinderSettings s = settings;
    if (s.dAngleStep <= 0) s.dAngleStep = kDeg / W;
    if (s.dMinAngle < 0) s.dMinAngle = 2 * s.dAngleStep;
    if (s.dMinOffset < 0) s.dMinOffset = 2 * s.transform.m_dLineWidth;
    return s;
}

int ThreadsFor(int nThreads, int W, int H) {
    if (nThreads <= 0)
        nThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // As the transform: more threads than rows or columns would have nothing to do.
    return std::min(nThreads, std::max(W, H));
}

// The offset's uncertainty as shown: across the line at its centre, plus the turn's lever from
// there to the offset's reference point, through the mode's own conversion.
double ShownOffsetSd(const Found& fd, const LineFrame& frame, int nMode) {
    const FrameLine& fl = fd.fl;
    const double theta = -fl.a * kPi / kDeg;
    const Line l = frame.ToLine(fl);
    const double lever = (fd.line.c.x - l.c.x) * l.u.x + (fd.line.c.y - l.c.y) * l.u.y;
    const double sdRho = std::hypot(fd.sdOffset, lever * fd.sdAngle);
    if (nMode != MODE_INTERCEPT) return sdRho;
    const double ct = std::cos(theta), st = std::sin(theta);
    const double dTheta = fl.rho * st / (ct * ct) * fd.sdAngle;
    return std::hypot(sdRho / std::abs(ct), dTheta);
}

// The record of one chosen line, without its rank and segments.
FoundLine Record(const Found& fd, const LineFrame& frame, int W, int H, int nMode) {
    FoundLine out;
    const FrameLine& fl = fd.fl;
    const double theta = -fl.a * kPi / kDeg;
    const double r = nMode == MODE_INTERCEPT ? fl.rho / std::cos(theta) : fl.rho;
    out.dAngle = fl.a;
    out.dOffset = -r;
    out.dColumn = W / 2 + fl.a * W / kDeg;
    out.dRow = frame.oy() + r;
    out.dStrength = fd.prominence;
    out.dAngleSd = fd.sdAngle * kDeg / kPi;
    out.dOffsetSd = ShownOffsetSd(fd, frame, nMode);
    double t0 = 0, t1 = 0;
    ClipToPicture(fd.line.c, fd.line.u, W, H, &t0, &t1);
    const Vec p = fd.line.c + t0 * fd.line.u, q = fd.line.c + t1 * fd.line.u;
    out.x1 = p.x;
    out.y1 = p.y;
    out.x2 = q.x;
    out.y2 = q.y;
    return out;
}

FindResult Refused(std::string why) {
    FindResult res;
    res.status = FindStatus::kRefused;
    res.message = std::move(why);
    return res;
}

FindResult Stopped() {
    FindResult res;
    res.status = FindStatus::kStopped;
    return res;
}

// The stages, on checked inputs.
FindResult RunStages(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                     const LineFinderSettings& s, std::atomic<int>& nStop,
                     ITransformProgress* pProgress, int nThreads) {
    const int W = original.GetWidth(), H = original.GetHeight();
    FindResult res;
    res.used = s;
    const LineFrame frame(ptOrigin, AxisDirection(ptOrigin, ptAxis));
    Picture pic;
    pic.Load(original, s.bLight, nThreads);
    const double dNoise = pic.Noise(nThreads);
    const double dMinChord = std::max(std::min(10.0, std::max(W, H) - 1.0), std::min(W, H) / 16.0);

    Coarse cg;
    const std::string why = PlanCoarse(pic, frame, s, &cg);
    if (!why.empty()) return Refused(why);
    StepProgress progress(pProgress);
    if (!AccumulateCoarse(pic, frame, dMinChord, nThreads, nStop, &progress, &cg)) return Stopped();
    const std::size_t nKeep = 8 * static_cast<std::size_t>(s.nCount) + 40;
    const std::vector<Candidate> cands = CoarsePeaks(cg, s, nKeep, nThreads);

    const Sampler sampler(pic, s, dMinChord);
    const Refiner refiner(sampler, s, dNoise, cg.f);
    const std::vector<Found> found = RefineCandidates(refiner, frame, cands, nThreads, nStop);
    if (nStop.load()) return Stopped();

    for (const Found* fd : ChooseLines(found, sampler, refiner, s)) {
        FoundLine out = Record(*fd, frame, W, H, s.transform.m_nMode);
        out.nRank = static_cast<int>(res.lines.size()) + 1;
        if (s.bSegments)
            out.segments = FindSegments(pic, *fd, std::max(0.5 * fd->prominence, 2.0 * dNoise), s);
        res.lines.push_back(std::move(out));
    }
    if (pProgress) pProgress->SetPos(progress.Upper());
    return res;
}

}  // namespace

FindResult FindLines(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                     const LineFinderSettings& settings, std::atomic<int>& nStop,
                     ITransformProgress* pProgress, int nThreads) {
    const int W = original.GetWidth(), H = original.GetHeight();
    const std::string why = CheckFinderSettings(W, H, ptOrigin, ptAxis, settings);
    if (!why.empty()) return Refused(why);
    try {
        return RunStages(original, ptOrigin, ptAxis, ResolveDefaults(settings, W), nStop, pProgress,
                         ThreadsFor(nThreads, W, H));
    } catch (const std::bad_alloc&) {
        FindResult res;
        res.status = FindStatus::kFailed;
        res.message = "not enough memory";
        return res;
    }
}
