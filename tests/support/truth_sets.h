// Truth sets for the line finder beyond thin lines on flat ground: edges of filled shapes
// (polygons, a rotated board, a page on a desk, blurred, faint, a fraction of a degree off the
// pixel grid, in colour), hard lines (on the border, 6 to 12 px wide, faint under noise, a grid
// 4 px apart, on vignetted ground) and pictures without any line (noise, a gradient,
// vignetting, smooth blobs, discs). Each scene is drawn by supersampling, then blurred, noised
// and rounded to 24-bit colour. Shared by the finder's tests and bench/line_truth.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/line_finder.h"
#include "image/dib.h"
#include "line_pictures.h"

struct Rgb {
    double r = 255, g = 255, b = 255;
};

struct Shape {
    std::vector<std::pair<double, double>> pts;  // a convex polygon, or a disc: centre + radius
    double radius = 0.0;                         // > 0: a disc at pts[0]
    Rgb colour;
    bool Covers(double x, double y) const {
        if (radius > 0) return std::hypot(x - pts[0].first, y - pts[0].second) <= radius;
        const std::size_t n = pts.size();
        int sign = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const auto& [ax, ay] = pts[k];
            const auto& [bx, by] = pts[(k + 1) % n];
            const double c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            const int s = c > 0 ? 1 : c < 0 ? -1 : 0;
            if (s == 0) continue;
            if (sign == 0) sign = s;
            if (s != sign) return false;
        }
        return true;
    }
};

struct Scene {
    int W = 320, H = 240;
    std::function<Rgb(double, double)> ground = [](double, double) { return Rgb{}; };
    std::vector<Shape> shapes;    // later shapes over earlier ones
    std::vector<TrueLine> lines;  // drawn over the shapes
    double blur = 0.0;            // Gaussian sigma, px
    double noise = 0.0;           // per channel
    std::uint32_t seed = 1;
};

inline CDibPtr DrawScene(const Scene& sc) {
    const int W = sc.W, H = sc.H, kSub = 4;
    std::vector<Rgb> px(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double qx = x - 0.5 + (sx + 0.5) / kSub, qy = y - 0.5 + (sy + 0.5) / kSub;
                    Rgb c = sc.ground(qx, qy);
                    for (const Shape& s : sc.shapes)
                        if (s.Covers(qx, qy)) c = s.colour;
                    for (const TrueLine& l : sc.lines) {
                        const double ux = std::cos(l.psi), uy = std::sin(l.psi);
                        const double d = (qx - l.px) * -uy + (qy - l.py) * ux;
                        const double t = (qx - l.px) * ux + (qy - l.py) * uy;
                        if (std::abs(d) <= l.width / 2 && t >= l.tFrom && t <= l.tTo)
                            c = {double(GetRValue(l.colour)), double(GetGValue(l.colour)),
                                 double(GetBValue(l.colour))};
                    }
                    sum.r += c.r;
                    sum.g += c.g;
                    sum.b += c.b;
                }
            const double n = kSub * kSub;
            px[static_cast<std::size_t>(y) * W + x] = {sum.r / n, sum.g / n, sum.b / n};
        }
    if (sc.blur > 0) {
        const int r = static_cast<int>(std::ceil(3 * sc.blur));
        std::vector<double> g(static_cast<std::size_t>(2 * r + 1));
        double gs = 0;
        for (int k = -r; k <= r; ++k)
            gs += g[static_cast<std::size_t>(k + r)] = std::exp(-0.5 * k * k / (sc.blur * sc.blur));
        for (double& v : g)
            v /= gs;
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<Rgb> out(px.size(), Rgb{0, 0, 0});
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    Rgb& o = out[static_cast<std::size_t>(y) * W + x];
                    for (int k = -r; k <= r; ++k) {
                        const int xx = pass ? x : std::clamp(x + k, 0, W - 1);
                        const int yy = pass ? std::clamp(y + k, 0, H - 1) : y;
                        const Rgb& s = px[static_cast<std::size_t>(yy) * W + xx];
                        const double w = g[static_cast<std::size_t>(k + r)];
                        o.r += w * s.r;
                        o.g += w * s.g;
                        o.b += w * s.b;
                    }
                }
            px.swap(out);
        }
    }
    std::mt19937 gen(sc.seed);
    std::normal_distribution<double> noise(0.0, sc.noise > 0 ? sc.noise : 1.0);
    CDibPtr dib = CDib::CreateDib({W, H}, 24);
    auto level = [](double v) { return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Rgb c = px[static_cast<std::size_t>(y) * W + x];
            if (sc.noise > 0) {
                c.r += noise(gen);
                c.g += noise(gen);
                c.b += noise(gen);
            }
            dib->SetPixelColorDirect({x, y}, RGB(level(c.r), level(c.g), level(c.b)));
        }
    return dib;
}

// A true straight boundary from (ax, ay) to (bx, by): the line through them.
inline TrueLine EdgeLine(double ax, double ay, double bx, double by) {
    TrueLine l;
    l.px = 0.5 * (ax + bx);
    l.py = 0.5 * (ay + by);
    l.psi = std::atan2(by - ay, bx - ax);
    return l;
}

// A polygon's corners: n of them on a circle of radius r about (cx, cy), the first at angle a0
// (radians); optionally stretched along x.
inline std::vector<std::pair<double, double>> Corners(int n, double cx, double cy, double r,
                                                      double a0, double sx = 1.0) {
    std::vector<std::pair<double, double>> p;
    for (int k = 0; k < n; ++k) {
        const double a = a0 + 2 * std::acos(-1.0) * k / n;
        p.push_back({cx + sx * r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

// A rectangle w x h about (cx, cy), turned by a (radians).
inline std::vector<std::pair<double, double>> Rect(double cx, double cy, double w, double h,
                                                   double a) {
    std::vector<std::pair<double, double>> p;
    const double c = std::cos(a), s = std::sin(a);
    for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{
             {-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}})
        p.push_back({cx + c * dx - s * dy, cy + s * dx + c * dy});
    return p;
}

struct TruthCase {
    std::string name;
    Scene scene;
    std::vector<TrueLine> truth;  // the lines or edges to find; empty: none
    unsigned nFind = kFindDark;
    bool bJpeg = false;  // the test saves it as JPEG first where ImageMagick is there
};

inline void AddPolygonEdges(const Shape& s, std::vector<TrueLine>* pTruth) {
    for (std::size_t k = 0; k < s.pts.size(); ++k) {
        const auto& [ax, ay] = s.pts[k];
        const auto& [bx, by] = s.pts[(k + 1) % s.pts.size()];
        pTruth->push_back(EdgeLine(ax, ay, bx, by));
    }
}

inline TruthCase PolygonCase(const std::string& name, std::vector<std::pair<double, double>> pts,
                             Rgb inside, Rgb outside, double blur = 0, double noise = 0) {
    TruthCase c;
    c.name = name;
    c.nFind = kFindEdges;
    c.scene.ground = [outside](double, double) { return outside; };
    Shape s;
    s.pts = std::move(pts);
    s.colour = inside;
    c.scene.shapes.push_back(s);
    c.scene.blur = blur;
    c.scene.noise = noise;
    AddPolygonEdges(s, &c.truth);
    return c;
}

// A board of n x n squares of size q about (cx, cy), turned by a: its n + 1 lines each way.
inline TruthCase BoardCase(const std::string& name, int n, double q, double cx, double cy, double a,
                           double blur, double noise) {
    TruthCase c;
    c.name = name;
    c.nFind = kFindEdges;
    c.scene.W = 360;
    c.scene.H = 300;
    c.scene.ground = [](double, double) { return Rgb{128, 128, 128}; };
    const double co = std::cos(a), si = std::sin(a);
    auto at = [&](double u, double v) {
        return std::pair<double, double>{cx + co * u - si * v, cy + si * u + co * v};
    };
    const double h = n * q / 2;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            Shape s;
            const double u0 = -h + i * q, v0 = -h + j * q;
            s.pts = {at(u0, v0), at(u0 + q, v0), at(u0 + q, v0 + q), at(u0, v0 + q)};
            s.colour = (i + j) % 2 ? Rgb{240, 240, 240} : Rgb{20, 20, 20};
            c.scene.shapes.push_back(s);
        }
    for (int k = 0; k <= n; ++k) {
        const auto [ax, ay] = at(-h + k * q, -h);
        const auto [bx, by] = at(-h + k * q, h);
        c.truth.push_back(EdgeLine(ax, ay, bx, by));
        const auto [dx, dy] = at(-h, -h + k * q);
        const auto [ex, ey] = at(h, -h + k * q);
        c.truth.push_back(EdgeLine(dx, dy, ex, ey));
    }
    c.scene.blur = blur;
    c.scene.noise = noise;
    return c;
}

inline std::vector<TruthCase> EdgeTruthCases() {
    const double deg = std::acos(-1.0) / 180;
    const Rgb dark{60, 60, 60}, light{200, 200, 200};
    std::vector<TruthCase> v;
    v.push_back(PolygonCase("rotated rectangle", Rect(160, 120, 170, 110, 23 * deg), dark, light));
    v.push_back(PolygonCase("pentagon", Corners(5, 165, 118, 90, 0.3), light, dark, 0, 3));
    v.push_back(PolygonCase("hexagon", Corners(6, 158, 122, 95, 0.1, 1.2), dark, light, 0.7, 2));
    v.push_back(PolygonCase("blurred triangle", Corners(3, 160, 130, 100, -0.2), dark, light, 2.0));
    v.push_back(PolygonCase("contrast 16", Rect(162, 118, 190, 130, -14 * deg), Rgb{112, 112, 112},
                            Rgb{128, 128, 128}, 0, 2));
    v.push_back(PolygonCase("0.25 degrees off the grid", Rect(158.3, 121.6, 200, 140, 0.25 * deg),
                            dark, light));
    v.push_back(
        PolygonCase("colour", Corners(4, 160, 120, 95, 0.4), Rgb{210, 30, 30}, Rgb{30, 40, 200}));
    v.push_back(BoardCase("rotated 6 x 6 board", 6, 34, 180, 150, 12 * deg, 0.6, 2));
    TruthCase page = PolygonCase("page on a dark desk", Rect(170, 130, 190, 150, 8 * deg),
                                 Rgb{235, 232, 225}, Rgb{55, 45, 40}, 0.8, 4);
    page.bJpeg = true;
    v.push_back(page);
    return v;
}

// Vignetting: the ground darkened towards the corners as by a lens (cos^4 of the field angle).
inline Rgb Vignetted(double x, double y, int W, int H, double level) {
    const double r = std::hypot(x - W / 2.0, y - H / 2.0) / (0.6 * std::hypot(W, H));
    const double k = std::pow(1.0 / (1.0 + r * r), 2);
    return {level * k, level * k, level * k};
}

inline std::vector<TruthCase> LineFreeCases() {
    std::vector<TruthCase> v;
    const unsigned all = kFindDark | kFindLight | kFindEdges;
    auto add = [&](const std::string& name, Scene sc) {
        TruthCase c;
        c.name = name;
        c.scene = std::move(sc);
        c.nFind = all;
        v.push_back(std::move(c));
    };
    Scene noise;
    noise.ground = [](double, double) { return Rgb{128, 128, 128}; };
    noise.noise = 12;
    add("noise", noise);
    Scene grad;
    grad.ground = [](double x, double y) {
        const double g = 40 + 180 * (0.6 * x / 320 + 0.4 * y / 240);
        return Rgb{g, g, g};
    };
    grad.noise = 1;
    add("gradient", grad);
    Scene vig;
    vig.ground = [](double x, double y) { return Vignetted(x, y, 320, 240, 235); };
    vig.noise = 2;
    add("vignetting", vig);
    Scene blobs;
    blobs.ground = [](double x, double y) {
        const double c[5][3] = {
            {60, 50, 25}, {250, 70, 30}, {160, 160, 40}, {70, 200, 28}, {270, 190, 22}};
        double g = 220;
        for (const auto& b : c)
            g -= 150 *
                 std::exp(-((x - b[0]) * (x - b[0]) + (y - b[1]) * (y - b[1])) / (2 * b[2] * b[2]));
        return Rgb{g, g, g};
    };
    blobs.noise = 1;
    add("smooth blobs", blobs);
    Scene discs;
    discs.ground = [](double, double) { return Rgb{220, 220, 220}; };
    const double d[7][3] = {{60, 60, 22},   {150, 60, 18},  {240, 60, 25}, {100, 150, 28},
                            {200, 160, 20}, {280, 180, 15}, {40, 190, 16}};
    for (const auto& c : d) {
        Shape s;
        s.pts = {{c[0], c[1]}};
        s.radius = c[2];
        s.colour = Rgb{40, 40, 40};
        discs.shapes.push_back(s);
    }
    discs.noise = 1;
    add("discs", discs);
    return v;
}

inline TrueLine ThinLine(double px, double py, double psiDeg, double width, int grey) {
    TrueLine l;
    l.px = px;
    l.py = py;
    l.psi = psiDeg * std::acos(-1.0) / 180;
    l.width = width;
    l.colour = RGB(grey, grey, grey);
    return l;
}

inline std::vector<TruthCase> HardLineCases() {
    std::vector<TruthCase> v;
    auto add = [&](const std::string& name, Scene sc) {
        TruthCase c;
        c.name = name;
        c.truth = sc.lines;
        c.scene = std::move(sc);
        v.push_back(std::move(c));
    };
    Scene border;
    // Each exactly one pixel wide, on the outermost row and column.
    border.lines = {ThinLine(160, 0, 0, 1.0, 30), ThinLine(319, 120, 90, 1.0, 30),
                    ThinLine(150, 130, 30, 1.5, 30)};
    add("lines on row 0 and the last column", border);
    Scene wide;
    wide.W = 400;
    wide.H = 300;
    wide.lines = {ThinLine(200, 70, 3, 6, 40), ThinLine(200, 160, -4, 9, 40),
                  ThinLine(120, 150, 80, 12, 40)};
    add("lines 6, 9 and 12 px wide", wide);
    Scene faint;
    faint.ground = [](double, double) { return Rgb{180, 180, 180}; };
    faint.lines = {ThinLine(160, 60, 10, 2, 170), ThinLine(160, 170, -20, 2, 170),
                   ThinLine(90, 120, 70, 2, 170), ThinLine(240, 120, 100, 2, 170)};
    faint.noise = 4;
    add("contrast 10 under noise", faint);
    Scene grid;
    for (int k = 0; k < 6; ++k)
        grid.lines.push_back(ThinLine(160, 100 + 4.0 * k, 7, 1.2, 40));
    add("6 lines 4 px apart", grid);
    Scene vig;
    vig.ground = [](double x, double y) { return Vignetted(x, y, 320, 240, 240); };
    vig.lines = {ThinLine(160, 120, 20, 1.5, 60), ThinLine(100, 100, 75, 1.5, 60),
                 ThinLine(200, 60, -10, 1.5, 60)};
    vig.noise = 2;
    add("vignetted ground", vig);
    return v;
}

// How the finder did on one truth case.
struct TruthScore {
    int nTrue = 0, nMissed = 0, nDuplicated = 0, nExtra = 0;
    std::vector<double> angleErr, offsetErr;  // the best match of each true line found
    int nWithin2Sd = 0, nMeasures = 0;        // angle and offset each count once
    void Add(const TruthScore& o) {
        nTrue += o.nTrue;
        nMissed += o.nMissed;
        nDuplicated += o.nDuplicated;
        nExtra += o.nExtra;
        angleErr.insert(angleErr.end(), o.angleErr.begin(), o.angleErr.end());
        offsetErr.insert(offsetErr.end(), o.offsetErr.begin(), o.offsetErr.end());
        nWithin2Sd += o.nWithin2Sd;
        nMeasures += o.nMeasures;
    }
};

// Matches found lines to the truth by MatchLines, and counts how often the true angle
// and offset lie within two stated standard uncertainties of the found ones.
inline TruthScore ScoreLines(const std::vector<TrueLine>& truth, const FindResult& r,
                             const CPoint& o, const CPoint& ax) {
    std::vector<ShownLine> shown;
    for (const TrueLine& l : truth)
        shown.push_back(ToShown(l, o, ax));
    MatchScore match = MatchLines(shown, r.lines);
    TruthScore m;
    m.nTrue = static_cast<int>(truth.size());
    m.nMissed = match.nMissed;
    m.nDuplicated = match.nDuplicated;
    m.nExtra = match.nExtra;
    for (std::size_t i = 0; i < match.matched.size(); ++i) {
        const FoundLine& f = r.lines[match.matched[i]];
        m.nWithin2Sd +=
            (match.angleErr[i] <= 2 * f.dAngleSd) + (match.offsetErr[i] <= 2 * f.dOffsetSd);
        m.nMeasures += 2;
    }
    m.angleErr = std::move(match.angleErr);
    m.offsetErr = std::move(match.offsetErr);
    return m;
}

// The case found with the defaults and what it asks for, count = the true lines' (at least
// the default's for a case without lines) or nCount when given; the automatic frame.
inline TruthScore RunTruthCase(const TruthCase& c, const CDib& dib, int nCount = 0,
                               FindResult* pResult = nullptr) {
    LineFinderSettings s;
    s.nFind = c.nFind;
    s.nCount = nCount > 0 ? nCount : std::max<int>(static_cast<int>(c.truth.size()), 1);
    if (c.truth.empty() && nCount == 0) s.nCount = 20;
    std::atomic<int> stop{0};
    const int W = dib.GetWidth(), H = dib.GetHeight();
    const CPoint o{W / 2, H / 2}, ax{W * 4 / 5, H / 2};
    const FindResult r = FindLines(dib, o, ax, s, stop);
    if (pResult) *pResult = r;
    return ScoreLines(c.truth, r, o, ax);
}
