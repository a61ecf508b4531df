// transform: the line transform of a BMP file into a result BMP file of the same format.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/cli_parse.h"
#include "cli/commands.h"
#include "engine/line_transform.h"
#include "image/dib.h"
#include "image/grey_dib.h"

namespace {

constexpr const char* kUsage =
    "usage: ortax-cli transform IN OUT (--origin X,Y --axis X,Y | --auto-axis) "
    "[--mode distance|intercept] [--method rough|high] [--step S] [--line-width LW] "
    "[--threads N]";

// The stop word; a lock-free atomic is safe to set from a signal handler.
std::atomic<int> g_nStop{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt(int) {
    g_nStop.store(2);
}

// A bar on stderr, redrawn only when the percentage changes.
class ProgressBar : public ITransformProgress {
public:
    void SetRange(int nLower, int nUpper) override {
        m_lower = nLower;
        m_upper = nUpper;
        Draw(nLower);
    }
    void SetPos(int nPos) override { Draw(nPos); }
    void Done() {
        if (m_shown) std::fputs("\r\033[K", stderr);
    }

private:
    void Draw(int nPos) {
        const int span = m_upper - m_lower;
        const int percent = span > 0 ? static_cast<int>(100LL * (nPos - m_lower) / span) : 100;
        if (percent == m_percent) return;
        m_percent = percent;
        constexpr int kWidth = 40;
        char bar[kWidth + 1];
        for (int k = 0; k < kWidth; ++k)
            bar[k] = k < percent * kWidth / 100 ? '#' : '.';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\rtransform [%s] %3d%%", bar, percent);
        std::fflush(stderr);
        m_shown = true;
    }

    int m_lower = 0, m_upper = 0;
    int m_percent = -1;
    bool m_shown = false;
};

}  // namespace

int RunTransform(const CliArgs& args) {
    std::string in, out;
    std::optional<CPoint> origin, axis;
    bool bAutoAxis = false;
    TransformParams params;  // the document's defaults: distance, rough, 10.0, 2.5
    int nThreads = 0;
    std::string error;

    int nPositional = 0;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a.rfind("--", 0) != 0) {
            if (nPositional == 0)
                in = a;
            else if (nPositional == 1)
                out = a;
            else
                return CliFail(std::string("transform: unexpected argument '") + a + "'");
            ++nPositional;
            continue;
        }
        if (a == "--auto-axis") {
            bAutoAxis = true;
            continue;
        }
        if (k + 1 >= args.size()) return CliFail("transform: " + a + " needs a value");
        const std::string& v = args[++k];
        if (a == "--origin" || a == "--axis") {
            CPoint pt;
            if (!ParsePoint(v, &pt))
                return CliFail("transform: " + a + " wants X,Y in pixels, not '" + v + "'");
            (a == "--origin" ? origin : axis) = pt;
        } else if (const OptionResult r =
                       ParseTransformOption("transform", a, v,
                                            {&params.m_nMode, &params.m_bHighPrecision,
                                             &params.m_dStep, &params.m_dLineWidth, &nThreads},
                                            &error);
                   r != OptionResult::kNotMine) {
            if (r == OptionResult::kBad) return CliFail(error);
        } else {
            return CliFail("transform: unknown option '" + a + "'");
        }
    }
    if (nPositional != 2) return CliFail(kUsage);
    if (bAutoAxis && (origin || axis))
        return CliFail("transform: give either --auto-axis or --origin and --axis");
    if (!bAutoAxis && !(origin && axis))
        return CliFail("transform: give --origin and --axis, or --auto-axis");

    CDibPtr original = LoadImage(in, &error);
    if (!original) return CliFail(error);
    const int w = original->GetWidth(), h = original->GetHeight();
    if (bAutoAxis) {
        origin = CPoint(static_cast<int>(w * 0.5), static_cast<int>(h * 0.5));
        axis = CPoint(static_cast<int>(w * 0.8), static_cast<int>(h * 0.5));
    }
    CDibPtr result = CreateResultDib(*original, original->GetSize());
    if (!result) return CliFail("transform: not enough memory for the result image");

    ProgressBar bar;
    const bool bShowProgress = isatty(STDERR_FILENO) != 0;
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);
    const TransformResult r = RunLineTransform(*original, *result, *origin, *axis, params, g_nStop,
                                               bShowProgress ? &bar : nullptr, nThreads);
    sigaction(SIGINT, &previous, nullptr);
    bar.Done();

    if (r.status == TransformStatus::kRefused || r.status == TransformStatus::kFailed)
        return CliFail("transform: " + r.message);
    if (r.nStop != 0 || g_nStop.load() != 0) {
        std::fputs("ortax-cli: transform: interrupted; nothing was written\n", stderr);
        return 130;
    }
    if (!result->Save(out.c_str(), &error)) return CliFail(error);
    return 0;
}
