// The rough method: each line of a column walks from its foot point both ways in steps of the
// given size, averaging the colour sums of the positions inside the image.
//
// The sums are integers, so only the set of positions of each line matters, not their order:
// the lane forms walk sixteen neighbouring lines of a column in rounds of eight positions
// each, so that a round reads a small patch of the picture and one fetched cache line serves
// many positions; a walk across thousands of picture rows otherwise misses the caches and the
// TLB at every step. The picture's colour sums are kept as 8-bit codes where an exact affine
// map allows it, in memory backed by large pages where the system gives them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <type_traits>
#include <vector>

#include "engine/column_scheduler.h"
#include "engine/huge_buffer.h"
#include "engine/transform_frame.h"
#include "engine/vector_level.h"
#include "platform/flat_index.h"

#if ORTAX_HAVE_AVX2_PATH
#include <immintrin.h>
#endif

namespace transform_detail {
namespace {

constexpr double kOneThird = 0.3333333333333333;
constexpr int kMaxSum = 765;
// Lines of a column walked together by the lane forms (8 and 32 were no faster).
constexpr int kTile = 16;
// Wide reads at the last element stay inside the buffer.
constexpr std::size_t kPadBytes = 64;

// The colour sum of a position is base + scale * code.
struct CodeMap {
    int base = 0;
    int scale = 1;
    bool narrow = false;  // codes fit 8 bits
};

// The narrowest exact map for the colour sums that occur.
CodeMap ChooseMap(const std::vector<char>& seen) {
    int lo = -1, hi = -1;
    for (int s = 0; s <= kMaxSum; ++s) {
        if (!seen[static_cast<std::size_t>(s)]) continue;
        if (lo < 0) lo = s;
        hi = s;
    }
    CodeMap m;
    if (lo < 0) return m;
    int g = 0;
    for (int s = lo; s <= hi; ++s)
        if (seen[static_cast<std::size_t>(s)]) g = std::gcd(g, s - lo);
    if (g == 0) g = 1;
    if ((hi - lo) / g <= 255) {
        m.base = lo;
        m.scale = g;
        m.narrow = true;
    }
    return m;
}

class RoughEngine {
public:
    RoughEngine(const RunSetup& f, double dStep)
        : m_f(f), m_dStep(dStep), m_stride(static_cast<std::size_t>(f.W) + 1) {
        // The lane forms index with 32-bit products.
        m_nLevel = TransformVectorLevel();
        m_bVector = m_nLevel >= 1 &&
                    static_cast<std::int64_t>(f.W + 1) * (f.H + 1) < (std::int64_t{1} << 31);
    }

    // The colour sums of the (W + 1) x (H + 1) positions a walk can read, row by row like the
    // image, as codes; the extra column and row are what a bounds-checked read gives there.
    void Load(const CDib& original, int nThreads) {
        const ColorReader reader(original);
        const int outside = ColorSum(reader.Outside());
        // First the sums that occur, to choose the codes: each band marks its own, then
        // merges them.
        std::vector<char> seen(kMaxSum + 1, 0);
        seen[static_cast<std::size_t>(outside)] = 1;
        std::mutex merge;
        ParallelFor(m_f.H, nThreads, [&](int y0, int y1) {
            std::vector<char> mine(kMaxSum + 1, 0);
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < m_f.W; ++x)
                    mine[static_cast<std::size_t>(ColorSum(reader.At(x, y)))] = 1;
            const std::lock_guard lock(merge);
            for (int k = 0; k <= kMaxSum; ++k)
                seen[static_cast<std::size_t>(k)] |= mine[static_cast<std::size_t>(k)];
        });
        m_map = ChooseMap(seen);
        if (m_map.narrow)
            Fill(m_codes8, reader, outside, nThreads);
        else
            Fill(m_codes16, reader, outside, nThreads);
    }

    // Grey levels of column i into out[0 .. H) (as doubles: L less the mean before it is
    // truncated); false when the stop word cut it short.
    template <class Out>
    bool Column(int i, Out* out, const std::atomic<int>& nStop) const {
        if (m_map.narrow) return ColumnOf(m_codes8, i, out, nStop);
        return ColumnOf(m_codes16, i, out, nStop);
    }

private:
    // One line's findings: codes summed and positions examined by each walk.
    struct Tally {
        std::int64_t codes = 0;
        std::int64_t nf = 0, nb = 0;
    };

    template <class T>
    void Fill(HugeBuffer<T>& codes, const ColorReader& reader, int outside, int nThreads) {
        codes.Allocate(m_stride * static_cast<std::size_t>(m_f.H + 1), kPadBytes);
        const CodeMap m = m_map;
        auto code = [m](int s) { return static_cast<T>((s - m.base) / m.scale); };
        const T out = code(outside);
        ParallelFor(m_f.H + 1, nThreads, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                T* row = codes.data() + static_cast<std::size_t>(y) * m_stride;
                for (int x = 0; x < m_f.W; ++x)
                    row[x] = y < m_f.H ? code(ColorSum(reader.At(x, y))) : out;
                row[m_f.W] = out;
            }
        });
    }

    template <class Out>
    void Put(const Tally& t, Out& out) const {
        if (t.nf == 1 && t.nb == 1) {
            out = 0;
            return;
        }
        // Every position examined but the last of each walk was inside and summed.
        const std::int64_t nIn = t.nf + t.nb - 2;
        const std::int64_t sum = m_map.base * nIn + m_map.scale * t.codes;
        if constexpr (std::is_same_v<Out, double>) {
            out = m_f.L - (static_cast<double>(sum) * kOneThird) / static_cast<double>(t.nf + t.nb);
        } else {
            const int mean = static_cast<int>((static_cast<double>(sum) * kOneThird) /
                                              static_cast<double>(t.nf + t.nb));
            out = static_cast<BYTE>(m_f.L - mean);
        }
    }

    void FootPoint(int j, double st, double ct, double& p0x, double& p0y) const {
        const double r = j - m_f.oy;
        if (m_f.nMode == MODE_INTERCEPT) {
            p0x = 0.0;
            p0y = r;
        } else {
            p0x = r * -st;
            p0y = r * ct;
        }
    }

    template <class T, class Out>
    bool ColumnOf(const HugeBuffer<T>& codes, int i, Out* out,
                  const std::atomic<int>& nStop) const {
        const double theta = m_f.Theta(i);
        const double ct = std::cos(theta), st = std::sin(theta);
#if ORTAX_HAVE_AVX2_PATH
        if (m_bVector) return TiledColumn(codes.data(), st, ct, out, nStop);
#endif
        return LineByLineColumn(codes.data(), st, ct, out, nStop);
    }

#if ORTAX_HAVE_AVX2_PATH
    // kTile neighbouring lines walked together, forward then backward.
    template <class T, class Out>
    bool TiledColumn(const T* codes, double st, double ct, Out* out,
                     const std::atomic<int>& nStop) const {
        const double Dx = m_dStep * ct, Dy = m_dStep * st;
        alignas(32) double p0x[kTile], p0y[kTile];
        Tally tally[kTile];
        for (int j0 = 0; j0 < m_f.H; j0 += kTile) {
            if (nStop.load(std::memory_order_relaxed)) return false;
            const int nLanes = std::min(kTile, m_f.H - j0);
            for (int k = 0; k < kTile; ++k)
                FootPoint(j0 + std::min(k, nLanes - 1), st, ct, p0x[k], p0y[k]);
            for (Tally& t : tally)
                t = Tally{};
            const bool bDone =
                m_nLevel >= 2
                    ? TileRoundsAvx512<T, false>(codes, p0x, p0y, nLanes, Dx, Dy, tally, nStop) &&
                          TileRoundsAvx512<T, true>(codes, p0x, p0y, nLanes, Dx, Dy, tally, nStop)
                    : TileRoundsAvx2<T, false>(codes, p0x, p0y, nLanes, Dx, Dy, tally, nStop) &&
                          TileRoundsAvx2<T, true>(codes, p0x, p0y, nLanes, Dx, Dy, tally, nStop);
            if (!bDone) return false;
            for (int k = 0; k < nLanes; ++k)
                Put(tally[k], out[j0 + k]);
        }
        return true;
    }
#endif

    template <class T, class Out>
    bool LineByLineColumn(const T* codes, double st, double ct, Out* out,
                          const std::atomic<int>& nStop) const {
        const double Dx = m_dStep * ct, Dy = m_dStep * st;
        for (int j = 0; j < m_f.H; ++j) {
            if (nStop.load(std::memory_order_relaxed)) return false;
            double p0x, p0y;
            FootPoint(j, st, ct, p0x, p0y);
            Tally t;
            bool stopped = false;
            t.nf = Walk<false>(codes, p0x, p0y, Dx, Dy, t.codes, nStop, stopped);
            if (stopped) return false;
            t.nb = Walk<true>(codes, p0x, p0y, Dx, Dy, t.codes, nStop, stopped);
            if (stopped) return false;
            Put(t, out[j]);
        }
        return true;
    }

    bool Inside(double u, double v) const {
        return u >= 0 && u <= m_f.W && v >= 0 && v <= m_f.H;
    }
    std::size_t Offset(double u, double v) const {
        return static_cast<std::size_t>(static_cast<int>(v)) * m_stride +
               static_cast<std::size_t>(static_cast<int>(u));
    }

    // One walk from P0 along +D or -D, adding the codes of the positions inside; returns the
    // number of positions examined, the final outside one included. Positions are computed
    // in blocks: a block wholly inside needs no test per position.
    template <bool kBackward, class T>
    std::int64_t Walk(const T* codes, double p0x, double p0y, double Dx, double Dy,
                      std::int64_t& sum, const std::atomic<int>& nStop, bool& stopped) const {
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
                    s += codes[Offset(us[k], vs[k])];
                sum += s;
                n += kBlock;
            } else {
                for (int k = 0; k < kBlock; ++k) {
                    if (!Inside(us[k], vs[k])) return n + k + 1;
                    sum += codes[Offset(us[k], vs[k])];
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
    // Eight positions of one walk from step t on, four lanes twice, the same operations in
    // each lane as the plain walk: adds the codes of those inside before the first outside
    // one; returns 0 when all eight are inside, else the positions examined up to that one.
    template <class T, bool kBackward>
    __attribute__((target("avx2"))) int BlockAvx2(const T* codes, __m256d vp0x, __m256d vp0y,
                                                  __m256d vDx, __m256d vDy, double t,
                                                  std::int64_t& sum) const {
        const __m256d vox = _mm256_set1_pd(m_f.ox), voy = _mm256_set1_pd(m_f.oy);
        const __m256d vca = _mm256_set1_pd(m_f.ca), vsa = _mm256_set1_pd(m_f.sa);
        const __m256d zero = _mm256_setzero_pd();
        const __m256d vW = _mm256_set1_pd(m_f.W), vH = _mm256_set1_pd(m_f.H);
        const __m128i stride = _mm_set1_epi32(static_cast<int>(m_stride));
        const __m256d t0 = _mm256_add_pd(_mm256_set1_pd(t), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
        alignas(16) int idx[8];
        int inside = 0;
        for (int h = 0; h < 2; ++h) {
            const __m256d tk = h == 0 ? t0 : _mm256_add_pd(t0, _mm256_set1_pd(4.0));
            const __m256d X = kBackward ? _mm256_sub_pd(vp0x, _mm256_mul_pd(tk, vDx))
                                        : _mm256_add_pd(vp0x, _mm256_mul_pd(tk, vDx));
            const __m256d Y = kBackward ? _mm256_sub_pd(vp0y, _mm256_mul_pd(tk, vDy))
                                        : _mm256_add_pd(vp0y, _mm256_mul_pd(tk, vDy));
            const __m256d u =
                _mm256_sub_pd(_mm256_add_pd(vox, _mm256_mul_pd(X, vca)), _mm256_mul_pd(Y, vsa));
            const __m256d v =
                _mm256_add_pd(_mm256_add_pd(voy, _mm256_mul_pd(X, vsa)), _mm256_mul_pd(Y, vca));
            const __m256d in = _mm256_and_pd(
                _mm256_and_pd(_mm256_cmp_pd(u, zero, _CMP_GE_OQ), _mm256_cmp_pd(u, vW, _CMP_LE_OQ)),
                _mm256_and_pd(_mm256_cmp_pd(v, zero, _CMP_GE_OQ),
                              _mm256_cmp_pd(v, vH, _CMP_LE_OQ)));
            inside |= _mm256_movemask_pd(in) << (4 * h);
            _mm_store_si128(reinterpret_cast<__m128i*>(idx + 4 * h),
                            _mm_add_epi32(_mm_mullo_epi32(_mm256_cvttpd_epi32(v), stride),
                                          _mm256_cvttpd_epi32(u)));
        }
        if (inside == 0xFF) {
            int s = 0;
            for (int k = 0; k < 8; ++k)
                s += codes[idx[k]];
            sum += s;
            return 0;
        }
        for (int k = 0; k < 8; ++k) {
            if (!(inside >> k & 1)) return k + 1;
            sum += codes[idx[k]];
        }
        return 0;  // not reached
    }

    // The walks of nLanes neighbouring lines in rounds: each line still walking takes its
    // next eight positions, then the next line, so that a round reads a small patch of the
    // picture. Sets each tally's nf or nb; false on a stop.
    template <class T, bool kBackward>
    __attribute__((target("avx2"))) bool TileRoundsAvx2(const T* codes, const double* p0x,
                                                        const double* p0y, int nLanes, double Dx,
                                                        double Dy, Tally* tally,
                                                        const std::atomic<int>& nStop) const {
        const __m256d vDx = _mm256_set1_pd(Dx), vDy = _mm256_set1_pd(Dy);
        int lanes[kTile];
        int nActive = nLanes;
        for (int k = 0; k < nLanes; ++k)
            lanes[k] = k;
        double t = 0.0;
        for (unsigned rounds = 1; nActive > 0; ++rounds, t += 8.0) {
            int kept = 0;
            for (int a = 0; a < nActive; ++a) {
                const int k = lanes[a];
                const int end =
                    BlockAvx2<T, kBackward>(codes, _mm256_set1_pd(p0x[k]), _mm256_set1_pd(p0y[k]),
                                            vDx, vDy, t, tally[k].codes);
                if (end == 0) {
                    lanes[kept++] = k;
                } else {
                    (kBackward ? tally[k].nb : tally[k].nf) = static_cast<std::int64_t>(t) + end;
                }
            }
            nActive = kept;
            if ((rounds & 1023) == 0 && nStop.load(std::memory_order_relaxed)) return false;
        }
        return true;
    }

    // BlockAvx2 in eight lanes, for processors with AVX-512.
    template <class T, bool kBackward>
    __attribute__((target("avx512f,avx512vl,avx2"))) int BlockAvx512(const T* codes, __m512d vp0x,
                                                                     __m512d vp0y, __m512d vDx,
                                                                     __m512d vDy, double t,
                                                                     std::int64_t& sum) const {
        const __m512d vox = _mm512_set1_pd(m_f.ox), voy = _mm512_set1_pd(m_f.oy);
        const __m512d vca = _mm512_set1_pd(m_f.ca), vsa = _mm512_set1_pd(m_f.sa);
        const __m512d zero = _mm512_setzero_pd();
        const __m512d vW = _mm512_set1_pd(m_f.W), vH = _mm512_set1_pd(m_f.H);
        const __m256i stride = _mm256_set1_epi32(static_cast<int>(m_stride));
        const __m512d tk = _mm512_add_pd(_mm512_set1_pd(t),
                                         _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
        const __m512d X = kBackward ? _mm512_sub_pd(vp0x, _mm512_mul_pd(tk, vDx))
                                    : _mm512_add_pd(vp0x, _mm512_mul_pd(tk, vDx));
        const __m512d Y = kBackward ? _mm512_sub_pd(vp0y, _mm512_mul_pd(tk, vDy))
                                    : _mm512_add_pd(vp0y, _mm512_mul_pd(tk, vDy));
        const __m512d u =
            _mm512_sub_pd(_mm512_add_pd(vox, _mm512_mul_pd(X, vca)), _mm512_mul_pd(Y, vsa));
        const __m512d v =
            _mm512_add_pd(_mm512_add_pd(voy, _mm512_mul_pd(X, vsa)), _mm512_mul_pd(Y, vca));
        __mmask8 in = _mm512_cmp_pd_mask(u, zero, _CMP_GE_OQ);
        in = _mm512_mask_cmp_pd_mask(in, u, vW, _CMP_LE_OQ);
        in = _mm512_mask_cmp_pd_mask(in, v, zero, _CMP_GE_OQ);
        in = _mm512_mask_cmp_pd_mask(in, v, vH, _CMP_LE_OQ);
        // The zero-masked forms with a full mask: GCC 12 warns about the plain ones.
        const __mmask8 all = 0xFF;
        alignas(32) int idx[8];
        _mm256_store_si256(
            reinterpret_cast<__m256i*>(idx),
            _mm256_add_epi32(_mm256_mullo_epi32(_mm512_maskz_cvttpd_epi32(all, v), stride),
                             _mm512_maskz_cvttpd_epi32(all, u)));
        const unsigned inside = in;
        if (inside == 0xFF) {
            int s = 0;
            for (int k = 0; k < 8; ++k)
                s += codes[idx[k]];
            sum += s;
            return 0;
        }
        for (int k = 0; k < 8; ++k) {
            if (!(inside >> k & 1)) return k + 1;
            sum += codes[idx[k]];
        }
        return 0;  // not reached
    }

    // TileRoundsAvx2 with the eight-lane blocks.
    template <class T, bool kBackward>
    __attribute__((target("avx512f,avx512vl,avx2"))) bool TileRoundsAvx512(
        const T* codes, const double* p0x, const double* p0y, int nLanes, double Dx, double Dy,
        Tally* tally, const std::atomic<int>& nStop) const {
        const __m512d vDx = _mm512_set1_pd(Dx), vDy = _mm512_set1_pd(Dy);
        int lanes[kTile];
        int nActive = nLanes;
        for (int k = 0; k < nLanes; ++k)
            lanes[k] = k;
        double t = 0.0;
        for (unsigned rounds = 1; nActive > 0; ++rounds, t += 8.0) {
            int kept = 0;
            for (int a = 0; a < nActive; ++a) {
                const int k = lanes[a];
                const int end =
                    BlockAvx512<T, kBackward>(codes, _mm512_set1_pd(p0x[k]), _mm512_set1_pd(p0y[k]),
                                              vDx, vDy, t, tally[k].codes);
                if (end == 0)
                    lanes[kept++] = k;
                else
                    (kBackward ? tally[k].nb : tally[k].nf) = static_cast<std::int64_t>(t) + end;
            }
            nActive = kept;
            if ((rounds & 1023) == 0 && nStop.load(std::memory_order_relaxed)) return false;
        }
        return true;
    }
#endif

    const RunSetup& m_f;
    double m_dStep;
    std::size_t m_stride;
    CodeMap m_map;
    HugeBuffer<std::uint8_t> m_codes8;
    HugeBuffer<std::uint16_t> m_codes16;
    bool m_bVector = false;
    int m_nLevel = 0;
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
                writer.PutRow(j, first, end - first, [&](int k) {
                    return slots[FlatIndex((first + k) % nWindow, f.H, j)];
                });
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
