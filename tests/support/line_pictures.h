// Pictures with known straight lines for the line finder's tests, truth set and benchmark:
// anti-aliased lines of a given width and colour over a flat ground, optional Gaussian noise,
// stored as 24-bit colour, 8-bit grey, 4-bit grey or 1-bit black and white. Pixel centres lie on
// integer coordinates, as the finder measures them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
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
    // Drawn only from (px, py) + tFrom * direction to tTo * direction.
    double tFrom = -1e9, tTo = 1e9;
};

struct PictureRecipe {
    int W = 256, H = 256;
    int nBits = 24;  // 24, 8, 4 or 1
    COLORREF ground = RGB(255, 255, 255);
    double noise = 0.0;  // standard deviation per channel, grey levels
    std::uint32_t seed = 1;
};

inline CDibPtr DrawLinesPicture(const PictureRecipe& recipe, const std::vector<TrueLine>& lines) {
    const int W = recipe.W, H = recipe.H;
    std::vector<double> rgb(static_cast<std::size_t>(W) * H * 3);
    for (std::size_t k = 0; k < rgb.size(); k += 3) {
        rgb[k] = GetRValue(recipe.ground);
        rgb[k + 1] = GetGValue(recipe.ground);
        rgb[k + 2] = GetBValue(recipe.ground);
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
                        const double t = (qx - l.px) * ux + (qy - l.py) * uy;
                        if (std::abs((qx - l.px) * -uy + (qy - l.py) * ux) <= l.width / 2 &&
                            t >= l.tFrom && t <= l.tTo)
                            ++in;
                    }
                const double cov = static_cast<double>(in) / (kSub * kSub);
                double* p = &rgb[(static_cast<std::size_t>(y) * W + x) * 3];
                const double c[3] = {double(GetRValue(l.colour)), double(GetGValue(l.colour)),
                                     double(GetBValue(l.colour))};
                for (int k = 0; k < 3; ++k)
                    p[k] = p[k] * (1 - cov) + c[k] * cov;
            }
    }
    std::mt19937 gen(recipe.seed);
    std::normal_distribution<double> noise(0.0, recipe.noise > 0 ? recipe.noise : 1.0);
    if (recipe.noise > 0)
        for (double& v : rgb)
            v += noise(gen);

    CDibPtr dib;
    if (recipe.nBits <= 8) {
        const int n = 1 << recipe.nBits;
        std::vector<PALETTEENTRY> e(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            e[i].peRed = e[i].peGreen = e[i].peBlue = static_cast<BYTE>(i * 255 / (n - 1));
        const CPalette pal(std::move(e));
        dib = CDib::CreateDib({W, H}, static_cast<WORD>(recipe.nBits), &pal);
    } else {
        dib = CDib::CreateDib({W, H}, 24);
    }
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double* p = &rgb[(static_cast<std::size_t>(y) * W + x) * 3];
            auto level = [](double v) {
                return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
            };
            if (recipe.nBits <= 8) {
                const int n = (1 << recipe.nBits) - 1;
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
    std::vector<std::size_t> matched;         // the found line of each of those
};

inline MatchScore MatchLines(const std::vector<ShownLine>& truth,
                             const std::vector<FoundLine>& found) {
    MatchScore m;
    std::vector<int> hits(truth.size(), 0);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const FoundLine& f = found[i];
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
            m.matched.push_back(i);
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

// A random picture of one kind with its true lines.
struct LinesCase {
    PictureRecipe recipe;
    std::vector<TrueLine> lines;
    bool bLight = false;
};

// Kinds: 0 clean, 1 noise, 2 1-bit scan, 3 4-bit scan, 4 coloured lines, 5 within a degree of
// vertical, 6 parallel pairs 6 or 8 px apart, 7 light lines on a dark ground. The frame is
// the automatic one (origin in the middle, axis point to its right).
inline LinesCase MakeLinesCase(int kind, std::mt19937& gen, int W, int H) {
    const double pi = std::acos(-1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    LinesCase c;
    c.recipe.W = W;
    c.recipe.H = H;
    c.recipe.seed = gen();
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
            c.recipe.noise = 25;
            break;
        case 2:
            c.recipe.nBits = 1;
            c.recipe.noise = 30;
            for (TrueLine& l : c.lines)
                l.width += 0.5;
            break;
        case 3:
            c.recipe.nBits = 4;
            c.recipe.noise = 10;
            break;
        case 7:
            c.bLight = true;
            c.recipe.ground = RGB(20, 20, 30);
            c.recipe.noise = 10;
            for (TrueLine& l : c.lines)
                l.colour = RGB(230, 230, 200);
            break;
        default:
            break;
    }
    return c;
}
