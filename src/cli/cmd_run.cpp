// run: one analysis headless, as the program runs it, saved as File > Save As saves it.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "cli/cli_parse.h"
#include "cli/commands.h"
#include "document/doc_job_host.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "document/ortax_doc.h"

namespace {

constexpr const char* kUsage =
    "usage: ortax-cli run IN --out OUT [--origin X,Y --axis X,Y | --auto-axis] "
    "[--mode distance|intercept] [--method rough|high] [--step S] [--line-width LW] "
    "[--threads N] [--profile-method sum|min|max] [--save-axes] [--no-profile-in-image] "
    "[--no-profile-data] [--no-info-text] [STEP...]";

struct Step {
    enum Kind { kTransform, kCopy, kInvert, kPower, kProfile, kExtreme, kRange, kOpenAsResult };
    explicit Step(Kind k) : kind(k) {}
    Kind kind;
    double dN = 0.0;
    CRect rc;
    std::string path;
};

// Ctrl-C: the running job stops at its next checkpoint and nothing is saved. Lock-free
// atomics are safe to set from a signal handler.
std::atomic<int> g_nInterrupted{0};
std::atomic<std::atomic<int>*> g_pStopWord{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt(int) {
    g_nInterrupted.store(1);
    if (std::atomic<int>* p = g_pStopWord.load()) p->store(2);
}

class InterruptScope {
public:
    explicit InterruptScope(std::atomic<int>* pStop) {
        g_pStopWord.store(pStop);
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptScope() {
        sigaction(SIGINT, &m_previous, nullptr);
        g_pStopWord.store(nullptr);
    }

private:
    struct sigaction m_previous {};
};

// A batch user's answers: yes to every question, every message on stderr.
int BatchMessageBox(const std::string& text, UINT nType) {
    std::fprintf(stderr, "ortax-cli: run: %s\n", text.c_str());
    return BatchAnswer(nType);
}

class MessageBoxScope {
public:
    MessageBoxScope() : m_previous(SetMessageBoxHandler(BatchMessageBox)) {}
    ~MessageBoxScope() { SetMessageBoxHandler(std::move(m_previous)); }

private:
    MessageBoxHandler m_previous;
};

}  // namespace

int RunRun(const CliArgs& args) {
    std::string in, out;
    bool bOrigin = false, bAxis = false, bAutoAxis = false;
    CPoint ptOrigin, ptAxis;
    COrtaxDoc doc;
    CHeadlessView view(&doc);
    std::vector<Step> steps;
    std::string error;
    bool bRange = false;

    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a.rfind("--", 0) != 0) {
            if (!in.empty()) return CliFail("run: unexpected argument '" + a + "'");
            in = a;
            continue;
        }
        // Flags without a value.
        if (a == "--auto-axis") {
            bAutoAxis = true;
        } else if (a == "--save-axes") {
            doc.m_bSaveAxes = 1;
        } else if (a == "--no-profile-in-image") {
            doc.m_bSaveProfileInImage = 0;
        } else if (a == "--no-profile-data") {
            doc.m_bSaveProfileData = 0;
        } else if (a == "--no-info-text") {
            doc.m_bSaveInfoText = 0;
        } else if (a == "--transform") {
            steps.emplace_back(Step::kTransform);
        } else if (a == "--copy-original") {
            steps.emplace_back(Step::kCopy);
        } else if (a == "--invert") {
            steps.emplace_back(Step::kInvert);
        } else if (a == "--profile") {
            steps.emplace_back(Step::kProfile);
        } else if (a == "--extreme") {
            if (!bRange) return CliFail("run: --extreme needs a --range before it");
            steps.emplace_back(Step::kExtreme);
        } else {
            static const char* const kValued[] = {"--out",        "--origin",  "--axis",
                                                  "--mode",       "--method",  "--step",
                                                  "--line-width", "--threads", "--profile-method",
                                                  "--power",      "--range",   "--open-as-result"};
            if (std::find(std::begin(kValued), std::end(kValued), a) == std::end(kValued))
                return CliFail("run: unknown option '" + a + "'");
            if (k + 1 >= args.size()) return CliFail("run: " + a + " needs a value");
            const std::string& v = args[++k];
            if (a == "--out") {
                out = v;
            } else if (a == "--origin" || a == "--axis") {
                CPoint pt;
                if (!ParsePoint(v, &pt))
                    return CliFail("run: " + a + " wants X,Y in pixels, not '" + v + "'");
                if (a == "--origin") {
                    ptOrigin = pt;
                    bOrigin = true;
                } else {
                    ptAxis = pt;
                    bAxis = true;
                }
            } else if (const OptionResult r =
                           ParseTransformOption("run", a, v,
                                                {&doc.m_nMode, &doc.m_bHighPrecision, &doc.m_dStep,
                                                 &doc.m_dLineWidth, &view.m_nThreads},
                                                &error);
                       r != OptionResult::kNotMine) {
                if (r == OptionResult::kBad) return CliFail(error);
            } else if (a == "--profile-method") {
                if (v == "sum")
                    doc.m_nProfileMethod = 0;
                else if (v == "min")
                    doc.m_nProfileMethod = 1;
                else if (v == "max")
                    doc.m_nProfileMethod = 2;
                else
                    return CliFail("run: --profile-method is sum, min or max, not '" + v + "'");
            } else if (a == "--power") {
                Step s(Step::kPower);
                if (!ParseNumber(v, &s.dN))
                    return CliFail("run: --power wants a number, not '" + v + "'");
                steps.push_back(s);
            } else if (a == "--range") {
                Step s(Step::kRange);
                if (!ParseRangeValue("run", v, &s.rc, &error)) return CliFail(error);
                steps.push_back(s);
                bRange = true;
            } else if (a == "--open-as-result") {
                Step s(Step::kOpenAsResult);
                s.path = v;
                steps.push_back(s);
            }
        }
    }
    if (in.empty() || out.empty()) return CliFail(kUsage);
    if (bAutoAxis && (bOrigin || bAxis))
        return CliFail("run: give either --auto-axis or --origin and --axis");
    if (bOrigin != bAxis) return CliFail("run: give --origin and --axis together");
    if (steps.empty()) steps.emplace_back(Step::kTransform);
    for (const Step& s : steps) {
        if (s.kind == Step::kTransform && !bAutoAxis && !bOrigin)
            return CliFail("run: --transform needs --origin and --axis, or --auto-axis");
    }

    MessageBoxScope messages;
    InterruptScope interrupt(&view.m_nStop);
    doc.m_bAutoAxis = bAutoAxis ? 1 : 0;
    if (!doc.OnOpenDocument(in)) return CliFail("run: cannot open '" + in + "'");
    if (bOrigin) {
        const CSize size = doc.m_pDibOriginal->GetSize();
        for (const CPoint& pt : {ptOrigin, ptAxis}) {
            if (pt.x < 0 || pt.y < 0 || pt.x >= size.cx || pt.y >= size.cy)
                return CliFail(FormatText("run: the point %d,%d lies outside the %d x %d image",
                                          pt.x, pt.y, size.cx, size.cy));
        }
        // As the two clicks on the original image set them.
        doc.m_ptOrigin = ptOrigin;
        doc.m_ptAxis = ptAxis;
        doc.ComputeAxisLines();
        doc.m_nState = STATE_AXIS;
    }

    for (const Step& s : steps) {
        if (g_nInterrupted.load()) break;
        switch (s.kind) {
            case Step::kTransform:
                if (!view.OnTransform()) return CliFail("run: the line transform cannot run");
                if (view.m_lastTransform.status == TransformStatus::kRefused ||
                    view.m_lastTransform.status == TransformStatus::kFailed)
                    return CliFail("run: transform: " + view.m_lastTransform.message);
                break;
            case Step::kCopy:
                if (!view.OnCopyOriginal()) return CliFail("run: the plain copy cannot run");
                break;
            case Step::kInvert:
                if (!view.OnInvert()) return CliFail("run: the inversion cannot run");
                break;
            case Step::kPower:
                if (!view.OnPower(s.dN)) return CliFail("run: the n-th power cannot run");
                break;
            case Step::kProfile:
                if (!view.OnProfile()) return CliFail("run: the profiles cannot run");
                if (!doc.m_pDibProfileX) return CliFail("run: not enough memory for the profiles");
                break;
            case Step::kExtreme:
                if (!view.OnExtreme()) return CliFail("run: the extreme search cannot run");
                std::fprintf(stderr, "ortax-cli: run: extreme point=%d,%d %s %s\n",
                             view.m_ptExtreme.x, view.m_ptExtreme.y, doc.m_strExtremePos.c_str(),
                             doc.m_strExtremeValue.c_str());
                break;
            case Step::kRange: {
                const CDib* pResult = doc.m_pDibResult.get();
                if (s.rc.right > pResult->GetWidth() || s.rc.bottom > pResult->GetHeight() ||
                    s.rc.left < 0 || s.rc.top < 0)
                    return CliFail(
                        FormatText("run: --range %d,%d,%d,%d lies outside the %d x %d "
                                   "image",
                                   s.rc.left, s.rc.top, s.rc.right, s.rc.bottom,
                                   pResult->GetWidth(), pResult->GetHeight()));
                view.m_rcRange = s.rc;
                break;
            }
            case Step::kOpenAsResult:
                if (!doc.OpenAsResult(s.path))
                    return CliFail("run: cannot open '" + s.path + "' as the result image");
                break;
        }
    }

    // The job constructor clears the stop word, so a Ctrl-C is also kept apart from it.
    if (g_nInterrupted.load() || view.m_nStop.load() != 0) {
        std::fputs("ortax-cli: run: interrupted; nothing was written\n", stderr);
        return 130;
    }
    if (!doc.OnSaveDocument(out)) return CliFail("run: the result set was not saved");
    for (const std::string& path : doc.m_lastSavedFiles)
        std::printf("%s\n", path.c_str());
    return std::fflush(stdout) == 0 ? 0 : CliFail("run: cannot write the output");
}
