// The line finder's door: the checks of the frame and the settings, the defaults resolved,
// then the stages in order (sampling, coarse grid and peaks, refinement, choice, segments)
// and the records of the lines chosen.
#include "engine/line_finder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "engine/finder_coarse.h"
#include "engine/finder_edgefit.h"
#include "engine/finder_edges.h"
#include "engine/finder_geometry.h"
#include "engine/finder_refine.h"
#include "engine/finder_sampling.h"
#include "engine/finder_segments.h"
#include "engine/finder_support.h"
#include "engine/frame_geometry.h"
#include "engine/parallel_for.h"

using namespace finder;

namespace {

// Forwards the coarse passes' progress, kind after kind, then one more step for the rest.
class StepProgress : public ITransformProgress {
public:
    StepProgress(ITransformProgress* p, int nKinds) : m_p(p), m_nKinds(nKinds) {}
    void StartKind(int k) { m_kind = k; }
    void SetRange(int nLower, int nUpper) override {
        m_span = nUpper - nLower;
        m_upper = m_nKinds * m_span + 1;
        if (m_p && m_kind == 0) m_p->SetRange(0, m_upper);
    }
    void SetPos(int nPos) override {
        if (m_p) m_p->SetPos(m_kind * m_span + nPos);
    }
    int Upper() const { return m_upper; }

private:
    ITransformProgress* m_p;
    int m_nKinds, m_kind = 0, m_span = 0, m_upper = 0;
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
    if (s.transform.bHighPrecision && s.transform.dLineWidth <= 0)
        return "the line width must be above 0";
    if (s.nCount < 1) return "the count must be at least 1";
    if ((s.nFind & (kFindDark | kFindLight | kFindEdges)) == 0 ||
        (s.nFind & ~(kFindDark | kFindLight | kFindEdges)) != 0)
        return "find wants dark, light or edges";
    if (s.dAngleStep > 10.0) return "the angle step must be at most 10 degrees";
    return std::string();
}

// The least distance of two parallel lines the finder tells apart, px.
constexpr double kResolvedOffset = 2.0;

// The settings with their automatic values resolved for a picture W px wide.
LineFinderSettings ResolveDefaults(const LineFinderSettings& settings, int W) {
    LineFinderSettings s = settings;
    if (s.bLight) s.nFind = kFindLight;
    s.bLight = false;
    if (s.dAngleStep <= 0) s.dAngleStep = kDeg / W;
    if (s.dMinAngle < 0) s.dMinAngle = 2 * s.dAngleStep;
    // Two lines the finder's sampling resolves (its Gaussian's sigma of 0.5 px blurs one line
    // over about 2 px) are two lines; a closer pair is one to it.
    if (s.dMinOffset < 0) s.dMinOffset = kResolvedOffset;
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
    out.dStrength = fd.kind == LineKind::kEdge ? fd.contrast : fd.prominence;
    out.kind = fd.kind;
    out.darkerSide = fd.support.side;
    out.dAngleSd = fd.sdAngle * kDeg / kPi;
    out.dOffsetSd = ShownOffsetSd(fd, frame, nMode);
    double t0 = 0, t1 = 0;
    // A line on the outermost row may lie a hair outside the centres: then its cells' chord.
    if (!ClipToPicture(fd.line.c, fd.line.u, W, H, &t0, &t1))
        ClipToRect(fd.line.c, fd.line.u, -0.5, W - 0.5, -0.5, H - 0.5, &t0, &t1);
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

// Candidates refined on the pictures themselves: lines (not edges) wider than this keep
// their mean over more of the picture, so their seeds are this many.
constexpr std::size_t kCandidates = 200;

// One kind's pass: its picture, noise, grid and candidates refined and supported.
struct KindPass {
    LineKind kind = LineKind::kDark;
    const Picture* pPic = nullptr;
    double noise = 0.0;
    std::unique_ptr<Sampler> sampler;
    std::unique_ptr<Refiner> refiner;
    SupportInput early;  // what the refiner's early support test reads
    std::vector<Candidate> cands;
    std::vector<Found> found;
};

// The pictures every kind asked for reads.
struct Pictures {
    Picture dark, light, edges;
    double noise = 0.0;  // of one darkness pixel
    double bias = 0.0;   // px, the sampling's own, as Refiner takes it
};

// How far the sampling alone may put a clean line, px: measured over the truth sets (the
// walk's points and the Gaussian's interpolation on anti-aliased lines), three times that
// on a black-and-white scan, whose lines' edges are staircases.
constexpr double kSamplingBias = 0.01;

Pictures LoadPictures(const CDib& original, int nFind, int nThreads) {
    Pictures p;
    p.dark.Load(original, false, nThreads);
    p.noise = p.dark.Noise(nThreads);
    p.bias = p.dark.TwoLevels() ? 3 * kSamplingBias : kSamplingBias;
    // Edges first: their scratch is gone before the light picture comes.
    if (nFind & kFindEdges) p.edges = EdgePicture(original, nThreads);
    if (nFind & kFindLight) p.light = LightPicture(p.dark, nThreads);
    return p;
}

// The unit normal of a found line towards the side of larger shown offset: the shown offset
// is -rho, and rho grows along the normal of the frame's own direction for the line.
Vec PlusNormal(const Found& fd, const LineFrame& frame) {
    const Vec n = frame.ToLine(fd.fl).Normal();
    return {-n.x, -n.y};
}

// Lines this wide or wider have a flat top, on which the climb stops anywhere: they are
// measured between their half-height points instead.
constexpr double kWideLine = 3.5;

// A wide line moved onto the middle of its half-height points, turned onto the line through
// the middles of its two halves, its uncertainties theirs. False for a thin line.
bool CentreWideLine(const Picture& pic, double noise, const LineFrame& frame, Found* pFd) {
    Found& fd = *pFd;
    const Vec n = fd.line.Normal();
    const Width w = MeasureWidth(pic, fd.line, n, noise);
    if (!w.ok || w.width < kWideLine) return false;
    const double turn = (w.shift2 - w.shift1) / (w.t2 - w.t1);
    const Vec u = fd.line.u + turn * n;
    const double len = std::hypot(u.x, u.y);
    fd.line = {fd.line.c + (0.5 * (w.shift1 + w.shift2)) * n, {u.x / len, u.y / len}};
    fd.fl = frame.FromLine(fd.line);
    fd.width = w.width;
    fd.sdOffset = w.sdShift / std::sqrt(2.0);
    fd.sdAngle = std::sqrt(2.0) * w.sdShift / (w.t2 - w.t1);
    return true;
}

// Whether point p lies on line l's band: within its half-width and 3 px, and inside its chord.
bool OnBand(const Found& l, Vec p) {
    const Vec n = l.line.Normal();
    const double d = (p.x - l.line.c.x) * n.x + (p.y - l.line.c.y) * n.y;
    return std::abs(d) <= std::max(1.5, 0.5 * l.width) + 3.0;
}

// Whether a run of edge e (t from a to b) runs along a line's band all the way.
bool RunOnLines(const Found& e, double a, double b, const std::vector<const Found*>& lines) {
    for (const double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Vec p = e.line.c + (a + f * (b - a)) * e.line.u;
        const bool on =
            std::any_of(lines.begin(), lines.end(), [&](const Found* l) { return OnBand(*l, p); });
        if (!on) return false;
    }
    return true;
}

// An edge measured from its own points along its runs; it goes when they do not keep to a
// straight line long enough.
void FitEdgePoints(const Picture& edges, const LineFrame& frame, const LineFinderSettings& s,
                   Vec plus, Found* pFd) {
    Found& fd = *pFd;
    const EdgeFit f =
        FitEdge(edges, fd.line, plus, fd.support, std::max(s.dMinLength, 1.0), s.dMaxGap);
    fd.ok = f.ok;
    if (!f.ok) return;
    fd.line = f.line;
    fd.fl = frame.FromLine(f.line);
    fd.sdOffset = f.sdOffset;
    fd.sdAngle = f.sdAngle;
    fd.contrast = f.contrast;
    fd.support = f.support;
}

// Asked for lines and edges together, the sides of a line are no edges of their own: an edge
// keeps only the runs of its support that leave the bands of the supported lines of either
// polarity, and goes when none of them is long enough.
void DropEdgesOfLines(std::vector<KindPass>& passes, const LineFinderSettings& s) {
    std::vector<const Found*> lines;
    for (const KindPass& p : passes)
        if (p.kind != LineKind::kEdge)
            for (const Found& fd : p.found)
                if (fd.ok) lines.push_back(&fd);
    if (lines.empty()) return;
    for (KindPass& p : passes) {
        if (p.kind != LineKind::kEdge) continue;
        for (Found& e : p.found) {
            if (!e.ok) continue;
            Support kept = e.support;
            kept.runs.clear();
            kept.longest = 0.0;
            for (const auto& [a, b] : e.support.runs)
                if (!RunOnLines(e, a, b, lines)) {
                    kept.runs.push_back({a, b});
                    kept.longest = std::max(kept.longest, b - a);
                }
            e.support = kept;
            e.ok = kept.longest >= std::max(s.dMinLength, 1.0);
        }
    }
}

// What the support test of a kind's candidates reads.
SupportInput SupportFor(const KindPass& pass, const Pictures& pics, const CDib& original,
                        const LineFinderSettings& s) {
    SupportInput in;
    in.pPic = pass.pPic;
    in.pDark = &pics.dark;
    in.pOriginal = &original;
    in.kind = pass.kind;
    in.noise = pics.noise;
    in.maxGap = s.dMaxGap;
    in.side = std::max(2.0, s.transform.bHighPrecision ? s.transform.dLineWidth : 0.0);
    return in;
}

// Calls body(pass, k) for every candidate k of every pass, on nThreads threads that each take
// the next candidate when done, so that one kind's slow candidates do not leave the others'
// threads idle (each candidate's result is its own, whatever thread makes it).
template <class Body>
void ForEachCandidate(std::vector<KindPass>& passes, int nThreads, std::atomic<int>& nStop,
                      Body body) {
    std::vector<std::pair<std::size_t, std::size_t>> work;
    for (std::size_t p = 0; p < passes.size(); ++p)
        for (std::size_t k = 0; k < passes[p].cands.size(); ++k)
            work.emplace_back(p, k);
    std::atomic<std::size_t> next{0};
    ParallelFor(nThreads, nThreads, [&](int, int) {
        for (std::size_t w; (w = next.fetch_add(1)) < work.size();) {
            if (nStop.load(std::memory_order_relaxed)) return;
            body(passes[work[w].first], work[w].second);
        }
    });
}

// Keeps candidate fd if it passes its threshold and is supported over a run at least the
// shortest segment long.
void KeepSupported(const KindPass& pass, const Pictures& pics, const LineFrame& frame,
                   const LineFinderSettings& s, Found& fd) {
    if (!fd.ok || fd.prominence < fd.needed || fd.prominence <= 0) {
        fd.ok = false;
        return;
    }
    fd.kind = pass.kind;
    SupportInput mine = pass.early;
    if (pass.kind != LineKind::kEdge && CentreWideLine(*pass.pPic, pics.noise, frame, &fd))
        mine.side = std::max(pass.early.side, 0.5 * fd.width + 1.5);
    const Vec plus = PlusNormal(fd, frame);
    fd.support = MeasureSupport(mine, fd.line, plus);
    fd.ok = fd.support.longest >= std::max(s.dMinLength, 1.0);
    if (fd.ok && pass.kind == LineKind::kEdge) FitEdgePoints(*pass.pPic, frame, s, plus, &fd);
}

// One kind's coarse grid, its candidates, and its sampler and refiner; false when stopped.
bool PrepareKind(KindPass& pass, const Pictures& pics, const CDib& original, const LineFrame& frame,
                 const LineFinderSettings& s, const Coarse& plan, double dMinChord, int nThreads,
                 std::atomic<int>& nStop, StepProgress& progress) {
    Coarse cg = plan;
    if (!AccumulateCoarse(*pass.pPic, frame, dMinChord, nThreads, nStop, &progress, &cg))
        return false;
    pass.cands = CoarsePeaks(cg, s, kCandidates, nThreads);
    pass.sampler = std::make_unique<Sampler>(*pass.pPic, s, dMinChord);
    pass.refiner = std::make_unique<Refiner>(*pass.sampler, s, pass.noise, cg.f, pics.bias);
    pass.early = SupportFor(pass, pics, original, s);
    pass.refiner->SetEarlySupport(&pass.early, std::max(s.dMinLength, 1.0));
    pass.found.assign(pass.cands.size(), Found());
    return true;
}

// Every kind's candidates refined, then those supported kept; false when stopped.
bool RefineKinds(std::vector<KindPass>& passes, const Pictures& pics, const LineFrame& frame,
                 const LineFinderSettings& s, int nThreads, std::atomic<int>& nStop) {
    ForEachCandidate(passes, nThreads, nStop, [&](KindPass& pass, std::size_t k) {
        Found fd = pass.refiner->Refine(frame.ToLine(pass.cands[k].fl));
        if (fd.ok) fd.fl = frame.FromLine(fd.line);
        pass.found[k] = fd;
    });
    if (nStop.load()) return false;
    ForEachCandidate(passes, nThreads, nStop, [&](KindPass& pass, std::size_t k) {
        KeepSupported(pass, pics, frame, s, pass.found[k]);
    });
    return nStop.load() == 0;
}

std::vector<KindPass> PlanKinds(const Pictures& pics, int nFind) {
    std::vector<KindPass> passes;
    const auto add = [&](LineKind kind, const Picture& pic, double noise) {
        KindPass p;
        p.kind = kind;
        p.pPic = &pic;
        p.noise = noise;
        passes.push_back(std::move(p));
    };
    if (nFind & kFindDark) add(LineKind::kDark, pics.dark, pics.noise);
    if (nFind & kFindLight) add(LineKind::kLight, pics.light, pics.noise);
    if (nFind & kFindEdges) add(LineKind::kEdge, pics.edges, EdgeNoise(pics.noise));
    return passes;
}

// The stages, on checked inputs.
FindResult RunStages(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                     const LineFinderSettings& s, std::atomic<int>& nStop,
                     ITransformProgress* pProgress, int nThreads) {
    const int W = original.GetWidth(), H = original.GetHeight();
    FindResult res;
    res.used = s;
    const LineFrame frame(ptOrigin, AxisDirection(ptOrigin, ptAxis));
    const Pictures pics = LoadPictures(original, s.nFind, nThreads);
    const double dMinChord = std::max(std::min(10.0, std::max(W, H) - 1.0), std::min(W, H) / 16.0);

    Coarse plan;
    const std::string why = PlanCoarse(pics.dark, frame, s, &plan);
    if (!why.empty()) return Refused(why);
    std::vector<KindPass> passes = PlanKinds(pics, s.nFind);
    StepProgress progress(pProgress, static_cast<int>(passes.size()));
    for (std::size_t k = 0; k < passes.size(); ++k) {
        progress.StartKind(static_cast<int>(k));
        if (!PrepareKind(passes[k], pics, original, frame, s, plan, dMinChord, nThreads, nStop,
                         progress))
            return Stopped();
    }
    if (!RefineKinds(passes, pics, frame, s, nThreads, nStop)) return Stopped();

    DropEdgesOfLines(passes, s);
    std::vector<KindFound> all;
    for (const KindPass& p : passes)
        all.push_back({&p.found, p.sampler.get(), p.refiner.get()});
    for (const Found* fd : ChooseLines(all, s)) {
        FoundLine out = Record(*fd, frame, W, H, s.transform.nMode);
        out.nRank = static_cast<int>(res.lines.size()) + 1;
        if (s.bSegments) out.segments = Segments(*fd, s);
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

const char* LineKindName(LineKind kind) {
    switch (kind) {
        case LineKind::kLight:
            return "light";
        case LineKind::kEdge:
            return "edge";
        case LineKind::kDark:
            break;
    }
    return "dark";
}

const char* DarkerSideName(DarkerSide side) {
    switch (side) {
        case DarkerSide::kPlus:
            return "+";
        case DarkerSide::kMinus:
            return "-";
        case DarkerSide::kMixed:
            return "mixed";
        case DarkerSide::kNone:
            break;
    }
    return "";
}
