// transform: the line transform of a BMP file into a result BMP file of the same format.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/cli_options.h"
#include "cli/cli_parse.h"
#include "cli/commands.h"
#include "document/ortax_doc.h"
#include "engine/line_transform.h"
#include "image/dib.h"

namespace {

constexpr const char* kUsage =
    "usage: ortax-cli transform IN OUT (--origin X,Y --axis X,Y | --auto-axis) "
    "[--mode distance|intercept] [--method rough|high] [--step S] [--line-width LW] "
    "[--threads N]";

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
    AxisArgs axis;
    TransformParams params;  // the document's defaults
    int nThreads = 0;
    CliOptions options = TransformOptions({&params.m_nMode, &params.m_bHighPrecision,
                                           &params.m_dStep, &params.m_dLineWidth, &nThreads});
    const CliOptions axisOptions = AxisOptions(&axis);
    options.insert(options.end(), axisOptions.begin(), axisOptions.end());

    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine("transform", args, options, 2, &files, &error)) return CliFail(error);
    if (files.size() != 2) return CliFail(kUsage);
    if (!CheckAxisArgs("transform", axis, &error)) return CliFail(error);
    if (!axis.bAutoAxis && !axis.origin)
        return CliFail("transform: give --origin and --axis, or --auto-axis");

    CDibPtr original = LoadImage(files[0], &error);
    if (!original) return CliFail(error);
    CPoint ptOrigin = axis.origin.value_or(CPoint()), ptAxis = axis.axis.value_or(CPoint());
    if (axis.bAutoAxis) AutoAxisPoints(original->GetSize(), &ptOrigin, &ptAxis);
    CDibPtr result = CDib::CloneDib(original->GetSize(), original.get());
    if (!result) return CliFail("transform: not enough memory for the result image");

    ProgressBar bar;
    const bool bShowProgress = isatty(STDERR_FILENO) != 0;
    std::atomic<int> stop{0};
    TransformResult r;
    {
        const InterruptScope::Watch watch(&stop);
        r = RunLineTransform(*original, *result, ptOrigin, ptAxis, params, stop,
                             bShowProgress ? &bar : nullptr, nThreads);
    }
    bar.Done();

    if (r.status == TransformStatus::kRefused || r.status == TransformStatus::kFailed)
        return CliFail("transform: " + r.message);
    if (r.nStop != 0 || InterruptScope::Interrupted()) return CliInterrupted("transform");
    if (!SaveImage(*result, files[1], &error)) return CliFail(error);
    return 0;
}
