/*
 * Turns a command's words into settings by looking them up in a table of rows, and writes usage
 * and help text from the same rows. A parser walks the words in order, finds a row by name and
 * lets its take function check the value and store it through a pointer captured when the row was
 * made. The targets must therefore outlive the rows, and options taken before a refusal have
 * already written theirs. CheckAxisArgs judges options that depend on each other, so it needs the
 * finished parse.
 */
#include "frontend/cli_options.h"

#include <algorithm>
#include <utility>

#include "frontend/cli_parse.h"

namespace {

// The whole word has to match, so "--range=1,2,3,4" finds no row; of two rows with one name the
// first wins.
const CliOption* FindRow(const CliOptions& options, const std::string& name) {
    for (const CliOption& o : options)
        if (name == o.name) return &o;
    return nullptr;
}

// Hands args[*pK] (a row's name) and its value to the row; false with the line the user sees.
bool TakeRow(const std::string& cmd, const CliArgs& args, const CliOption& row, std::size_t* pK,
             std::string* pError) {
    const std::string& a = args[*pK];
    if (row.bValue && *pK + 1 >= args.size()) {
        *pError = cmd + ": " + a + " needs a value";
        return false;
    }
    // Moving *pK onto the value makes the caller's own ++k step past it. The value is taken as it
    // stands, even when it begins with "--"; a still refers to the option's name for the messages.
    const std::string value = row.bValue ? args[++*pK] : std::string();
    const std::string what = row.take(value);
    if (what.empty()) return true;
    *pError = cmd + ": " + a + " " + what;
    if (row.bValue) *pError += ", not '" + value + "'";
    return false;
}

}  // namespace

bool ParseCommandLine(const std::string& cmd, const CliArgs& args, const CliOptions& options,
                      std::size_t nMaxPositional, std::vector<std::string>* pPositional,
                      std::string* pError) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        // A prefix test: "-5" is positional, while a bare "--" is looked up as an option.
        if (a.rfind("--", 0) != 0) {
            if (pPositional->size() >= nMaxPositional) {
                *pError = cmd + ": unexpected argument '" + a + "'";
                return false;
            }
            pPositional->push_back(a);
            continue;
        }
        const CliOption* pRow = FindRow(options, a);
        if (!pRow) {
            *pError = cmd + ": unknown option '" + a + "'";
            return false;
        }
        if (!TakeRow(cmd, args, *pRow, &k, pError)) return false;
    }
    return true;
}

bool TakeOptions(const std::string& cmd, const CliArgs& args, const CliOptions& options,
                 CliArgs* pRest, std::string* pError) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const CliOption* pRow = FindRow(options, args[k]);
        // A word without a row is no error here, even one starting with "--": it goes to *pRest
        // for the caller to judge.
        if (!pRow) {
            pRest->push_back(args[k]);
            continue;
        }
        if (!TakeRow(cmd, args, *pRow, &k, pError)) return false;
    }
    return true;
}

std::string UsageLine(const std::string& cmd, const std::string& positional, const CliOptions& rows,
                      const std::string& tail) {
    std::string line = "usage: ortax-cli " + cmd;
    if (!positional.empty()) line += " " + positional;
    for (const CliOption& o : rows) {
        if (o.usage.empty()) continue;  // shown inside another row's brackets
        // A group in parentheses is required and shows as it is.
        line += o.usage[0] == '(' ? " " + o.usage : " [" + o.usage + "]";
    }
    if (!tail.empty()) line += " " + tail;
    return line;
}

std::string TwoColumns(const std::string& left, const std::string& right, std::size_t nColumn) {
    const std::string body = WrapUsage(std::string(nColumn, ' ') + right, nColumn);
    // body starts with nColumn spaces and left replaces as many as it is long: with nColumn 28 and
    // an 11-character left, 17 remain. The strict comparison keeps at least one space between the
    // columns.
    if (left.size() < nColumn) return left + body.substr(left.size());
    return left + "\n" + body;
}

std::string OptionHelp(const CliOptions& rows) {
    std::string text;
    for (const CliOption& o : rows) {
        if (o.help.empty()) continue;
        // o.name is a character pointer, so the expression yields a temporary string; binding it
        // to the reference keeps it alive through the loop body.
        const std::string& term = !o.term.empty() ? o.term : !o.usage.empty() ? o.usage : o.name;
        text += TwoColumns("  " + term, o.help, 28);
    }
    return text;
}

std::string WrapUsage(const std::string& text, std::size_t nIndent, std::size_t nWidth) {
    // For blank text find_first_not_of gives npos, which the minimum turns into the text's length.
    const std::size_t nLead = std::min(text.find_first_not_of(' '), text.size());
    // Pieces: words, except that a bracketed group is one piece.
    std::vector<std::string> pieces;
    int depth = 0;
    std::string piece;
    for (const char c : text.substr(nLead)) {
        if (c == ' ' && depth == 0) {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
            continue;
        }
        if (c == '[' || c == '(') ++depth;
        // A stray closing bracket leaves depth at 0; below zero, later spaces would no longer
        // split the text.
        if ((c == ']' || c == ')') && depth > 0) --depth;
        piece += c;
    }
    if (!piece.empty()) pieces.push_back(piece);
    std::string out, line(nLead, ' ');
    bool bWords = false;  // the line holds a piece already
    for (const std::string& p : pieces) {
        // The 1 is the joining space, and exactly nWidth characters still fit. Testing bWords lets
        // a piece wider than the line overrun it, where otherwise a line of blanks would be put
        // out first.
        if (bWords && line.size() + 1 + p.size() > nWidth) {
            out += line + "\n";
            line.assign(nIndent, ' ');
            bWords = false;
        }
        if (bWords) line += ' ';
        line += p;
        bWords = true;
    }
    return out + line + "\n";
}

CliOptionNames OptionNames(const CliOptions& options) {
    CliOptionNames names;
    for (const CliOption& o : options)
        names.push_back({o.name, o.bValue});
    return names;
}

// Nothing here sets *pSet to false, so the caller initialises it. The empty help keeps the row out
// of OptionHelp until a caller fills it in.
CliOption FlagOption(const char* name, bool* pSet) {
    return {name,
            false,
            [pSet](const std::string&) {
                *pSet = true;
                return std::string();
            },
            name,
            "",
            name};
}

// Two rows may share one pValue with different values; the later word on the command line then
// wins.
CliOption SwitchOption(const char* name, int* pValue, int value) {
    return {name,
            false,
            [pValue, value](const std::string&) {
                *pValue = value;
                return std::string();
            },
            name,
            "",
            name};
}

// Accepts any text, even an empty one. The row has no usage, so UsageLine leaves it out unless the
// caller sets one.
CliOption TextOption(const char* name, std::string* pValue) {
    return {name, true, [pValue](const std::string& v) {
                *pValue = v;
                return std::string();
            }};
}

CliOption NumberOption(const char* name, double* pValue) {
    return {name,
            true,
            [pValue](const std::string& v) {
                return ParseNumber(v, pValue) ? std::string() : std::string("wants a number");
            },
            std::string(name) + " N",
            "",
            std::string(name) + " N"};
}

CliOption PointOption(const char* name, std::optional<CPoint>* pPoint) {
    return {name,
            true,
            [pPoint](const std::string& v) {
                // Parsing into a local leaves *pPoint as it was on a refusal.
                CPoint pt;
                if (!ParsePoint(v, &pt)) return std::string("wants X,Y in pixels");
                *pPoint = pt;
                return std::string();
            },
            std::string(name) + " X,Y",
            "",
            std::string(name) + " X,Y"};
}

CliOption RangeOption(std::optional<CRect>* pRange) {
    return {"--range",
            true,
            [pRange](const std::string& v) {
                CRect rc;
                std::string what;
                if (!ParseRange(v, &rc, &what)) return what;
                *pRange = rc;
                return std::string();
            },
            "--range L,T,R,B",
            "the range left,top,right,bottom (right and bottom exclusive)",
            "--range L,T,R,B"};
}

CliOption ModeOption(int* pMode) {
    // The transform's own row, into a mode that stands on its own.
    const Setting<TransformParams>& mode = *FindSetting(TransformSettingTable(), "mode");
    return {mode.cli,
            true,
            [pMode, &mode](const std::string& v) {
                // The setting writes into a whole TransformParams, so a temporary one receives it
                // and nMode alone is copied out, once accepted.
                TransformParams p;
                std::string what = mode.Take(p, v);
                if (what.empty()) *pMode = p.nMode;
                return what;
            },
            mode.Usage(),
            mode.help,
            mode.Usage()};
}

CliOption ProfileMethodOption(const char* name, int* pMethod) {
    return {name,
            true,
            [pMethod](const std::string& v) {
                return ParseProfileMethod(v, pMethod) ? std::string()
                                                      : std::string("is sum, min or max");
            },
            std::string(name) + " sum|min|max",
            "",
            std::string(name) + " sum|min|max"};
}

CliOptions AxisOptions(AxisArgs* pAxis, bool bRequired) {
    const std::string group = "--origin X,Y --axis X,Y | --auto-axis";
    CliOptions rows = {PointOption("--origin", &pAxis->origin), PointOption("--axis", &pAxis->axis),
                       FlagOption("--auto-axis", &pAxis->bAutoAxis)};
    // The first row carries the usage of the whole group and the other two have none, so UsageLine
    // prints it once. bRequired changes this text only; the parser does not enforce it.
    rows[0].usage = bRequired ? "(" + group + ")" : group;
    rows[1].usage.clear();
    rows[2].usage.clear();
    rows[0].term = "--origin X,Y --axis X,Y";
    rows[0].help = "the origin and the axis point, pixels of the picture";
    rows[2].help = "the origin at the picture's centre, the axis point at 0.8 of its width";
    return rows;
}

bool CheckAxisArgs(const std::string& cmd, const AxisArgs& a, std::string* pError) {
    // Tested first, so --auto-axis with --origin alone gets this message and not the one about
    // giving both points. Giving none of the three passes, so a command that needs the points has
    // to test for that itself.
    if (a.bAutoAxis && (a.origin || a.axis)) {
        *pError = cmd + ": give either --auto-axis or --origin and --axis";
        return false;
    }
    if (a.origin.has_value() != a.axis.has_value()) {
        *pError = cmd + ": give --origin and --axis together";
        return false;
    }
    return true;
}
