// Small images and a host for the job tests.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/memory_job_host.h"
#include "jobs/transform_job.h"

// Palette whose entry k is (k, k, k) for k < n, so a grey level is its own stored value.
inline CPalette IdentityGreyPalette(int n) {
    std::vector<PALETTEENTRY> e(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        e[i].peRed = e[i].peGreen = e[i].peBlue = static_cast<BYTE>(i);
    return CPalette(std::move(e));
}

// An image with an identity grey palette (1, 4, 8 bits) or true colour, filled by level(x, y).
inline CDibPtr GreyImage(int nBits, int w, int h, const std::function<int(int, int)>& level) {
    CDibPtr dib;
    if (nBits <= 8) {
        const CPalette pal = IdentityGreyPalette(1 << nBits);
        dib = CDib::CreateDib({w, h}, static_cast<WORD>(nBits), &pal);
    } else {
        dib = CDib::CreateDib({w, h}, static_cast<WORD>(nBits));
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const BYTE g = static_cast<BYTE>(level(x, y));
            dib->SetPixelColor({x, y}, RGB(g, g, g));
        }
    }
    return dib;
}

inline CDibPtr CopyOf(const CDib& dib) {
    CDibPtr c = CDib::CloneDib(dib.GetSize(), &dib);
    c->Blt(0, 0, const_cast<CDib*>(&dib));
    return c;
}

inline std::vector<DWORD> Stored(const CDib& dib) {
    std::vector<DWORD> v;
    for (int x = 0; x < dib.GetWidth(); ++x)
        for (int y = 0; y < dib.GetHeight(); ++y)
            v.push_back(dib.GetPixel({x, y}));
    return v;
}

inline int Grey(const CDib& dib, int x, int y) {
    return GetRValue(dib.GetPixelColor({x, y}));
}

// A host whose original and result are both copies of one image.
inline void Load(CMemoryJobHost& host, const CDib& image) {
    host.m_pDibOriginal = CopyOf(image);
    host.m_pDibResult = CopyOf(image);
}

// Records the progress calls as "R<upper>" and positions; can press STOP at one of them.
class RecordingProgress : public ITransformProgress {
public:
    explicit RecordingProgress(std::atomic<int>* pStop = nullptr) : m_pStop(pStop) {}
    void SetRange(int nLower, int nUpper) override {
        m_range = {nLower, nUpper};
        ++m_nRangeCalls;
        if (m_bStopAtRange && m_pStop) m_pStop->store(2);
    }
    void SetPos(int nPos) override {
        m_positions.push_back(nPos);
        if (m_pStop && static_cast<int>(m_positions.size()) == m_nStopAtCall) m_pStop->store(2);
    }
    void StopAtRange() { m_bStopAtRange = true; }
    // STOP from inside the k-th SetPos call (1 = the first).
    void StopAtCall(int k) { m_nStopAtCall = k; }

    std::pair<int, int> m_range{-1, -1};
    int m_nRangeCalls = 0;
    std::vector<int> m_positions;

private:
    std::atomic<int>* m_pStop;
    bool m_bStopAtRange = false;
    int m_nStopAtCall = -1;
};
