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

// A random picture of one kind with its true lines.
struct Case {
    PictureSpec spec;
    std::vector<TrueLine> lines;
    bool bLight = false;
};

Case MakeCase(int kind, std::mt19937& gen, int W, int H) {
    const double pi = std::acos(-1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Case c;
    c.spec.W = W;
    c.spec.H = H;
    c.spec.seed = gen();
    const int n = 3 + static_cast<int>(gen() % 6);
    auto width = [&] { return 1.0 + 2.0 * unit(gen); };
    auto near = [&](const TrueLine& a, const TrueLine& b) {
        const CPoint o{W / 2, H / 2}, ax{W * 4 / 5, H / 2};
        FoundLine f;
        const ShownLine sa = ToShown(a, o, ax), sb = ToShown(b, o, ax);
        f.dAngle = sb.angle;
        f.dOffset = sb.offset;
        const ShownLine e = LineError(sa, f);
        return e.angle < 3.0 && e.offset < 12.0;
    };
    while (static_cast<int>(c.lines.size()) < n) {
        TrueLine l;
        l.px = W * (0.2 + 0.6 * unit(gen));
        l.py = H * (0.2 + 0.6 * unit(gen));
        l.psi = pi * unit(gen);
        l.width = width();
        if (kind == 5) l.psi = pi / 2 + (unit(gen) * 2 - 1) * pi / 180;
        if (kind == 4) {
            const COLORREF colours[] = {RGB(220, 0, 0), RGB(0, 0, 230), RGB(0, 150, 0),
                                        RGB(200, 0, 200)};
            l.colour = colours[gen() % 4];
        }
        bool ok = true;
        for (const TrueLine& m : c.lines)
            ok = ok && !near(l, m);
        if (!ok) continue;
        c.lines.push_back(l);
        if (kind == 6 && static_cast<int>(c.lines.size()) < n) {
            // Its parallel twin 6 or 8 px off.
            TrueLine t = l;
            const double gap = gen() % 2 ? 6.0 : 8.0;
            t.width = std::min(l.width, 2.0);
            c.lines.back().width = t.width;
            t.px += -std::sin(l.psi) * gap;
            t.py += std::cos(l.psi) * gap;
            bool ok2 = true;
            for (std::size_t k = 0; k + 1 < c.lines.size(); ++k)
                ok2 = ok2 && !near(t, c.lines[k]);
            if (ok2)
                c.lines.push_back(t);
            else
                c.lines.pop_back();
        }
    }
    switch (kind) {
        case 1:
            c.spec.noise = 25;
            break;
        case 2:
            c.spec.nBits = 1;
            c.spec.noise = 30;
            for (TrueLine& l : c.lines)
                l.width += 0.5;
            break;
        case 3:
            c.spec.nBits = 4;
            c.spec.noise = 10;
            break;
        case 7:
            c.bLight = true;
            c.spec.ground = RGB(20, 20, 30);
            c.spec.noise = 10;
            for (TrueLine& l : c.lines)
                l.colour = RGB(230, 230, 200);
            break;
        default:
            break;
    }
    return c;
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
        const Case c = MakeCase(kind, gen, W, H);
        const CDibPtr dib = DrawLinesPicture(c.spec, c.lines);
        LineFinderSettings s;
        s.bHighPrecision = bHigh ? 1 : 0;
        s.nCount = static_cast<int>(c.lines.size());
        s.bLight = c.bLight;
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
        PictureSpec empty = c.spec;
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
