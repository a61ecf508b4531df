// Draws the demo picture: straight dark lines on white, as an 8-bit grey BMP.
// Deterministic, so the checked-in sample can always be made again byte for byte.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "image/dib.h"
#include "platform/palette.h"

namespace {

struct Line {
    double x, y;       // a point the line passes through
    double degrees;    // angle to the x axis, counter-clockwise as seen on screen
    double halfWidth;  // pixels whose centre is this close to the line are drawn
    BYTE grey;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "lines.bmp";
    const int width = 240, height = 180;

    std::vector<PALETTEENTRY> greys(256);
    for (int i = 0; i < 256; ++i) {
        const BYTE g = static_cast<BYTE>(i);
        greys[static_cast<std::size_t>(i)] = PALETTEENTRY{g, g, g, 0};
    }
    const CPalette palette(greys);
    CDibPtr dib = CDib::CreateDib(CSize(width, height), 8, &palette);
    if (!dib) {
        std::fprintf(stderr, "make-sample: cannot create the image\n");
        return 2;
    }

    const Line lines[] = {
        {width / 2.0, height / 2.0, 4.0, 0.75, 0},  // through the centre, nearly level
        {70.0, 90.0, 62.0, 0.6, 30},
        {150.0, 55.0, -38.0, 0.75, 20},
        {215.0, 100.0, 97.0, 0.55, 50},
    };
    const double pi = std::acos(-1.0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE grey = 255;
            for (const Line& l : lines) {
                const double a = l.degrees * pi / 180.0;
                // Distance from the pixel centre to the line; y grows downward on screen.
                const double d = std::fabs(-(x - l.x) * std::sin(a) - (y - l.y) * std::cos(a));
                if (d <= l.halfWidth && l.grey < grey) grey = l.grey;
            }
            dib->SetPixelColor(CPoint(x, y), RGB(grey, grey, grey));
        }
    }

    std::string error;
    if (!dib->Save(path.c_str(), &error)) {
        std::fprintf(stderr, "make-sample: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
