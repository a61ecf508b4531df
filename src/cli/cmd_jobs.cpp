// invert, power, extreme: the result-image jobs on a result image read from a picture file.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_files.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "frontend/command_settings.h"
#include "image/dib.h"
#include "jobs/extreme_readout.h"
#include "jobs/memory_job_host.h"
#include "platform/format.h"

namespace {

// The result image of the file at path in a host; false with a reason.
bool LoadResult(const std::string& path, CMemoryJobHost* pHost, std::string* pError) {
    pHost->m_pDibResult = LoadImage(path, pError);
    return pHost->m_pDibResult != nullptr;
}

// The job on the host under Ctrl-C; false when it was interrupted.
bool RunWatched(CMemoryJobHost& host, int nJob) {
    const InterruptScope::Watch watch(&host.m_nStop);
    RunJobHeadless(host, nJob);
    return !InterruptScope::Interrupted();
}

// invert or power: IN OUT and the options of the table, which writes into a.
int RunRewrite(const CliArgs& args, const std::string& cmd, int nJob, const CliOptions& options,
               const RewriteSettings& a) {
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine(cmd, args, options, 2, &files, &error)) return CliFail(error);
    if (files.size() != 2) return CliFail(CommandUsage(cmd));
    CMemoryJobHost host;
    if (!LoadResult(files[0], &host, &error) || !ApplyRewriteSettings(cmd, a, &host, &error))
        return CliFail(error);
    if (!RunWatched(host, nJob)) return CliInterrupted(cmd);
    if (!SaveImage(*host.m_pDibResult, files[1], &error)) return CliFail(error);
    return 0;
}

}  // namespace

CliOptions InvertRows() {
    static RewriteSettings a;
    return InvertOptions(&a);
}

CliOptions PowerRows() {
    static RewriteSettings a;
    return PowerOptions(&a);
}

CliOptions ExtremeRows() {
    static ExtremeSettings e;
    return ExtremeOptions(&e);
}

int RunInvert(const CliArgs& args) {
    RewriteSettings a;
    return RunRewrite(args, "invert", JOB_INVERT, InvertOptions(&a), a);
}

int RunPower(const CliArgs& args) {
    RewriteSettings a;
    return RunRewrite(args, "power", JOB_POWER, PowerOptions(&a), a);
}

namespace {

// The readout lines after point=: only with an origin, and only when the search found one.
void PrintReadout(const ExtremeReadout& r) {
    if (r.status != ExtremeReadout::Status::kDone) return;
    std::fputs(FormatText("angle=%.3lf\n", r.dAngle).c_str(), stdout);
    std::fputs(FormatText("distance=%.1lf\n", r.dDistance).c_str(), stdout);
    if (r.bLine)
        std::printf("line=%d,%d,%d,%d\n", r.rcLine.left, r.rcLine.top, r.rcLine.right,
                    r.rcLine.bottom);
    else
        std::puts("line=none");
    std::printf("value=%d\n", r.nValue);
}

}  // namespace

int RunExtreme(const CliArgs& args) {
    ExtremeSettings e;
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine("extreme", args, ExtremeOptions(&e), 1, &files, &error))
        return CliFail(error);
    if (files.size() != 1) return CliFail(CommandUsage("extreme"));
    if (!CheckExtremeSettings("extreme", e, &error)) return CliFail(error);

    CMemoryJobHost host;  // its other fields carry the document's defaults
    if (!LoadResult(files[0], &host, &error) || !ApplyExtremeSettings("extreme", e, &host, &error))
        return CliFail(error);
    if (!RunWatched(host, JOB_EXTREME)) return CliInterrupted("extreme");

    std::printf("point=%d,%d\n", host.m_ptExtreme.x, host.m_ptExtreme.y);
    if (e.origin) PrintReadout(host.m_lastReadout);
    return std::fflush(stdout) == 0 ? 0 : CliFail("extreme: cannot write the output");
}
