// The high-precision method: every grid point within the line width of a line adds its value
// with a weight that falls with its distance; the means are then stretched over the result's
// grey levels.
//
// The lane forms take eight neighbouring lines of a column in one pass: they share the grid
// column loop and the pass over the candidates, and each line keeps its own sum in its own
// order, so every value is the one the line alone would give.
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/column_scheduler.h"
#include "engine/huge_buffer.h"
#include "engine/transform_frame.h"
#include "engine/transform_weight.h"
#include "platform/flat_index.h"

namespace transform_detail {
namespace {

// Dword orders for _mm256_permutevar8x32_epi32 that move the doubles of a four-bit mask to
// the front, in order.
struct PackTable {
    alignas(32) std::int32_t order[16][8];
    constexpr PackTable() : order{} {
        for (int mask = 0; mask < 16; ++mask) {
            int n = 0;
            for (int k = 0; k < 4; ++k) {
                if (!(mask >> k & 1)) continue;
                order[mask][2 * n] = 2 * k;
                order[mask][2 * n + 1] = 2 * k + 1;
                ++n;
            }
        }
    }
    const std::int32_t* operator[](unsigned mask) const { return order[mask]; }
};
constexpr PackTable kPack{};

class PreciseEngine {
public:
    PreciseEngine(const RunSetup& f, double dStep, double dLineWidth) : m_f(f), m_lw(dLineWidth) {
        // A step beyond the image leaves one grid point per axis whatever its size.
        m_tstep = std::min(TransformGridStep(dStep), std::max(f.W, f.H) + 1);
        m_nx = f.W > 2 ? (f.W - 3) / m_tstep + 1 : 0;
        m_ny = f.H > 2 ? (f.H - 3) / m_tstep + 1 : 0;
    }

    // L - red of every grid point, grid column by grid column (padded like Scratch::by).
    void Load(const CDib& original, int nThreads) {
        m_value.Allocate(FlatSize(m_nx, m_ny), kPad * sizeof(std::int16_t));
        const ColorReader reader(original);
        // Blocks of grid columns read row by row, as the image is stored.
        constexpr int kBlock = 64;
        ParallelFor((m_nx + kBlock - 1) / kBlock, nThreads, [&](int b0, int b1) {
            for (int kx0 = b0 * kBlock; kx0 < std::min(m_nx, b1 * kBlock); kx0 += kBlock) {
                const int kx1 = std::min(m_nx, kx0 + kBlock);
                for (int ky = 0; ky < m_ny; ++ky) {
                    const int y = 1 + ky * m_tstep;
                    for (int kx = kx0; kx < kx1; ++kx)
                        m_value[FlatIndex(kx, m_ny, ky)] = static_cast<std::int16_t>(
                            m_f.L - GetRValue(reader.At(1 + kx * m_tstep, y)));
                }
            }
        });
    }

    struct Scratch {
        std::vector<double> cx, by;
        std::vector<double> d, value, product;  // contributions waiting for their weights
        std::vector<double> group;  // a group's distances, then values, kStride per line
    };

    // What one line of a column needs.
    struct Line {
        const double* cx;
        const double* by;
        double rho, lw, reach;
        int kxFirst, kxLast;
    };

    // First-pass values of column i into out[0 .. H); false when the stop word cut it short.
    bool Column(int i, double* out, Scratch& s, const std::atomic<int>& nStop) const {
        const double theta = m_f.Theta(i);
        const double ct = std::cos(theta);
        const double phi = m_f.alpha + theta;
        const double sp = std::sin(phi), cp = std::cos(phi);
        double maxCx = 0.0, maxBy = 0.0;
        GridTerms(sp, cp, s, maxCx, maxBy);
        const Geometry geo(*this, cp, sp);
        const ColumnTerms t{geo, ct, maxCx, maxBy};
#if ORTAX_HAVE_AVX2_PATH
        const int nLevel = TransformVectorLevel();
        if (nLevel >= 1 && m_lw > 0 && m_ny > 0 && m_nx > 0)
            return GroupedColumn(t, nLevel, out, s, nStop);
#endif
        return LineByLineColumn(t, out, s, nStop);
    }

private:
    class Geometry;

    // What every line of one column shares.
    struct ColumnTerms {
        const Geometry& geo;
        double ct, maxCx, maxBy;
    };

    // The grid's x terms (times sin phi) and y terms (times cos phi) of a column, with their
    // largest magnitudes for the rounding bound.
    void GridTerms(double sp, double cp, Scratch& s, double& maxCx, double& maxBy) const {
        s.cx.resize(static_cast<std::size_t>(m_nx));
        // Padded so that four-lane loads past the last grid row stay inside.
        s.by.assign(static_cast<std::size_t>(m_ny) + kPad, 0.0);
        s.d.resize(kBatch + kPad);
        s.value.resize(kBatch + kPad);
        s.product.resize(kBatch);
        double* cx = s.cx.data();
        for (int kx = 0; kx < m_nx; ++kx) {
            cx[kx] = (1 + kx * m_tstep - m_f.ox) * sp;
            maxCx = std::max(maxCx, std::fabs(cx[kx]));
        }
        double* by = s.by.data();
        for (int ky = 0; ky < m_ny; ++ky) {
            by[ky] = (1 + ky * m_tstep - m_f.oy) * cp;
            maxBy = std::max(maxBy, std::fabs(by[ky]));
        }
    }

    // Line j of the column, with its reach widened by a bound on the rounding of the exact
    // distance against the straight line through the same rounded terms, far above its size.
    Line LineOf(const ColumnTerms& t, int j, const Scratch& s) const {
        const double r = j - m_f.oy;
        const double rho = m_f.nMode == MODE_INTERCEPT ? r * t.ct : r;
        const double err = 1e-12 * (1.0 + t.maxCx + t.maxBy + std::fabs(rho));
        Line line{s.cx.data(), s.by.data(), rho, m_lw, m_lw + err, 0, -1};
        t.geo.Columns(rho, line.reach, line.kxFirst, line.kxLast);
        return line;
    }

#if ORTAX_HAVE_AVX2_PATH
    // kGroup neighbouring lines at a time, each with its own sum in its own order.
    bool GroupedColumn(const ColumnTerms& t, int nLevel, double* out, Scratch& s,
                       const std::atomic<int>& nStop) const {
        s.group.resize(FlatSize(2 * kGroup, kStride));
        for (int j0 = 0; j0 < m_f.H; j0 += kGroup) {
            if (nStop.load(std::memory_order_relaxed)) return false;
            const int nLines = std::min(kGroup, m_f.H - j0);
            Group g;
            for (int l = 0; l < nLines; ++l) {
                g.line[l] = LineOf(t, j0 + l, s);
                g.band[l] = Band(t.geo, g.line[l].rho, g.line[l].reach, t.maxCx);
            }
            if (nLevel >= 2)
                GroupSumAvx512(g, nLines, s);
            else
                GroupSumAvx2(g, nLines, s);
            for (int l = 0; l < nLines; ++l)
                out[j0 + l] = g.n[l] > 0 ? g.S[l] / static_cast<double>(g.n[l]) : 0.0;
        }
        return true;
    }
#endif

    bool LineByLineColumn(const ColumnTerms& t, double* out, Scratch& s,
                          const std::atomic<int>& nStop) const {
        for (int j = 0; j < m_f.H; ++j) {
            if (nStop.load(std::memory_order_relaxed)) return false;
            std::int64_t n = 0;
            double S = 0.0;
            if (m_lw > 0 && m_ny > 0 && m_nx > 0) {
                const Line line = LineOf(t, j, s);
                const Band band(t.geo, line.rho, line.reach, t.maxCx);
                LineSum(line, band, s, S, n);
            }
            out[j] = n > 0 ? S / static_cast<double>(n) : 0.0;
        }
        return true;
    }

    static constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kPad = 8;
    // Neighbouring lines of a column summed in one pass (4 was slower, 16 no faster).
    static constexpr int kGroup = 8;
    static constexpr std::size_t kStride = kBatch + kPad;

    class Band;
    struct Group;

    // S and n of one line: every grid point within lw, in x-outer, y-inner order.
    void LineSum(const Line& line, const Band& band, Scratch& s, double& sum,
                 std::int64_t& n) const {
        double S = sum;  // a local, so that it stays in a register
        double* bd = s.d.data();
        double* bv = s.value.data();
        std::size_t m = 0;
        auto flush = [&] {
            TransformWeightProducts(bd, bv, m, line.lw, s.product.data());
            const double* product = s.product.data();
            for (std::size_t k = 0; k < m; ++k)
                S = S + product[k];
            n += static_cast<std::int64_t>(m);
            m = 0;
        };
        const double rho = line.rho, lw = line.lw;
        for (int kx = line.kxFirst; kx <= line.kxLast; ++kx) {
            const double c = line.cx[kx];
            int k0, k1;
            if (!band.Rows(c, k0, k1)) continue;
            const std::int16_t* col = m_value.data() + FlatIndex(kx, m_ny);
            for (int ky = k0; ky <= k1;) {
                const int end = static_cast<int>(
                    std::min<std::int64_t>(k1 + 1, ky + static_cast<std::int64_t>(kBatch - m)));
                for (; ky < end; ++ky) {
                    const double d = std::fabs(c - line.by[ky] + rho);
                    bd[m] = d;
                    bv[m] = col[ky];
                    m += d < lw;
                }
                if (m == kBatch) flush();
            }
        }
        flush();
        sum = S;
    }

#if ORTAX_HAVE_AVX2_PATH
    // A group's candidates wait, line by line, as the distance and value pairs that passed
    // the test (in each line's order), for weights in full vectors. The sums then run line
    // beside line, so that their chains of dependent adds overlap.
    static double* GroupD(Scratch& s, int l) {
        return s.group.data() + FlatIndex(l, kStride);
    }
    static double* GroupValue(Scratch& s, int l) {
        return s.group.data() + FlatIndex(kGroup + l, kStride);
    }

    template <int kLevel>
    void FlushGroup(Group& g, int nLines, Scratch& s) const {
        std::size_t common = kBatch;
        for (int l = 0; l < nLines; ++l) {
            if constexpr (kLevel >= 2)
                Products512(GroupD(s, l), GroupValue(s, l), g.m[l], m_lw);
            else
                Products256(GroupD(s, l), GroupValue(s, l), g.m[l], m_lw);
            common = std::min(common, g.m[l]);
        }
        if (nLines == kGroup) {
            double S[kGroup];
            const double* p[kGroup];
            for (int l = 0; l < kGroup; ++l) {
                S[l] = g.S[l];
                p[l] = GroupValue(s, l);
            }
            for (std::size_t k = 0; k < common; ++k)
                for (int l = 0; l < kGroup; ++l)
                    S[l] = S[l] + p[l][k];
            for (int l = 0; l < kGroup; ++l)
                g.S[l] = S[l];
        } else {
            common = 0;
        }
        for (int l = 0; l < nLines; ++l) {
            const double* p = GroupValue(s, l);
            double S = g.S[l];
            for (std::size_t k = common; k < g.m[l]; ++k)
                S = S + p[k];
            g.S[l] = S;
            g.n[l] += static_cast<std::int64_t>(g.m[l]);
            g.m[l] = 0;
        }
    }

    // value[k] *= weight(d[k]) for k < m, four or eight at a time (the buffers are padded).
    __attribute__((target("avx2"))) static void Products256(const double* d, double* value,
                                                            std::size_t m, double lw) {
        const __m256d vlw = _mm256_set1_pd(lw);
        for (std::size_t k = 0; k < m; k += 4) {
            const __m256d w = TransformWeight4(_mm256_loadu_pd(d + k), vlw);
            _mm256_storeu_pd(value + k, _mm256_mul_pd(_mm256_loadu_pd(value + k), w));
        }
    }
    __attribute__((target("avx512f,avx2"))) static void Products512(const double* d, double* value,
                                                                    std::size_t m, double lw) {
        const __m512d vlw = _mm512_set1_pd(lw);
        for (std::size_t k = 0; k < m; k += 8) {
            const __m512d w = TransformWeight8(_mm512_loadu_pd(d + k), vlw);
            _mm512_storeu_pd(value + k, _mm512_mul_pd(_mm512_loadu_pd(value + k), w));
        }
    }

    static void GroupColumns(const Group& g, int nLines, int& kxFirst, int& kxLast) {
        kxFirst = INT_MAX;
        kxLast = -1;
        for (int l = 0; l < nLines; ++l) {
            kxFirst = std::min(kxFirst, g.line[l].kxFirst);
            kxLast = std::max(kxLast, g.line[l].kxLast);
        }
    }

    // The rows of grid column kx that any line of the group can reach: false when none. A
    // row that a line cannot reach only fails its exact test, so the union serves them all.
    // The bands move steadily from line to line, so the first and the last line bound the
    // others (a row of margin covers the rounding).
    static bool GroupRows(const Group& g, int nLines, int kx, double c, int& k0, int& k1) {
        bool steep = false;
        for (int l = 0; l < nLines; ++l)
            steep |= g.band[l].IsSteep();
        if (steep) {
            k0 = INT_MAX;
            k1 = -1;
            for (int l = 0; l < nLines; ++l) {
                int a, b;
                if (kx < g.line[l].kxFirst || kx > g.line[l].kxLast || !g.band[l].Rows(c, a, b))
                    continue;
                k0 = std::min(k0, a);
                k1 = std::max(k1, b);
            }
            return k0 <= k1;
        }
        double lo0, hi0, lo1, hi1;
        g.band[0].Span(c, lo0, hi0);
        g.band[nLines - 1].Span(c, lo1, hi1);
        return g.band[0].Clip(std::min(lo0, lo1) - 1.0, std::max(hi0, hi1) + 1.0, k0, k1);
    }

    // The sums of a group's lines, grid column by grid column: four candidate rows at a time
    // are tested against every line of the group (the distances share c - y cos phi), and
    // those within a line's reach are packed in order into its buffers.
    __attribute__((target("avx2"))) void GroupSumAvx2(Group& g, int nLines, Scratch& s) const {
        const __m256d vlw = _mm256_set1_pd(m_lw);
        const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        __m256d vrho[kGroup];
        double* bd[kGroup];
        double* bv[kGroup];
        for (int l = 0; l < kGroup; ++l) {
            vrho[l] = _mm256_set1_pd(g.line[std::min(l, nLines - 1)].rho);
            bd[l] = GroupD(s, l);
            bv[l] = GroupValue(s, l);
        }
        int kxFirst, kxLast;
        GroupColumns(g, nLines, kxFirst, kxLast);
        const double* byAll = s.by.data();
        int rounds = 0;  // row vectors since the last flush: each adds at most 4 per line
        for (int kx = kxFirst; kx <= kxLast; ++kx) {
            const double c = s.cx[static_cast<std::size_t>(kx)];
            int k0, k1;
            if (!GroupRows(g, nLines, kx, c, k0, k1)) continue;
            const std::int16_t* col = m_value.data() + FlatIndex(kx, m_ny);
            const __m256d vc = _mm256_set1_pd(c);
            for (int ky = k0; ky <= k1; ky += 4) {
                if (++rounds > static_cast<int>(kBatch / 4)) {
                    FlushGroup<1>(g, nLines, s);
                    rounds = 1;
                }
                const int valid = std::min(4, k1 - ky + 1);
                const int inRange = (1 << valid) - 1;
                const __m256d cb = _mm256_sub_pd(vc, _mm256_loadu_pd(byAll + ky));
                const __m128i v16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + ky));
                const __m256d value = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(v16));
                for (int l = 0; l < nLines; ++l) {
                    const __m256d d = _mm256_and_pd(_mm256_add_pd(cb, vrho[l]), absMask);
                    const int pass =
                        _mm256_movemask_pd(_mm256_cmp_pd(d, vlw, _CMP_LT_OQ)) & inRange;
                    const __m256i order = _mm256_load_si256(
                        reinterpret_cast<const __m256i*>(kPack[static_cast<unsigned>(pass)]));
                    const std::size_t m = g.m[l];
                    _mm256_storeu_pd(bd[l] + m, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(
                                                    _mm256_castpd_si256(d), order)));
                    _mm256_storeu_pd(bv[l] + m, _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(
                                                    _mm256_castpd_si256(value), order)));
                    g.m[l] = m + static_cast<std::size_t>(
                                     __builtin_popcount(static_cast<unsigned>(pass)));
                }
            }
        }
        FlushGroup<1>(g, nLines, s);
    }

    // The same with eight candidate rows at a time.
    __attribute__((target("avx512f,avx2"))) void GroupSumAvx512(Group& g, int nLines,
                                                                Scratch& s) const {
        const __m512d vlw = _mm512_set1_pd(m_lw);
        __m512d vrho[kGroup];
        double* bd[kGroup];
        double* bv[kGroup];
        for (int l = 0; l < kGroup; ++l) {
            vrho[l] = _mm512_set1_pd(g.line[std::min(l, nLines - 1)].rho);
            bd[l] = GroupD(s, l);
            bv[l] = GroupValue(s, l);
        }
        int kxFirst, kxLast;
        GroupColumns(g, nLines, kxFirst, kxLast);
        const double* byAll = s.by.data();
        int rounds = 0;
        for (int kx = kxFirst; kx <= kxLast; ++kx) {
            const double c = s.cx[static_cast<std::size_t>(kx)];
            int k0, k1;
            if (!GroupRows(g, nLines, kx, c, k0, k1)) continue;
            const std::int16_t* col = m_value.data() + FlatIndex(kx, m_ny);
            const __m512d vc = _mm512_set1_pd(c);
            for (int ky = k0; ky <= k1; ky += 8) {
                if (++rounds > static_cast<int>(kBatch / 8)) {
                    FlushGroup<2>(g, nLines, s);
                    rounds = 1;
                }
                const int valid = std::min(8, k1 - ky + 1);
                const __mmask8 inRange = static_cast<__mmask8>((1u << valid) - 1u);
                const __m512d cb = _mm512_sub_pd(vc, _mm512_loadu_pd(byAll + ky));
                const __m128i v16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + ky));
                const __m512d value = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepi16_epi32(v16));
                for (int l = 0; l < nLines; ++l) {
                    const __m512d d = _mm512_abs_pd(_mm512_add_pd(cb, vrho[l]));
                    const __mmask8 pass = _mm512_mask_cmp_pd_mask(inRange, d, vlw, _CMP_LT_OQ);
                    const std::size_t m = g.m[l];
                    _mm512_storeu_pd(bd[l] + m, _mm512_maskz_compress_pd(pass, d));
                    _mm512_storeu_pd(bv[l] + m, _mm512_maskz_compress_pd(pass, value));
                    g.m[l] = m + static_cast<std::size_t>(__builtin_popcount(pass));
                }
            }
        }
        FlushGroup<2>(g, nLines, s);
    }

#endif

    // Where a line of this column can come within reach of a grid point. The offset of the
    // line at grid point (x, y) is cr - (y - oy) * cp with cr = (x - ox) * sp + rho; both
    // tests here only narrow the search, the exact distance decides.
    class Geometry {
    public:
        friend class Band;
        Geometry(const PreciseEngine& e, double cp, double sp) : m_e(e), m_acp(std::fabs(cp)) {
            m_invcp = 1.0 / cp;
            m_yLast = 1.0 + static_cast<double>(e.m_ny - 1) * e.m_tstep;
            m_xLast = 1.0 + static_cast<double>(e.m_nx - 1) * e.m_tstep;
            m_span = m_yLast + std::fabs(static_cast<double>(e.m_f.oy)) + 1.0;
            m_slope = sp * m_invcp;  // change of the crossing row per pixel of x
        }

        bool Steep(double reach) const {
            return m_acp * m_span <= reach || !std::isfinite(m_slope) ||
                   !std::isfinite(reach / m_acp);
        }

        // Grid columns kxFirst..kxLast that can have rows within reach.
        void Columns(double rho, double reach, int& kxFirst, int& kxLast) const {
            kxFirst = 0;
            kxLast = m_e.m_nx - 1;
            if (Steep(reach) || std::fabs(m_slope) < 1e-9) return;
            // The crossing row at x is about base + (x - ox) * slope; rows are reachable only
            // while it lies within half + 1 of [1, yLast].
            const double base = m_e.m_f.oy + rho * m_invcp;
            const double half = reach / m_acp + 2.0;
            double x0 = m_e.m_f.ox + (1.0 - half - base) / m_slope;
            double x1 = m_e.m_f.ox + (m_yLast + half - base) / m_slope;
            if (x0 > x1) std::swap(x0, x1);
            const double pad = 2.0 * m_e.m_tstep + 1e-6 * (std::fabs(x0) + std::fabs(x1));
            x0 = std::max(x0 - pad, 1.0);
            x1 = std::min(x1 + pad, m_xLast);
            if (!(x0 <= x1)) {
                kxFirst = 0;
                kxLast = -1;
                return;
            }
            kxFirst = static_cast<int>((x0 - 1.0) / m_e.m_tstep);
            kxLast = std::min(static_cast<int>((x1 - 1.0) / m_e.m_tstep) + 1, m_e.m_nx - 1);
        }

        const PreciseEngine& m_e;
        double m_acp, m_invcp, m_yLast, m_xLast, m_span, m_slope;
    };

    // The candidate grid rows of one line at each grid column, in grid-row units: the line
    // crosses grid column c (its (x - ox) * sp) near row a + c * b and comes within reach of
    // the rows up to half away.
    class Band {
    public:
        Band() = default;
        Band(const Geometry& g, double rho, double reach, double maxCx)
            : m_rho(rho), m_last(g.m_e.m_ny - 1) {
            m_steep = g.Steep(reach);
            if (m_steep) {
                m_flat = reach + g.m_acp * g.m_span;
                return;
            }
            const double tstep = g.m_e.m_tstep;
            m_a = (g.m_e.m_f.oy - 1.0 + rho * g.m_invcp) / tstep;
            m_b = g.m_invcp / tstep;
            m_half = reach / g.m_acp / tstep;
            // Far above the rounding of a + c * b against the exact crossing.
            m_half += 1e-7 + 1e-9 * (1.0 + std::fabs(m_a) + maxCx * std::fabs(m_b) + m_half);
        }

        // Grid rows k0..k1 that can lie within reach at grid column c; false when none.
        bool Rows(double c, int& k0, int& k1) const {
            if (m_steep) {
                // So nearly parallel to the grid column that the offset hardly changes on it.
                if (std::fabs(c + m_rho) >= m_flat) return false;
                k0 = 0;
                k1 = m_last;
                return true;
            }
            const double g = m_a + c * m_b;
            const double lo = g - m_half, hi = g + m_half;
            if (hi < 0.0 || lo > m_last) return false;
            k0 = 0;
            if (lo > 0.0) {
                k0 = static_cast<int>(lo);
                if (k0 < lo) ++k0;
            }
            k1 = hi < m_last ? static_cast<int>(hi) : m_last;
            return k0 <= k1;
        }

        // For a band that is not steep: its candidate rows at c before they are clipped.
        bool IsSteep() const { return m_steep; }
        void Span(double c, double& lo, double& hi) const {
            const double g = m_a + c * m_b;
            lo = g - m_half;
            hi = g + m_half;
        }
        // Rows lo..hi clipped to the grid; false when none.
        bool Clip(double lo, double hi, int& k0, int& k1) const {
            if (hi < 0.0 || lo > m_last) return false;
            k0 = 0;
            if (lo > 0.0) {
                k0 = static_cast<int>(lo);
                if (k0 < lo) ++k0;
            }
            k1 = hi < m_last ? static_cast<int>(hi) : m_last;
            return k0 <= k1;
        }

    private:
        double m_rho = 0.0;
        int m_last = 0;
        bool m_steep = false;
        double m_flat = 0.0;
        double m_a = 0.0, m_b = 0.0, m_half = 0.0;
    };

    // The lines of one pass and their running sums.
    struct Group {
        Line line[kGroup];
        Band band[kGroup];
        double S[kGroup] = {};
        std::int64_t n[kGroup] = {};
        std::size_t m[kGroup] = {};  // candidates waiting in each line's buffers
    };

    const RunSetup& m_f;
    double m_lw;
    int m_tstep = 1;
    int m_nx = 0, m_ny = 0;
    HugeBuffer<std::int16_t> m_value;  // a grid column per 4 KB page otherwise
};

}  // namespace

void RunPreciseMethod(const RunSetup& f, const CDib& original, ResultWriter& writer, double dStep,
                      double dLineWidth, const std::atomic<int>& nStop,
                      ITransformProgress* pProgress) {
    const int nThreads = f.nThreads;
    PreciseEngine engine(f, dStep, dLineWidth);
    engine.Load(original, nThreads);
    auto acc = std::make_unique_for_overwrite<double[]>(FlatSize(f.W, f.H));
    std::vector<PreciseEngine::Scratch> scratch(static_cast<std::size_t>(nThreads));
    const int nReached = RunColumnsInOrder(
        f.W, nThreads, f.W, kWriteBlock, nStop, pProgress,
        [&](int t, int i, int) {
            return engine.Column(i, acc.get() + FlatIndex(i, f.H),
                                 scratch[static_cast<std::size_t>(t)], nStop);
        },
        [](int, int) {});

    // Second pass over every pixel; columns never reached hold no value and give 0.
    const std::size_t nCells = FlatSize(nReached, f.H);
    double mn = 0.0, mx = 0.0;
    if (nCells > 0) {
        mn = mx = acc[0];
        for (std::size_t c = 1; c < nCells; ++c) {
            const double a = acc[c];
            if (a < mn) mn = a;
            if (a > mx) mx = a;
        }
    }
    // Bands of rows in parallel (rows never share bytes, whatever the depth); within a
    // band, blocks of columns row by row, so that the accumulator (stored by columns) and
    // the image (by rows) are both read in long runs.
    const double L = f.L;
    ParallelFor(f.H, nThreads, [&](int j0, int j1) {
        for (int i0 = 0; i0 < f.W; i0 += kWriteBlock) {
            const int i1 = std::min(f.W, i0 + kWriteBlock);
            for (int j = j0; j < j1; ++j) {
                for (int i = i0; i < i1; ++i) {
                    BYTE g = 0;
                    if (i > 0 && i < f.W - 1 && j > 0 && j < f.H - 1 && i < nReached && mx != mn)
                        g = static_cast<BYTE>(
                            static_cast<int>((acc[FlatIndex(i, f.H, j)] - mn) * L / (mx - mn)));
                    writer.Put(i, j, g);
                }
            }
        }
    });
}

void RunPreciseValues(const RunSetup& f, const CDib& original, double dStep, double dLineWidth,
                      double* pColumns, const std::atomic<int>& nStop,
                      ITransformProgress* pProgress) {
    PreciseEngine engine(f, dStep, dLineWidth);
    engine.Load(original, f.nThreads);
    std::vector<PreciseEngine::Scratch> scratch(static_cast<std::size_t>(f.nThreads));
    RunColumnsInOrder(
        f.W, f.nThreads, f.W, kWriteBlock, nStop, pProgress,
        [&](int t, int i, int) {
            return engine.Column(i, pColumns + FlatIndex(i, f.H),
                                 scratch[static_cast<std::size_t>(t)], nStop);
        },
        [](int, int) {});
}

}  // namespace transform_detail
