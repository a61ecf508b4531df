// The line transform, fast and exact: the same sums in the same order as scanning every sample
// and every grid point, but each visited only where it can count.
#include "engine/line_transform.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/column_scheduler.h"

namespace {

constexpr double kOneThird = 0.3333333333333333;
// Columns written to the result at a time.
constexpr int kWriteBlock = 64;
// Keeps every pixel-to-point difference inside an int.
constexpr int kMaxCoordinate = 1 << 29;

// Everything a column needs, derived once per run.
struct Frame {
    int W = 0, H = 0, L = 0;
    int ox = 0, oy = 0;
    int nMode = 1;
    double pi = 0.0;
    double ca = 0.0, sa = 0.0;  // cos and sin of the frame angle
    double alpha = 0.0;

    double Theta(int i) const { return TransformColumnAngle(i, W); }
};

// Maps grey levels to the result image's stored values once: for a palette image the
// nearest-colour search would otherwise run for every pixel.
class ResultWriter {
public:
    explicit ResultWriter(CDib& dib) : m_dib(dib), m_w(dib.GetWidth()), m_h(dib.GetHeight()) {
        for (int g = 0; g < 256; ++g) {
            const BYTE b = static_cast<BYTE>(g);
            m_value[g] = dib.ColorToPixel(RGB(b, b, b));
        }
    }
    void Put(int x, int y, BYTE g) {
        if (x < m_w && y < m_h) m_dib.SetPixelDirect({x, y}, m_value[g]);
    }

private:
    CDib& m_dib;
    int m_w, m_h;
    DWORD m_value[256];
};

// Colour lookup for reading: images of up to 8 bits go through a table of their stored values.
class ColorReader {
public:
    explicit ColorReader(const CDib& dib) : m_dib(dib) {
        const int bits = dib.GetBitCount();
        if (bits <= 8) {
            m_table.resize(std::size_t{1} << bits);
            for (std::size_t v = 0; v < m_table.size(); ++v)
                m_table[v] = dib.PixelToColor(static_cast<DWORD>(v));
        }
    }
    COLORREF At(int x, int y) const {
        const DWORD v = m_dib.GetPixelDirect({x, y});
        return m_table.empty() ? m_dib.PixelToColor(v) : m_table[v];
    }
    COLORREF Outside() const { return m_dib.PixelToColor(0); }

private:
    const CDib& m_dib;
    std::vector<COLORREF> m_table;
};

int ColorSum(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

// Runs body(first, end) over nThreads bands of 0 .. n-1, each on its own thread.
template <class Body>
void ParallelFor(int n, int nThreads, Body body) {
    const int nBands = std::max(1, std::min(nThreads, n));
    std::vector<std::thread> threads;
    auto band = [&](int b) {
        body(static_cast<int>(static_cast<std::int64_t>(n) * b / nBands),
             static_cast<int>(static_cast<std::int64_t>(n) * (b + 1) / nBands));
    };
    int b = 1;
    try {
        for (; b < nBands; ++b)
            threads.emplace_back(band, b);
    } catch (const std::system_error&) {
        // Fewer threads only make it slower.
    }
    for (int rest = b; rest < nBands; ++rest)
        band(rest);
    band(0);
    for (std::thread& t : threads)
        t.join();
}

// ---- Rough method ----

class RoughEngine {
public:
    RoughEngine(const Frame& f, double dStep) : m_f(f), m_dStep(dStep), m_stride(f.W + 1) {
        // The four-lane walk indexes with 32-bit products.
        m_bVector = TransformVectorLevel() >= 1 &&
                    static_cast<std::int64_t>(f.W + 1) * (f.H + 1) < (std::int64_t{1} << 31);
    }

    // The colour sums of the (W + 1) x (H + 1) positions a walk can read, row by row like the
    // image; the extra column and row are what a bounds-checked read gives there.
    void Load(const CDib& original, int nThreads) {
        m_sum.assign(m_stride * static_cast<std::size_t>(m_f.H + 1), 0);
        const ColorReader reader(original);
        const auto outside = static_cast<std::uint16_t>(ColorSum(reader.Outside()));
        ParallelFor(m_f.H + 1, nThreads, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                std::uint16_t* row = m_sum.data() + static_cast<std::size_t>(y) * m_stride;
                for (int x = 0; x < m_f.W; ++x)
                    row[x] =
                        y < m_f.H ? static_cast<std::uint16_t>(ColorSum(reader.At(x, y))) : outside;
                row[m_f.W] = outside;
            }
        });
    }

    // Grey levels of column i into out[0 .. H) (as doubles: L less the mean before it is
    // truncated); false when the stop word cut it short.
    template <class Out>
    bool Column(int i, Out* out, const std::atomic<int>& nStop) const {
        const double theta = m_f.Theta(i);
        const double ct = std::cos(theta), st = std::sin(theta);
        const double Dx = m_dStep * ct, Dy = m_dStep * st;
        for (int j = 0; j < m_f.H; ++j) {
            if (nStop.load(std::memory_order_relaxed)) return false;
            const double r = j - m_f.oy;
            double p0x, p0y;
            if (m_f.nMode == 0) {
                p0x = 0.0;
                p0y = r;
            } else {
                p0x = r * -st;
                p0y = r * ct;
            }
            std::int64_t sum = 0;
            bool stopped = false;
            std::int64_t nf, nb;
#if ORTAX_HAVE_AVX2_PATH
            if (m_bVector) {
                nf = WalkAvx2<false>(p0x, p0y, Dx, Dy, sum, nStop, stopped);
                if (stopped) return false;
                nb = WalkAvx2<true>(p0x, p0y, Dx, Dy, sum, nStop, stopped);
            } else
#endif
            {
                nf = Walk<false>(p0x, p0y, Dx, Dy, sum, nStop, stopped);
                if (stopped) return false;
                nb = Walk<true>(p0x, p0y, Dx, Dy, sum, nStop, stopped);
            }
            if (stopped) return false;
            if (nf == 1 && nb == 1) {
                out[j] = 0;
            } else if constexpr (std::is_same_v<Out, double>) {
                out[j] =
                    m_f.L - (static_cast<double>(sum) * kOneThird) / static_cast<double>(nf + nb);
            } else {
                const int m = static_cast<int>((static_cast<double>(sum) * kOneThird) /
                                               static_cast<double>(nf + nb));
                out[j] = static_cast<BYTE>(m_f.L - m);
            }
        }
        return true;
    }

private:
    bool Inside(double u, double v) const {
        return u >= 0 && u <= m_f.W && v >= 0 && v <= m_f.H;
    }
    int Read(double u, double v) const {
        return m_sum[static_cast<std::size_t>(static_cast<int>(v)) * m_stride +
                     static_cast<std::size_t>(static_cast<int>(u))];
    }

    // One walk from P0 along +D or -D, adding the colour sums of the positions inside;
    // returns the number of positions examined, the final outside one included. Positions are
    // computed in blocks: a block wholly inside needs no test per position.
    template <bool kBackward>
    std::int64_t Walk(double p0x, double p0y, double Dx, double Dy, std::int64_t& sum,
                      const std::atomic<int>& nStop, bool& stopped) const {
        constexpr int kBlock = 8;
        const double ox = m_f.ox, oy = m_f.oy, ca = m_f.ca, sa = m_f.sa;
        double us[kBlock], vs[kBlock];
        std::int64_t n = 0;
        double t = 0.0;
        for (unsigned blocks = 1;; ++blocks) {
            bool all = true;
            for (int k = 0; k < kBlock; ++k) {
                const double tk = t + k;
                const double X = kBackward ? p0x - tk * Dx : p0x + tk * Dx;
                const double Y = kBackward ? p0y - tk * Dy : p0y + tk * Dy;
                const double u = ox + X * ca - Y * sa;
                const double v = oy + X * sa + Y * ca;
                us[k] = u;
                vs[k] = v;
                all &= Inside(u, v);
            }
            if (all) {
                int s = 0;
                for (int k = 0; k < kBlock; ++k)
                    s += Read(us[k], vs[k]);
                sum += s;
                n += kBlock;
            } else {
                for (int k = 0; k < kBlock; ++k) {
                    if (!Inside(us[k], vs[k])) return n + k + 1;
                    sum += Read(us[k], vs[k]);
                }
            }
            t += kBlock;
            // Tiny steps make very long walks; keep STOP prompt inside them too.
            if ((blocks & 1023) == 0 && nStop.load(std::memory_order_relaxed)) {
                stopped = true;
                return n;
            }
        }
    }

#if ORTAX_HAVE_AVX2_PATH
    // Walk with the positions computed four at a time, the same operations in each lane.
    template <bool kBackward>
    __attribute__((target("avx2"))) std::int64_t WalkAvx2(double p0x, double p0y, double Dx,
                                                          double Dy, std::int64_t& sum,
                                                          const std::atomic<int>& nStop,
                                                          bool& stopped) const {
        constexpr int kBlock = 8;
        const __m256d vox = _mm256_set1_pd(m_f.ox), voy = _mm256_set1_pd(m_f.oy);
        const __m256d vca = _mm256_set1_pd(m_f.ca), vsa = _mm256_set1_pd(m_f.sa);
        const __m256d vp0x = _mm256_set1_pd(p0x), vp0y = _mm256_set1_pd(p0y);
        const __m256d vDx = _mm256_set1_pd(Dx), vDy = _mm256_set1_pd(Dy);
        const __m256d zero = _mm256_setzero_pd();
        const __m256d vW = _mm256_set1_pd(m_f.W), vH = _mm256_set1_pd(m_f.H);
        const __m128i stride = _mm_set1_epi32(static_cast<int>(m_stride));
        const __m256d step4 = _mm256_set1_pd(4.0);
        __m256d t0 = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
        const std::uint16_t* sums = m_sum.data();
        alignas(32) double us[kBlock], vs[kBlock];
        alignas(16) int idx[kBlock];
        std::int64_t n = 0;
        for (unsigned blocks = 1;; ++blocks) {
            __m256d u[2], v[2];
            int inside = 0;
            for (int h = 0; h < 2; ++h) {
                const __m256d tk = h == 0 ? t0 : _mm256_add_pd(t0, step4);
                const __m256d X = kBackward ? _mm256_sub_pd(vp0x, _mm256_mul_pd(tk, vDx))
                                            : _mm256_add_pd(vp0x, _mm256_mul_pd(tk, vDx));
                const __m256d Y = kBackward ? _mm256_sub_pd(vp0y, _mm256_mul_pd(tk, vDy))
                                            : _mm256_add_pd(vp0y, _mm256_mul_pd(tk, vDy));
                u[h] =
                    _mm256_sub_pd(_mm256_add_pd(vox, _mm256_mul_pd(X, vca)), _mm256_mul_pd(Y, vsa));
                v[h] =
                    _mm256_add_pd(_mm256_add_pd(voy, _mm256_mul_pd(X, vsa)), _mm256_mul_pd(Y, vca));
                const __m256d in =
                    _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(u[h], zero, _CMP_GE_OQ),
                                                _mm256_cmp_pd(u[h], vW, _CMP_LE_OQ)),
                                  _mm256_and_pd(_mm256_cmp_pd(v[h], zero, _CMP_GE_OQ),
                                                _mm256_cmp_pd(v[h], vH, _CMP_LE_OQ)));
                inside |= _mm256_movemask_pd(in) << (4 * h);
            }
            if (inside == 0xFF) {
                for (int h = 0; h < 2; ++h) {
                    const __m128i iu = _mm256_cvttpd_epi32(u[h]);
                    const __m128i iv = _mm256_cvttpd_epi32(v[h]);
                    _mm_store_si128(reinterpret_cast<__m128i*>(idx + 4 * h),
                                    _mm_add_epi32(_mm_mullo_epi32(iv, stride), iu));
                }
                int s = 0;
                for (int k = 0; k < kBlock; ++k)
                    s += sums[idx[k]];
                sum += s;
                n += kBlock;
            } else {
                _mm256_store_pd(us, u[0]);
                _mm256_store_pd(us + 4, u[1]);
                _mm256_store_pd(vs, v[0]);
                _mm256_store_pd(vs + 4, v[1]);
                for (int k = 0; k < kBlock; ++k) {
                    if (!(inside >> k & 1)) return n + k + 1;
                    sum += Read(us[k], vs[k]);
                }
            }
            t0 = _mm256_add_pd(t0, _mm256_set1_pd(kBlock));
            if ((blocks & 1023) == 0 && nStop.load(std::memory_order_relaxed)) {
                stopped = true;
                return n;
            }
        }
    }
#endif

    const Frame& m_f;
    double m_dStep;
    std::size_t m_stride;
    std::vector<std::uint16_t> m_sum;
    bool m_bVector = false;
};

// ---- High-precision method ----

class PreciseEngine {
public:
    PreciseEngine(const Frame& f, double dStep, double dLineWidth) : m_f(f), m_lw(dLineWidth) {
        // A step beyond the image leaves one grid point per axis whatever its size.
        m_tstep = std::min(TransformGridStep(dStep), std::max(f.W, f.H) + 1);
        m_nx = f.W > 2 ? (f.W - 3) / m_tstep + 1 : 0;
        m_ny = f.H > 2 ? (f.H - 3) / m_tstep + 1 : 0;
    }

    int GridColumns() const { return m_nx; }
    int GridRows() const { return m_ny; }

    // L - red of every grid point, grid column by grid column (padded like Scratch::by).
    void Load(const CDib& original, int nThreads) {
        m_value.assign(static_cast<std::size_t>(m_nx) * m_ny + kPad, 0);
        const ColorReader reader(original);
        // Blocks of grid columns read row by row, as the image is stored.
        constexpr int kBlock = 64;
        ParallelFor((m_nx + kBlock - 1) / kBlock, nThreads, [&](int b0, int b1) {
            for (int kx0 = b0 * kBlock; kx0 < std::min(m_nx, b1 * kBlock); kx0 += kBlock) {
                const int kx1 = std::min(m_nx, kx0 + kBlock);
                for (int ky = 0; ky < m_ny; ++ky) {
                    const int y = 1 + ky * m_tstep;
                    for (int kx = kx0; kx < kx1; ++kx)
                        m_value[static_cast<std::size_t>(kx) * m_ny + ky] =
                            static_cast<std::int16_t>(m_f.L -
                                                      GetRValue(reader.At(1 + kx * m_tstep, y)));
                }
            }
        });
    }

    struct Scratch {
        std::vector<double> cx, by;
        std::vector<double> d, value, product;  // contributions waiting for their weights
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
        s.cx.resize(static_cast<std::size_t>(m_nx));
        // Padded so that four-lane loads past the last grid row stay inside.
        s.by.assign(static_cast<std::size_t>(m_ny) + kPad, 0.0);
        s.d.resize(kBatch + kPad);
        s.value.resize(kBatch + kPad);
        s.product.resize(kBatch);
        double maxCx = 0.0, maxBy = 0.0;
        for (int kx = 0; kx < m_nx; ++kx) {
            s.cx[kx] = (1 + kx * m_tstep - m_f.ox) * sp;
            maxCx = std::max(maxCx, std::fabs(s.cx[kx]));
        }
        for (int ky = 0; ky < m_ny; ++ky) {
            s.by[ky] = (1 + ky * m_tstep - m_f.oy) * cp;
            maxBy = std::max(maxBy, std::fabs(s.by[ky]));
        }
        const Geometry geo(*this, cp, sp);
        const int nLevel = TransformVectorLevel();

        for (int j = 0; j < m_f.H; ++j) {
            if (nStop.load(std::memory_order_relaxed)) return false;
            const double r = j - m_f.oy;
            const double rho = m_f.nMode == 0 ? r * ct : r;
            std::int64_t n = 0;
            double S = 0.0;
            if (m_lw > 0 && m_ny > 0 && m_nx > 0) {
                // Bound on the rounding of the exact distance against the straight line
                // through the same rounded terms, far above its real size.
                const double err = 1e-12 * (1.0 + maxCx + maxBy + std::fabs(rho));
                Line line{s.cx.data(), s.by.data(), rho, m_lw, m_lw + err, 0, -1};
                geo.Columns(rho, line.reach, line.kxFirst, line.kxLast);
                const Band band(geo, rho, line.reach, maxCx);
#if ORTAX_HAVE_AVX2_PATH
                if (nLevel >= 2)
                    LineSumAvx512(line, band, s, S, n);
                else if (nLevel == 1)
                    LineSumAvx2(line, band, s, S, n);
                else
#endif
                    LineSum(line, band, s, S, n);
            }
            out[j] = n > 0 ? S / static_cast<double>(n) : 0.0;
        }
        (void)nLevel;
        return true;
    }

private:
    static constexpr std::size_t kBatch = 256;
    static constexpr std::size_t kPad = 8;

    class Geometry;
    class Band;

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
            const std::int16_t* col = m_value.data() + static_cast<std::size_t>(kx) * m_ny;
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
    // The same sum four candidate rows at a time. A candidate beyond lw stores a product of
    // +0.0, and S + 0.0 is S (S is never -0.0), so the sum is the same sum.
    __attribute__((target("avx2"))) void LineSumAvx2(const Line& line, const Band& band, Scratch& s,
                                                     double& sum, std::int64_t& n) const {
        double S = sum;
        double* buf = s.product.data();
        std::size_t m = 0;
        std::int64_t count = 0;
        const __m256d vrho = _mm256_set1_pd(line.rho);
        const __m256d vlw = _mm256_set1_pd(line.lw);
        const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        const __m256d laneIndex = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
        for (int kx = line.kxFirst; kx <= line.kxLast; ++kx) {
            const double c = line.cx[kx];
            int k0, k1;
            if (!band.Rows(c, k0, k1)) continue;
            const std::int16_t* col = m_value.data() + static_cast<std::size_t>(kx) * m_ny;
            const __m256d vc = _mm256_set1_pd(c);
            for (int ky = k0; ky <= k1; ky += 4) {
                if (m + 4 > kBatch) {
                    for (std::size_t k = 0; k < m; ++k)
                        S = S + buf[k];
                    m = 0;
                }
                const int valid = std::min(4, k1 - ky + 1);
                const __m256d by = _mm256_loadu_pd(line.by + ky);
                const __m256d d =
                    _mm256_and_pd(_mm256_add_pd(_mm256_sub_pd(vc, by), vrho), absMask);
                const __m256d inRange = _mm256_cmp_pd(laneIndex, _mm256_set1_pd(valid), _CMP_LT_OQ);
                const __m256d pass = _mm256_and_pd(_mm256_cmp_pd(d, vlw, _CMP_LT_OQ), inRange);
                const __m128i v16 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(col + ky));
                const __m256d value = _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(v16));
                const __m256d w = TransformWeight4(d, vlw);
                _mm256_storeu_pd(buf + m, _mm256_and_pd(_mm256_mul_pd(value, w), pass));
                m += static_cast<std::size_t>(valid);
                count += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_pd(pass)));
            }
        }
        for (std::size_t k = 0; k < m; ++k)
            S = S + buf[k];
        n += count;
        sum = S;
    }

    // Eight lanes in two steps: the candidates of many grid columns are gathered first (a
    // failing one as distance 0 and value 0, so its product is +0.0 and S + 0.0 is S), then
    // weighed in full vectors, which keeps many divisions in flight.
    __attribute__((target("avx512f,avx2"))) void LineSumAvx512(const Line& line, const Band& band,
                                                               Scratch& s, double& sum,
                                                               std::int64_t& n) const {
        double S = sum;
        double* bd = s.d.data();
        double* bv = s.value.data();
        std::size_t m = 0;
        std::int64_t count = 0;
        const __m512d vrho = _mm512_set1_pd(line.rho);
        const __m512d vlw = _mm512_set1_pd(line.lw);
        // A lambda does not inherit the function's target, so it hands no vector over.
        auto flush = [&] {
            S = WeighAndAdd512(bd, bv, m, line.lw, S);
            m = 0;
        };
        for (int kx = line.kxFirst; kx <= line.kxLast; ++kx) {
            const double c = line.cx[kx];
            int k0, k1;
            if (!band.Rows(c, k0, k1)) continue;
            const std::int16_t* col = m_value.data() + static_cast<std::size_t>(kx) * m_ny;
            const __m512d vc = _mm512_set1_pd(c);
            for (int ky = k0; ky <= k1; ky += 8) {
                if (m + 8 > kBatch) flush();
                const int valid = std::min(8, k1 - ky + 1);
                const __mmask8 inRange = static_cast<__mmask8>((1u << valid) - 1u);
                const __m512d by = _mm512_loadu_pd(line.by + ky);
                const __m512d d = _mm512_abs_pd(_mm512_add_pd(_mm512_sub_pd(vc, by), vrho));
                const __mmask8 pass = _mm512_mask_cmp_pd_mask(inRange, d, vlw, _CMP_LT_OQ);
                const __m128i v16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + ky));
                const __m512d value = _mm512_maskz_cvtepi32_pd(pass, _mm256_cvtepi16_epi32(v16));
                _mm512_storeu_pd(bd + m, _mm512_maskz_mov_pd(pass, d));
                _mm512_storeu_pd(bv + m, value);
                m += static_cast<std::size_t>(valid);
                count += __builtin_popcount(static_cast<unsigned>(pass));
            }
        }
        flush();
        n += count;
        sum = S;
    }

    // S + value[k] * weight(d[k]) for k < m, in order; the buffers hold at least m + 8.
    __attribute__((target("avx512f,avx2"))) static double WeighAndAdd512(const double* bd,
                                                                         const double* bv,
                                                                         std::size_t m, double lw,
                                                                         double S) {
        const __m512d vlw = _mm512_set1_pd(lw);
        alignas(64) double prod[8];
        std::size_t k = 0;
        for (; k + 8 <= m; k += 8) {
            const __m512d w = TransformWeight8(_mm512_loadu_pd(bd + k), vlw);
            _mm512_store_pd(prod, _mm512_mul_pd(_mm512_loadu_pd(bv + k), w));
            S = S + prod[0];
            S = S + prod[1];
            S = S + prod[2];
            S = S + prod[3];
            S = S + prod[4];
            S = S + prod[5];
            S = S + prod[6];
            S = S + prod[7];
        }
        if (k < m) {
            const __m512d w = TransformWeight8(_mm512_loadu_pd(bd + k), vlw);
            _mm512_store_pd(prod, _mm512_mul_pd(_mm512_loadu_pd(bv + k), w));
            for (std::size_t q = 0; k + q < m; ++q)
                S = S + prod[q];
        }
        return S;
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

    private:
        double m_rho;
        int m_last;
        bool m_steep = false;
        double m_flat = 0.0;
        double m_a = 0.0, m_b = 0.0, m_half = 0.0;
    };

    const Frame& m_f;
    double m_lw;
    int m_tstep = 1;
    int m_nx = 0, m_ny = 0;
    std::vector<std::int16_t> m_value;
};

TransformResult Refuse(std::string why) {
    TransformResult r;
    r.status = TransformStatus::kRefused;
    r.message = std::move(why);
    return r;
}

TransformResult Fail(std::string why, int nStop) {
    TransformResult r;
    r.status = TransformStatus::kFailed;
    r.nStop = nStop;
    r.message = std::move(why);
    return r;
}

TransformResult Finish(const std::atomic<int>& nStop) {
    TransformResult r;
    r.nStop = nStop.load();
    r.status = r.nStop ? TransformStatus::kStopped : TransformStatus::kDone;
    return r;
}

// Checks the inputs and derives the frame; false with the refusal in *pRefusal.
bool Prepare(const CDib& original, int nBitCount, const CPoint& ptOrigin, const CPoint& ptAxis,
             const TransformParams& params, Frame& f, TransformResult* pRefusal) {
    auto refuse = [&](std::string why) {
        *pRefusal = Refuse(std::move(why));
        return false;
    };
    if (original.IsEmpty() || original.GetWidth() <= 0 || original.GetHeight() <= 0)
        return refuse("there is no image to transform");
    if (!std::isfinite(params.m_dStep) || !std::isfinite(params.m_dLineWidth))
        return refuse("the step and the line width must be finite numbers");
    const std::int64_t dx = static_cast<std::int64_t>(ptAxis.x) - ptOrigin.x;
    const std::int64_t dy = static_cast<std::int64_t>(ptAxis.y) - ptOrigin.y;
    if (dx == 0 && dy == 0)
        return refuse(
            "the origin point and the axis point are the same pixel, so the X axis "
            "has no direction");
    if (dx * dx + dy * dy > INT_MAX)
        return refuse("the origin point and the axis point are too far apart");
    for (const int c : {ptOrigin.x, ptOrigin.y, ptAxis.x, ptAxis.y})
        if (c < -kMaxCoordinate || c > kMaxCoordinate)
            return refuse("the coordinates of the points must lie between -" +
                          std::to_string(kMaxCoordinate) + " and " +
                          std::to_string(kMaxCoordinate));
    const bool bPrecise = params.m_bHighPrecision != 0;
    if (!bPrecise && params.m_dStep == 0.0)
        return refuse("the step is 0, so the rough method would never move along a line");

    f.W = original.GetWidth();
    f.H = original.GetHeight();
    f.L = TransformMaxLevel(nBitCount);
    f.ox = ptOrigin.x;
    f.oy = ptOrigin.y;
    f.nMode = params.m_nMode;
    f.pi = std::acos(-1.0);
    {
        const int idx = static_cast<int>(dx), idy = static_cast<int>(dy);
        const double len = std::sqrt(static_cast<double>(idx * idx + idy * idy));
        const double s = std::asin(idy / len);
        f.alpha = idx >= 0 ? s : f.pi - s;
    }
    f.ca = std::cos(f.alpha);
    f.sa = std::sin(f.alpha);
    return true;
}

}  // namespace

int TransformMaxLevel(int nBitCount) {
    // 2^bits as a 32-bit power: 32 bits and more wrap to 0, and 0 - 1 is all ones.
    const std::uint32_t p = nBitCount >= 32 ? 0u : (std::uint32_t{1} << nBitCount);
    return static_cast<int>((p - 1u) & 0xFFu);
}

int TransformGridStep(double dStep) {
    if (!(dStep > 25.0)) return 1;
    const double t = std::trunc(dStep - 24.0);
    return 2 * static_cast<int>(std::min(t, 1073741823.0));
}

TransformResult RunLineTransform(const CDib& original, CDib& result, const CPoint& ptOrigin,
                                 const CPoint& ptAxis, const TransformParams& params,
                                 std::atomic<int>& nStop, ITransformProgress* pProgress,
                                 int nThreads) {
    if (result.IsEmpty()) return Refuse("there is no image to transform");
    Frame f;
    if (TransformResult refusal;
        !Prepare(original, result.GetBitCount(), ptOrigin, ptAxis, params, f, &refusal))
        return refusal;
    const bool bPrecise = params.m_bHighPrecision != 0;

    if (nThreads <= 0) nThreads = static_cast<int>(std::thread::hardware_concurrency());
    nThreads = std::clamp(nThreads, 1, f.W);
    // Columns may run this far ahead of the last committed one: enough that a thread the
    // system holds back for a while does not stall the others.
    const int nWindow = std::min(f.W, std::max(8 * nThreads, 4 * kWriteBlock));
    const std::size_t H = static_cast<std::size_t>(f.H);

    try {
        ResultWriter writer(result);
        if (!bPrecise) {
            RoughEngine engine(f, params.m_dStep);
            engine.Load(original, nThreads);
            std::vector<BYTE> slots(static_cast<std::size_t>(nWindow) * H);
            RunColumnsInOrder(
                f.W, nThreads, nWindow, kWriteBlock, nStop, pProgress,
                [&](int, int i, int slot) {
                    return engine.Column(i, slots.data() + slot * H, nStop);
                },
                [&](int first, int end) {
                    // Row by row across the block: the image is stored by rows.
                    for (int j = 0; j < f.H; ++j)
                        for (int i = first; i < end; ++i)
                            writer.Put(i, j, slots[(i % nWindow) * H + j]);
                });
            return Finish(nStop);
        }

        PreciseEngine engine(f, params.m_dStep, params.m_dLineWidth);
        engine.Load(original, nThreads);
        auto acc = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(f.W) * H);
        std::vector<PreciseEngine::Scratch> scratch(static_cast<std::size_t>(nThreads));
        const int nReached = RunColumnsInOrder(
            f.W, nThreads, f.W, kWriteBlock, nStop, pProgress,
            [&](int t, int i, int) {
                return engine.Column(i, acc.get() + i * H, scratch[t], nStop);
            },
            [](int, int) {});

        // Second pass over every pixel; columns never reached hold no value and give 0.
        const std::size_t nCells = static_cast<std::size_t>(nReached) * H;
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
                        if (i > 0 && i < f.W - 1 && j > 0 && j < f.H - 1 && i < nReached &&
                            mx != mn)
                            g = static_cast<BYTE>(
                                static_cast<int>((acc[i * H + j] - mn) * L / (mx - mn)));
                        writer.Put(i, j, g);
                    }
                }
            }
        });
        return Finish(nStop);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the transform", nStop.load());
    }
}

TransformResult RunLineTransformValues(const CDib& original, int nBitCount, const CPoint& ptOrigin,
                                       const CPoint& ptAxis, const TransformParams& params,
                                       double* pOut, std::atomic<int>& nStop,
                                       ITransformProgress* pProgress, int nThreads) {
    Frame f;
    if (TransformResult refusal;
        !Prepare(original, nBitCount, ptOrigin, ptAxis, params, f, &refusal))
        return refusal;
    if (nThreads <= 0) nThreads = static_cast<int>(std::thread::hardware_concurrency());
    nThreads = std::clamp(nThreads, 1, f.W);
    const std::size_t H = static_cast<std::size_t>(f.H);
    try {
        // Column by column as the engines compute them, then turned into rows.
        std::vector<double> acc(static_cast<std::size_t>(f.W) * H, 0.0);
        if (params.m_bHighPrecision == 0) {
            RoughEngine engine(f, params.m_dStep);
            engine.Load(original, nThreads);
            RunColumnsInOrder(
                f.W, nThreads, f.W, kWriteBlock, nStop, pProgress,
                [&](int, int i, int) { return engine.Column(i, acc.data() + i * H, nStop); },
                [](int, int) {});
        } else {
            PreciseEngine engine(f, params.m_dStep, params.m_dLineWidth);
            engine.Load(original, nThreads);
            std::vector<PreciseEngine::Scratch> scratch(static_cast<std::size_t>(nThreads));
            RunColumnsInOrder(
                f.W, nThreads, f.W, kWriteBlock, nStop, pProgress,
                [&](int t, int i, int) {
                    return engine.Column(i, acc.data() + i * H, scratch[t], nStop);
                },
                [](int, int) {});
        }
        ParallelFor(f.H, nThreads, [&](int j0, int j1) {
            for (int j = j0; j < j1; ++j)
                for (int i = 0; i < f.W; ++i)
                    pOut[static_cast<std::size_t>(j) * f.W + i] = acc[i * H + j];
        });
        return Finish(nStop);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the transform", nStop.load());
    }
}
