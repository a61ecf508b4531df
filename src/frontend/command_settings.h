// Each command's settings as a table of options, with the checks that span several options.
// ortax-cli's commands and the Python module read their settings through these, so both take
// the same values and refuse the others in the same words ("CMD: ...").
#pragma once

#include <optional>
#include <string>

#include "engine/line_finder.h"
#include "engine/line_transform.h"
#include "frontend/cli_options.h"
#include "jobs/memory_job_host.h"
#include "jobs/transform_job.h"
#include "platform/wintypes.h"

// transform: the transform's settings and its two points.
struct TransformSettings {
    AxisArgs axis;
    TransformParams params;  // the document's defaults
    int nThreads = 0;        // every core
};
// The threads a run may use; 0, every core, is the default, and the command line gives 1 or more.
const Setting<TransformSettings>& ThreadSetting();
// The points (required in the usage when bPointsRequired), the four settings, the threads.
CliOptions TransformSettingsOptions(TransformSettings* pSettings, bool bPointsRequired = false);
// CheckAxisArgs, and one of the two ways of giving the points.
bool CheckTransformSettings(const std::string& cmd, const TransformSettings& t,
                            std::string* pError);

// The points on a picture of that size: the given ones, else the automatic ones
// (AutoAxisPoints). Returns why not when the automatic points are one pixel (a picture too
// small for them; the points are still set), else an empty text.
std::string ResolveAxis(const AxisArgs& a, const CSize& size, CPoint* pOrigin, CPoint* pAxis);

// The rows of FinderSettingTable into *pSettings; *pLengths notes an option that goes with
// --segments.
CliOptions FinderOptions(LineFinderSettings* pSettings, bool* pLengths);
// The options that go with --segments need it; false with a reason naming cmd.
bool CheckFinderOptions(const std::string& cmd, const LineFinderSettings& s, bool bLengths,
                        std::string* pError);

// lines: the transform's settings, the points (optional: the automatic ones) and the finder's.
struct LinesSettings {
    TransformSettings t;
    LineFinderSettings finder;
    bool bLengths = false;
};
CliOptions LinesSettingsOptions(LinesSettings* pSettings);
// The checks of both kinds; then the transform's settings go into finder.
bool CheckLinesSettings(const std::string& cmd, LinesSettings* pSettings, std::string* pError);

// invert and power: a range, and power's n.
struct RewriteSettings {
    std::optional<CRect> range;
    double dN = kDefaultPowerN;
};
CliOptions InvertOptions(RewriteSettings* pSettings);
CliOptions PowerOptions(RewriteSettings* pSettings);
// Into a host that holds the result image: the range, checked to lie inside it, and n.
bool ApplyRewriteSettings(const std::string& cmd, const RewriteSettings& r, CMemoryJobHost* pHost,
                          std::string* pError);

// extreme: the search's range and method, and the frame that reads the point back as a line.
struct ExtremeSettings {
    std::optional<CRect> range;
    int nMethod = kDefaultProfileMethod;
    std::optional<CPoint> origin, axis;
    int nMode = kDefaultTransformMode;
};
CliOptions ExtremeOptions(ExtremeSettings* pSettings);
// An axis point only with an origin, and an origin that is set (x >= 0).
bool CheckExtremeSettings(const std::string& cmd, const ExtremeSettings& e, std::string* pError);
// Into a host that holds the result image, as ApplyRewriteSettings; the host's defaults stay
// where a setting was not given.
bool ApplyExtremeSettings(const std::string& cmd, const ExtremeSettings& e, CMemoryJobHost* pHost,
                          std::string* pError);
