// ortax-cli: headless commands over the image model and the engine.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "frontend/cli_parse.h"
#include "frontend/picture_steps.h"
#include "platform/manual.h"
#include "platform/version.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const CliArgs&);
    CliOptionNames (*options)();  // its option table's rows; nullptr when it takes none
    const char* synopsis;         // after the name; '\n' starts a line of the help
    const char* summary;
};

// The one description of the commands: --help, the manual page and the shell completion are
// written from it and from the commands' option tables.
const Command kCommands[] = {
    {"info", RunInfo, nullptr, "FILE", "print the size and format of a picture"},
    {"copy", RunCopy, nullptr, "IN OUT", "read a picture and write it as a BMP file"},
    {"convert", RunConvert, ConvertOptionNames, "IN OUT --bits 24",
     "write the colours of IN as a 24-bit BMP file"},
    {"transform", RunTransform, TransformOptionNames,
     "IN OUT (--origin X,Y --axis X,Y | --auto-axis)\n"
     "[--mode distance|intercept] [--method rough|high] [--step S]\n"
     "[--line-width LW] [--threads N]",
     "line transform of IN into OUT, a BMP of IN's format"},
    {"invert", RunInvert, InvertOptionNames, "IN OUT [--range L,T,R,B]",
     "posi-nega inversion of a result image"},
    {"power", RunPower, PowerOptionNames, "IN OUT [--n N] [--range L,T,R,B]",
     "stretch to the full grey range, then the n-th power\n(n defaults to 1.5)"},
    {"extreme", RunExtreme, ExtremeOptionNames,
     "IN [--method sum|min|max] [--range L,T,R,B]\n"
     "[--origin X,Y [--axis X,Y] [--mode distance|intercept]]",
     "centroid, minimum or maximum (the default) of a\n"
     "result image as point=X,Y; with the points also\n"
     "angle, distance, line and value, one per line"},
    {"run", RunRun, RunOptionNames,
     "IN --out OUT [--origin X,Y --axis X,Y | --auto-axis] [transform options]\n"
     "[--profile-method sum|min|max] [--save-axes] [--no-profile-in-image]\n"
     "[--no-profile-data] [--no-info-text] [finder options] [STEP...]",
     "one analysis as the program runs it, saved with\n"
     "its companion files beside OUT; prints their names.\n"
     "Steps, in the order given: --transform (the default),\n"
     "--copy-original, --invert, --power N, --profile,\n"
     "--range L,T,R,B, --extreme, --open-as-result FILE;\n"
     "--lines, run last, saves the lines as BASE-lines.csv"},
    {"lines", RunLines, LinesOptionNames,
     "IN... [--origin X,Y --axis X,Y | --auto-axis] [transform options]\n"
     "[--count N] [--min-angle D] [--min-offset P] [--threshold T] [--light]\n"
     "[--segments [--min-length P] [--max-gap P]] [--angle-step D]\n"
     "[--format text|csv|json]",
     "every line of each picture, strongest first\n"
     "(angle, offset, strength and their uncertainties)"},
};

// The options that stand before (or, --max-pixels, anywhere around) a command.
const ManualEntry kGlobalOptions[] = {
    {"--max-pixels", "N",
     "refuse pictures of more than N pixels (default 500000000); it may stand anywhere"},
    {"--help", "", "print the commands and their options, and exit"},
    {"--version", "", "print the version, and exit"},
};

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
    for (const Command& c : kCommands)
        m.entries.push_back({c.name, c.synopsis, c.summary});
    m.notes = {
        "transform options are transform's --mode, --method, --step, --line-width and",
        "--threads; finder options are those of lines from --count to --angle-step.",
        "A range is left,top,right,bottom (right and bottom exclusive), inside the",
        "image and at least 4 x 4 pixels; without one the whole image is used.",
        "IN may be - for standard input; OUT - writes to standard output (not for run).",
        "Pictures are BMP, PNG, JPEG, TIFF, GIF, WebP or PBM/PGM/PPM; results are BMP.",
        "--max-pixels N (anywhere) refuses pictures of more than N pixels",
        "(default 500000000).",
    };
    return m;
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
    for (const ManualEntry& g : kGlobalOptions)
        options.entries.push_back(g);
    // An option by its value's name in each command's entry (--method is rough|high for
    // transform, sum|min|max for extreme), with the commands that take it so.
    struct Row {
        std::string name, value, commands;
    };
    std::vector<Row> rows;
    for (const Command& c : kCommands) {
        if (!c.options) continue;
        const std::string entry = std::string(c.synopsis) + "\n" + c.summary;
        for (const CliOptionName& o : c.options()) {
            std::string value;
            if (o.bValue) {
                value = ValueNameIn(entry, o.name);
                if (value.empty()) value = ValueNameIn(help, o.name);
                if (value.empty()) value = "VALUE";
            }
            auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
                return r.name == o.name && r.value == value;
            });
            if (it == rows.end())
                rows.push_back({o.name, value, c.name});
            else
                it->commands += std::string(", ") + c.name;
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.name < b.name; });
    for (const Row& r : rows)
        options.entries.push_back({r.name, r.value, "taken by: " + r.commands});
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
    for (const ManualEntry& g : kGlobalOptions)
        line += " " + g.name + (g.synopsis.empty() ? "" : "=");
    std::puts(line.c_str());
    for (const Command& c : kCommands) {
        line = c.name;
        if (c.options)
            for (const CliOptionName& o : c.options())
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
    // --max-pixels N may stand anywhere; every command reads its pictures with it.
    std::vector<std::string> all(argv + 1, argv + argc);
    ImportOptions options;
    for (std::size_t k = 0; k < all.size();) {
        if (all[k] != "--max-pixels") {
            ++k;
            continue;
        }
        double v = 0;
        if (k + 1 >= all.size() || !ParseNumber(all[k + 1], &v) || v < 1 || v > 9e18 ||
            v != static_cast<double>(static_cast<std::int64_t>(v))) {
            std::fputs("ortax-cli: --max-pixels wants a whole number of pixels >= 1\n", stderr);
            return 2;
        }
        options.nMaxPixels = static_cast<std::int64_t>(v);
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(k),
                  all.begin() + static_cast<std::ptrdiff_t>(k) + 2);
    }
    if (all.empty()) {
        std::fputs("ortax-cli: no command given (try --help)\n", stderr);
        return 2;
    }
    InstallPictureImport(options);
    const std::string cmd = all[0];
    std::vector<std::string> args(all.begin() + 1, all.end());
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        std::fputs(HelpText(Manual()).c_str(), stdout);
        return 0;
    }
    if (cmd == "--version" || cmd == "-V") {
        std::printf("ortax-cli %s\n", kVersion);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (cmd != c.name) continue;
        const InterruptScope interrupt;
        return c.run(args);
    }
    std::fprintf(stderr, "ortax-cli: unknown command '%s' (try --help)\n", cmd.c_str());
    return 2;
}
