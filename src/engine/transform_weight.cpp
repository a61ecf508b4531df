/*
 * Multiplies values by their weights in scalar, four-lane or eight-lane form. The form is picked
 * on each call from the processor's level, detected once at start-up, and a cap that can be
 * changed while running. The weights read a table of 2^(j/8), also filled at start-up. A lane form
 * works through full blocks and hands the rest to the scalar loop.
 */
#include "engine/transform_weight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace {

Exp2Table MakeTable() {
    Exp2Table t;
    for (int j = 0; j < 8; ++j) {
        const long double e = std::exp2l(static_cast<long double>(j) / 8.0L);
        // hi takes the value rounded to double and lo what that rounding lost, so the pair holds
        // more digits than one double; for j = 0 they are 1 and 0.
        t.hi[j] = static_cast<double>(e);
        t.lo[j] = static_cast<double>(e - static_cast<long double>(t.hi[j]));
    }
    return t;
}

void ProductsScalar(const double* d, const double* value, std::size_t n, double lw, double* out) {
    for (std::size_t k = 0; k < n; ++k)
        out[k] = value[k] * TransformWeight(d[k], lw);
}

#if ORTAX_HAVE_AVX2_PATH
__attribute__((target("avx2"))) void ProductsAvx2(const double* d, const double* value,
                                                  std::size_t n, double lw, double* out) {
    const __m256d vlw = _mm256_set1_pd(lw);
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d w = TransformWeight4(_mm256_loadu_pd(d + k), vlw);
        _mm256_storeu_pd(out + k, _mm256_mul_pd(_mm256_loadu_pd(value + k), w));
    }
    // For n = 11 the loop stops at k = 8 and three products are left; for a multiple of four the
    // count is zero and nothing more is written.
    ProductsScalar(d + k, value + k, n - k, lw, out + k);
}

__attribute__((target("avx512f,avx2"))) void ProductsAvx512(const double* d, const double* value,
                                                            std::size_t n, double lw, double* out) {
    const __m512d vlw = _mm512_set1_pd(lw);
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d w = TransformWeight8(_mm512_loadu_pd(d + k), vlw);
        _mm512_storeu_pd(out + k, _mm512_mul_pd(_mm512_loadu_pd(value + k), w));
    }
    ProductsScalar(d + k, value + k, n - k, lw, out + k);
}

int HardwareLevel() {
    __builtin_cpu_init();
    // Level 2 needs both features because ProductsAvx512 is compiled for both.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) return 2;
    return __builtin_cpu_supports("avx2") ? 1 : 0;
}
#else
int HardwareLevel() {
    return 0;
}
#endif

// ORTAX_MAX_VECTOR_LEVEL (0, 1 or 2) holds the lane forms down, to measure or compare them.
int StartLevel() {
    const char* v = std::getenv("ORTAX_MAX_VECTOR_LEVEL");
    // Anything but a single digit 0 to 2 leaves the cap at 2, so "12" is ignored and does not
    // count as 1.
    if (!v || v[0] < '0' || v[0] > '2' || v[1] != '\0') return 2;
    return v[0] - '0';
}

const int g_hardwareLevel = HardwareLevel();
std::atomic<int> g_allowedLevel{StartLevel()};

}  // namespace

const Exp2Table g_exp2Table = MakeTable();

int TransformVectorLevel() {
    // With the minimum, a cap above the processor's level cannot select instructions it lacks.
    return std::min(g_hardwareLevel, g_allowedLevel.load(std::memory_order_relaxed));
}

void TransformAllowVectorLevel(int nMaxLevel) {
    g_allowedLevel = nMaxLevel;
}

void TransformWeightProducts(const double* d, const double* value, std::size_t n, double lw,
                             double* out) {
#if ORTAX_HAVE_AVX2_PATH
    const int level = TransformVectorLevel();
    if (level >= 2) return ProductsAvx512(d, value, n, lw, out);
    if (level == 1) return ProductsAvx2(d, value, n, lw, out);
#endif
    ProductsScalar(d, value, n, lw, out);
}
