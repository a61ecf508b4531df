// The line finder's options, shared by `lines` and `run --lines`.
#pragma once

#include <string>

#include "cli/cli_options.h"
#include "engine/line_finder.h"
#include "engine/line_transform.h"

// --count, --min-angle, --min-offset, --threshold, --light, --segments, --min-length,
// --max-gap and --angle-step into *pSettings; *pLengths notes --min-length or --max-gap.
CliOptions FinderOptions(LineFinderSettings* pSettings, bool* pLengths);
// --min-length and --max-gap need --segments, and the numbers must make sense; false with a
// reason naming cmd.
bool CheckFinderOptions(const std::string& cmd, const LineFinderSettings& s, bool bLengths,
                        std::string* pError);
