// ortax-cli: headless commands over the image model and the engine.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "frontend/picture_steps.h"

namespace {

bool AsksForHelp(const std::string& a) {
    return a == "-h" || a == "--help";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("ortax-cli: no command given (try --help)\n", stderr);
        return 2;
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
    InstallPictureImport(options);
    const std::string cmd = all[0];
    const CliArgs args(all.begin() + 1, all.end());
    if (AsksForHelp(cmd) || cmd == "help") {
        std::fputs(OverviewHelp().c_str(), stdout);
        return 0;
    }
    const CliCommand* c = FindCommand(cmd);
    if (!c) {
        std::fprintf(stderr, "ortax-cli: unknown command '%s' (try --help)\n", cmd.c_str());
        return 2;
    }
    if (std::any_of(args.begin(), args.end(), AsksForHelp)) {
        std::fputs(CommandHelp(*c).c_str(), stdout);
        return 0;
    }
    const InterruptScope interrupt;
    return c->run(args);
}
