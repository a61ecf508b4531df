// A command's options as a table: one row per option, read by one parser, and the usage and
// help texts written from the same rows. The rows of declared settings (setting_table.h) come
// from SettingOption and SettingOptions.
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

#include "frontend/setting_table.h"
#include "platform/wintypes.h"

// The words after a command's name.
using CliArgs = std::vector<std::string>;

struct CliOption {
    const char* name;  // "--range"
    bool bValue;       // takes the next argument as its value
    // Takes the value ("" for a flag): "" when it is good, else what the option wants, e.g.
    // "wants a number".
    std::function<std::string(const std::string& value)> take;
    // "--range L,T,R,B" in the usage line; empty: shown by another row or not at all.
    std::string usage = {};
    std::string help = {};  // one line of the command's --help; empty: none
    std::string term = {};  // what the help line names, "--count N"; empty: the name
};
using CliOptions = std::vector<CliOption>;

// The row of a declared setting, writing into *pTarget; *pGiven (when given) becomes true once
// the option was taken.
template <class S>
CliOption SettingOption(const Setting<S>& setting, S* pTarget, bool* pGiven = nullptr) {
    return {setting.cli,
            setting.kind != SettingKind::kFlag,
            [&setting, pTarget, pGiven](const std::string& value) {
                std::string what = setting.Take(*pTarget, value);
                if (what.empty() && pGiven) *pGiven = true;
                return what;
            },
            setting.Usage(),
            setting.help,
            setting.Usage()};
}
// One row for each setting of the table. A row that goes with a flag is shown inside the
// flag's brackets, "[--segments [--min-length P]]", and sets *pWithFlag when taken.
template <class S>
CliOptions SettingOptions(const std::vector<Setting<S>>& table, S* pTarget,
                          bool* pWithFlag = nullptr) {
    CliOptions rows;
    for (const Setting<S>& s : table) {
        rows.push_back(SettingOption(s, pTarget, s.goesWith ? pWithFlag : nullptr));
        if (s.goesWith) rows.back().usage.clear();
        for (const Setting<S>& inner : table)
            if (inner.goesWith && std::string(s.cli) == inner.goesWith)
                rows.back().usage += " [" + inner.Usage() + "]";
    }
    return rows;
}
// The refusal of options given without the flag they go with: "--min-length and --max-gap go
// with --segments".
template <class S>
std::string GoesWithText(const std::vector<Setting<S>>& table, const char* flag) {
    std::vector<std::string> names;
    for (const Setting<S>& s : table)
        if (s.goesWith && std::string(s.goesWith) == flag) names.push_back(s.cli);
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return text + (names.size() == 1 ? " goes with " : " go with ") + flag;
}

// "usage: ortax-cli CMD POSITIONAL [row] [row] ... TAIL": the rows with a usage, in order.
std::string UsageLine(const std::string& cmd, const std::string& positional, const CliOptions& rows,
                      const std::string& tail = std::string());
// right wrapped at column nColumn, left before it on the first line (on a line of its own when
// it does not fit).
std::string TwoColumns(const std::string& left, const std::string& right, std::size_t nColumn);
// One line per row with help: "  --count N              at most N lines, strongest first".
std::string OptionHelp(const CliOptions& rows);
// The text wrapped to nWidth columns, lines after the first indented by nIndent spaces; words
// inside brackets stay together where they fit.
std::string WrapUsage(const std::string& text, std::size_t nIndent, std::size_t nWidth = 88);

// Takes the rows' options wherever they stand in args, with their values, and leaves the rest
// in order in *pRest; false with one line (prefixed with cmd) on a value that is wrong.
bool TakeOptions(const std::string& cmd, const CliArgs& args, const CliOptions& options,
                 CliArgs* pRest, std::string* pError);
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
// The usage shows them in brackets, or in parentheses when bRequired.
CliOptions AxisOptions(AxisArgs* pAxis, bool bRequired = false);
// Both ways at once, or one point without the other, is refused with a reason naming cmd.
bool CheckAxisArgs(const std::string& cmd, const AxisArgs& a, std::string* pError);
