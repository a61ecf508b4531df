// The rough method: each line of a column walks from its foot point both ways in steps of the
// given size, averaging the colour sums of the positions inside the image.
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/column_scheduler.h"
#include "engine/transform_frame.h"
#include "engine/vector_level.h"
#include "platform/flat_index.h"

#if ORTAX_HAVE_AVX2_PATH
#include <immintrin.h>
#endif

namespace transform_detail {
namespace {

constexpr double kOneThird = 0.3333333333333333;

class RoughEngine {
public:
    RoughEngine(const RunSetup& f, double dStep)
        : m_f(f), m_dStep(dStep), m_stride(static_cast<std::size_t>(f.W) + 1) {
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
            if (m_f.nMode == MODE_INTERCEPT) {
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

    const RunSetup& m_f;
    double m_dStep;
    std::size_t m_stride;
    std::vector<std::uint16_t> m_sum;
    bool m_bVector = false;
};

}  // namespace

void RunRoughMethod(const RunSetup& f, const CDib& original, ResultWriter& writer, double dStep,
                    const std::atomic<int>& nStop, ITransformProgress* pProgress) {
    const int nWindow = f.nWindow;
    RoughEngine engine(f, dStep);
    engine.Load(original, f.nThreads);
    std::vector<BYTE> slots(FlatSize(nWindow, f.H));
    RunColumnsInOrder(
        f.W, f.nThreads, nWindow, kWriteBlock, nStop, pProgress,
        [&](int, int i, int slot) {
            return engine.Column(i, slots.data() + FlatIndex(slot, f.H), nStop);
        },
        [&](int first, int end) {
            // Row by row across the block: the image is stored by rows.
            for (int j = 0; j < f.H; ++j)
                for (int i = first; i < end; ++i)
                    writer.Put(i, j, slots[FlatIndex(i % nWindow, f.H, j)]);
        });
}

void RunRoughValues(const RunSetup& f, const CDib& original, double dStep, double* pColumns,
                    const std::atomic<int>& nStop, ITransformProgress* pProgress) {
    RoughEngine engine(f, dStep);
    engine.Load(original, f.nThreads);
    RunColumnsInOrder(
        f.W, f.nThreads, f.W, kWriteBlock, nStop, pProgress,
        [&](int, int i, int) { return engine.Column(i, pColumns + FlatIndex(i, f.H), nStop); },
        [](int, int) {});
}

}  // namespace transform_detail
