// A command's options as a table: one row per option, read by one parser.
//
// A command lists its rows (most from the makers below) and calls ParseCommandLine; the parser
// takes positional arguments in order, finds each "--name" in the table, hands it its value and
// turns a refusal into the one line the user sees: "CMD: NAME WHAT, not 'VALUE'".
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The words after a command's name.
using CliArgs = std::vector<std::string>;

struct CliOption {
    const char* name;  // "--range"
    bool bValue;       // takes the next argument as its value
    // Takes the value ("" for a flag): "" when it is good, else what the option wants, e.g.
    // "wants a number".
    std::function<std::string(const std::string& value)> take;
};
using CliOptions = std::vector<CliOption>;

// A row without its target: what the manual page and the shell completion list.
struct CliOptionName {
    std::string name;
    bool bValue;
};
using CliOptionNames = std::vector<CliOptionName>;
CliOptionNames OptionNames(const CliOptions& options);

// Positional arguments, at most nMaxPositional of them, into *pPositional, the options by their
// rows; false with one line (prefixed with cmd) on the first argument that is wrong.
bool ParseCommandLine(const std::string& cmd, const CliArgs& args, const CliOptions& options,
                      std::size_t nMaxPositional, std::vector<std::string>* pPositional,
                      std::string* pError);

// Row makers for the options several commands share.
CliOption FlagOption(const char* name, bool* pSet);
// Sets *pValue to value: the document's on/off settings.
CliOption SwitchOption(const char* name, int* pValue, int value);
CliOption TextOption(const char* name, std::string* pValue);
CliOption NumberOption(const char* name, double* pValue);                // any finite number
CliOption PointOption(const char* name, std::optional<CPoint>* pPoint);  // X,Y
CliOption RangeOption(std::optional<CRect>* pRange);                     // --range L,T,R,B
CliOption ModeOption(int* pMode);                               // --mode distance|intercept
CliOption ProfileMethodOption(const char* name, int* pMethod);  // sum|min|max

// --origin X,Y --axis X,Y or --auto-axis: how a command is given its two points.
struct AxisArgs {
    std::optional<CPoint> origin, axis;
    bool bAutoAxis = false;
};
CliOptions AxisOptions(AxisArgs* pAxis);
// Both ways at once, or one point without the other, is refused with a reason naming cmd.
bool CheckAxisArgs(const std::string& cmd, const AxisArgs& a, std::string* pError);

// Where the transform settings' options (--mode, --method, --step, --line-width, --threads)
// store their values.
struct TransformOptionTargets {
    int* pMode;
    int* pHighPrecision;
    double* pStep;
    double* pLineWidth;
    int* pThreads;
};
CliOptions TransformOptions(const TransformOptionTargets& to);
