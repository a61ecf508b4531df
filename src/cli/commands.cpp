/*
 * Holds the table that ties each command name to its function, its option rows and its help text.
 * Lookup by name, the usage line and the full help are all derived from that table, so a new entry
 * shows up in each of them. Failures are reported through one helper that also supplies the exit
 * code.
 */
#include "cli/commands.h"

#include <cstdio>

#include "jobs/transform_job.h"
#include "platform/format.h"

namespace {

constexpr const char* kRunSummary =
    "one analysis as the program runs it, saved with its companion files beside OUT; prints "
    "their names; existing companions are replaced only with --overwrite. Steps, in the order "
    "given: --transform (the default), --copy-original, "
    "--invert, --power N, --profile, --range L,T,R,B, --extreme, --open-as-result FILE; "
    "--lines, run last, saves the lines as BASE-lines.csv";

}  // namespace

const std::vector<CliCommand>& Commands() {
    // Built on the first call and never changed, so the pointers FindCommand returns stay valid
    // until the program exits. A null rows entry marks a command without options.
    static const std::vector<CliCommand> commands = {
        {"info", RunInfo, "FILE", nullptr, "", "print the size and format of a picture"},
        {"copy", RunCopy, "IN OUT", nullptr, "", "read a picture and write it as a BMP file"},
        {"convert", RunConvert, "IN OUT --bits 24", ConvertRows, "",
         "write the colours of IN as a 24-bit BMP file"},
        {"transform", RunTransform, "IN OUT", TransformRows, "",
         "line transform of IN into OUT, a BMP of IN's format"},
        {"invert", RunInvert, "IN OUT", InvertRows, "", "posi-nega inversion of a result image"},
        {"power", RunPower, "IN OUT", PowerRows, "",
         "stretch to the full grey range, then the n-th power (n defaults to " +
             FormatText("%g", kDefaultPowerN) + ")"},
        {"extreme", RunExtreme, "IN", ExtremeRows, "",
         "centroid, minimum or maximum (the default) of a result image as point=X,Y; with the "
         "points also angle, distance, line and value, one per line"},
        {"run", RunRun, "IN --out OUT", RunRows, "[STEP...]", kRunSummary},
        {"lines", RunLines, "IN...", LinesRows, "",
         "every line of each picture, strongest first (angle, offset, strength and their "
         "uncertainties)"},
    };
    return commands;
}

const CliCommand* FindCommand(const std::string& name) {
    for (const CliCommand& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

std::string CommandUsage(const CliCommand& c) {
    // Rows are made afresh on each call; a null function must not be called, so it becomes an
    // empty option list.
    return UsageLine(c.name, c.positional, c.rows ? c.rows() : CliOptions(), c.tail);
}

std::string CommandUsage(const std::string& name) {
    const CliCommand* c = FindCommand(name);
    // An unknown name still yields a usable line, just without arguments.
    return c ? CommandUsage(*c) : "usage: ortax-cli " + name;
}

std::string CommandHelp(const CliCommand& c) {
    std::string text = WrapUsage(CommandUsage(c), 8);
    text += WrapUsage(c.summary, 0);
    if (c.rows) {
        const std::string options = OptionHelp(c.rows());
        // The heading appears only when there is option text to put under it.
        if (!options.empty()) text += "options:\n" + options;
    }
    return text;
}

CliOptions GlobalRows(ImportOptions* pImport) {
    return SettingOptions(GlobalSettingTable(), pImport);
}

int CliFail(const std::string& message) {
    std::fprintf(stderr, "ortax-cli: %s\n", message.c_str());
    // Returning the code lets a command report and leave in one statement, return CliFail(error).
    return 2;
}
