// The line finder against a random truth set: pictures of known lines of every kind it must
// handle, found with the defaults and --count set to the number of true lines, as a user
// would run it. Prints misses, duplicates, extras, the angle and offset errors and the share
// of true values within two stated uncertainties per kind; then the drawn truth sets (edges
// of shapes, hard lines, pictures without lines) case by case.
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
#include "truth_sets.h"

namespace {

const char* const kKinds[] = {"clean",    "noise",    "1-bit",    "4-bit",
                              "coloured", "vertical", "parallel", "light"};
constexpr int kNumKinds = 8;

struct Tally {
    int pictures = 0;
    TruthScore s;
    void Add(const TruthScore& m) {
        ++pictures;
        s.Add(m);
    }
    void Print(const char* name) const {
        std::printf("%-9s %4d %5d %6d %4d %5d   %7.4f %7.4f   %6.3f %6.3f   %5.1f\n", name,
                    pictures, s.nTrue, s.nMissed, s.nDuplicated, s.nExtra, MedianOf(s.angleErr),
                    MaxOf(s.angleErr), MedianOf(s.offsetErr), MaxOf(s.offsetErr),
                    s.nMeasures ? 100.0 * s.nWithin2Sd / s.nMeasures : 0.0);
    }
};

// The drawn truth sets, case by case, found with --count the truth's (at least 20 on a case
// without lines) and what each case asks for.
void PrintSet(const char* title, const std::vector<TruthCase>& set) {
    std::printf("\n%s\n", title);
    TruthScore all;
    for (const TruthCase& c : set) {
        const CDibPtr dib = DrawScene(c.scene);
        const TruthScore m = RunTruthCase(c, *dib);
        all.Add(m);
        std::printf("%-36s %5d %6d %4d %5d   %7.4f %7.4f   %6.3f %6.3f   %5.1f\n", c.name.c_str(),
                    m.nTrue, m.nMissed, m.nDuplicated, m.nExtra, MedianOf(m.angleErr),
                    MaxOf(m.angleErr), MedianOf(m.offsetErr), MaxOf(m.offsetErr),
                    m.nMeasures ? 100.0 * m.nWithin2Sd / m.nMeasures : 0.0);
    }
    std::printf("%-36s %5d %6d %4d %5d   %7.4f %7.4f   %6.3f %6.3f   %5.1f\n", "all", all.nTrue,
                all.nMissed, all.nDuplicated, all.nExtra, MedianOf(all.angleErr),
                MaxOf(all.angleErr), MedianOf(all.offsetErr), MaxOf(all.offsetErr),
                all.nMeasures ? 100.0 * all.nWithin2Sd / all.nMeasures : 0.0);
}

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
        s.transform.bHighPrecision = bHigh ? 1 : 0;
        s.nCount = static_cast<int>(c.lines.size());
        s.nFind = c.bLight ? kFindLight : kFindDark;
        std::atomic<int> stop{0};
        const CPoint o{W / 2, H / 2}, ax{static_cast<int>(W * 0.8), H / 2};
        const FindResult r = FindLines(*dib, o, ax, s, stop);
        const TruthScore m = ScoreLines(c.lines, r, o, ax);
        kinds[kind].Add(m);
        all.Add(m);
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
    std::printf(
        "kind      pics lines missed  dup extra   angle err (deg)   offset err (px)  "
        "within\n");
    std::printf(
        "                                         median    max    median    max   "
        "2 sd %%\n");
    for (int k = 0; k < kNumKinds; ++k)
        kinds[k].Print(kKinds[k]);
    all.Print("all");
    std::printf("lines found on the same pictures without lines: %d\n", nNoiseFalse);
    std::printf("\ncolumns as above: true lines, missed, duplicated, extra, errors, within 2 sd\n");
    PrintSet("edges of shapes (--find edges)", EdgeTruthCases());
    PrintSet("hard lines", HardLineCases());
    PrintSet("pictures without lines (--find dark,light,edges)", LineFreeCases());
    return 0;
}
