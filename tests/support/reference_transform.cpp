/*
 * Measures how dark a picture is along straight lines: a result column stands for an angle, a row
 * for a signed offset from the origin, and the grey written there is the reading.
 * ReferenceTransform derives the shared Setup from the two frame points and the result's depth,
 * then runs one of two methods. RoughMethod walks along each line and writes its pixel at once.
 * PreciseMethod weighs grid points near the line and writes only at the end, since it scales by
 * the extremes of all cells. Both poll nStop, which onColumn may set.
 */
#include "reference_transform.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/transform_weight.h"

namespace {

struct Setup {
    int W, H, L, ox, oy, nMode;
    double pi, alpha;
};

void RoughMethod(const CDib& original, CDib& result, const Setup& s, double dStep,
                 std::atomic<int>& nStop, const std::function<void(int)>& onColumn) {
    const double ca = std::cos(s.alpha), sa = std::sin(s.alpha);
    for (int i = 0; i < s.W && nStop == 0; ++i) {
        if (onColumn) onColumn(i);
        for (int j = 0; j < s.H && nStop == 0; ++j) {
            // With W = 100, theta falls from pi / 2 at column 0 through 0 at column 50 to -0.49 pi
            // at column 99.
            const double theta = -s.pi * (i - s.W / 2) / s.W;
            const double r = j - s.oy;
            double p0x, p0y;
            // Mode 0 measures r along the frame's second axis; otherwise the walk starts at the
            // foot of the perpendicular of length r.
            if (s.nMode == 0) {
                p0x = 0.0;
                p0y = r;
            } else {
                p0x = r * -std::sin(theta);
                p0y = r * std::cos(theta);
            }
            const double Dx = dStep * std::cos(theta), Dy = dStep * std::sin(theta);
            std::int64_t sumR = 0, sumG = 0, sumB = 0;
            std::int64_t counts[2] = {0, 0};
            for (int dir = 0; dir < 2; ++dir) {
                // Only leaving the picture or a stop ends the walk, so dStep must not be 0.
                for (std::int64_t t = 0;; ++t) {
                    const double X = dir == 0 ? p0x + t * Dx : p0x - t * Dx;
                    const double Y = dir == 0 ? p0y + t * Dy : p0y - t * Dy;
                    const double u = s.ox + X * ca - Y * sa;
                    const double v = s.oy + X * sa + Y * ca;
                    // Counted before the bounds test, so each count includes the sample that left
                    // the picture; the start counts in both directions.
                    ++counts[dir];
                    // Both ends are inclusive: u = W asks for the column after the last, and what
                    // GetPixelColor returns there joins the sums.
                    if (!(0 <= u && u <= s.W && 0 <= v && v <= s.H)) break;
                    const COLORREF c =
                        original.GetPixelColor({static_cast<int>(u), static_cast<int>(v)});
                    sumR += GetRValue(c);
                    sumG += GetGValue(c);
                    sumB += GetBValue(c);
                    if (nStop != 0) break;
                }
            }
            const std::int64_t nf = counts[0], nb = counts[1];
            int g = 0;
            if (!(nf == 1 && nb == 1)) {
                // An all-white line with 10 samples each way gives 5100 / 22, so m = 231 and, with
                // L = 255, g = 24 rather than 0.
                const int m = static_cast<int>(
                    (static_cast<double>(sumR + sumG + sumB) * 0.3333333333333333) /
                    static_cast<double>(nf + nb));
                g = ((s.L - m) % 256 + 256) % 256;
            }
            const BYTE b = static_cast<BYTE>(g);
            result.SetPixelColor({i, j}, RGB(b, b, b));
        }
    }
}

void PreciseMethod(const CDib& original, CDib& result, const Setup& s, double dStep,
                   double dLineWidth, std::atomic<int>& nStop,
                   const std::function<void(int)>& onColumn) {
    // A step of 30 gives a grid spacing of 12; up to 25 every inner point is visited.
    const int tstep = dStep > 25 ? 2 * static_cast<int>(dStep - 24) : 1;
    const double LW = dLineWidth;
    std::vector<double> A(static_cast<std::size_t>(s.W) * s.H, 0.0);
    std::vector<char> reached(A.size(), 0);
    for (int i = 0; i < s.W && nStop == 0; ++i) {
        if (onColumn) onColumn(i);
        for (int j = 0; j < s.H && nStop == 0; ++j) {
            const double theta = -s.pi * (i - s.W / 2) / s.W;
            double rho = j - s.oy;
            // Turns the offset along the second axis into the perpendicular distance that d needs.
            if (s.nMode == 0) rho = rho * std::cos(theta);
            const double phi = s.alpha + theta;
            int n = 0;
            double S = 0.0;
            for (int x = 1; x < s.W - 1; x += tstep) {
                for (int y = 1; y < s.H - 1; y += tstep) {
                    const double d =
                        std::fabs((x - s.ox) * std::sin(phi) - (y - s.oy) * std::cos(phi) + rho);
                    if (d < LW) {
                        n = n + 1;
                        const double w = TransformWeight(d, LW);
                        S = S + (s.L - GetRValue(original.GetPixelColor({x, y}))) * w;
                    }
                }
            }
            const std::size_t cell = static_cast<std::size_t>(i) * s.H + j;
            // Divides by the number of points, not by the sum of weights.
            A[cell] = n > 0 ? S / n : 0.0;
            reached[cell] = 1;
        }
    }
    bool any = false;
    double mn = 0, mx = 0;
    for (std::size_t c = 0; c < A.size(); ++c) {
        // Cells skipped by a stop must not pull the minimum to 0.
        if (!reached[c]) continue;
        if (!any || A[c] < mn) mn = A[c];
        if (!any || A[c] > mx) mx = A[c];
        any = true;
    }
    for (int i = 0; i < s.W; ++i) {
        for (int j = 0; j < s.H; ++j) {
            const std::size_t cell = static_cast<std::size_t>(i) * s.H + j;
            int g = 0;
            // Border cells are written as 0 yet still counted towards mn and mx; mx == mn would
            // divide by zero.
            if (i == 0 || i == s.W - 1 || j == 0 || j == s.H - 1 || !reached[cell] || mx == mn)
                g = 0;
            else
                g = static_cast<int>((A[cell] - mn) * s.L / (mx - mn)) % 256;
            const BYTE b = static_cast<BYTE>(g);
            result.SetPixelColor({i, j}, RGB(b, b, b));
        }
    }
}

}  // namespace

int ReferenceTransform(const CDib& original, CDib& result, const CPoint& ptOrigin,
                       const CPoint& ptAxis, const TransformParams& params, std::atomic<int>& nStop,
                       const std::function<void(int)>& onColumn) {
    Setup s;
    s.W = original.GetWidth();
    s.H = original.GetHeight();
    const int b = result.GetBitCount();
    // A 32-bit shift by 32 is undefined; 0 wraps to all ones below, giving L = 255.
    const std::uint32_t power = b >= 32 ? 0u : (1u << b);
    s.L = static_cast<int>((power - 1u) & 0xFF);
    s.ox = ptOrigin.x;
    s.oy = ptOrigin.y;
    s.nMode = params.nMode;
    s.pi = std::acos(-1.0);
    const int dx = ptAxis.x - ptOrigin.x, dy = ptAxis.y - ptOrigin.y;
    const double q = dy / std::sqrt(static_cast<double>(dx * dx + dy * dy));
    // asin covers only the right half-plane: an axis point straight left has q = 0 and needs alpha
    // = pi. The two points must differ.
    s.alpha = dx >= 0 ? std::asin(q) : s.pi - std::asin(q);
    if (params.bHighPrecision == 0)
        RoughMethod(original, result, s, params.dStep, nStop, onColumn);
    else
        PreciseMethod(original, result, s, params.dStep, params.dLineWidth, nStop, onColumn);
    return nStop;
}
