// The plain reference of the line transform as a program of its own, so that it can be timed
// as a whole process beside ortax-cli and its output compared byte for byte:
//   ortax-reference picture SIDE OUT.bmp      the benchmark picture (as bench_transform's)
//   ortax-reference transform IN.bmp OUT.bmp OX,OY AX,AY MODE HIGH STEP LW
// MODE 1 distance, 0 intercept; HIGH 0 rough, 1 high precision. The result is a BMP of the
// original's format, as ortax-cli writes it.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_picture.h"
#include "image/dib.h"
#include "platform/file.h"
#include "reference_transform.h"

namespace {

bool ParsePoint(const char* s, CPoint& p) {
    return std::sscanf(s, "%d,%d", &p.x, &p.y) == 2;
}

int Fail(const std::string& why) {
    std::fprintf(stderr, "ortax-reference: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "picture" && argc == 4) {
        const int side = std::atoi(argv[2]);
        if (side < 6) return Fail("the side must be at least 6");
        std::string error;
        return BenchPicture(side)->Save(argv[3], &error) ? 0 : Fail(error);
    }
    if (cmd != "transform" || argc != 10)
        return Fail(
            "usage: ortax-reference picture SIDE OUT | transform IN OUT OX,OY AX,AY MODE HIGH "
            "STEP LW");
    CFile in;
    std::string error;
    if (!in.Open(argv[2], CFile::modeRead, &error)) return Fail(error);
    CDibPtr original = CDib::LoadDib(&in, 0, &error);
    if (!original) return Fail(error);
    CPoint origin, axis;
    if (!ParsePoint(argv[4], origin) || !ParsePoint(argv[5], axis)) return Fail("bad point");
    const TransformParams p{std::atoi(argv[6]), std::atoi(argv[7]), std::atof(argv[8]),
                            std::atof(argv[9])};
    CDibPtr result = CDib::CloneDib(original->GetSize(), original.get());
    std::atomic<int> stop{0};
    ReferenceTransform(*original, *result, origin, axis, p, stop);
    return result->Save(argv[3], &error) ? 0 : Fail(error);
}
