// The line finder against a random truth set: pictures of known lines of every kind it must
// handle, found with the defaults and --count set to the number of true lines, as a user
// would run it. Prints misses, duplicates, extras and the angle and offset errors per kind.
//
//   line-truth [--pictures N] [--seed S] [--high] [--size W,H]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/line_finder.h"
#include "line_pictures.h"

namespace {

const char* const kKinds[] = {"clean",    "noise",    "1-bit",    "4-bit",
                              "coloured", "vertical", "parallel", "light"};
constexpr int kNumKinds = 8;

struct Tally {
    int pictures = 0, lines = 0, missed = 0, duplicated = 0, extra = 0;
    std::vector<double> angle, offset;
    void Add(const MatchScore& m, int nLines) {
        ++pictures;
        lines += nLines;
        missed += m.nMissed;
        duplicated += m.nDuplicated;
        extra += m.nExtra;
        angle.insert(angle.end(), m.angleErr.begin(), m.angleErr.end());
        offset.insert(offset.end(), m.offsetErr.begin(), m.offsetErr.end());
    }
    void Print(const char* name) const {
        std::printf("%-9s %4d %5d %6d %4d %5d   %7.4f %7.4f   %6.3f %6.3f\n", name, pictures, lines,
                    missed, duplicated, extra, MedianOf(angle), MaxOf(angle), MedianOf(offset),
                    MaxOf(offset));
    }
};

}  // namespace

int main(int argc, char** argv) {
    int nPictures = 80;
    unsigned seed = 1;
    bool bHigh = false;
    int W = 512, H = 512;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--pictures" && k + 1 < argc)
            nPictures = std::atoi(argv[++k]);
        else if (a == "--seed" && k + 1 < argc)
            seed = static_cast<unsigned>(std::atoi(argv[++k]));
        else if (a == "--high")
            bHigh = true;
        else if (a == "--size" && k + 1 < argc && std::sscanf(argv[++k], "%d,%d", &W, &H) == 2)
            ;
        else {
            std::fprintf(stderr,
                         "usage: line-truth [--pictures N] [--seed S] [--high] [--size W,H]\n");
            return 2;
        }
    }
    std::mt19937 gen(seed);
    Tally all, kinds[kNumKinds];
    int nNoiseFalse = 0;
    for (int p = 0; p < nPictures; ++p) {
        const int kind = p % kNumKinds;
        const LinesCase c = MakeLinesCase(kind, gen, W, H);
        const CDibPtr dib = DrawLinesPicture(c.recipe, c.lines);
        LineFinderSettings s;
        s.transform.m_bHighPrecision = bHigh ? 1 : 0;
        s.nCount = static_cast<int>(c.lines.size());
        s.nFind = c.bLight ? kFindLight : kFindDark;
        std::atomic<int> stop{0};
        const CPoint o{W / 2, H / 2}, ax{static_cast<int>(W * 0.8), H / 2};
        const FindResult r = FindLines(*dib, o, ax, s, stop);
        std::vector<ShownLine> truth;
        for (const TrueLine& l : c.lines)
            truth.push_back(ToShown(l, o, ax));
        const MatchScore m = MatchLines(truth, r.lines);
        kinds[kind].Add(m, static_cast<int>(c.lines.size()));
        all.Add(m, static_cast<int>(c.lines.size()));
        // The same ground and noise without lines should give none.
        PictureRecipe empty = c.recipe;
        if (empty.noise == 0) empty.noise = 25;
        LineFinderSettings e = s;
        e.nCount = 20;
        nNoiseFalse +=
            static_cast<int>(FindLines(*DrawLinesPicture(empty, {}), o, ax, e, stop).lines.size());
    }
    std::printf("%d pictures %dx%d, %s method, seed %u\n", nPictures, W, H,
                bHigh ? "high" : "rough", seed);
    std::printf("kind      pics lines missed  dup extra   angle err (deg)   offset err (px)\n");
    std::printf("                                         median    max    median    max\n");
    for (int k = 0; k < kNumKinds; ++k)
        kinds[k].Print(kKinds[k]);
    all.Print("all");
    std::printf("lines found on the same pictures without lines: %d\n", nNoiseFalse);
    return 0;
}
