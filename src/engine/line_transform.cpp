// The line transform, fast and exact: the same sums in the same order as scanning every sample
// and every grid point, but each visited only where it can count.
#include "line_transform.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "column_scheduler.h"

namespace {

constexpr double kOneThird = 0.3333333333333333;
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

int ColorSum(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

// Reads the original once, in parallel over bands of columns (reads of an image are safe from
// several threads).
template <class Fill>
void ReadColumnsParallel(int W, int nThreads, Fill fill) {
    const int nBands = std::max(1, std::min(nThreads, W));
    std::vector<std::thread> threads;
    auto band = [&](int b) {
        const int x0 = static_cast<int>(static_cast<std::int64_t>(W) * b / nBands);
        const int x1 = static_cast<int>(static_cast<std::int64_t>(W) * (b + 1) / nBands);
        for (int x = x0; x < x1; ++x) fill(x);
    };
    int b = 1;
    try {
        for (; b < nBands; ++b) threads.emplace_back(band, b);
    } catch (const std::system_error&) {
    }
    for (int rest = b; rest < nBands; ++rest) band(rest);
    band(0);
    for (std::thread& t : threads) t.join();
}

// ---- Rough method ----

class RoughEngine {
public:
    RoughEngine(const Frame& f, double dStep) : m_f(f), m_dStep(dStep), m_rows(f.H + 1) {}

    // The colour sums of the (W + 1) x (H + 1) positions a walk can read, column by column;
    // the extra column and row are what a bounds-checked read gives there.
    void Load(const CDib& original, int nThreads) {
        m_sum.assign(static_cast<std::size_t>(m_f.W + 1) * m_rows, 0);
        const ColorReader reader(original);
        const auto outside = static_cast<std::uint16_t>(ColorSum(reader.Outside()));
        ReadColumnsParallel(m_f.W + 1, nThreads, [&](int x) {
            std::uint16_t* col = m_sum.data() + static_cast<std::size_t>(x) * m_rows;
            for (int y = 0; y < m_f.H; ++y)
                col[y] = x < m_f.W ? static_cast<std::uint16_t>(ColorSum(reader.At(x, y)))
                                   : outside;
            col[m_f.H] = outside;
        });
    }

    // Grey levels of column i into out[0 .. H); false when the stop word cut it short.
    bool Column(int i, BYTE* out, const std::atomic<int>& nStop) const {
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
            const std::int64_t nf = Walk<false>(p0x, p0y, Dx, Dy, sum, nStop, stopped);
            if (stopped) return false;
            const std::int64_t nb = Walk<true>(p0x, p0y, Dx, Dy, sum, nStop, stopped);
            if (stopped) return false;
            if (nf == 1 && nb == 1) {
                out[j] = 0;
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
        return m_sum[static_cast<std::size_t>(static_cast<int>(u)) * m_rows +
                     static_cast<std::size_t>(static_cast<int>(v))];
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
                for (int k = 0; k < kBlock; ++k) s += Read(us[k], vs[k]);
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

    const Frame& m_f;
    double m_dStep;
    std::size_t m_rows;
    std::vector<std::uint16_t> m_sum;
};

// ---- High-precision method ----

class PreciseEngine {
public:
    PreciseEngine(const Frame& f, double dStep, double dLineWidth)
        : m_f(f), m_lw(dLineWidth) {
        // A step beyond the image leaves one grid point per axis whatever its size.
        m_tstep = std::min(TransformGridStep(dStep), std::max(f.W, f.H) + 1);
        m_nx = f.W > 2 ? (f.W - 3) / m_tstep + 1 : 0;
        m_ny = f.H > 2 ? (f.H - 3) / m_tstep + 1 : 0;
    }

    int GridColumns() const { return m_nx; }
    int GridRows() const { return m_ny; }

    // L - red of every grid point, grid column by grid column.
    void Load(const CDib& original, int nThreads) {
        m_value.assign(static_cast<std::size_t>(m_nx) * m_ny, 0);
        const ColorReader reader(original);
        ReadColumnsParallel(m_nx, nThreads, [&](int kx) {
            const int x = 1 + kx * m_tstep;
            std::int16_t* col = m_value.data() + static_cast<std::size_t>(kx) * m_ny;
            for (int ky = 0; ky < m_ny; ++ky)
                col[ky] = static_cast<std::int16_t>(m_f.L - GetRValue(reader.At(x, 1 + ky * m_tstep)));
        });
    }

    struct Scratch {
        std::vector<double> cx, by;
    };

    // First-pass values of column i into out[0 .. H); false when the stop word cut it short.
    bool Column(int i, double* out, Scratch& s, const std::atomic<int>& nStop) const {
        const double theta = m_f.Theta(i);
        const double ct = std::cos(theta);
        const double phi = m_f.alpha + theta;
        const double sp = std::sin(phi), cp = std::cos(phi);
        s.cx.resize(static_cast<std::size_t>(m_nx));
        s.by.resize(static_cast<std::size_t>(m_ny));
        double maxCx = 0.0, maxBy = 0.0;
        for (int kx = 0; kx < m_nx; ++kx) {
            s.cx[kx] = (1 + kx * m_tstep - m_f.ox) * sp;
            maxCx = std::max(maxCx, std::fabs(s.cx[kx]));
        }
        for (int ky = 0; ky < m_ny; ++ky) {
            s.by[ky] = (1 + ky * m_tstep - m_f.oy) * cp;
            maxBy = std::max(maxBy, std::fabs(s.by[ky]));
        }
        const double acp = std::fabs(cp);
        const double invcp = 1.0 / cp;
        const double lw = m_lw;
        const double yGridLast = 1.0 + static_cast<double>(m_ny - 1) * m_tstep;

        for (int j = 0; j < m_f.H; ++j) {
            if (nStop.load(std::memory_order_relaxed)) return false;
            const double r = j - m_f.oy;
            const double rho = m_f.nMode == 0 ? r * ct : r;
            int n = 0;
            double S = 0.0;
            if (lw > 0 && m_ny > 0) {
                // Bound on the rounding of the exact distance against the straight line
                // through the same rounded terms, far above its real size.
                const double err = 1e-12 * (1.0 + maxCx + maxBy + std::fabs(rho));
                const double reach = lw + err;
                for (int kx = 0; kx < m_nx; ++kx) {
                    const double c = s.cx[kx];
                    int k0, k1;
                    if (!Band(c + rho, reach, acp, invcp, yGridLast, k0, k1)) continue;
                    const std::int16_t* col = m_value.data() + static_cast<std::size_t>(kx) * m_ny;
                    for (int ky = k0; ky <= k1; ++ky) {
                        const double d = std::fabs(c - s.by[ky] + rho);
                        if (d < lw) {
                            ++n;
                            S = S + col[ky] * TransformWeight(d, lw);
                        }
                    }
                }
            }
            out[j] = n > 0 ? S / n : 0.0;
        }
        return true;
    }

private:
    // Grid rows k0..k1 that can lie within reach of the line at this grid column, where the
    // line's offset there is cr - (y - oy) * cp. False when there are none.
    bool Band(double cr, double reach, double acp, double invcp, double yGridLast, int& k0,
              int& k1) const {
        const double span = yGridLast + std::fabs(static_cast<double>(m_f.oy)) + 1.0;
        double lo, hi;
        const double yc = m_f.oy + cr * invcp;
        const double half = reach / acp;
        if (acp * span <= reach || !std::isfinite(yc) || !std::isfinite(half)) {
            // So nearly parallel to the grid column that the offset hardly changes along it.
            if (std::fabs(cr) >= reach + acp * span) return false;
            lo = 1.0;
            hi = yGridLast;
        } else {
            const double slack = 1.0 + 1e-9 * (std::fabs(yc) + std::fabs(half));
            lo = yc - half - slack;
            hi = yc + half + slack;
            if (hi < 1.0 || lo > yGridLast) return false;
            lo = std::max(lo, 1.0);
            hi = std::min(hi, yGridLast);
        }
        k0 = static_cast<int>(std::ceil((lo - 1.0) / m_tstep));
        k1 = static_cast<int>(std::floor((hi - 1.0) / m_tstep));
        k0 = std::max(k0, 0);
        k1 = std::min(k1, m_ny - 1);
        return k0 <= k1;
    }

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
    if (original.IsEmpty() || result.IsEmpty() || original.GetWidth() <= 0 ||
        original.GetHeight() <= 0)
        return Refuse("there is no image to transform");
    if (!std::isfinite(params.m_dStep) || !std::isfinite(params.m_dLineWidth))
        return Refuse("the step and the line width must be finite numbers");
    const std::int64_t dx = static_cast<std::int64_t>(ptAxis.x) - ptOrigin.x;
    const std::int64_t dy = static_cast<std::int64_t>(ptAxis.y) - ptOrigin.y;
    if (dx == 0 && dy == 0)
        return Refuse("the origin point and the axis point are the same pixel, so the X axis "
                      "has no direction");
    if (dx * dx + dy * dy > INT_MAX)
        return Refuse("the origin point and the axis point are too far apart");
    for (const int c : {ptOrigin.x, ptOrigin.y, ptAxis.x, ptAxis.y})
        if (c < -kMaxCoordinate || c > kMaxCoordinate)
            return Refuse("the coordinates of the points must lie between -" +
                          std::to_string(kMaxCoordinate) + " and " +
                          std::to_string(kMaxCoordinate));
    const bool bPrecise = params.m_bHighPrecision != 0;
    if (!bPrecise && params.m_dStep == 0.0)
        return Refuse("the step is 0, so the rough method would never move along a line");

    Frame f;
    f.W = original.GetWidth();
    f.H = original.GetHeight();
    f.L = TransformMaxLevel(result.GetBitCount());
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

    if (nThreads <= 0) nThreads = static_cast<int>(std::thread::hardware_concurrency());
    nThreads = std::clamp(nThreads, 1, f.W);
    const int nWindow = 4 * nThreads;
    const std::size_t H = static_cast<std::size_t>(f.H);

    try {
        ResultWriter writer(result);
        if (!bPrecise) {
            RoughEngine engine(f, params.m_dStep);
            engine.Load(original, nThreads);
            std::vector<BYTE> slots(static_cast<std::size_t>(nWindow) * H);
            RunColumnsInOrder(
                f.W, nThreads, nWindow, nStop, pProgress,
                [&](int, int i, int slot) {
                    return engine.Column(i, slots.data() + slot * H, nStop);
                },
                [&](int i, int slot) {
                    const BYTE* g = slots.data() + slot * H;
                    for (int j = 0; j < f.H; ++j) writer.Put(i, j, g[j]);
                });
            return Finish(nStop);
        }

        PreciseEngine engine(f, params.m_dStep, params.m_dLineWidth);
        engine.Load(original, nThreads);
        auto acc = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(f.W) * H);
        std::vector<PreciseEngine::Scratch> scratch(static_cast<std::size_t>(nThreads));
        const int nReached = RunColumnsInOrder(
            f.W, nThreads, nWindow, nStop, pProgress,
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
        const double L = f.L;
        for (int i = 0; i < f.W; ++i) {
            const double* col = acc.get() + i * H;
            for (int j = 0; j < f.H; ++j) {
                BYTE g = 0;
                if (i > 0 && i < f.W - 1 && j > 0 && j < f.H - 1 && i < nReached && mx != mn)
                    g = static_cast<BYTE>(static_cast<int>((col[j] - mn) * L / (mx - mn)));
                writer.Put(i, j, g);
            }
        }
        return Finish(nStop);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the transform", nStop.load());
    }
}
