// invert, power, extreme: the result-image jobs on a result image read from a BMP file.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/cli_options.h"
#include "cli/cli_parse.h"
#include "cli/commands.h"
#include "engine/jobs/extreme_readout.h"
#include "engine/jobs/memory_job_host.h"
#include "engine/jobs/transform_job.h"
#include "image/dib.h"
#include "platform/format.h"

namespace {

// The result image of the file at path in a host, with the range (checked against it) set;
// false with a reason.
bool LoadResult(const std::string& cmd, const std::string& path, const std::optional<CRect>& range,
                CMemoryJobHost* pHost, std::string* pError) {
    pHost->m_pDibResult = LoadImage(path, pError);
    if (!pHost->m_pDibResult) return false;
    if (range) {
        if (!CheckRangeInside(cmd, *range, pHost->m_pDibResult->GetWidth(),
                              pHost->m_pDibResult->GetHeight(), pError))
            return false;
        pHost->m_rcRange = *range;
    }
    return true;
}

// The job on the host under Ctrl-C; false when it was interrupted.
bool RunWatched(CMemoryJobHost& host, int nJob) {
    const InterruptScope::Watch watch(&host.m_nStop);
    RunJobHeadless(host, nJob);
    return !InterruptScope::Interrupted();
}

// What invert and power are given besides their files; the table's rows write into it.
struct RewriteArgs {
    std::optional<CRect> range;
    double dN = 1.5;  // the document's default exponent
};

// invert or power: IN OUT and the options of the table, which writes into a.
int RunRewrite(const CliArgs& args, const std::string& cmd, int nJob, const CliOptions& options,
               const RewriteArgs& a, const char* usage) {
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine(cmd, args, options, 2, &files, &error)) return CliFail(error);
    if (files.size() != 2) return CliFail(usage);
    CMemoryJobHost host;
    if (!LoadResult(cmd, files[0], a.range, &host, &error)) return CliFail(error);
    host.m_dPowerN = a.dN;
    if (!RunWatched(host, nJob)) return CliInterrupted(cmd);
    if (!SaveImage(*host.m_pDibResult, files[1], &error)) return CliFail(error);
    return 0;
}

}  // namespace

int RunInvert(const CliArgs& args) {
    RewriteArgs a;
    const CliOptions options = {RangeOption(&a.range)};
    return RunRewrite(args, "invert", JOB_INVERT, options, a,
                      "usage: ortax-cli invert IN OUT [--range L,T,R,B]");
}

int RunPower(const CliArgs& args) {
    RewriteArgs a;
    const CliOptions options = {RangeOption(&a.range), NumberOption("--n", &a.dN)};
    return RunRewrite(args, "power", JOB_POWER, options, a,
                      "usage: ortax-cli power IN OUT [--n N] [--range L,T,R,B]");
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
    constexpr const char* kUsage =
        "usage: ortax-cli extreme IN [--method sum|min|max] [--range L,T,R,B] "
        "[--origin X,Y [--axis X,Y] [--mode distance|intercept]]";
    std::optional<CRect> range;
    std::optional<CPoint> origin, axis;
    CMemoryJobHost host;  // its fields carry the document's defaults
    const CliOptions options = {
        RangeOption(&range),
        ProfileMethodOption("--method", &host.m_nProfileMethod),
        PointOption("--origin", &origin),
        PointOption("--axis", &axis),
        ModeOption(&host.m_params.m_nMode),
    };
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine("extreme", args, options, 1, &files, &error)) return CliFail(error);
    if (files.size() != 1) return CliFail(kUsage);
    if (axis && !origin) return CliFail("extreme: --axis needs --origin");
    if (origin && origin->x < 0)
        return CliFail("extreme: the origin is unset (x < 0); the line cannot be computed");

    if (!LoadResult("extreme", files[0], range, &host, &error)) return CliFail(error);
    if (origin) host.m_ptOrigin = *origin;
    if (axis) host.m_ptAxis = *axis;
    if (!RunWatched(host, JOB_EXTREME)) return CliInterrupted("extreme");

    std::printf("point=%d,%d\n", host.m_ptExtreme.x, host.m_ptExtreme.y);
    if (origin) PrintReadout(host.m_lastReadout);
    return std::fflush(stdout) == 0 ? 0 : CliFail("extreme: cannot write the output");
}
