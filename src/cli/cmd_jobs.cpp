// invert, power, extreme: the result-image jobs on a result image read from a BMP file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "cli/cli_parse.h"
#include "cli/commands.h"
#include "image/dib.h"
#include "engine/jobs/extreme_readout.h"
#include "platform/format.h"
#include "engine/jobs/memory_job_host.h"
#include "engine/jobs/transform_job.h"

namespace {

// What the three commands share: files, the range and their own options.
struct JobArgs {
    std::string in, out;
    std::optional<CRect> range;
};

// --range: normalised, and refused below 4 x 4 pixels as a dragged range is.
bool ParseRange(const std::string& cmd, const std::string& value, JobArgs* pArgs,
                std::string* pError) {
    CRect rc;
    if (!ParseRangeValue(cmd, value, &rc, pError)) return false;
    pArgs->range = rc;
    return true;
}

// The range must lie inside the image, as a dragged range does.
bool CheckRange(const std::string& cmd, const JobArgs& args, const CDib& image,
                std::string* pError) {
    if (!args.range) return true;
    const CRect& rc = *args.range;
    if (rc.left < 0 || rc.top < 0 || rc.right > image.GetWidth() || rc.bottom > image.GetHeight()) {
        *pError =
            FormatText("%s: --range %d,%d,%d,%d lies outside the %d x %d image", cmd.c_str(),
                       rc.left, rc.top, rc.right, rc.bottom, image.GetWidth(), image.GetHeight());
        return false;
    }
    return true;
}

// Runs invert or power: IN OUT [--range] plus --n for power.
int RunRewrite(const CliArgs& args, const std::string& cmd, int nJob, const char* usage) {
    JobArgs a;
    double n = 1.5;  // the document's default exponent
    int nPositional = 0;
    std::string error;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg.rfind("--", 0) != 0) {
            if (nPositional == 0)
                a.in = arg;
            else if (nPositional == 1)
                a.out = arg;
            else
                return CliFail(cmd + ": unexpected argument '" + arg + "'");
            ++nPositional;
            continue;
        }
        if (k + 1 >= args.size()) return CliFail(cmd + ": " + arg + " needs a value");
        const std::string& v = args[++k];
        if (arg == "--range") {
            if (!ParseRange(cmd, v, &a, &error)) return CliFail(error);
        } else if (arg == "--n" && nJob == JOB_POWER) {
            if (!ParseNumber(v, &n)) return CliFail(cmd + ": --n wants a number, not '" + v + "'");
        } else {
            return CliFail(cmd + ": unknown option '" + arg + "'");
        }
    }
    if (nPositional != 2) return CliFail(usage);

    CMemoryJobHost host;
    host.m_pDibResult = LoadImage(a.in, &error);
    if (!host.m_pDibResult) return CliFail(error);
    if (!CheckRange(cmd, a, *host.m_pDibResult, &error)) return CliFail(error);
    if (a.range) host.m_rcRange = *a.range;
    host.m_dPowerN = n;
    RunJobHeadless(host, nJob);
    if (!host.m_pDibResult->Save(a.out.c_str(), &error)) return CliFail(error);
    return 0;
}

}  // namespace

int RunInvert(const CliArgs& args) {
    return RunRewrite(args, "invert", JOB_INVERT,
                      "usage: ortax-cli invert IN OUT [--range L,T,R,B]");
}

int RunPower(const CliArgs& args) {
    return RunRewrite(args, "power", JOB_POWER,
                      "usage: ortax-cli power IN OUT [--n N] [--range L,T,R,B]");
}

int RunExtreme(const CliArgs& args) {
    constexpr const char* kUsage =
        "usage: ortax-cli extreme IN [--method sum|min|max] [--range L,T,R,B] "
        "[--origin X,Y [--axis X,Y] [--mode distance|intercept]]";
    JobArgs a;
    int nMethod = 2;  // the document's default: maximum
    int nMode = 1;
    std::optional<CPoint> origin, axis;
    int nPositional = 0;
    std::string error;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (arg.rfind("--", 0) != 0) {
            if (nPositional != 0) return CliFail("extreme: unexpected argument '" + arg + "'");
            a.in = arg;
            ++nPositional;
            continue;
        }
        if (k + 1 >= args.size()) return CliFail("extreme: " + arg + " needs a value");
        const std::string& v = args[++k];
        if (arg == "--range") {
            if (!ParseRange("extreme", v, &a, &error)) return CliFail(error);
        } else if (arg == "--method") {
            if (v == "sum")
                nMethod = 0;
            else if (v == "min")
                nMethod = 1;
            else if (v == "max")
                nMethod = 2;
            else
                return CliFail("extreme: --method is sum, min or max, not '" + v + "'");
        } else if (arg == "--origin" || arg == "--axis") {
            int p[2];
            if (!ParseInts(v, 2, p))
                return CliFail("extreme: " + arg + " wants X,Y in pixels, not '" + v + "'");
            (arg == "--origin" ? origin : axis) = CPoint(p[0], p[1]);
        } else if (arg == "--mode") {
            if (v == "distance")
                nMode = 1;
            else if (v == "intercept")
                nMode = 0;
            else
                return CliFail("extreme: --mode is distance or intercept, not '" + v + "'");
        } else {
            return CliFail("extreme: unknown option '" + arg + "'");
        }
    }
    if (nPositional != 1) return CliFail(kUsage);
    if (axis && !origin) return CliFail("extreme: --axis needs --origin");
    if (origin && origin->x < 0)
        return CliFail("extreme: the origin is unset (x < 0); the line cannot be computed");

    CMemoryJobHost host;
    host.m_pDibResult = LoadImage(a.in, &error);
    if (!host.m_pDibResult) return CliFail(error);
    if (!CheckRange("extreme", a, *host.m_pDibResult, &error)) return CliFail(error);
    if (a.range) host.m_rcRange = *a.range;
    host.m_nProfileMethod = nMethod;
    host.m_params.m_nMode = nMode;
    if (origin) host.m_ptOrigin = *origin;
    if (axis) host.m_ptAxis = *axis;
    RunJobHeadless(host, JOB_EXTREME);

    const CPoint pt = host.m_ptExtreme;
    std::printf("point=%d,%d\n", pt.x, pt.y);
    const ExtremeReadout& r = host.m_lastReadout;
    if (origin && r.status == ExtremeReadout::Status::kDone) {
        std::fputs(FormatText("angle=%.3lf\n", r.dAngle).c_str(), stdout);
        std::fputs(FormatText("distance=%.1lf\n", r.dDistance).c_str(), stdout);
        if (r.bLine)
            std::printf("line=%d,%d,%d,%d\n", r.rcLine.left, r.rcLine.top, r.rcLine.right,
                        r.rcLine.bottom);
        else
            std::puts("line=none");
        std::printf("value=%d\n", r.nValue);
    }
    return std::fflush(stdout) == 0 ? 0 : CliFail("extreme: cannot write the output");
}
