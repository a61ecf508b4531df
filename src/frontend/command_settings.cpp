/*
 * Builds the option lists that fill each command's settings struct, checks the combinations that
 * one option cannot judge alone, and carries the accepted values into a job host or a pair of
 * points. The expected order is options, then the Check function, then Apply or ResolveAxis,
 * because the later steps do not repeat the checks. A failed check or Apply returns false and
 * leaves its reason in *pError.
 */
#include "frontend/command_settings.h"

#include "document/ortax_doc.h"
#include "frontend/cli_parse.h"
#include "platform/format.h"

// The lower bound is 1 although the field's default is 0. Setting::Take therefore refuses the text
// "0", while Setting::Set accepts the number 0 because it equals the default.
const Setting<TransformSettings>& ThreadSetting() {
    static const Setting<TransformSettings> threads = {
        .name = "threads",
        .cli = "--threads",
        .metavar = "N",
        .kind = SettingKind::kWhole,
        .field = &TransformSettings::nThreads,
        .lo = 1.0,
        .hi = 2147483647.0,
        .wants = "wants a whole number >= 1",
        .help = "threads to run on (every core without it); the result does not depend on it"};
    return threads;
}

// The options write into *p when they are parsed, so *p must stay in place until then.
CliOptions TransformSettingsOptions(TransformSettings* p, bool bPointsRequired) {
    CliOptions options = AxisOptions(&p->axis, bPointsRequired);
    const CliOptions transform = SettingOptions(TransformSettingTable(), &p->params);
    options.insert(options.end(), transform.begin(), transform.end());
    options.push_back(SettingOption(ThreadSetting(), p));
    return options;
}

bool CheckTransformSettings(const std::string& cmd, const TransformSettings& t,
                            std::string* pError) {
    if (!CheckAxisArgs(cmd, t.axis, pError)) return false;
    // The lines command has no such test, because ResolveAxis falls back on the automatic points.
    if (!t.axis.bAutoAxis && !t.axis.origin) {
        *pError = cmd + ": give --origin and --axis, or --auto-axis";
        return false;
    }
    return true;
}

std::string ResolveAxis(const AxisArgs& a, const CSize& size, CPoint* pOrigin, CPoint* pAxis) {
    // One point alone is not used: unless both are given, both outputs get the automatic points.
    if (a.origin && a.axis) {
        *pOrigin = *a.origin;
        *pAxis = *a.axis;
        return std::string();
    }
    AutoAxisPoints(size, pOrigin, pAxis);
    // Both points are set by now, so a caller can still use them when a reason comes back.
    if (AutoAxisFits(size)) return std::string();
    return FormatText("%s (%d x %d pixels); give the origin and the axis point",
                      kTooSmallForAutoAxis, size.cx, size.cy);
}

CliOptions FinderOptions(LineFinderSettings* s, bool* pLengths) {
    return SettingOptions(FinderSettingTable(), s, pLengths);
}

bool CheckFinderOptions(const std::string& cmd, const LineFinderSettings& s, bool bLengths,
                        std::string* pError) {
    // bLengths records that an option depending on --segments was given, which the values alone
    // could not show if they equal the defaults.
    if (bLengths && !s.bSegments) {
        *pError = cmd + ": " + GoesWithText(FinderSettingTable(), "--segments");
        return false;
    }
    return true;
}

CliOptions LinesSettingsOptions(LinesSettings* p) {
    CliOptions options = TransformSettingsOptions(&p->t);
    const CliOptions finderOptions = FinderOptions(&p->finder, &p->bLengths);
    options.insert(options.end(), finderOptions.begin(), finderOptions.end());
    return options;
}

bool CheckLinesSettings(const std::string& cmd, LinesSettings* p, std::string* pError) {
    if (!CheckAxisArgs(cmd, p->t.axis, pError)) return false;
    if (!CheckFinderOptions(cmd, p->finder, p->bLengths, pError)) return false;
    // The finder holds transform settings of its own; without this copy the parsed mode, method,
    // step and line width would not reach it. It comes last, so a refused command leaves them as
    // they were.
    p->finder.transform = p->t.params;
    return true;
}

CliOptions InvertOptions(RewriteSettings* p) {
    return {RangeOption(&p->range)};
}

CliOptions PowerOptions(RewriteSettings* p) {
    return {RangeOption(&p->range), NumberOption("--n", &p->dN)};
}

namespace {

// The host must already hold m_pDibResult, whose size bounds the range. Without a range, the
// host's own m_rcRange stays.
bool ApplyRange(const std::string& cmd, const std::optional<CRect>& range, CMemoryJobHost* pHost,
                std::string* pError) {
    if (!range) return true;
    if (!CheckRangeInside(cmd, *range, pHost->m_pDibResult->GetWidth(),
                          pHost->m_pDibResult->GetHeight(), pError))
        return false;
    pHost->m_rcRange = *range;
    return true;
}

}  // namespace

bool ApplyRewriteSettings(const std::string& cmd, const RewriteSettings& r, CMemoryJobHost* pHost,
                          std::string* pError) {
    // The range goes first, so that a refusal leaves the host unchanged.
    if (!ApplyRange(cmd, r.range, pHost, pError)) return false;
    pHost->m_dPowerN = r.dN;
    return true;
}

CliOptions ExtremeOptions(ExtremeSettings* p) {
    return {
        RangeOption(&p->range),
        ProfileMethodOption("--method", &p->nMethod),
        PointOption("--origin", &p->origin),
        PointOption("--axis", &p->axis),
        ModeOption(&p->nMode),
    };
}

bool CheckExtremeSettings(const std::string& cmd, const ExtremeSettings& e, std::string* pError) {
    if (e.axis && !e.origin) {
        *pError = cmd + ": --axis needs --origin";
        return false;
    }
    // Only x marks an origin as unset: -1,5 is refused, while 0,-3 passes this test.
    if (e.origin && e.origin->x < 0) {
        *pError = cmd + ": the origin is unset (x < 0); the line cannot be computed";
        return false;
    }
    return true;
}

bool ApplyExtremeSettings(const std::string& cmd, const ExtremeSettings& e, CMemoryJobHost* pHost,
                          std::string* pError) {
    if (!ApplyRange(cmd, e.range, pHost, pError)) return false;
    // Method and mode have defaults in the struct, so they replace the host's values even when no
    // option was given; the two points are optional and replace them only when present.
    pHost->m_nProfileMethod = e.nMethod;
    pHost->m_params.nMode = e.nMode;
    if (e.origin) pHost->m_ptOrigin = *e.origin;
    if (e.axis) pHost->m_ptAxis = *e.axis;
    return true;
}
