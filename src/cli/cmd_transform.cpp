// transform: the line transform of a picture into a result BMP file.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_files.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "cli/progress_bar.h"
#include "engine/line_transform.h"
#include "frontend/command_settings.h"
#include "frontend/picture_steps.h"
#include "image/dib.h"

namespace {

// The transform's progress as a bar on stderr.
class ProgressBar : public ITransformProgress {
public:
    void SetRange(int nLower, int nUpper) override {
        m_lower = nLower;
        m_upper = nUpper;
        // Draws the bar at 0 percent at once, or at 100 when the range is empty.
        SetPos(nLower);
    }
    void SetPos(int nPos) override {
        const int span = m_upper - m_lower;
        // Position 90 in a range of 0 to 360 gives 100 * 90 / 360 = 25. The long long factor keeps
        // the product from overflowing int, and an empty range counts as finished instead of
        // dividing by zero.
        m_bar.Show("transform", span > 0 ? static_cast<int>(100LL * (nPos - m_lower) / span) : 100);
    }
    void Done() { m_bar.Done(); }

private:
    int m_lower = 0, m_upper = 0;
    StderrBar m_bar;
};

}  // namespace

CliOptions TransformRows() {
    // Static because the rows returned refer to it after this call ends.
    static TransformSettings t;
    return TransformSettingsOptions(&t, true);
}

int RunTransform(const CliArgs& args) {
    TransformSettings t;
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine("transform", args, TransformSettingsOptions(&t, true), 2, &files, &error))
        return CliFail(error);
    if (files.size() != 2) return CliFail(CommandUsage("transform"));
    if (!CheckTransformSettings("transform", t, &error)) return CliFail(error);

    CDibPtr original = LoadImage(files[0], &error);
    if (!original) return CliFail(error);
    CPoint ptOrigin, ptAxis;
    error = ResolveAxis(t.axis, original->GetSize(), &ptOrigin, &ptAxis);
    if (!error.empty()) return CliFail("transform: " + files[0] + ": " + error);

    ProgressBar bar;
    // With stderr sent to a file or pipe, the transform gets a null progress, so no control
    // characters end up there.
    const bool bShowProgress = isatty(STDERR_FILENO) != 0;
    std::atomic<int> stop{0};
    PictureTransform r;
    {
        // The watch holds the address of stop, so stop is declared before it; the block ends the
        // watch as soon as the transform returns.
        const InterruptScope::Watch watch(&stop);
        r = TransformPicture(*original, ptOrigin, ptAxis, t.params, stop,
                             bShowProgress ? &bar : nullptr, t.nThreads);
    }
    // Clears the bar before a message below goes to the same stream.
    bar.Done();

    if (r.outcome.status == TransformStatus::kRefused ||
        r.outcome.status == TransformStatus::kFailed)
        return CliFail("transform: " + r.outcome.message);
    // Tested before saving, so an interrupted run leaves the output file unwritten, even if the
    // transform itself ran to its end.
    if (r.outcome.nStop != 0 || InterruptScope::Interrupted()) return CliInterrupted("transform");
    if (!SaveImage(*r.result, files[1], &error)) return CliFail(error);
    return 0;
}
