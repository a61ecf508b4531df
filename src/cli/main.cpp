// ortax-cli: headless commands over the image model and the engine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "frontend/cli_parse.h"
#include "frontend/picture_steps.h"

namespace {

void Usage(FILE* out) {
    std::fputs(
        "usage: ortax-cli COMMAND ...\n"
        "  info FILE                      print the size and format of a picture\n"
        "  copy IN OUT                    read a picture and write it as a BMP file\n"
        "  convert IN OUT --bits 24       write the colours of IN as a 24-bit BMP file\n"
        "  transform IN OUT (--origin X,Y --axis X,Y | --auto-axis)\n"
        "            [--mode distance|intercept] [--method rough|high] [--step S]\n"
        "            [--line-width LW] [--threads N]\n"
        "                                 line transform of IN into OUT, a BMP of IN's format\n"
        "  invert IN OUT [--range L,T,R,B]\n"
        "                                 posi-nega inversion of a result image\n"
        "  power IN OUT [--n N] [--range L,T,R,B]\n"
        "                                 stretch to the full grey range, then the n-th power\n"
        "                                 (n defaults to 1.5)\n"
        "  extreme IN [--method sum|min|max] [--range L,T,R,B]\n"
        "             [--origin X,Y [--axis X,Y] [--mode distance|intercept]]\n"
        "                                 centroid, minimum or maximum (the default) of a\n"
        "                                 result image as point=X,Y; with the points also\n"
        "                                 angle, distance, line and value, one per line\n"
        "  run IN --out OUT [--origin X,Y --axis X,Y | --auto-axis] [transform options]\n"
        "      [--profile-method sum|min|max] [--save-axes] [--no-profile-in-image]\n"
        "      [--no-profile-data] [--no-info-text] [STEP...]\n"
        "                                 one analysis as the program runs it, saved with\n"
        "                                 its companion files beside OUT; prints their names.\n"
        "                                 Steps, in the order given: --transform (the default),\n"
        "                                 --copy-original, --invert, --power N, --profile,\n"
        "                                 --range L,T,R,B, --extreme, --open-as-result FILE\n"
        "  lines IN... [--origin X,Y --axis X,Y | --auto-axis] [transform options]\n"
        "        [--count N] [--min-angle D] [--min-offset P] [--threshold T] [--light]\n"
        "        [--segments [--min-length P] [--max-gap P]] [--angle-step D]\n"
        "        [--format text|csv|json]\n"
        "                                 every line of each picture, strongest first\n"
        "                                 (angle, offset, strength and their uncertainties)\n"
        "  A range is left,top,right,bottom (right and bottom exclusive), inside the\n"
        "  image and at least 4 x 4 pixels; without one the whole image is used.\n"
        "  IN may be - for standard input; OUT - writes to standard output (not for run).\n"
        "  Pictures are BMP, PNG, JPEG, TIFF, GIF, WebP or PBM/PGM/PPM; results are BMP.\n"
        "  --max-pixels N (anywhere) refuses pictures of more than N pixels\n"
        "  (default 500000000).\n",
        out);
}

struct Command {
    const char* name;
    int (*run)(const CliArgs&);
};

const Command kCommands[] = {
    {"info", RunInfo},           {"copy", RunCopy},     {"convert", RunConvert},
    {"transform", RunTransform}, {"invert", RunInvert}, {"power", RunPower},
    {"extreme", RunExtreme},     {"run", RunRun},       {"lines", RunLines},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("ortax-cli: no command given (try --help)\n", stderr);
        return 2;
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
        Usage(stdout);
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
