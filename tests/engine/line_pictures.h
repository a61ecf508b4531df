// Pictures with known straight lines for the line finder's tests, truth set and benchmark:
// anti-aliased lines of a given width and colour over a flat ground, optional Gaussian noise,
// stored as 24-bit colour, 8-bit grey, 4-bit grey or 1-bit black and white. Pixel centres lie on
// integer coordinates, as the finder measures them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/line_finder.h"
#include "image/dib.h"

struct TrueLine {
    double px = 0.0, py = 0.0;  // a point on the line, image pixels
    double psi = 0.0;           // direction in radians, from +x towards +y
    double width = 1.5;         // px
    COLORREF colour = RGB(0, 0, 0);
};

struct PictureSpec {
    int W = 256, H = 256;
    int nBits = 24;  // 24, 8, 4 or 1
    COLORREF ground = RGB(255, 255, 255);
    double noise = 0.0;  // standard deviation per channel, grey levels
    std::uint32_t seed = 1;
};

inline CDibPtr DrawLinesPicture(const PictureSpec& spec, const std::vector<TrueLine>& lines) {
    const int W = spec.W, H = spec.H;
    std::vector<double> rgb(static_cast<std::size_t>(W) * H * 3);
    for (std::size_t k = 0; k < rgb.size(); k += 3) {
        rgb[k] = GetRValue(spec.ground);
        rgb[k + 1] = GetGValue(spec.ground);
        rgb[k + 2] = GetBValue(spec.ground);
    }
    constexpr int kSub = 5;
    for (const TrueLine& l : lines) {
        const double ux = std::cos(l.psi), uy = std::sin(l.psi);
        const double reach = l.width / 2 + 1.0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double d = (x - l.px) * -uy + (y - l.py) * ux;
                if (std::abs(d) > reach) continue;
                int in = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx) {
                        const double qx = x - 0.5 + (sx + 0.5) / kSub;
                        const double qy = y - 0.5 + (sy + 0.5) / kSub;
                        if (std::abs((qx - l.px) * -uy + (qy - l.py) * ux) <= l.width / 2) ++in;
                    }
                const double cov = static_cast<double>(in) / (kSub * kSub);
                double* p = &rgb[(static_cast<std::size_t>(y) * W + x) * 3];
                const double c[3] = {double(GetRValue(l.colour)), double(GetGValue(l.colour)),
                                     double(GetBValue(l.colour))};
                for (int k = 0; k < 3; ++k)
                    p[k] = p[k] * (1 - cov) + c[k] * cov;
            }
    }
    std::mt19937 gen(spec.seed);
    std::normal_distribution<double> noise(0.0, spec.noise > 0 ? spec.noise : 1.0);
    if (spec.noise > 0)
        for (double& v : rgb)
            v += noise(gen);

    CDibPtr dib;
    if (spec.nBits <= 8) {
        const int n = 1 << spec.nBits;
        std::vector<PALETTEENTRY> e(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            e[i].peRed = e[i].peGreen = e[i].peBlue = static_cast<BYTE>(i * 255 / (n - 1));
        const CPalette pal(std::move(e));
        dib = CDib::CreateDib({W, H}, static_cast<WORD>(spec.nBits), &pal);
    } else {
        dib = CDib::CreateDib({W, H}, 24);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double* p = &rgb[(static_cast<std::size_t>(y) * W + x) * 3];
            auto level = [](double v) {
                return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
            };
            if (spec.nBits <= 8) {
                const int n = (1 << spec.nBits) - 1;
                const double grey = (p[0] + p[1] + p[2]) / 3;
                const long q = std::clamp(std::lround(grey * n / 255), 0L, static_cast<long>(n));
                dib->SetPixelDirect({x, y}, static_cast<DWORD>(q));
            } else {
                dib->SetPixelColorDirect({x, y}, RGB(level(p[0]), level(p[1]), level(p[2])));
            }
        }
    return dib;
}

// A true line as the finder reports it in the frame of the origin and axis point: shown angle
// in [-90, 90) and shown distance (positive above the origin).
struct ShownLine {
    double angle = 0.0, offset = 0.0;
};

inline ShownLine ToShown(const TrueLine& l, const CPoint& o, const CPoint& axis) {
    const double pi = std::acos(-1.0);
    const double dx = axis.x - o.x, dy = axis.y - o.y;
    const double s = std::asin(dy / std::hypot(dx, dy));
    const double alpha = dx >= 0 ? s : pi - s;
    double a = -(l.psi - alpha) * 180 / pi;
    a = std::fmod(a + 90.0, 180.0);
    if (a < 0) a += 180.0;
    a -= 90.0;
    const double phi = alpha - a * pi / 180;
    const double rho = (l.py - o.y) * std::cos(phi) - (l.px - o.x) * std::sin(phi);
    return {a, -rho};
}

// Angle and offset differences of a found line from a true one (distance mode), measured
// across the angle's wrap as well.
inline ShownLine LineError(const ShownLine& truth, const FoundLine& f) {
    double da = f.dAngle - truth.angle, dr = f.dOffset - truth.offset;
    if (da > 90) {
        da -= 180;
        dr = f.dOffset + truth.offset;
    } else if (da < -90) {
        da += 180;
        dr = f.dOffset + truth.offset;
    }
    return {std::abs(da), std::abs(dr)};
}

// How a list of found lines matches the truth: a found line within 1 degree and 3 px of a true
// line is that line.
struct MatchScore {
    int nMissed = 0;                          // true lines found by no line
    int nDuplicated = 0;                      // true lines found more than once
    int nExtra = 0;                           // found lines that are no true line
    std::vector<double> angleErr, offsetErr;  // the best match of each line found
};

inline MatchScore MatchLines(const std::vector<ShownLine>& truth,
                             const std::vector<FoundLine>& found) {
    MatchScore m;
    std::vector<int> hits(truth.size(), 0);
    for (const FoundLine& f : found) {
        int best = -1;
        ShownLine bestErr{1e9, 1e9};
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const ShownLine e = LineError(truth[k], f);
            if (e.angle <= 1.0 && e.offset <= 3.0 &&
                e.offset + e.angle < bestErr.offset + bestErr.angle) {
                best = static_cast<int>(k);
                bestErr = e;
            }
        }
        if (best < 0) {
            ++m.nExtra;
            continue;
        }
        if (hits[static_cast<std::size_t>(best)]++ == 0) {
            m.angleErr.push_back(bestErr.angle);
            m.offsetErr.push_back(bestErr.offset);
        }
    }
    for (int h : hits) {
        if (h == 0) ++m.nMissed;
        if (h > 1) ++m.nDuplicated;
    }
    return m;
}

inline double MedianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

inline double MaxOf(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}
