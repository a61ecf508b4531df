// What the transform's two methods share: the frame of a run, the reads of the original, the
// writes of the result and the bands of rows in parallel. Private to the engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/line_transform.h"
#include "engine/parallel_for.h"
#include "engine/transform_progress.h"
#include "image/dib.h"

namespace transform_detail {

// Columns written to the result at a time.
constexpr int kWriteBlock = 64;

// Everything a column needs, derived once per run (the frame itself is CheckFrame's and
// AxisDirection's, engine/frame_geometry.h).
struct RunSetup {
    int W = 0, H = 0, L = 0;
    int ox = 0, oy = 0;
    int nMode = 1;
    double ca = 0.0, sa = 0.0;  // cos and sin of the frame angle
    double alpha = 0.0;
    int nThreads = 1;
    // Columns may run this far ahead of the last committed one.
    int nWindow = 1;

    double Theta(int i) const { return TransformColumnAngle(i, W); }
};

// Maps grey levels to the result image's stored values once: for a palette image the
// nearest-colour search would otherwise run for every pixel.
class ResultWriter {
public:
    explicit ResultWriter(CDib& dib)
        : m_dib(dib), m_w(dib.GetWidth()), m_h(dib.GetHeight()), m_bits(dib.GetBitCount()) {
        for (int g = 0; g < 256; ++g) {
            const BYTE b = static_cast<BYTE>(g);
            m_value[g] = dib.ColorToPixel(RGB(b, b, b));
        }
    }
    void Put(int x, int y, BYTE g) {
        if (x < m_w && y < m_h) m_dib.SetPixelDirect({x, y}, m_value[g]);
    }
    // Pixels x0 .. x0 + n - 1 of row y, grey(k) giving pixel x0 + k: the bytes of 8-, 24- and
    // 32-bit rows written in place (the same bytes SetPixelDirect writes), without a call per
    // pixel; one thread at a time commits the rough method's result.
    template <class Grey>
    void PutRow(int y, int x0, int n, Grey grey) {
        if (y >= m_h || x0 >= m_w) return;
        n = std::min(n, m_w - x0);
        if (m_bits != 8 && m_bits != 24 && m_bits != 32) {
            for (int k = 0; k < n; ++k)
                m_dib.SetPixelDirect({x0 + k, y}, m_value[grey(k)]);
            return;
        }
        BYTE* p = m_dib.GetPixelAddress({x0, y});
        const int bytes = m_bits / 8;
        for (int k = 0; k < n; ++k, p += bytes) {
            const DWORD v = m_value[grey(k)];
            p[0] = static_cast<BYTE>(v);
            if (bytes == 1) continue;
            p[1] = static_cast<BYTE>(v >> 8);
            p[2] = static_cast<BYTE>(v >> 16);
            if (bytes == 4) p[3] = static_cast<BYTE>(v >> 24);
        }
    }

private:
    CDib& m_dib;
    int m_w, m_h, m_bits;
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

inline int ColorSum(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

using ::ParallelFor;

// The two methods, each writing the result as RunLineTransform describes; std::bad_alloc
// passes through to the caller, which has written nothing yet when it comes from the loading.
void RunRoughMethod(const RunSetup& f, const CDib& original, ResultWriter& writer, double dStep,
                    const std::atomic<int>& nStop, ITransformProgress* pProgress);
void RunPreciseMethod(const RunSetup& f, const CDib& original, ResultWriter& writer, double dStep,
                      double dLineWidth, const std::atomic<int>& nStop,
                      ITransformProgress* pProgress);
// The values before they become grey levels, column by column (column i at pColumns + i * H),
// as RunLineTransformValues describes them.
void RunRoughValues(const RunSetup& f, const CDib& original, double dStep, double* pColumns,
                    const std::atomic<int>& nStop, ITransformProgress* pProgress);
void RunPreciseValues(const RunSetup& f, const CDib& original, double dStep, double dLineWidth,
                      double* pColumns, const std::atomic<int>& nStop,
                      ITransformProgress* pProgress);

}  // namespace transform_detail
