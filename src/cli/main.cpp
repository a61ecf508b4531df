// ortax-cli: headless commands over the image model and the engine.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "cli/picture_module.h"
#include "frontend/cli_parse.h"
#include "frontend/picture_steps.h"
#include "frontend/setting_table.h"
#include "platform/format.h"
#include "platform/manual.h"
#include "platform/version.h"

namespace {

// The synopsis after a command's name, as lines for the help ('\n' between them).
std::string Synopsis(const CliCommand& c) {
    const std::string prefix = std::string("usage: ortax-cli ") + c.name + " ";
    std::string usage = CommandUsage(c);
    usage = usage.size() > prefix.size() ? usage.substr(prefix.size()) : std::string();
    std::string lines = WrapUsage(usage, 0, 84 - std::string(c.name).size());
    lines.pop_back();  // the last line break
    return lines;
}

// The summary in lines that end before column 88 at the help's column 33.
std::string SummaryLines(const std::string& summary) {
    std::string lines = WrapUsage(summary, 0, 55);
    lines.pop_back();
    return lines;
}

// The options that stand before (or, the global table's, anywhere around) a command.
std::vector<ManualEntry> GlobalOptions() {
    std::vector<ManualEntry> entries;
    const ImportOptions defaults;
    for (const Setting<ImportOptions>& s : GlobalSettingTable())
        entries.push_back({s.cli, s.metavar,
                           std::string(s.help) + " (default " +
                               FormatText("%.0f", s.Get(defaults)) + "); it may stand anywhere"});
    entries.push_back({"--help", "", "print the commands and their options, and exit"});
    entries.push_back({"--version", "", "print the version, and exit"});
    return entries;
}

ProgramManual Manual() {
    ProgramManual m;
    m.program = "ortax-cli";
    m.version = kVersion;
    m.title = "find and measure straight lines in pictures, without a window";
    m.usage = {"ortax-cli [--max-pixels N] COMMAND ...", "ortax-cli --help | --version"};
    m.description =
        "ortax-cli runs the analysis of the Ortax desktop program, ortax(1), on picture files.\n"
        "The line transform turns every straight line of a picture into one pixel of a result\n"
        "image: its column is the line's angle to the axis, its row the line's offset from the\n"
        "origin, and its grey how dark the picture is along the line, so that dark lines\n"
        "become bright spots. The commands transform pictures, sharpen and search the results,\n"
        "read a spot back as a line, and find every line of a picture at once.";
    m.entriesHeading = "COMMANDS";
    for (const CliCommand& c : Commands())
        m.entries.push_back({c.name, Synopsis(c), SummaryLines(c.summary)});
    m.notes = {
        "A range is left,top,right,bottom (right and bottom exclusive), inside the",
        "image and at least 4 x 4 pixels; without one the whole image is used.",
        "IN may be - for standard input; OUT - writes to standard output (not for run).",
        "Pictures are BMP, PNG, JPEG, TIFF, GIF, WebP or PBM/PGM/PPM; results are BMP.",
    };
    for (const ManualEntry& g : GlobalOptions()) {
        if (g.synopsis.empty()) continue;
        // Wrapped, one note a line.
        std::string text = WrapUsage(g.name + " " + g.synopsis + ": " + g.summary, 2, 84);
        for (std::size_t pos = 0, end; pos < text.size(); pos = end + 1) {
            end = text.find('\n', pos);
            m.notes.push_back(text.substr(pos, end - pos));
        }
    }
    m.notes.push_back("ortax-cli COMMAND --help (or -h) tells that command's options.");
    return m;
}

bool AsksForHelp(const std::string& a) {
    return a == "-h" || a == "--help";
}

// What was printed must have reached its file: a full disk or an I/O error is a failure.
int FinishOutput(int rc) {
    const bool bFlushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    const int err = errno;
    if (std::fclose(stdout) != 0 || !bFlushed) {
        std::fprintf(stderr, "ortax-cli: cannot write standard output: %s\n",
                     std::strerror(bFlushed ? errno : err));
        return 2;
    }
    return rc;
}

bool IsOptionChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// What text writes after an option that takes a value ("--step S": "S"); "" when nothing.
std::string ValueNameIn(const std::string& help, const std::string& option) {
    const std::string key = option + " ";
    for (std::size_t pos = help.find(key); pos != std::string::npos;
         pos = help.find(key, pos + 1)) {
        const std::size_t start = pos + key.size();
        if ((pos > 0 && IsOptionChar(help[pos - 1])) || start >= help.size() ||
            std::strchr("-[( \n", help[start]))
            continue;
        std::string value = help.substr(start, help.find_first_of(" ])\n", start) - start);
        while (!value.empty() && std::strchr(",;.", value.back()))
            value.pop_back();
        if (!value.empty()) return value;
    }
    return "";
}

// The manual page: the help's description, every option with the commands that take it, the
// exit codes and examples.
std::string ManualPageText(const std::string& date) {
    ProgramManual m = Manual();
    const std::string help = HelpText(m);
    ManualSection options{"OPTIONS",
                          "Every option, with the commands that take it. An option that takes a\n"
                          "value takes the next argument.",
                          {}};
    for (const ManualEntry& g : GlobalOptions())
        options.entries.push_back(g);
    // An option by its value's name in each command's entry (--method is rough|high for
    // transform, sum|min|max for extreme), with the commands that take it so.
    struct Row {
        std::string name, value, commands, help;
    };
    std::vector<Row> rows;
    for (const CliCommand& c : Commands()) {
        if (!c.rows) continue;
        const std::string entry = CommandUsage(c) + "\n" + c.summary;
        for (const CliOption& o : c.rows()) {
            std::string value;
            if (o.bValue) {
                value = ValueNameIn(o.term, o.name);
                if (value.empty()) value = ValueNameIn(entry, o.name);
                if (value.empty()) value = ValueNameIn(help, o.name);
                if (value.empty()) value = "VALUE";
            }
            auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
                return r.name == o.name && r.value == value;
            });
            if (it == rows.end()) {
                rows.push_back({o.name, value, c.name, o.help});
                continue;
            }
            it->commands += std::string(", ") + c.name;
            if (it->help.empty()) it->help = o.help;
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.name < b.name; });
    for (const Row& r : rows)
        options.entries.push_back(
            {r.name, r.value, (r.help.empty() ? "" : r.help + "; ") + "taken by: " + r.commands});
    m.sections.push_back(options);
    m.sections.push_back({"EXIT STATUS",
                          "0 when the command did its work; 2 on any failure, after one line\n"
                          "on standard error saying what is wrong; 130 when Ctrl-C stopped it,\n"
                          "having written nothing.",
                          {}});
    m.sections.push_back({"EXAMPLES",
                          "Every line of a picture, as CSV:\n"
                          "  ortax-cli lines photo.png --format csv\n"
                          "\n"
                          "The line transform with automatic points, and its brightest spot:\n"
                          "  ortax-cli transform photo.png result.bmp --auto-axis\n"
                          "  ortax-cli extreme result.bmp --method max",
                          {}});
    m.sections.push_back({"SEE ALSO", "ortax(1)", {}});
    return ManualPage(m, date);
}

// For the shell completion written at build time: a line for the options before a command
// ("-"), then a line for each command; an option that takes a value ends in '='.
void PrintCompletionWords() {
    std::string line = "-";
    for (const ManualEntry& g : GlobalOptions())
        line += " " + g.name + (g.synopsis.empty() ? "" : "=");
    std::puts(line.c_str());
    for (const CliCommand& c : Commands()) {
        line = c.name;
        if (c.rows)
            for (const CliOptionName& o : OptionNames(c.rows()))
                line += " " + o.name + (o.bValue ? "=" : "");
        std::puts(line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("ortax-cli: no command given (try --help)\n", stderr);
        return 2;
    }
    // Not in the help: the build writes the manual page and the completion with these.
    if (std::strcmp(argv[1], "--manual-page") == 0) {
        std::fputs(ManualPageText(argc > 2 ? argv[2] : "").c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (std::strcmp(argv[1], "--completion-words") == 0) {
        PrintCompletionWords();
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    // The global options may stand anywhere; every command reads its pictures with them.
    ImportOptions options;
    CliArgs all;
    std::string error;
    if (!TakeOptions("ortax-cli", CliArgs(argv + 1, argv + argc), GlobalRows(&options), &all,
                     &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (all.empty()) {
        std::fputs("ortax-cli: no command given (try --help)\n", stderr);
        return 2;
    }
    InstallPictureModule(options);
    const std::string cmd = all[0];
    const CliArgs args(all.begin() + 1, all.end());
    if (AsksForHelp(cmd) || cmd == "help") {
        std::fputs(HelpText(Manual()).c_str(), stdout);
        return FinishOutput(0);
    }
    if (cmd == "--version" || cmd == "-V") {
        std::printf("ortax-cli %s\n", kVersion);
        return FinishOutput(0);
    }
    const CliCommand* c = FindCommand(cmd);
    if (!c) {
        std::fprintf(stderr, "ortax-cli: unknown command '%s' (try --help)\n", cmd.c_str());
        return 2;
    }
    if (std::any_of(args.begin(), args.end(), AsksForHelp)) {
        std::fputs(CommandHelp(*c).c_str(), stdout);
        return FinishOutput(0);
    }
    const InterruptScope interrupt;
    int rc;
    try {
        rc = c->run(args);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "ortax-cli: %s: not enough memory\n", c->name);
        return 2;
    }
    return FinishOutput(rc);
}
