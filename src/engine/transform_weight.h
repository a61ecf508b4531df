// The high-precision method's weight 2^(-4 (d / lw)^2) for 0 <= d < lw, that is 2^x on
// [-4, 0]. A table of 2^(k/64) in two parts and a short polynomial keep the error below
// 0.53 units in the last place (faithfully rounded), and the same steps run four at a time
// in TransformWeightProducts, so the scalar and the vector forms give the same bits.
#pragma once

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#define ORTAX_HAVE_AVX2_PATH 1
#endif

struct Exp2Table {
    // e[k][0] + e[k][1] is 2^((k - 256) / 64) to about 2^-63, k = 0 .. 256; the two parts
    // side by side so that one load fetches both.
    alignas(16) double e[257][2];
};
extern const Exp2Table g_exp2Table;

// 2^x for -4 <= x <= 0 given as x = -4 q2 (q2 = (d / lw)^2); values outside give wrong
// results (the index is only clamped). The polynomial is evaluated in Estrin's order: its
// chains are short, which is what bounds the four-lane form.
inline double TransformExp2FromSquare(double q2) {
    constexpr double kRound = 0x1.8p52;  // adding and removing it rounds to an integer
    const double x = -4.0 * q2;
    const double kd = (q2 * -256.0 + kRound) - kRound;  // round(64 x); -256 q2 is exact
    const double r = x - kd * 0.015625;
    int k = static_cast<int>(kd) + 256;
    k = k < 0 ? 0 : (k > 256 ? 256 : k);
    const double r2 = r * r;
    const double p12 = 0.69314718055994529 + r * 0.24022650695910072;
    const double p34 = 0.055504108664821583 + r * 0.0096181291076284769;
    const double p56 = 0.0013333558146428443 + r * 0.00015403530393381609;
    const double p = r * (p12 + r2 * (p34 + r2 * p56));
    const double hi = g_exp2Table.e[k][0];
    return hi + (hi * p + g_exp2Table.e[k][1]);
}

inline double TransformExp2(double x) { return TransformExp2FromSquare(x * -0.25); }

// Weight of a grid point at distance d (0 <= d < lw) from a line of width lw.
inline double TransformWeight(double d, double lw) {
    const double q = d / lw;
    return TransformExp2FromSquare(q * q);
}

#if ORTAX_HAVE_AVX2_PATH
// TransformWeight in four lanes: the same steps, no fused operations, so every lane rounds
// exactly as the scalar code does. Only for processors with AVX2 (see TransformHasAvx2).
__attribute__((target("avx2"))) inline __m256d TransformWeight4(__m256d d, __m256d lw) {
    const __m256d q = _mm256_div_pd(d, lw);
    const __m256d q2 = _mm256_mul_pd(q, q);
    const __m256d x = _mm256_mul_pd(_mm256_set1_pd(-4.0), q2);
    const __m256d round = _mm256_set1_pd(0x1.8p52);
    const __m256d kd =
        _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(q2, _mm256_set1_pd(-256.0)), round), round);
    const __m256d r = _mm256_sub_pd(x, _mm256_mul_pd(kd, _mm256_set1_pd(0.015625)));
    __m128i idx = _mm_add_epi32(_mm256_cvttpd_epi32(kd), _mm_set1_epi32(256));
    idx = _mm_min_epi32(_mm_max_epi32(idx, _mm_setzero_si128()), _mm_set1_epi32(256));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d p12 = _mm256_add_pd(_mm256_set1_pd(0.69314718055994529),
                                      _mm256_mul_pd(r, _mm256_set1_pd(0.24022650695910072)));
    const __m256d p34 = _mm256_add_pd(_mm256_set1_pd(0.055504108664821583),
                                      _mm256_mul_pd(r, _mm256_set1_pd(0.0096181291076284769)));
    const __m256d p56 = _mm256_add_pd(_mm256_set1_pd(0.0013333558146428443),
                                      _mm256_mul_pd(r, _mm256_set1_pd(0.00015403530393381609)));
    const __m256d p = _mm256_mul_pd(
        r, _mm256_add_pd(p12, _mm256_mul_pd(r2, _mm256_add_pd(p34, _mm256_mul_pd(r2, p56)))));
    // Four loads of a (hi, lo) pair beat a gather on the machines we run on.
    alignas(16) int lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), idx);
    const __m256d e02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(g_exp2Table.e[lane[0]])),
                             _mm_load_pd(g_exp2Table.e[lane[2]]), 1);
    const __m256d e13 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(g_exp2Table.e[lane[1]])),
                             _mm_load_pd(g_exp2Table.e[lane[3]]), 1);
    const __m256d hi = _mm256_unpacklo_pd(e02, e13);
    const __m256d lo = _mm256_unpackhi_pd(e02, e13);
    return _mm256_add_pd(hi, _mm256_add_pd(_mm256_mul_pd(hi, p), lo));
}
#endif

// Whether the four-lane forms run: the processor has them and they are allowed. Allowing
// them (the default) or not changes the speed only; tests compare both.
bool TransformHasAvx2();
void TransformAllowVectorPath(bool bAllow);

// out[k] = value[k] * TransformWeight(d[k], lw) for k < n, bit for bit.
void TransformWeightProducts(const double* d, const double* value, std::size_t n, double lw,
                             double* out);
