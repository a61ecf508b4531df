// The line finder: a coarse accumulator of line means over every line crossing the picture,
// then each candidate peak refined on the picture itself with the chosen method.
#include "engine/line_finder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/column_scheduler.h"
#include "engine/line_transform.h"
#include "engine/parallel_for.h"
#include "platform/flat_index.h"
#include "platform/format.h"

namespace {

const double kPi = std::acos(-1.0);
constexpr double kDeg = 180.0;
// Keeps every pixel-to-point difference well inside a double's exact integers.
constexpr int kMaxCoordinate = 1 << 29;
// Columns of the half-turn's margin at both ends of the coarse grid.
constexpr int kMarginColumns = 4;
// The coarse pass works on a picture reduced to about this many pixels.
constexpr double kCoarsePixels = 1.5e5;
// The coarse accumulator's largest size, in cells (4 bytes each).
constexpr std::int64_t kMaxCells = std::int64_t{80} << 20;
// Automatic threshold: at least this many grey levels, and this many times the noise of the
// line's mean.
constexpr double kMinProminence = 12.0;
constexpr double kNoiseFactor = 7.0;

struct Vec {
    double x = 0.0, y = 0.0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y};
}
Vec operator*(double k, Vec a) {
    return {k * a.x, k * a.y};
}

double Median(std::vector<double>& v) {
    if (v.empty()) return 0.0;
    const std::size_t m = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(m), v.end());
    return v[m];
}

// The picture as darkness (or lightness) per pixel, 0 .. 255: 255 less the mean of R, G and B.
// Pixel centres lie on integer coordinates.
class Picture {
public:
    int W = 0, H = 0;
    std::vector<float> d;

    void Load(const CDib& dib, bool bLight, int nThreads) {
        W = dib.GetWidth();
        H = dib.GetHeight();
        d.assign(FlatSize(H, W), 0.0f);
        ParallelFor(H, nThreads, [&](int y0, int y1) {
            std::vector<std::uint32_t> row(static_cast<std::size_t>(W));
            for (int y = y0; y < y1; ++y) {
                dib.ColorRows(CRect(0, y, W, y + 1), row.data(), W);
                float* out = d.data() + FlatIndex(y, W);
                for (int x = 0; x < W; ++x) {
                    const std::uint32_t c = row[static_cast<std::size_t>(x)];
                    const float grey =
                        static_cast<float>((c >> 16 & 0xff) + (c >> 8 & 0xff) + (c & 0xff)) / 3.0f;
                    out[x] = bLight ? grey : 255.0f - grey;
                }
            }
        });
    }
    float At(int x, int y) const { return d[FlatIndex(y, W, x)]; }
    bool Inside(Vec p) const { return p.x >= 0 && p.y >= 0 && p.x <= W - 1 && p.y <= H - 1; }
    // Bilinear value at a point inside; *pSq gets the sum of the squared weights.
    double Bilinear(Vec p, double* pSq = nullptr) const {
        int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
        x = std::min(x, std::max(W - 2, 0));
        y = std::min(y, std::max(H - 2, 0));
        const double fx = W > 1 ? p.x - x : 0.0, fy = H > 1 ? p.y - y : 0.0;
        const int x1 = std::min(x + 1, W - 1), y1 = std::min(y + 1, H - 1);
        const double top = At(x, y) * (1 - fx) + At(x1, y) * fx;
        const double bottom = At(x, y1) * (1 - fx) + At(x1, y1) * fx;
        if (pSq) pSq[0] += ((1 - fx) * (1 - fx) + fx * fx) * ((1 - fy) * (1 - fy) + fy * fy);
        return top * (1 - fy) + bottom * fy;
    }

    // Gaussian-weighted value at a point inside (sigma 0.5 px, six taps, so the cut
    // tails weigh nothing); *pSq gets the sum of the squared normalised weights. Unlike the
    // bilinear value, a line's mean then varies smoothly with its offset and turn, so lines
    // along the pixel grid are not pulled onto pixel centres.
    double Smooth(Vec p, double* pSq) const {
        constexpr int kTaps = 6;
        constexpr double kInvTwoSigmaSq = 1.0 / (2 * 0.5 * 0.5);
        const int x0 = static_cast<int>(std::floor(p.x)) - kTaps / 2 + 1;
        const int y0 = static_cast<int>(std::floor(p.y)) - kTaps / 2 + 1;
        double wx[kTaps], wy[kTaps], sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0;
        for (int k = 0; k < kTaps; ++k) {
            const int x = x0 + k, y = y0 + k;
            wx[k] = x >= 0 && x < W ? std::exp(-(x - p.x) * (x - p.x) * kInvTwoSigmaSq) : 0.0;
            wy[k] = y >= 0 && y < H ? std::exp(-(y - p.y) * (y - p.y) * kInvTwoSigmaSq) : 0.0;
            sx += wx[k];
            sy += wy[k];
            sxx += wx[k] * wx[k];
            syy += wy[k] * wy[k];
        }
        double v = 0.0;
        for (int l = 0; l < kTaps; ++l) {
            if (wy[l] == 0.0) continue;
            const float* row = d.data() + FlatIndex(y0 + l, W);
            double r = 0.0;
            for (int k = 0; k < kTaps; ++k)
                if (wx[k] != 0.0) r += wx[k] * row[x0 + k];
            v += wy[l] * r;
        }
        pSq[0] += sxx * syy / (sx * sx * sy * sy);
        return v / (sx * sy);
    }

    // Robust noise of single pixels: the spread of each pixel less the mean of its four
    // neighbours, which flat ground and straight edges leave near zero.
    double Noise(int nThreads) const {
        if (W < 3 || H < 3) return 0.0;
        // About 400000 pixels on a regular sub-grid are plenty for a median.
        const double n = static_cast<double>(W - 2) * (H - 2);
        const int step = std::max(1, static_cast<int>(std::sqrt(n / 400000.0)));
        const int nRows = (H - 3) / step + 1;
        std::vector<std::vector<double>> parts(static_cast<std::size_t>(nRows));
        ParallelFor(nRows, nThreads, [&](int r0, int r1) {
            for (int r = r0; r < r1; ++r) {
                const int y = 1 + r * step;
                std::vector<double>& out = parts[static_cast<std::size_t>(r)];
                for (int x = 1; x < W - 1; x += step)
                    out.push_back(std::abs(At(x, y) - 0.25 * (At(x - 1, y) + At(x + 1, y) +
                                                              At(x, y - 1) + At(x, y + 1))));
            }
        });
        std::vector<double> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return 1.4826 * Median(all) / std::sqrt(1.25);
    }
};

// Where the line p + t * u lies inside [x0, x1] x [y0, y1]: t in [*t0, *t1]; false if
// nowhere.
bool ClipToRect(Vec p, Vec u, double x0, double x1, double y0, double y1, double* t0, double* t1) {
    double lo = -std::numeric_limits<double>::infinity(), hi = -lo;
    const double pc[2] = {p.x, p.y}, uc[2] = {u.x, u.y}, mn[2] = {x0, y0}, mx[2] = {x1, y1};
    for (int k = 0; k < 2; ++k) {
        if (std::abs(uc[k]) < 1e-12) {
            if (pc[k] < mn[k] || pc[k] > mx[k]) return false;
            continue;
        }
        double a = (mn[k] - pc[k]) / uc[k], b = (mx[k] - pc[k]) / uc[k];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
    }
    *t0 = lo;
    *t1 = hi;
    return hi >= lo;
}

// The same for the pixel centres of a W x H picture.
bool ClipToPicture(Vec p, Vec u, int W, int H, double* t0, double* t1) {
    return ClipToRect(p, u, 0.0, W - 1.0, 0.0, H - 1.0, t0, t1);
}

// A line of the picture: a point on it and its unit direction.
struct Line {
    Vec c, u;
    Vec Normal() const { return {-u.y, u.x}; }
};

// One line mean: the value, and the factor that turns the pixel noise's variance into the
// mean's (independent pixels).
struct LineMean {
    double value = 0.0;
    double varFactor = 0.0;
    bool ok = false;
};

class Sampler {
public:
    Sampler(const Picture& pic, const LineFinderSettings& s, double dMinChord)
        : m_pic(pic),
          m_bHigh(s.bHighPrecision != 0),
          m_dStep(s.dStep),
          m_dLW(s.dLineWidth),
          m_nGrid(TransformGridStep(s.dStep)),
          m_dMinChord(dMinChord) {
        // The Gaussian weight as a table over (d / LW)^2, read with linear interpolation.
        for (int k = 0; k <= kWeights; ++k)
            m_weight[k] = std::exp2(-4.0 * k / kWeights);
    }

    // pMask (may be null): lines whose neighbourhood (within dMask px) is left out.
    LineMean Mean(const Line& l, const std::vector<Line>* pMask = nullptr,
                  double dMask = 0.0) const {
        const Mask mask{pMask && !pMask->empty() ? pMask : nullptr, dMask};
        return m_bHigh ? Gaussian(l, mask) : Walk(l, mask);
    }

private:
    // The rough method: samples m_dStep apart both ways from the line's point.
    struct Mask {
        const std::vector<Line>* pLines;
        double dRadius;
        bool Covers(Vec p) const {
            if (!pLines) return false;
            for (const Line& m : *pLines) {
                const Vec n = m.Normal();
                if (std::abs((p.x - m.c.x) * n.x + (p.y - m.c.y) * n.y) < dRadius) return true;
            }
            return false;
        }
    };

    LineMean Walk(const Line& l, const Mask& mask) const {
        LineMean r;
        double t0, t1;
        if (!ClipToPicture(l.c, l.u, m_pic.W, m_pic.H, &t0, &t1) || t1 - t0 < m_dMinChord) return r;
        const double k0 = std::ceil(t0 / m_dStep - 1e-9), k1 = std::floor(t1 / m_dStep + 1e-9);
        double sum = 0.0, sq = 0.0;
        int n = 0;
        for (double k = k0; k <= k1; ++k) {
            Vec p = l.c + (k * m_dStep) * l.u;
            p.x = std::clamp(p.x, 0.0, m_pic.W - 1.0);
            p.y = std::clamp(p.y, 0.0, m_pic.H - 1.0);
            if (mask.Covers(p)) continue;
            sum += m_pic.Smooth(p, &sq);
            ++n;
        }
        if (n < 2) return r;
        r.value = sum / n;
        r.varFactor = sq / (static_cast<double>(n) * n);
        r.ok = true;
        return r;
    }

    // The high-precision method: the grid points within the line width, Gaussian-weighted by
    // their distance from the line.
    LineMean Gaussian(const Line& l, const Mask& mask) const {
        LineMean r;
        double t0, t1;
        if (!ClipToPicture(l.c, l.u, m_pic.W, m_pic.H, &t0, &t1) || t1 - t0 < m_dMinChord) return r;
        const bool bAlongX = std::abs(l.u.x) >= std::abs(l.u.y);
        // Walk the major axis; a point's distance is its minor-axis distance times this.
        const double major = bAlongX ? l.u.x : l.u.y, minor = bAlongX ? l.u.y : l.u.x;
        const double cMajor = bAlongX ? l.c.x : l.c.y, cMinor = bAlongX ? l.c.y : l.c.x;
        const int nMajor = bAlongX ? m_pic.W : m_pic.H, nMinor = bAlongX ? m_pic.H : m_pic.W;
        const double scale = std::abs(major), reach = m_dLW / scale;
        const double toTable = kWeights / (m_dLW * m_dLW);
        double sw = 0.0, swv = 0.0, sww = 0.0;
        for (int a = 1; a < nMajor - 1; a += m_nGrid) {
            const double mc = cMinor + (a - cMajor) / major * minor;
            const double lo = std::max(1.0, mc - reach), hi = std::min(nMinor - 2.0, mc + reach);
            if (hi < lo) continue;
            int b = 1 + static_cast<int>(std::ceil((lo - 1) / m_nGrid)) * m_nGrid;
            for (; b <= hi; b += m_nGrid) {
                const double dist = (b - mc) * scale;
                if (std::abs(dist) >= m_dLW) continue;
                const double q = dist * dist * toTable;
                const int qi = std::min(static_cast<int>(q), kWeights - 1);
                const double w = m_weight[qi] + (q - qi) * (m_weight[qi + 1] - m_weight[qi]);
                const double v = bAlongX ? m_pic.At(a, b) : m_pic.At(b, a);
                if (mask.pLines &&
                    mask.Covers(bAlongX ? Vec{double(a), double(b)} : Vec{double(b), double(a)}))
                    continue;
                sw += w;
                swv += w * v;
                sww += w * w;
            }
        }
        if (sw <= 0.0) return r;
        r.value = swv / sw;
        r.varFactor = sww / (sw * sw);
        r.ok = true;
        return r;
    }

    static constexpr int kWeights = 1024;
    const Picture& m_pic;
    bool m_bHigh;
    double m_dStep, m_dLW;
    int m_nGrid;
    double m_dMinChord;
    double m_weight[kWeights + 1];
};

// A line as the finder reports it, in the frame: shown angle (degrees, counter-clockwise)
// and the distance rho of the line (x - ox) sin(phi) - (y - oy) cos(phi) + rho = 0.
struct FrameLine {
    double a = 0.0;    // shown angle
    double rho = 0.0;  // the transform's distance offset (the shown offset is -rho)
};

class Frame {
public:
    Frame(const CPoint& o, double alpha) : m_ox(o.x), m_oy(o.y), m_alpha(alpha) {}
    double Phi(double a) const { return m_alpha - a * kPi / kDeg; }
    // The line, its shown angle wrapped into [-90, 90).
    FrameLine FromLine(const Line& l) const {
        double a = -(std::atan2(l.u.y, l.u.x) - m_alpha) * kDeg / kPi;
        a = std::fmod(a + 90.0, kDeg);
        if (a < 0) a += kDeg;
        a -= 90.0;
        if (a >= 90.0) a -= kDeg;
        const double phi = Phi(a);
        return {a, (l.c.y - m_oy) * std::cos(phi) - (l.c.x - m_ox) * std::sin(phi)};
    }
    Line ToLine(const FrameLine& f) const {
        const double phi = Phi(f.a);
        const Vec u{std::cos(phi), std::sin(phi)};
        // The foot of the perpendicular from the origin.
        return {{m_ox - f.rho * u.y, m_oy + f.rho * u.x}, u};
    }
    double ox() const { return m_ox; }
    double oy() const { return m_oy; }

private:
    double m_ox, m_oy, m_alpha;
};

// Two lines within the suppression radii, measured also across the angle's wrap.
bool Near(const FrameLine& p, const FrameLine& q, double dMinAngle, double dMinOffset) {
    double da = std::fmod(std::abs(p.a - q.a), 2 * kDeg);
    double dr = std::abs(p.rho - q.rho);
    if (da > kDeg) da = 2 * kDeg - da;
    if (da > kDeg / 2) {  // a and a +- 180 with the offset's sign turned
        da = kDeg - da;
        dr = std::abs(p.rho + q.rho);
    }
    return da <= dMinAngle && dr <= dMinOffset;
}

// ---- Coarse pass ----

struct Coarse {
    int f = 1;           // reduction of the picture
    int nA = 0, nR = 0;  // columns (angles) and rows (offsets)
    double a0 = 0.0, da = 0.0;
    double r0 = 0.0, dr = 0.0;  // offset of row 0 and the row step, px
    std::vector<float> mean;    // column by column; NaN where the line is too short
    float At(int i, int j) const { return mean[FlatIndex(i, nR, j)]; }
};

// The picture reduced by f (box means), centres in full-size coordinates.
struct Reduced {
    int W = 0, H = 0, f = 1;
    std::vector<float> v;
};

Reduced Reduce(const Picture& pic, int f, int nThreads) {
    Reduced r;
    r.f = f;
    r.W = (pic.W + f - 1) / f;
    r.H = (pic.H + f - 1) / f;
    r.v.assign(FlatSize(r.H, r.W), 0.0f);
    ParallelFor(r.H, nThreads, [&](int y0, int y1) {
        for (int Y = y0; Y < y1; ++Y)
            for (int X = 0; X < r.W; ++X) {
                double s = 0.0;
                int n = 0;
                for (int y = Y * f; y < std::min(pic.H, (Y + 1) * f); ++y)
                    for (int x = X * f; x < std::min(pic.W, (X + 1) * f); ++x, ++n)
                        s += pic.At(x, y);
                r.v[FlatIndex(Y, r.W, X)] = static_cast<float>(s / n);
            }
    });
    return r;
}

struct Candidate {
    FrameLine fl;
    double score = 0.0;
};

struct Found {
    Line line;
    FrameLine fl;
    double peak = 0.0, background = 0.0, prominence = 0.0;
    double noise = 0.0;     // standard deviation of the peak's mean
    double needed = 0.0;    // the least prominence it must have
    double sdOffset = 0.0;  // px, across the line at its centre
    double sdAngle = 0.0;   // radians
    double chord = 0.0;
    bool ok = false;
};

// Least-squares quadratic z = c0 + c1 x + c2 y + c3 x^2 + c4 x y + c5 y^2 over the 5 x 5 grid
// x, y in -2 .. 2; returns false when the system is singular.
bool FitQuadratic(const double z[5][5], double c[6], double* pResidual) {
    double A[6][7] = {};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double x = i - 2, y = j - 2;
            const double b[6] = {1, x, y, x * x, x * y, y * y};
            for (int p = 0; p < 6; ++p) {
                for (int q = 0; q < 6; ++q)
                    A[p][q] += b[p] * b[q];
                A[p][6] += b[p] * z[i][j];
            }
        }
    for (int p = 0; p < 6; ++p) {
        int best = p;
        for (int q = p + 1; q < 6; ++q)
            if (std::abs(A[q][p]) > std::abs(A[best][p])) best = q;
        if (std::abs(A[best][p]) < 1e-12) return false;
        std::swap(A[p], A[best]);
        for (int q = 0; q < 6; ++q) {
            if (q == p) continue;
            const double k = A[q][p] / A[p][p];
            for (int r = p; r < 7; ++r)
                A[q][r] -= k * A[p][r];
        }
    }
    for (int p = 0; p < 6; ++p)
        c[p] = A[p][6] / A[p][p];
    double ss = 0.0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const double x = i - 2, y = j - 2;
            const double e =
                z[i][j] - (c[0] + c[1] * x + c[2] * y + c[3] * x * x + c[4] * x * y + c[5] * y * y);
            ss += e * e;
        }
    *pResidual = std::sqrt(ss / (25 - 6));
    return true;
}

class Refiner {
public:
    Refiner(const Picture& pic, const Sampler& sampler, const LineFinderSettings& s, double dNoise,
            double dMinChord, int f)
        : m_pic(pic),
          m_sampler(sampler),
          m_s(s),
          m_dNoise(dNoise),
          m_dMinChord(dMinChord),
          m_f(f) {}

    // The least prominence a line needs whose mean has this noise factor.
    double Needed(double varFactor) const {
        if (m_s.dThreshold >= 0) return m_s.dThreshold;
        return std::max(kMinProminence, kNoiseFactor * m_dNoise * std::sqrt(varFactor));
    }

    // Re-centres l on the middle of its chord; false when the chord is too short.
    bool Centre(Line& l, double* pChord) const {
        double t0, t1;
        if (!ClipToPicture(l.c, l.u, m_pic.W, m_pic.H, &t0, &t1) || t1 - t0 < m_dMinChord)
            return false;
        l.c = l.c + (0.5 * (t0 + t1)) * l.u;
        *pChord = t1 - t0;
        return true;
    }

    static Line Moved(const Line& l, double dOffset, double dTurn) {
        const Vec n = l.Normal();
        const double c = std::cos(dTurn), s = std::sin(dTurn);
        return {l.c + dOffset * n, {l.u.x * c - l.u.y * s, l.u.x * s + l.u.y * c}};
    }

    Found Refine(Line l) const {
        Found r;
        double chord = 0.0;
        if (!Centre(l, &chord)) return r;
        // Offset steps of the grid around the peak, coarse to fine; the turn moves the
        // chord's ends by the same amount.
        const double h0 = std::max(1.0, 0.5 * m_f);
        std::vector<double> steps;
        for (double h = h0; h > 0.3; h *= 0.5)
            steps.push_back(h);
        steps.push_back(0.25);
        steps.push_back(0.25);
        double z[5][5];
        double c[6] = {};
        double residual = 0.0;
        double hOff = 0.25, hTurn = 0.0;
        bool fitted = false;
        for (std::size_t it = 0; it < steps.size(); ++it) {
            hOff = steps[it];
            hTurn = hOff / (0.5 * chord);
            double best = -std::numeric_limits<double>::infinity();
            int bi = 2, bj = 2;
            for (int i = 0; i < 5; ++i)
                for (int j = 0; j < 5; ++j) {
                    const LineMean m = m_sampler.Mean(Moved(l, (i - 2) * hOff, (j - 2) * hTurn));
                    z[i][j] = m.ok ? m.value : 0.0;
                    if (z[i][j] > best) {
                        best = z[i][j];
                        bi = i;
                        bj = j;
                    }
                }
            fitted = FitQuadratic(z, c, &residual);
            const double a11 = 2 * c[3], a12 = c[4], a22 = 2 * c[5];
            const double det = a11 * a22 - a12 * a12;
            double dx = bi - 2, dy = bj - 2;
            if (fitted && a11 < 0 && det > 0) {
                dx = -(a22 * c[1] - a12 * c[2]) / det;
                dy = -(-a12 * c[1] + a11 * c[2]) / det;
                if (std::abs(dx) > 2 || std::abs(dy) > 2) {
                    dx = bi - 2;
                    dy = bj - 2;
                }
            } else {
                fitted = false;
            }
            l = Moved(l, dx * hOff, dy * hTurn);
            if (!Centre(l, &chord)) return r;
            if (it == 0) {
                // Weak candidates go after one round: they would not pass at the end either.
                const LineMean m = m_sampler.Mean(l);
                if (!m.ok || m.value - Background(l) < 0.5 * Needed(m.varFactor)) return r;
            }
        }
        if (!fitted) return r;

        const LineMean m = m_sampler.Mean(l);
        if (!m.ok) return r;
        r.line = l;
        r.chord = chord;
        r.peak = m.value;
        r.background = Background(l);
        r.prominence = r.peak - r.background;
        r.noise = m_dNoise * std::sqrt(m.varFactor);
        r.needed = Needed(m.varFactor);
        // Uncertainty of the vertex from the noise of the grid's values and the curvature:
        // the gradient's coefficients have variance sigma^2 / 50 on this grid.
        const double sigma = std::max(r.noise, residual);
        const double a11 = 2 * c[3], a12 = c[4], a22 = 2 * c[5];
        const double det = a11 * a22 - a12 * a12;
        const double i11 = a22 / det, i12 = -a12 / det, i22 = a11 / det;
        const double k = sigma / std::sqrt(50.0);
        r.sdOffset = k * std::sqrt(i11 * i11 + i12 * i12) * hOff;
        r.sdAngle = k * std::sqrt(i12 * i12 + i22 * i22) * hTurn;
        r.ok = true;
        return r;
    }

    // A robust level of the ground beside the line: the median of parallel lines a few
    // pixels off on both sides.
    double Background(const Line& l) const {
        const double first = std::max(4.0, m_s.bHighPrecision ? 2.0 * m_s.dLineWidth : 0.0);
        std::vector<double> v, sides[2];
        for (int k = 0; k < 11; ++k)
            for (int side = -1; side <= 1; side += 2) {
                const LineMean m = m_sampler.Mean(Moved(l, side * (first + k), 0.0));
                if (m.ok) {
                    v.push_back(m.value);
                    sides[side > 0].push_back(m.value);
                }
            }
        // Too near a corner for a median: the lowest level seen.
        if (v.size() < 4) return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
        // A line stands out from both sides; an edge only from one, so the level of the
        // darker side counts where both have enough lines for a median.
        if (sides[0].size() >= 4 && sides[1].size() >= 4)
            return std::max(Median(sides[0]), Median(sides[1]));
        return Median(v);
    }

private:
    const Picture& m_pic;
    const Sampler& m_sampler;
    const LineFinderSettings& m_s;
    double m_dNoise, m_dMinChord;
    int m_f;
};

// Segments along a found line: runs where the line is darker than beside it.
std::vector<LineSegment> FindSegments(const Picture& pic, const Found& fd, double dMargin,
                                      const LineFinderSettings& s) {
    std::vector<LineSegment> out;
    double t0, t1;
    const Line& l = fd.line;
    if (!ClipToPicture(l.c, l.u, pic.W, pic.H, &t0, &t1)) return out;
    const Vec n = l.Normal();
    const double side = std::max(3.0, s.bHighPrecision ? s.dLineWidth : 0.0);
    const int nSamples = static_cast<int>(std::floor(t1 - t0)) + 1;
    std::vector<double> diff(static_cast<std::size_t>(nSamples), 0.0);
    std::vector<char> valid(static_cast<std::size_t>(nSamples), 0);
    for (int k = 0; k < nSamples; ++k) {
        const Vec p = l.c + (t0 + k) * l.u;
        if (!pic.Inside(p)) continue;
        const Vec a = p + side * n, b = p + (-side) * n;
        double beside = 0.0;
        int nb = 0;
        if (pic.Inside(a)) beside += pic.Bilinear(a), ++nb;
        if (pic.Inside(b)) beside += pic.Bilinear(b), ++nb;
        if (!nb) continue;
        diff[static_cast<std::size_t>(k)] = pic.Bilinear(p) - beside / nb;
        valid[static_cast<std::size_t>(k)] = 1;
    }
    // A moving mean over five samples keeps single noisy pixels from cutting a run.
    std::vector<char> on(static_cast<std::size_t>(nSamples), 0);
    for (int k = 0; k < nSamples; ++k) {
        double sum = 0.0;
        int cnt = 0;
        for (int q = std::max(0, k - 2); q <= std::min(nSamples - 1, k + 2); ++q)
            if (valid[static_cast<std::size_t>(q)]) sum += diff[static_cast<std::size_t>(q)], ++cnt;
        on[static_cast<std::size_t>(k)] = cnt > 0 && sum / cnt >= dMargin;
    }
    int k = 0;
    std::vector<std::pair<int, int>> runs;
    while (k < nSamples) {
        if (!on[static_cast<std::size_t>(k)]) {
            ++k;
            continue;
        }
        int e = k;
        while (e + 1 < nSamples && on[static_cast<std::size_t>(e + 1)])
            ++e;
        if (!runs.empty() && k - runs.back().second - 1 < s.dMaxGap)
            runs.back().second = e;
        else
            runs.push_back({k, e});
        k = e + 1;
    }
    for (const auto& [a, b] : runs) {
        if (b - a < s.dMinLength) continue;
        const Vec p = l.c + (t0 + a) * l.u, q = l.c + (t0 + b) * l.u;
        LineSegment seg;
        seg.x1 = p.x;
        seg.y1 = p.y;
        seg.x2 = q.x;
        seg.y2 = q.y;
        seg.dLength = b - a;
        out.push_back(seg);
    }
    return out;
}

// Forwards the coarse pass's progress, then one more step for the refinement.
class StepProgress : public ITransformProgress {
public:
    explicit StepProgress(ITransformProgress* p) : m_p(p) {}
    void SetRange(int nLower, int nUpper) override {
        m_upper = nUpper + 1;
        if (m_p) m_p->SetRange(nLower, m_upper);
    }
    void SetPos(int nPos) override {
        if (m_p) m_p->SetPos(nPos);
    }
    int Upper() const { return m_upper; }

private:
    ITransformProgress* m_p;
    int m_upper = 0;
};

double AxisAngle(const CPoint& o, const CPoint& a) {
    const double dx = static_cast<double>(a.x) - o.x, dy = static_cast<double>(a.y) - o.y;
    const double s = std::asin(dy / std::sqrt(dx * dx + dy * dy));
    return dx >= 0 ? s : kPi - s;
}

bool Finite(double v) {
    return std::isfinite(v);
}

}  // namespace

FindResult FindLines(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                     const LineFinderSettings& settings, std::atomic<int>& nStop,
                     ITransformProgress* pProgress, int nThreads) {
    FindResult res;
    auto refuse = [&](const char* why) {
        res.status = FindStatus::kRefused;
        res.message = why;
        return res;
    };
    const int W = original.GetWidth(), H = original.GetHeight();
    if (W <= 0 || H <= 0) return refuse("the picture is empty");
    if (ptOrigin.x == ptAxis.x && ptOrigin.y == ptAxis.y)
        return refuse("the origin and the axis point are the same pixel");
    for (const CPoint& p : {ptOrigin, ptAxis})
        if (std::abs(p.x) > kMaxCoordinate || std::abs(p.y) > kMaxCoordinate)
            return refuse("a point lies too far from the picture");
    LineFinderSettings s = settings;
    if (!Finite(s.dStep) || !Finite(s.dLineWidth) || !Finite(s.dAngleStep) ||
        !Finite(s.dMinAngle) || !Finite(s.dMinOffset) || !Finite(s.dThreshold) ||
        !Finite(s.dMinLength) || !Finite(s.dMaxGap))
        return refuse("a setting is not a finite number");
    if (!s.bHighPrecision && s.dStep <= 0) return refuse("the step must be above 0");
    // The transform's own limit: a finer step would walk for ever on a large picture.
    if (!s.bHighPrecision && s.dStep < TransformMinRoughStep(W, H)) {
        res.status = FindStatus::kRefused;
        res.message = FormatText(
            "the step is too small for this picture: the rough method walks at most %d "
            "positions per pixel of the diagonal, so the smallest step allowed for this "
            "picture is %.4f pixels",
            kMaxRoughWalkPerPixel, std::ceil(TransformMinRoughStep(W, H) * 1e4) / 1e4);
        return res;
    }
    if (s.bHighPrecision && s.dLineWidth <= 0) return refuse("the line width must be above 0");
    // The transform's range: a line width of 1e-300 would square to nothing.
    if (s.bHighPrecision &&
        (s.dLineWidth < kTransformMinLength || s.dLineWidth > kTransformMaxLength)) {
        res.status = FindStatus::kRefused;
        res.message = FormatText("the line width must lie between %g and %g pixels",
                                 kTransformMinLength, kTransformMaxLength);
        return res;
    }
    if (s.nCount < 1) return refuse("the count must be at least 1");
    if (s.dAngleStep > 10.0) return refuse("the angle step must be at most 10 degrees");
    if (s.dAngleStep <= 0) s.dAngleStep = kDeg / W;
    if (s.dMinAngle < 0) s.dMinAngle = 2 * s.dAngleStep;
    if (s.dMinOffset < 0) s.dMinOffset = 2 * s.dLineWidth;
    if (nThreads <= 0)
        nThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // As the transform: more threads than rows or columns would have nothing to do.
    nThreads = std::min(nThreads, std::max(W, H));
    res.used = s;

    try {
        const int ox = ptOrigin.x, oy = ptOrigin.y;
        const Frame frame(ptOrigin, AxisAngle(ptOrigin, ptAxis));
        const double alpha = AxisAngle(ptOrigin, ptAxis);
        Picture pic;
        pic.Load(original, s.bLight, nThreads);
        const double dNoise = pic.Noise(nThreads);
        const double dMinChord =
            std::max(std::min(10.0, std::max(W, H) - 1.0), std::min(W, H) / 16.0);

        // Coarse grid: the picture reduced to about a megapixel, angles f columns apart.
        Coarse cg;
        cg.f = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(W) * H / kCoarsePixels))));
        const Reduced red = Reduce(pic, cg.f, nThreads);
        cg.da = cg.f * s.dAngleStep;
        cg.a0 = -90.0 - kMarginColumns * cg.da;
        // Counted in doubles first: a tiny angle step would overflow an int.
        const double dColumns = std::ceil(kDeg / cg.da) + 2 * kMarginColumns + 1;
        if (dColumns > static_cast<double>(kMaxCells))
            return refuse("the angle step is too fine for this picture");
        cg.nA = static_cast<int>(dColumns);
        double rMax = 0.0;
        for (int cx : {0, W - 1})
            for (int cy : {0, H - 1})
                rMax = std::max(rMax, std::hypot(double(cx - ox), double(cy - oy)));
        cg.dr = cg.f;
        const int nHalf = static_cast<int>(std::ceil(rMax / cg.dr)) + 3;
        cg.nR = 2 * nHalf + 1;
        cg.r0 = -nHalf * cg.dr;
        if (static_cast<std::int64_t>(cg.nA) * cg.nR > kMaxCells)
            return refuse("the angle step is too fine for this picture");
        cg.mean.assign(FlatSize(cg.nA, cg.nR), std::numeric_limits<float>::quiet_NaN());
        const double minCount = dMinChord / cg.f;

        std::vector<std::vector<float>> scratch(static_cast<std::size_t>(nThreads));
        StepProgress progress(pProgress);
        // The reduced pixels' cells span this rectangle of the picture.
        const double cellX1 = red.f * red.W - 0.5, cellY1 = red.f * red.H - 0.5;
        auto column = [&](int t, int i, int) {
            std::vector<float>& acc = scratch[static_cast<std::size_t>(t)];
            const std::size_t lane = static_cast<std::size_t>(cg.nR) + 2;
            acc.assign(4 * lane, 0.0f);
            const double phi = alpha - (cg.a0 + i * cg.da) * kPi / kDeg;
            const double sp = std::sin(phi), cp = std::cos(phi);
            const double half = (red.f - 1) * 0.5;
            const double db = -red.f * sp / cg.dr;
            for (int Y = 0; Y < red.H; ++Y) {
                if (nStop.load(std::memory_order_relaxed)) return false;
                const double py = Y * red.f + half - oy;
                // Row position of the line through each pixel, in rows of the grid.
                const double b0 = ((py * cp - (half - ox) * sp) - cg.r0) / cg.dr;
                const float* row = red.v.data() + FlatIndex(Y, red.W);
                // Four lanes of sums, so that neighbouring pixels landing in the same row do
                // not wait for each other's additions.
                int X = 0;
                for (; X + 4 <= red.W; X += 4)
                    for (int q = 0; q < 4; ++q) {
                        const double b = b0 + (X + q) * db;
                        const int k = static_cast<int>(b);
                        const float fr = static_cast<float>(b - k);
                        const float v = row[X + q];
                        float* sum = acc.data() + static_cast<std::size_t>(q) * lane;
                        sum[k] += v - v * fr;
                        sum[k + 1] += v * fr;
                    }
                for (; X < red.W; ++X) {
                    const double b = b0 + X * db;
                    const int k = static_cast<int>(b);
                    const float fr = static_cast<float>(b - k);
                    acc[static_cast<std::size_t>(k)] += row[X] - row[X] * fr;
                    acc[static_cast<std::size_t>(k) + 1] += row[X] * fr;
                }
            }
            float* out = cg.mean.data() + FlatIndex(i, cg.nR);
            for (int j = 0; j < cg.nR; ++j) {
                // The number of reduced pixels on the line: its chord through their cells.
                const double rho = cg.r0 + j * cg.dr;
                double t0, t1;
                if (!ClipToRect({ox - rho * sp, oy + rho * cp}, {cp, sp}, -0.5, cellX1, -0.5,
                                cellY1, &t0, &t1))
                    continue;
                const double count = (t1 - t0) / red.f;
                if (count < minCount) continue;
                const std::size_t jj = static_cast<std::size_t>(j);
                const double sum =
                    double(acc[jj]) + acc[jj + lane] + acc[jj + 2 * lane] + acc[jj + 3 * lane];
                out[j] = static_cast<float>(sum / count);
            }
            return true;
        };
        RunColumnsInOrder(cg.nA, nThreads, cg.nA, 1, nStop, &progress, column, [](int, int) {});
        if (nStop.load()) {
            res.status = FindStatus::kStopped;
            return res;
        }

        // Candidate peaks: local maxima of the coarse means, scored by their height above
        // the median of their column nearby.
        std::vector<Candidate> cands;
        {
            std::mutex m;
            ParallelFor(cg.nA - 2, nThreads, [&](int c0, int c1) {
                std::vector<double> win;
                std::vector<Candidate> mine;
                for (int i = c0 + 1; i < c1 + 1; ++i)
                    for (int j = 1; j < cg.nR - 1; ++j) {
                        const float v = cg.At(i, j);
                        if (std::isnan(v)) continue;
                        bool peak = true;
                        for (int di = -1; di <= 1 && peak; ++di)
                            for (int dj = -1; dj <= 1; ++dj) {
                                if (!di && !dj) continue;
                                const float w = cg.At(i + di, j + dj);
                                if (std::isnan(w)) continue;
                                // Ties go to the first in scan order.
                                const bool before = di < 0 || (di == 0 && dj < 0);
                                if (before ? w >= v : w > v) {
                                    peak = false;
                                    break;
                                }
                            }
                        if (!peak) continue;
                        win.clear();
                        for (int q = std::max(0, j - 16); q <= std::min(cg.nR - 1, j + 16); ++q)
                            if (!std::isnan(cg.At(i, q))) win.push_back(cg.At(i, q));
                        const double score = v - Median(win);
                        if (score <= 0) continue;
                        mine.push_back({{cg.a0 + i * cg.da, cg.r0 + j * cg.dr}, score});
                    }
                const std::lock_guard lock(m);
                cands.insert(cands.end(), mine.begin(), mine.end());
            });
        }
        std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
            if (a.score != b.score) return a.score > b.score;
            if (a.fl.a != b.fl.a) return a.fl.a < b.fl.a;
            return a.fl.rho < b.fl.rho;
        });
        const std::size_t nKeep = 8 * static_cast<std::size_t>(s.nCount) + 40;
        std::vector<Candidate> kept;
        const double coarseAngle = std::max(s.dMinAngle, 1.01 * cg.da);
        const double coarseOffset = std::max(s.dMinOffset, 1.01 * cg.dr);
        for (const Candidate& c : cands) {
            if (kept.size() >= nKeep) break;
            bool near = false;
            for (const Candidate& k : kept)
                if (Near(c.fl, k.fl, coarseAngle, coarseOffset)) {
                    near = true;
                    break;
                }
            if (!near) kept.push_back(c);
        }
        // On a reduced picture, parallel lines a few pixels apart share one coarse peak: seed
        // the refinement on both sides of each peak too. Seeds that climb back to the same
        // line are suppressed like any other duplicate.
        if (cg.f > 1) {
            const std::size_t n = kept.size();
            for (std::size_t k = 0; k < n; ++k)
                for (const double side : {-1.0, 1.0}) {
                    Candidate c = kept[k];
                    c.fl.rho += side * 1.5 * cg.f;
                    c.score *= 0.5;
                    kept.push_back(c);
                }
        }

        // Refinement on the picture itself.
        const Sampler sampler(pic, s, dMinChord);
        const Refiner refiner(pic, sampler, s, dNoise, dMinChord, cg.f);
        std::vector<Found> found(kept.size());
        std::atomic<int> nextCand{0};
        ParallelFor(nThreads, nThreads, [&](int, int) {
            for (;;) {
                const int k = nextCand.fetch_add(1);
                if (k >= static_cast<int>(kept.size()) || nStop.load(std::memory_order_relaxed))
                    return;
                Found fd = refiner.Refine(frame.ToLine(kept[static_cast<std::size_t>(k)].fl));
                if (fd.ok) fd.fl = frame.FromLine(fd.line);
                found[static_cast<std::size_t>(k)] = fd;
            }
        });
        if (nStop.load()) {
            res.status = FindStatus::kStopped;
            return res;
        }

        std::vector<const Found*> order;
        for (const Found& fd : found) {
            if (!fd.ok) continue;
            if (fd.prominence >= fd.needed && fd.prominence > 0) order.push_back(&fd);
        }
        std::sort(order.begin(), order.end(), [](const Found* a, const Found* b) {
            if (a->prominence != b->prominence) return a->prominence > b->prominence;
            if (a->fl.a != b->fl.a) return a->fl.a < b->fl.a;
            return a->fl.rho < b->fl.rho;
        });
        // Strongest first; a line must keep its prominence without the pixels of the lines
        // taken before it, so the lines that only cross a stronger one at a shallow angle
        // (the arms around its peak) go.
        std::vector<const Found*> chosen;
        std::vector<Line> taken;
        const double dMask = std::max(3.0, s.bHighPrecision ? s.dLineWidth : 0.0);
        for (const Found* fd : order) {
            if (static_cast<int>(chosen.size()) >= s.nCount) break;
            bool near = false;
            for (const Found* c : chosen)
                if (Near(fd->fl, c->fl, s.dMinAngle, s.dMinOffset)) {
                    near = true;
                    break;
                }
            if (near) continue;
            if (!taken.empty()) {
                const LineMean m = sampler.Mean(fd->line, &taken, dMask);
                if (!m.ok || m.value - fd->background < refiner.Needed(m.varFactor)) continue;
            }
            chosen.push_back(fd);
            taken.push_back(fd->line);
        }

        for (const Found* fd : chosen) {
            FoundLine out;
            out.nRank = static_cast<int>(res.lines.size()) + 1;
            const FrameLine& fl = fd->fl;
            const double theta = -fl.a * kPi / kDeg;
            const double r = s.nMode == MODE_INTERCEPT ? fl.rho / std::cos(theta) : fl.rho;
            out.dAngle = fl.a;
            out.dOffset = -r;
            out.dColumn = W / 2 + fl.a * W / kDeg;
            out.dRow = oy + r;
            out.dStrength = fd->prominence;
            out.dAngleSd = fd->sdAngle * kDeg / kPi;
            // Across the line at its centre, plus the turn's lever from there to the offset's
            // reference point, through the mode's own conversion.
            const Line l = frame.ToLine(fl);
            const double lever = (fd->line.c.x - l.c.x) * l.u.x + (fd->line.c.y - l.c.y) * l.u.y;
            const double sdRho = std::hypot(fd->sdOffset, lever * fd->sdAngle);
            if (s.nMode == MODE_INTERCEPT) {
                const double ct = std::cos(theta), st = std::sin(theta);
                const double dTheta = fl.rho * st / (ct * ct) * fd->sdAngle;
                out.dOffsetSd = std::hypot(sdRho / std::abs(ct), dTheta);
            } else {
                out.dOffsetSd = sdRho;
            }
            double t0 = 0, t1 = 0;
            ClipToPicture(fd->line.c, fd->line.u, W, H, &t0, &t1);
            const Vec p = fd->line.c + t0 * fd->line.u, q = fd->line.c + t1 * fd->line.u;
            out.x1 = p.x;
            out.y1 = p.y;
            out.x2 = q.x;
            out.y2 = q.y;
            if (s.bSegments)
                out.segments =
                    FindSegments(pic, *fd, std::max(0.5 * fd->prominence, 2.0 * dNoise), s);
            res.lines.push_back(std::move(out));
        }
        if (pProgress) pProgress->SetPos(progress.Upper());
    } catch (const std::bad_alloc&) {
        res.status = FindStatus::kFailed;
        res.message = "not enough memory";
        res.lines.clear();
    }
    return res;
}

namespace {

// Fixed decimals with "." whatever the locale.
std::string Number(double v, int nDecimals) {
    if (!std::isfinite(v)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, nDecimals);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string FormatLinesCsv(const std::vector<FoundLine>& lines, bool bSegments) {
    std::string out = kLinesCsvHeader;
    if (bSegments) out += ",segments";
    out += '\n';
    for (const FoundLine& l : lines) {
        out += std::to_string(l.nRank);
        for (const auto& [v, n] : {std::pair{l.dAngle, 4},
                                   {l.dOffset, 3},
                                   {l.dColumn, 3},
                                   {l.dRow, 3},
                                   {l.dStrength, 2},
                                   {l.dAngleSd, 5},
                                   {l.dOffsetSd, 3},
                                   {l.x1, 2},
                                   {l.y1, 2},
                                   {l.x2, 2},
                                   {l.y2, 2}}) {
            out += ',';
            out += Number(v, n);
        }
        if (bSegments) {
            out += ',';
            for (std::size_t k = 0; k < l.segments.size(); ++k) {
                const LineSegment& g = l.segments[k];
                if (k) out += ';';
                out += Number(g.x1, 1) + ' ' + Number(g.y1, 1) + ' ' + Number(g.x2, 1) + ' ' +
                       Number(g.y2, 1);
            }
        }
        out += '\n';
    }
    return out;
}
