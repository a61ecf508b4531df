// info, copy and convert: the image model on the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_files.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "image/dib.h"

int RunInfo(const CliArgs& args) {
    if (args.size() != 1) return CliFail(CommandUsage("info"));
    std::string error;
    CDibPtr dib = LoadImage(args[0], &error);
    if (!dib) return CliFail(error);
    // A Ctrl-C during the load is noticed here, before anything is printed.
    if (InterruptScope::Interrupted()) return CliInterrupted("info");
    std::printf("width=%d height=%d bits=%d colors=%d\n", dib->GetWidth(), dib->GetHeight(),
                dib->GetBitCount(), dib->m_nColors);
    return 0;
}

int RunCopy(const CliArgs& args) {
    if (args.size() != 2) return CliFail(CommandUsage("copy"));
    std::string error;
    CDibPtr dib = LoadImage(args[0], &error);
    if (!dib) return CliFail(error);
    if (InterruptScope::Interrupted()) return CliInterrupted("copy");
    if (!SaveImage(*dib, args[1], &error)) return CliFail(error);
    return 0;
}

namespace {

// The usage shows --bits among the positional words: it must be given.
CliOptions ConvertOptions(std::string* pBits) {
    CliOption bits = TextOption("--bits", pBits);
    bits.term = "--bits 24";
    bits.help = "the depth of the copy: 24 bits";
    return {bits};
}

}  // namespace

CliOptions ConvertRows() {
    // Static because the returned rows are bound to this string and outlive the call.
    static std::string bits;
    return ConvertOptions(&bits);
}

int RunConvert(const CliArgs& args) {
    std::string bits;
    std::vector<std::string> files;
    std::string error;
    if (!ParseCommandLine("convert", args, ConvertOptions(&bits), 2, &files, &error))
        return CliFail(error);
    // An empty bits means --bits was left out, which gets the usage; a depth other than 24 gets
    // its own message below.
    if (files.size() != 2 || bits.empty()) return CliFail(CommandUsage("convert"));
    if (bits != "24") return CliFail("convert: only --bits 24 is supported");
    CDibPtr src = LoadImage(files[0], &error);
    if (!src) return CliFail(error);
    // The copy has the source's size but 24 bits whatever the source has, so colours are moved
    // pixel by pixel as direct values and not as raw rows, whose layout depends on the depth.
    CDibPtr dst = CDib::CreateDib(src->GetSize(), 24);
    if (!dst) return CliFail("convert: out of memory");
    const int w = src->GetWidth(), h = src->GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst->SetPixelColorDirect({x, y}, src->GetPixelColorDirect({x, y}));
    // Checked after the copy and before the save, so an interrupt up to this point leaves the
    // output file untouched.
    if (InterruptScope::Interrupted()) return CliInterrupted("convert");
    if (!SaveImage(*dst, files[1], &error)) return CliFail(error);
    return 0;
}
