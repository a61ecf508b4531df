#include "engine/finder_refine.h"

#include <cmath>
#include <limits>

namespace finder {

namespace {

// Automatic threshold: this many times the noise of the line's mean, the pixels' noise at
// least the 8-bit quantisation's.
constexpr double kNoiseFactor = 7.0;
constexpr double kLeastNoise = 0.5;

// Solves the 6 x 7 augmented system in place by Gauss-Jordan elimination with partial
// pivoting; false when singular.
bool Solve6(double A[6][7], double c[6]) {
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
    return true;
}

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
    if (!Solve6(A, c)) return false;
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

}  // namespace

Refiner::Refiner(const Sampler& sampler, const LineFinderSettings& s, double dNoise, int f,
                 double dBias)
    : m_pic(sampler.Pic()), m_sampler(sampler), m_s(s), m_dNoise(dNoise), m_f(f), m_dBias(dBias) {}

double Refiner::Needed(double varFactor) const {
    if (m_s.dThreshold >= 0) return m_s.dThreshold;
    return kNoiseFactor * std::max(m_dNoise, kLeastNoise) * std::sqrt(varFactor);
}

bool Refiner::Centre(Line& l, double* pChord) const {
    double t0, t1;
    if (!ClipToCells(l, m_pic, &t0, &t1) || t1 - t0 < m_sampler.MinChord()) return false;
    l.c = l.c + (0.5 * (t0 + t1)) * l.u;
    *pChord = t1 - t0;
    return true;
}

Refiner::Round Refiner::Climb(Line& l, double h, double chord) const {
    Round r;
    r.hOff = h;
    r.hTurn = h / (0.5 * chord);
    double z[5][5];
    double best = -std::numeric_limits<double>::infinity();
    int bi = 2, bj = 2;
    double t0 = 0.0, t1 = 0.0;
    ClipToCells(l, m_pic, &t0, &t1);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            const LineMean m =
                m_sampler.MeanOver(Moved(l, (i - 2) * r.hOff, (j - 2) * r.hTurn), t0, t1);
            z[i][j] = m.ok ? m.value : 0.0;
            if (z[i][j] > best) {
                best = z[i][j];
                bi = i;
                bj = j;
            }
        }
    r.fitted = FitQuadratic(z, r.c, &r.residual);
    const double a11 = 2 * r.c[3], a12 = r.c[4], a22 = 2 * r.c[5];
    const double det = a11 * a22 - a12 * a12;
    double dx = bi - 2, dy = bj - 2;
    if (r.fitted && a11 < 0 && det > 0) {
        dx = -(a22 * r.c[1] - a12 * r.c[2]) / det;
        dy = -(-a12 * r.c[1] + a11 * r.c[2]) / det;
        if (std::abs(dx) > 2 || std::abs(dy) > 2) {
            dx = bi - 2;
            dy = bj - 2;
        }
    } else {
        r.fitted = false;
    }
    l = Moved(l, dx * r.hOff, dy * r.hTurn);
    return r;
}

Found Refiner::Refine(Line l) const {
    double chord = 0.0;
    if (!Centre(l, &chord)) return Found{};
    // Offset steps of the grid around the peak, coarse to fine; the turn moves the chord's
    // ends by the same amount.
    const double h0 = std::max(1.0, 0.5 * m_f);
    std::vector<double> steps;
    for (double h = h0; h > 0.3; h *= 0.5)
        steps.push_back(h);
    steps.push_back(0.25);
    steps.push_back(0.25);
    Round last;
    for (std::size_t it = 0; it < steps.size(); ++it) {
        last = Climb(l, steps[it], chord);
        if (!Centre(l, &chord)) return Found{};
        if (it == 0) {
            // Weak candidates go after one round: they would not pass at the end either.
            const LineMean m = m_sampler.Mean(l);
            if (!m.ok || m.value - Background(l) < 0.5 * Needed(m.varFactor)) return Found{};
        }
        // Once the line is within a pixel or so, it must be supported already.
        if (m_pEarly && steps[it] <= 1.0 && (it == 0 || steps[it - 1] > 1.0) && !EarlySupported(l))
            return Found{};
    }
    if (!last.fitted) return Found{};
    return Measure(l, chord, last);
}

bool Refiner::EarlySupported(const Line& l) const {
    if (MeasureSupport(*m_pEarly, l, l.Normal()).longest >= m_dEarlyLength) return true;
    if (m_pEarly->kind == LineKind::kEdge) return false;
    SupportInput wide = *m_pEarly;
    wide.side = std::max(wide.side, 7.0);
    return MeasureSupport(wide, l, l.Normal()).longest >= m_dEarlyLength;
}

Found Refiner::Measure(const Line& l, double chord, const Round& last) const {
    Found r;
    const LineMean m = m_sampler.Mean(l);
    if (!m.ok) return r;
    r.line = l;
    r.chord = chord;
    r.peak = m.value;
    r.background = Background(l);
    r.prominence = r.peak - r.background;
    r.noise = m_dNoise * std::sqrt(m.varFactor);
    r.needed = Needed(m.varFactor);
    // Uncertainty of the vertex from the noise of the grid's values and the curvature: the
    // gradient's coefficients have variance sigma^2 / 50 on this grid.
    const double sigma = std::max(r.noise, last.residual);
    const double a11 = 2 * last.c[3], a12 = last.c[4], a22 = 2 * last.c[5];
    const double det = a11 * a22 - a12 * a12;
    const double i11 = a22 / det, i12 = -a12 / det, i22 = a11 / det;
    const double k = sigma / std::sqrt(50.0);
    // The sampling's own bias (the walk's points, the Gaussian's interpolation, a line's
    // anti-aliased edges), which no noise shows: a floor across the line at its centre, and
    // for the turn the same at both ends of the chord.
    const double bias = m_dBias;
    r.sdOffset = std::hypot(k * std::sqrt(i11 * i11 + i12 * i12) * last.hOff, bias);
    r.sdAngle = std::hypot(k * std::sqrt(i12 * i12 + i22 * i22) * last.hTurn,
                           std::sqrt(2.0) * bias / (0.5 * chord));
    r.ok = true;
    return r;
}

double Refiner::Background(const Line& l) const {
    const double first =
        std::max(4.0, m_s.transform.bHighPrecision ? 2.0 * m_s.transform.dLineWidth : 0.0);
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
    // A line stands out from both sides; an edge only from one, so the level of the darker
    // side counts where both have enough lines for a median.
    if (sides[0].size() >= 4 && sides[1].size() >= 4)
        return std::max(Median(sides[0]), Median(sides[1]));
    return Median(v);
}

namespace {

struct Ranked {
    const Found* fd;
    std::size_t kind;
};

// Whether fd keeps its prominence without the pixels within dMask of the lines in mask.
bool KeepsProminence(const Found& fd, const KindFound& kind, const std::vector<Line>& mask,
                     double dMask) {
    if (mask.empty()) return true;
    const LineMean m = kind.pSampler->Mean(fd.line, &mask, dMask);
    return m.ok && m.value - fd.background >= kind.pRefiner->Needed(m.varFactor);
}

// Every kind's candidates that passed, strongest first; ties in a fixed order.
std::vector<Ranked> Ranking(const std::vector<KindFound>& kinds) {
    std::vector<Ranked> order;
    for (std::size_t k = 0; k < kinds.size(); ++k)
        for (const Found& fd : *kinds[k].pFound)
            if (fd.ok) order.push_back({&fd, k});
    std::sort(order.begin(), order.end(), [](const Ranked& a, const Ranked& b) {
        if (a.fd->prominence != b.fd->prominence) return a.fd->prominence > b.fd->prominence;
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.fd->fl.a != b.fd->fl.a) return a.fd->fl.a < b.fd->fl.a;
        return a.fd->fl.rho < b.fd->fl.rho;
    });
    return order;
}

}  // namespace

std::vector<const Found*> ChooseLines(const std::vector<KindFound>& kinds,
                                      const LineFinderSettings& s) {
    const std::vector<Ranked> order = Ranking(kinds);
    // A line must keep its prominence without the pixels of the lines of its kind taken before
    // it, so the lines that only cross a stronger one at a shallow angle (the arms around its
    // peak) go.
    std::vector<const Found*> chosen;
    std::vector<std::vector<Line>> taken(kinds.size());
    // An edge is also measured without the pixels of every line taken: the sides of a line,
    // and the corners where lines end or cross, are no edges of their own.
    std::vector<Line> allTaken;
    double allMask = 0.0;
    std::vector<std::vector<const Found*>> chosenOf(kinds.size());
    const double dMask = std::max(3.0, s.transform.bHighPrecision ? s.transform.dLineWidth : 0.0);
    for (const Ranked& r : order) {
        if (static_cast<int>(chosen.size()) >= s.nCount) break;
        const Found* fd = r.fd;
        const std::vector<const Found*>& mine = chosenOf[r.kind];
        const bool near = std::any_of(mine.begin(), mine.end(), [&](const Found* c) {
            return Near(fd->fl, c->fl, s.dMinAngle, s.dMinOffset);
        });
        std::vector<Line>& lines = taken[r.kind];
        const bool bEdge = fd->kind == LineKind::kEdge;
        // A line suppressed for a stronger one nearby is still there: its pixels explain the
        // arms that cross it at a shallow angle, which would otherwise stand in for it.
        if (near) {
            lines.push_back(fd->line);
            continue;
        }
        if (!KeepsProminence(*fd, kinds[r.kind], bEdge ? allTaken : lines, bEdge ? allMask : dMask))
            continue;
        chosen.push_back(fd);
        chosenOf[r.kind].push_back(fd);
        lines.push_back(fd->line);
        allTaken.push_back(fd->line);
        allMask = std::max({allMask, dMask, 0.5 * fd->width + 3.0});
    }
    return chosen;
}

}  // namespace finder
