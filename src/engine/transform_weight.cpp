#include "transform_weight.h"

#include <atomic>
#include <cmath>

namespace {

Exp2Table MakeTable() {
    Exp2Table t;
    for (int k = 0; k <= 256; ++k) {
        const long double e = std::exp2l(static_cast<long double>(k - 256) / 64.0L);
        t.e[k][0] = static_cast<double>(e);
        t.e[k][1] = static_cast<double>(e - static_cast<long double>(t.e[k][0]));
    }
    return t;
}

void ProductsScalar(const double* d, const double* value, std::size_t n, double lw,
                    double* out) {
    for (std::size_t k = 0; k < n; ++k) out[k] = value[k] * TransformWeight(d[k], lw);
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
    ProductsScalar(d + k, value + k, n - k, lw, out + k);
}

bool HaveAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
const bool g_haveAvx2 = HaveAvx2();
#endif

std::atomic<bool> g_vectorAllowed{true};

}  // namespace

const Exp2Table g_exp2Table = MakeTable();

bool TransformHasAvx2() {
#if ORTAX_HAVE_AVX2_PATH
    return g_haveAvx2 && g_vectorAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void TransformAllowVectorPath(bool bAllow) { g_vectorAllowed = bAllow; }

void TransformWeightProducts(const double* d, const double* value, std::size_t n, double lw,
                             double* out) {
#if ORTAX_HAVE_AVX2_PATH
    if (TransformHasAvx2()) return ProductsAvx2(d, value, n, lw, out);
#endif
    ProductsScalar(d, value, n, lw, out);
}
