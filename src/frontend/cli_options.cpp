#include "frontend/cli_options.h"

#include <utility>

#include "frontend/cli_parse.h"

bool ParseCommandLine(const std::string& cmd, const CliArgs& args, const CliOptions& options,
                      std::size_t nMaxPositional, std::vector<std::string>* pPositional,
                      std::string* pError) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a.rfind("--", 0) != 0) {
            if (pPositional->size() >= nMaxPositional) {
                *pError = cmd + ": unexpected argument '" + a + "'";
                return false;
            }
            pPositional->push_back(a);
            continue;
        }
        const CliOption* pRow = nullptr;
        for (const CliOption& o : options) {
            if (a == o.name) pRow = &o;
        }
        if (!pRow) {
            *pError = cmd + ": unknown option '" + a + "'";
            return false;
        }
        if (pRow->bValue && k + 1 >= args.size()) {
            *pError = cmd + ": " + a + " needs a value";
            return false;
        }
        const std::string value = pRow->bValue ? args[++k] : std::string();
        const std::string what = pRow->take(value);
        if (!what.empty()) {
            *pError = cmd + ": " + a + " " + what;
            if (pRow->bValue) *pError += ", not '" + value + "'";
            return false;
        }
    }
    return true;
}

CliOptionNames OptionNames(const CliOptions& options) {
    CliOptionNames names;
    for (const CliOption& o : options)
        names.push_back({o.name, o.bValue});
    return names;
}

CliOption FlagOption(const char* name, bool* pSet) {
    return {name, false, [pSet](const std::string&) {
                *pSet = true;
                return std::string();
            }};
}

CliOption SwitchOption(const char* name, int* pValue, int value) {
    return {name, false, [pValue, value](const std::string&) {
                *pValue = value;
                return std::string();
            }};
}

CliOption TextOption(const char* name, std::string* pValue) {
    return {name, true, [pValue](const std::string& v) {
                *pValue = v;
                return std::string();
            }};
}

CliOption NumberOption(const char* name, double* pValue) {
    return {name, true, [pValue](const std::string& v) {
                return ParseNumber(v, pValue) ? std::string() : std::string("wants a number");
            }};
}

CliOption PointOption(const char* name, std::optional<CPoint>* pPoint) {
    return {name, true, [pPoint](const std::string& v) {
                CPoint pt;
                if (!ParsePoint(v, &pt)) return std::string("wants X,Y in pixels");
                *pPoint = pt;
                return std::string();
            }};
}

CliOption RangeOption(std::optional<CRect>* pRange) {
    return {"--range", true, [pRange](const std::string& v) {
                CRect rc;
                std::string what;
                if (!ParseRange(v, &rc, &what)) return what;
                *pRange = rc;
                return std::string();
            }};
}

CliOption ModeOption(int* pMode) {
    return {"--mode", true, [pMode](const std::string& v) {
                return ParseMode(v, pMode) ? std::string()
                                           : std::string("is distance or intercept");
            }};
}

CliOption ProfileMethodOption(const char* name, int* pMethod) {
    return {name, true, [pMethod](const std::string& v) {
                return ParseProfileMethod(v, pMethod) ? std::string()
                                                      : std::string("is sum, min or max");
            }};
}

CliOptions AxisOptions(AxisArgs* pAxis) {
    return {PointOption("--origin", &pAxis->origin), PointOption("--axis", &pAxis->axis),
            FlagOption("--auto-axis", &pAxis->bAutoAxis)};
}

bool CheckAxisArgs(const std::string& cmd, const AxisArgs& a, std::string* pError) {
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

CliOptions TransformOptions(const TransformOptionTargets& to) {
    return {
        ModeOption(to.pMode),
        {"--method", true,
         [p = to.pHighPrecision](const std::string& v) {
             return ParsePrecision(v, p) ? std::string() : std::string("is rough or high");
         }},
        {"--step", true,
         [p = to.pStep](const std::string& v) {
             return ParseNumber(v, p) && *p >= 0 ? std::string()
                                                 : std::string("wants a number of pixels >= 0");
         }},
        {"--line-width", true,
         [p = to.pLineWidth](const std::string& v) {
             return ParseNumber(v, p) && *p >= 0 ? std::string()
                                                 : std::string("wants a number of pixels >= 0");
         }},
        {"--threads", true,
         [p = to.pThreads](const std::string& v) {
             return ParseInt(v, p) && *p >= 1 ? std::string()
                                              : std::string("wants a whole number >= 1");
         }},
    };
}
