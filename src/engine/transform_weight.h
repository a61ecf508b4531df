// The high-precision method's weight 2^(-4 (d / lw)^2) for 0 <= d < lw, that is 2^x on
// [-4, 0]. With k = round(8 x) = 8 e + j (0 <= j < 8), 2^x = 2^e 2^(j/8) 2^r, |r| <= 1/16:
// a table of eight values 2^(j/8) in two parts and a short polynomial keep the error below
// 0.7 units in the last place (faithfully rounded), and the scaling by 2^e is exact. The
// table is small enough to sit in registers, so the lane forms below need no memory lookups;
// they run the same steps, without fused operations, and give the same bits as the scalar.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/vector_level.h"

#if ORTAX_HAVE_AVX2_PATH
#include <immintrin.h>
#endif

struct Exp2Table {
    // hi[j] + lo[j] is 2^(j/8) to about 2^-63.
    alignas(64) double hi[8];
    alignas(64) double lo[8];
};
extern const Exp2Table g_exp2Table;

namespace exp2_detail {
constexpr double kRound = 0x1.8p52;  // adding and removing it rounds to an integer
constexpr double c1 = 0.69314718055994529, c2 = 0.24022650695910072, c3 = 0.055504108664821583,
                 c4 = 0.0096181291076284769, c5 = 0.0013333558146428443,
                 c6 = 0.00015403530393381609, c7 = 1.5252733804059841e-05,
                 c8 = 1.321548679014431e-06, c9 = 1.01780860092397e-07;
}  // namespace exp2_detail

// 2^x for x = -4 q2, 0 <= q2 <= 1 (q2 = (d / lw)^2); other values give wrong results.
inline double TransformExp2FromSquare(double q2) {
    using namespace exp2_detail;
    const double x = -4.0 * q2;
    const double kd = (q2 * -32.0 + kRound) - kRound;  // round(8 x); -32 q2 is exact
    const double r = x - kd * 0.125;
    int k = static_cast<int>(kd);
    k = k < -32 ? -32 : (k > 0 ? 0 : k);
    const int j = k & 7;
    const int e = k >> 3;  // floor(k / 8), -4 .. 0
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double q = ((c1 + r * c2) + r2 * (c3 + r * c4)) +
                     r4 * (((c5 + r * c6) + r2 * (c7 + r * c8)) + r4 * c9);
    const double p = r * q;
    const double hi = g_exp2Table.hi[j];
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + e) << 52);
    return (hi + (hi * p + g_exp2Table.lo[j])) * scale;
}

inline double TransformExp2(double x) {
    return TransformExp2FromSquare(x * -0.25);
}

// Weight of a grid point at distance d (0 <= d < lw) from a line of width lw.
inline double TransformWeight(double d, double lw) {
    const double q = d / lw;
    return TransformExp2FromSquare(q * q);
}

#if ORTAX_HAVE_AVX2_PATH
namespace exp2_detail {
__attribute__((target("avx2"))) inline __m256d Pair4(__m256d r, double a, double b) {
    return _mm256_add_pd(_mm256_set1_pd(a), _mm256_mul_pd(r, _mm256_set1_pd(b)));
}
// Entry j of an eight-entry table, four doubles per register: dwords 2j and 2j + 1 of the
// low or the high half.
__attribute__((target("avx2"))) inline __m256d Lookup4(const double* t, __m256i sel,
                                                       __m256d upper) {
    const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    const __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(t + 4));
    return _mm256_blendv_pd(_mm256_castsi256_pd(_mm256_permutevar8x32_epi32(a, sel)),
                            _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(b, sel)), upper);
}
__attribute__((target("avx512f,avx2"))) inline __m512d Pair8(__m512d r, double a, double b) {
    return _mm512_add_pd(_mm512_set1_pd(a), _mm512_mul_pd(r, _mm512_set1_pd(b)));
}
}  // namespace exp2_detail

// TransformWeight in four lanes; only for processors with AVX2 (see TransformVectorLevel).
__attribute__((target("avx2"))) inline __m256d TransformWeight4(__m256d d, __m256d lw) {
    using namespace exp2_detail;
    const __m256d q = _mm256_div_pd(d, lw);
    const __m256d q2 = _mm256_mul_pd(q, q);
    const __m256d x = _mm256_mul_pd(_mm256_set1_pd(-4.0), q2);
    const __m256d round = _mm256_set1_pd(kRound);
    const __m256d kd =
        _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(q2, _mm256_set1_pd(-32.0)), round), round);
    const __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(kd, _mm256_set1_pd(0.125)));
    __m128i k = _mm256_cvttpd_epi32(kd);
    k = _mm_min_epi32(_mm_max_epi32(k, _mm_set1_epi32(-32)), _mm_setzero_si128());
    const __m128i j = _mm_and_si128(k, _mm_set1_epi32(7));
    const __m128i e = _mm_srai_epi32(k, 3);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d qq = _mm256_add_pd(
        _mm256_add_pd(Pair4(r, c1, c2), _mm256_mul_pd(r2, Pair4(r, c3, c4))),
        _mm256_mul_pd(
            r4, _mm256_add_pd(_mm256_add_pd(Pair4(r, c5, c6), _mm256_mul_pd(r2, Pair4(r, c7, c8))),
                              _mm256_mul_pd(r4, _mm256_set1_pd(c9)))));
    const __m256d p = _mm256_mul_pd(r, qq);
    const __m256i j64 = _mm256_cvtepu32_epi64(j);
    // Dwords 2j and 2j + 1 in each 64-bit lane, of which the permute reads the low three
    // bits (so entries 4 to 7 come from the second register).
    const __m256i twice = _mm256_shuffle_epi32(_mm256_add_epi64(j64, j64), _MM_SHUFFLE(2, 2, 0, 0));
    const __m256i sel = _mm256_add_epi32(twice, _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1));
    const __m256d upper = _mm256_castsi256_pd(_mm256_cmpgt_epi64(j64, _mm256_set1_epi64x(3)));
    const __m256d hi = Lookup4(g_exp2Table.hi, sel, upper);
    const __m256d lo = Lookup4(g_exp2Table.lo, sel, upper);
    const __m256d scale = _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_add_epi32(e, _mm_set1_epi32(1023))), 52));
    return _mm256_mul_pd(_mm256_add_pd(hi, _mm256_add_pd(_mm256_mul_pd(hi, p), lo)), scale);
}

// The same in eight lanes, for processors with AVX-512.
__attribute__((target("avx512f,avx2"))) inline __m512d TransformWeight8(__m512d d, __m512d lw) {
    using namespace exp2_detail;
    const __m512d q = _mm512_div_pd(d, lw);
    const __m512d q2 = _mm512_mul_pd(q, q);
    const __m512d x = _mm512_mul_pd(_mm512_set1_pd(-4.0), q2);
    const __m512d round = _mm512_set1_pd(kRound);
    const __m512d kd =
        _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(q2, _mm512_set1_pd(-32.0)), round), round);
    const __m512d r = _mm512_sub_pd(x, _mm512_mul_pd(kd, _mm512_set1_pd(0.125)));
    // The zero-masked forms with a full mask: GCC 12 warns about the plain ones' undefined
    // fallback operand.
    const __mmask8 all = 0xFF;
    __m256i k = _mm512_maskz_cvttpd_epi32(all, kd);
    k = _mm256_min_epi32(_mm256_max_epi32(k, _mm256_set1_epi32(-32)), _mm256_setzero_si256());
    const __m512i j = _mm512_maskz_cvtepi32_epi64(all, _mm256_and_si256(k, _mm256_set1_epi32(7)));
    const __m512i e = _mm512_maskz_cvtepi32_epi64(all, _mm256_srai_epi32(k, 3));
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d r4 = _mm512_mul_pd(r2, r2);
    const __m512d qq = _mm512_add_pd(
        _mm512_add_pd(Pair8(r, c1, c2), _mm512_mul_pd(r2, Pair8(r, c3, c4))),
        _mm512_mul_pd(
            r4, _mm512_add_pd(_mm512_add_pd(Pair8(r, c5, c6), _mm512_mul_pd(r2, Pair8(r, c7, c8))),
                              _mm512_mul_pd(r4, _mm512_set1_pd(c9)))));
    const __m512d p = _mm512_mul_pd(r, qq);
    const __m512d hi = _mm512_maskz_permutexvar_pd(all, j, _mm512_load_pd(g_exp2Table.hi));
    const __m512d lo = _mm512_maskz_permutexvar_pd(all, j, _mm512_load_pd(g_exp2Table.lo));
    const __m512d scale = _mm512_castsi512_pd(
        _mm512_maskz_slli_epi64(all, _mm512_add_epi64(e, _mm512_set1_epi64(1023)), 52));
    return _mm512_mul_pd(_mm512_add_pd(hi, _mm512_add_pd(_mm512_mul_pd(hi, p), lo)), scale);
}
#endif

// out[k] = value[k] * TransformWeight(d[k], lw) for k < n, bit for bit.
void TransformWeightProducts(const double* d, const double* value, std::size_t n, double lw,
                             double* out);
