// info, copy and convert: the image model on the command line.
#include <cstdio>

#include "cli/cli_files.h"
#include "cli/cli_interrupt.h"
#include "cli/commands.h"
#include "image/dib.h"

int RunInfo(const CliArgs& args) {
    if (args.size() != 1) return CliFail(CommandUsage("info"));
    std::string error;
    CDibPtr dib = LoadImage(args[0], &error);
    if (!dib) return CliFail(error);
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

int RunConvert(const CliArgs& args) {
    if (args.size() != 4 || args[2] != "--bits") return CliFail(CommandUsage("convert"));
    if (args[3] != "24") return CliFail("convert: only --bits 24 is supported");
    std::string error;
    CDibPtr src = LoadImage(args[0], &error);
    if (!src) return CliFail(error);
    CDibPtr dst = CDib::CreateDib(src->GetSize(), 24);
    if (!dst) return CliFail("convert: out of memory");
    const int w = src->GetWidth(), h = src->GetHeight();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dst->SetPixelColorDirect({x, y}, src->GetPixelColorDirect({x, y}));
    if (InterruptScope::Interrupted()) return CliInterrupted("convert");
    if (!SaveImage(*dst, args[1], &error)) return CliFail(error);
    return 0;
}
