// The option tables in-process: what each row takes and refuses, in the words the user sees,
// and the rules the declared settings must keep for the command line, the sheet and Python.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend/cli_options.h"
#include "frontend/command_settings.h"
#include "frontend/setting_table.h"

namespace {

// Tests the option tables in-process, from single rows up to whole command lines. ExpectWellFormed
// checks the rules each row must keep by itself and, through two name sets shared between calls,
// across tables. The later tests then set values directly by number, parse argument lists into
// settings, and build the usage and help text from the same rows. A setting's range and wording
// live in its row, so changing a row can alter the expected texts in several tests here.
template <class S>
void ExpectWellFormed(const std::vector<Setting<S>>& table, std::set<std::string>* pNames,
                      std::set<std::string>* pOptions) {
    for (const Setting<S>& s : table) {
        SCOPED_TRACE(s.name);
        // The sets belong to the caller and are not cleared here, so a name already used in an
        // earlier table fails too.
        EXPECT_TRUE(pNames->insert(s.name).second) << "Python name twice";
        EXPECT_TRUE(pOptions->insert(s.cli).second) << "option twice";
        // One spelling: the option is the Python name with dashes.
        std::string dashed = s.name;
        // For example, min_length must have the option --min-length.
        for (char& c : dashed)
            if (c == '_') c = '-';
        EXPECT_EQ(std::string(s.cli), "--" + dashed);
        // A number shows what it takes; a flag and a word list show none.
        const bool bNumber = s.kind == SettingKind::kWhole || s.kind == SettingKind::kNumber;
        // The equality works both ways: a number without a placeholder fails, and so does a flag
        // or word list that has one.
        EXPECT_EQ(bNumber, !std::string(s.metavar).empty());
        // The default is taken back as it is; where the command line refuses it, it is an
        // automatic value, which the sheet shows at its field's lowest.
        S target;
        // A new target for each row, so no row sees a value set by another. An empty string from
        // Set means the value was taken.
        EXPECT_EQ(s.Set(target, s.Default()), "");
        // Check can be stricter than Set: angle_step takes 0 through Set as its automatic value,
        // while Check refuses it. Rows without a sheet label are exempt from the two rules inside.
        if (!s.Check(s.Default()).empty() && s.sheet.label) {
            EXPECT_TRUE(s.sheet.bAuto);
            EXPECT_LE(s.Default(), s.sheet.lo);
        }
        // This is the wording used in refusals. A flag takes no value, so it has none to refuse.
        if (s.kind != SettingKind::kFlag) {
            EXPECT_NE(std::string(s.wants), "");
        }
        // The link is by option spelling and must lead to a flag in this same table, since the
        // search does not look in the others.
        if (s.goesWith) {
            bool bFlagFound = false;
            for (const Setting<S>& f : table)
                bFlagFound = bFlagFound ||
                             (f.kind == SettingKind::kFlag && f.cli == std::string(s.goesWith));
            EXPECT_TRUE(bFlagFound) << "goes with a flag of its own table";
        }
    }
}

// All four calls share the same two sets, so names must be unique over all the tables together.
// The thread setting is a single row for a different struct, so it is wrapped in a table of its
// own.
TEST(SettingTables, NamesAreUniqueAndDefaultsPassTheirChecks) {
    std::set<std::string> names, options;
    ExpectWellFormed(TransformSettingTable(), &names, &options);
    ExpectWellFormed(FinderSettingTable(), &names, &options);
    ExpectWellFormed(GlobalSettingTable(), &names, &options);
    ExpectWellFormed(std::vector<Setting<TransformSettings>>{ThreadSetting()}, &names, &options);
}

// Python sets values as numbers, past the words: the same range checks and words.
TEST(SettingTables, SetChecksTheRangeAsTheWordsDo) {
    const auto& count = *FindSetting(FinderSettingTable(), "count");
    const auto& angleStep = *FindSetting(FinderSettingTable(), "angle_step");
    const auto& mode = *FindSetting(TransformSettingTable(), "mode");
    LineFinderSettings s;
    // Set answers with an empty string or with the bare complaint. The command name, the option
    // and the refused text are added only when a command line is parsed.
    EXPECT_EQ(count.Set(s, 5), "");
    EXPECT_EQ(s.nCount, 5);
    // A fraction is refused, not cut down to 2.
    EXPECT_EQ(count.Set(s, 2.5), "wants a whole number of at least 1");
    EXPECT_EQ(count.Set(s, 0), "wants a whole number of at least 1");
    EXPECT_EQ(angleStep.Set(s, -0.5), "wants degrees above 0 and at most 10");
    // The same 0 that Check refuses here is taken by Set on the next line; only the command line
    // treats the automatic value as an error.
    EXPECT_EQ(angleStep.Check(0), "wants degrees above 0 and at most 10");
    EXPECT_EQ(angleStep.Set(s, 0), "");  // the automatic value
    EXPECT_EQ(angleStep.Set(s, 10), "");
    EXPECT_EQ(s.nCount, 5);  // a refusal leaves the value
    const auto& minAngle = *FindSetting(FinderSettingTable(), "min_angle");
    EXPECT_EQ(minAngle.Set(s, -1.0), "");  // the automatic value, as the default holds it
    // Below zero only the automatic -1 gets through, so -2 is refused with the ordinary range
    // wording.
    EXPECT_EQ(minAngle.Set(s, -2.0), "wants a number >= 0");
    TransformParams p;
    // A word setting is set here by the number behind the word, and a number that stands for no
    // word gets the same complaint as an unknown word.
    EXPECT_EQ(mode.Set(p, 7), "is distance or intercept");
    EXPECT_EQ(mode.Set(p, MODE_INTERCEPT), "");
    EXPECT_EQ(p.nMode, MODE_INTERCEPT);
    // An unknown name gives null, so the lookups above may be dereferenced only because their
    // names exist.
    EXPECT_EQ(FindSetting(FinderSettingTable(), "no_such"), nullptr);
}

// One command line for lines, with the exact error it must produce.
struct LinesCase {
    const char* name;
    CliArgs args;
    const char* error;  // "" when taken
};

TEST(OptionTables, LinesTakesAndRefusesInTheUsersWords) {
    const LinesCase cases[] = {
        {"everything given",
         {"--count", "5", "--angle-step", "10", "--method", "high", "--mode", "intercept", "--step",
          "0", "--line-width", "1.5", "--light", "--segments", "--min-length", "3", "--threads",
          "2", "--auto-axis"},
         ""},
        {"count 0", {"--count", "0"}, "lines: --count wants a whole number of at least 1, not '0'"},
        {"count with a fraction",
         {"--count", "2.0"},
         "lines: --count wants a whole number of at least 1, not '2.0'"},
        {"angle step 0",
         {"--angle-step", "0"},
         "lines: --angle-step wants degrees above 0 and at most 10, not '0'"},
        {"angle step above 10",
         {"--angle-step", "10.5"},
         "lines: --angle-step wants degrees above 0 and at most 10, not '10.5'"},
        {"negative step",
         {"--step", "-1"},
         "lines: --step wants a number of pixels >= 0, not '-1'"},
        {"step not a number",
         {"--step", "inf"},
         "lines: --step wants a number of pixels >= 0, not 'inf'"},
        {"unknown mode",
         {"--mode", "north"},
         "lines: --mode is distance or intercept, not 'north'"},
        {"threads 0", {"--threads", "0"}, "lines: --threads wants a whole number >= 1, not '0'"},
        {"value missing", {"--count"}, "lines: --count needs a value"},
        {"unknown option", {"--bogus"}, "lines: unknown option '--bogus'"},
        {"lengths without segments",
         {"--max-gap", "2"},
         "lines: --min-length and --max-gap go with --segments"},
        {"both ways to the points",
         {"--auto-axis", "--origin", "1,1", "--axis", "5,1"},
         "lines: give either --auto-axis or --origin and --axis"},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The options write into this object, so each case needs a fresh one to start from the
        // defaults.
        LinesSettings s;
        std::vector<std::string> files;
        std::string error;
        // Parsing judges each option by itself; the second call judges combinations, such as
        // lengths without segments. It runs only after a successful parse, so the error comes from
        // the first step that fails.
        const bool bOk =
            ParseCommandLine("lines", c.args, LinesSettingsOptions(&s), 9, &files, &error) &&
            CheckLinesSettings("lines", &s, &error);
        // Compared for accepted lines too: success must leave the error empty.
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bOk, std::string(c.error).empty());
        // Only the first case gets past this line, and the values below are the ones it passes.
        // Another accepted case would have to give the same values or bring its own checks.
        if (!bOk) continue;
        const LineFinderSettings& f = s.finder;
        EXPECT_EQ(f.nCount, 5);
        EXPECT_EQ(f.dAngleStep, 10.0);
        EXPECT_TRUE(f.bLight && f.bSegments);
        EXPECT_EQ(f.dMinLength, 3.0);
        EXPECT_EQ(s.t.params.bHighPrecision, 1);
        EXPECT_EQ(s.t.params.nMode, MODE_INTERCEPT);
        EXPECT_EQ(s.t.params.dStep, 0.0);
        EXPECT_EQ(s.t.params.dLineWidth, 1.5);
        EXPECT_EQ(s.t.nThreads, 2);
        // The transform's settings reach the finder.
        EXPECT_EQ(f.transform.bHighPrecision, 1);
        EXPECT_EQ(f.transform.dLineWidth, 1.5);
    }
}

TEST(OptionTables, GlobalOptionsAreTakenWhereverTheyStand) {
    ImportOptions o;
    CliArgs rest;
    std::string error;
    // The option stands between the command and its file. It must be removed together with its
    // value, leaving the other words in order.
    ASSERT_TRUE(TakeOptions("ortax-cli", {"info", "--max-pixels", "1e6", "a.bmp"},
                            SettingOptions(GlobalSettingTable(), &o), &rest, &error))
        << error;
    // A whole number may be written with an exponent here, so 1e6 is 1000000.
    EXPECT_EQ(o.nMaxPixels, 1000000);
    EXPECT_EQ(rest, (CliArgs{"info", "a.bmp"}));
    // The last one is whole but too large: 1e19 exceeds the biggest signed 64-bit number, about
    // 9.22e18. This time the option stands before the command.
    for (const char* bad : {"0", "1.5", "x", "1e19"}) {
        rest.clear();
        EXPECT_FALSE(TakeOptions("ortax-cli", {"--max-pixels", bad, "info"},
                                 SettingOptions(GlobalSettingTable(), &o), &rest, &error));
        EXPECT_EQ(error, "ortax-cli: --max-pixels wants a whole number of pixels >= 1, not '" +
                             std::string(bad) + "'");
    }
    // With the option as the last word there is no value to judge, so the message differs from the
    // one for a bad value.
    EXPECT_FALSE(TakeOptions("ortax-cli", {"info", "--max-pixels"},
                             SettingOptions(GlobalSettingTable(), &o), &rest, &error));
    EXPECT_EQ(error, "ortax-cli: --max-pixels needs a value");
}

TEST(OptionTables, UsageIsWrittenFromTheRows) {
    LinesSettings s;
    const std::string usage = UsageLine("lines", "IN...", LinesSettingsOptions(&s));
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the text and leaves later options free to change.
    EXPECT_EQ(usage.rfind("usage: ortax-cli lines IN... [--origin X,Y --axis X,Y | --auto-axis] "
                          "[--mode distance|intercept] [--method rough|high] [--step S]",
                          0),
              0u)
        << usage;
    // Options that go with a flag are nested in that flag's brackets, which shows they cannot be
    // used without it.
    EXPECT_NE(usage.find(" [--segments [--min-length P] [--max-gap P]]"), std::string::npos);
    EXPECT_EQ(usage.find("] [--min-length"), std::string::npos) << "shown once, inside";
    TransformSettings t;
    // Round brackets mark the points as required for transform, while the square ones above leave
    // them optional for lines.
    EXPECT_NE(UsageLine("transform", "IN OUT", TransformSettingsOptions(&t, true))
                  .find("IN OUT (--origin X,Y --axis X,Y | --auto-axis) [--mode"),
              std::string::npos);
    // Wrapped, no line is wider than asked, and a bracket stays whole.
    const std::string wrapped = WrapUsage(usage, 8, 60);
    std::size_t start = 0;
    while (start < wrapped.size()) {
        const std::size_t end = wrapped.find('\n', start);
        // The length leaves out the newline itself. The walk relies on every line ending in one,
        // the last included.
        EXPECT_LE(end - start, 60u) << wrapped;
        start = end + 1;
    }
    // The group is 43 characters long, so it fits within 60, and a line break anywhere inside it
    // would make this search fail.
    EXPECT_NE(wrapped.find("[--segments [--min-length P] [--max-gap P]]"), std::string::npos);
    // Help lines name each option once with what it takes.
    const std::string help = OptionHelp(LinesSettingsOptions(&s));
    // The match includes the padding between the option and its description, so changing the
    // column width of the help changes this text.
    EXPECT_NE(help.find("  --min-length P            the shortest segment kept"), std::string::npos)
        << help;
}

}  // namespace
