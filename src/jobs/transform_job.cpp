/*
 * Runs one image job against an IJobHost: transform, copy, invert, power, profiles or the extreme
 * search. Constructing a CTransformJob clears the host's stop word, Run does the work on the
 * host's images, and RunEndCalls afterwards makes the view calls that the work only noted in two
 * flags. Jobs that write the result image discard the profiles, which were computed from its
 * former pixels. The profile job fills them anew, and the extreme search leaves only a marker.
 * Progress goes through SetRange and SetPos, which do nothing without a progress object.
 */
#include "jobs/transform_job.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "jobs/extreme_readout.h"
#include "platform/format.h"

// The returned rectangle excludes its right and bottom edges. On a 100 x 80 image,
// (90,10)-(120,200) becomes (90,10)-(100,80). A range from x = 150 to 180 lies outside and
// collapses to left = right = 150, so loops over it do not run.
CRect ProcessingRect(const CRect& rcRange, const CSize& size) {
    if (rcRange.left < 0) return CRect(0, 0, size.cx, size.cy);
    CRect rc = rcRange;
    // A range may have its right edge left of its left one. Swapping them can bring a negative
    // value to the left, so left is checked again below although it was tested above.
    rc.NormalizeRect();
    // Cut to the image so that no loop reads or writes past the image or a profile array.
    if (rc.left < 0) rc.left = 0;
    if (rc.top < 0) rc.top = 0;
    if (rc.right > size.cx) rc.right = size.cx;
    if (rc.bottom > size.cy) rc.bottom = size.cy;
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// The range and the method show only in the extreme search's caption, bHighPrecision only in the
// transform's. An unknown job gives an empty string.
std::string FormatJobCaption(int nJob, const std::string& strTitle, int bHighPrecision,
                             const CRect& rcRange, int nProfileMethod) {
    const char* title = strTitle.c_str();
    switch (nJob) {
        case JOB_TRANSFORM:
            return FormatText("[ %s ] を%s変換中", title,
                              bHighPrecision == 0 ? "ラフ（高速）" : "高精度");
        case JOB_PROFILE:
            return FormatText("[ %s ] の投影プロファイルを計算中", title);
        case JOB_INVERT:
            return FormatText("[ %s ] をポジネガ反転中", title);
        case JOB_COPY:
            return FormatText("[ %s ] をそのままコピー中", title);
        case JOB_POWER:
            return FormatText("[ %s ] を n 乗処理中", title);
        case JOB_EXTREME:
            return FormatText("範囲 (%d,%d)-(%d,%d) の%s極点算出中", rcRange.left, rcRange.top,
                              rcRange.right, rcRange.bottom,
                              nProfileMethod == PROFILE_SUM   ? "Sum"
                              : nProfileMethod == PROFILE_MIN ? "Min"
                                                              : "Max");
        default:
            return std::string();
    }
}

// pHost must not be null, since its stop word is fetched here, and it must outlive the job.
// pProgress may be null.
CTransformJob::CTransformJob(IJobHost* pHost, ITransformProgress* pProgress, int nThreads)
    : m_pHost(pHost),
      m_pProgress(pProgress),
      m_pnStop(&pHost->GetStopWord()),
      m_nThreads(nThreads) {
    // A stop left over from an earlier job would end this one at once. A stop requested before
    // this point is therefore dropped.
    m_pnStop->store(0);
}

void CTransformJob::SetRange(int nUpper) {
    if (m_pProgress) m_pProgress->SetRange(0, nUpper);
}

void CTransformJob::SetPos(int nPos) {
    if (m_pProgress) m_pProgress->SetPos(nPos);
}

void CTransformJob::Run(int nJob) {
    switch (nJob) {
        case JOB_PROFILE:
            DoProfile();
            break;
        case JOB_INVERT:
            DoInvert();
            break;
        case JOB_COPY:
            DoCopy();
            break;
        case JOB_POWER:
            DoPower();
            break;
        case JOB_EXTREME:
            DoExtreme();
            break;
        // Any code not listed above runs the transform, not only JOB_TRANSFORM.
        default:
            DoTransform();
            break;
    }
}

void CTransformJob::RunEndCalls() {
    // Each flag is lowered before its call, so calling this a second time does nothing.
    if (m_bClearProfileStrips) {
        m_bClearProfileStrips = false;
        m_pHost->ClearProfileStrips();
    }
    if (m_bShowExtreme) {
        m_bShowExtreme = false;
        m_pHost->ShowExtreme();
    }
}

void CTransformJob::DiscardProfiles() {
    // The storage is freed at once, but the view's own clearing is only noted here, because it has
    // to happen on the view's thread in RunEndCalls.
    m_pHost->FreeProfiles();
    m_bClearProfileStrips = true;
}

// Returns the stop word, not success: a refusal for a missing image is told by m_transform alone.
// The profiles are discarded on that path too.
int CTransformJob::DoTransform() {
    CDib* pOriginal = m_pHost->GetDib('1');
    CDib* pResult = m_pHost->GetDib('2');
    if (pOriginal && pResult) {
        m_transform =
            RunLineTransform(*pOriginal, *pResult, m_pHost->GetOrigin(), m_pHost->GetAxis(),
                             m_pHost->GetTransformParams(), *m_pnStop, m_pProgress, m_nThreads);
    } else {
        m_transform.status = TransformStatus::kRefused;
        m_transform.message = "no original or result image";
    }
    DiscardProfiles();
    return m_pnStop->load();
}

void CTransformJob::DoCopy() {
    SetRange(3);
    SetPos(1);
    CDib* pOriginal = m_pHost->GetDib('1');
    CDib* pResult = m_pHost->GetDib('2');
    SetPos(2);
    if (pOriginal && pResult) {
        // A low-bit original's result is the 8-bit grey image, which Blt would refuse: its
        // colours are copied instead, each as the nearest grey.
        if (pOriginal->GetBitCount() == pResult->GetBitCount()) {
            pResult->Blt(0, 0, pOriginal);
        } else {
            // Only the area common to both images is copied; a larger result keeps its other
            // pixels.
            const int w = std::min(pOriginal->GetWidth(), pResult->GetWidth());
            const int h = std::min(pOriginal->GetHeight(), pResult->GetHeight());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    pResult->SetPixelColorDirect({x, y}, pOriginal->GetPixelColorDirect({x, y}));
        }
    }
    SetPos(3);
    DiscardProfiles();
}

void CTransformJob::DoInvert() {
    CDib* pResult = m_pHost->GetDib('2');
    if (!pResult) {
        DiscardProfiles();
        return;
    }
    const int W = pResult->GetWidth();
    // Each channel is mirrored about the image's top level: where that is 255, a channel of 200
    // becomes 55.
    const BYTE L8 = static_cast<BYTE>(TransformMaxLevel(pResult->GetBitCount()));
    const CRect rc = ProcessingRect(m_pHost->GetRange(), pResult->GetSize());
    SetRange(W);
    for (int x = rc.left; x < rc.right; ++x) {
        if (Stopped()) break;
        SetPos(x);
        // Carries a stop out of the inner loop, whose break leaves only the current column. The
        // columns inverted so far stay inverted.
        bool bStop = false;
        for (int y = rc.top; y < rc.bottom; ++y) {
            if (Stopped()) {
                bStop = true;
                break;
            }
            const COLORREF cr = pResult->GetPixelColor({x, y});
            pResult->SetPixelColor({x, y}, RGB(static_cast<BYTE>(L8 - GetRValue(cr)),
                                               static_cast<BYTE>(L8 - GetGValue(cr)),
                                               static_cast<BYTE>(L8 - GetBValue(cr))));
        }
        if (bStop) break;
    }
    DiscardProfiles();
}

// Stretches the range's pixel values to 0..1, raises them to the power n and scales them to the
// top level L, writing grey. With values from 50 to 250, n = 2 and L = 255, a pixel of 150 gives t
// = 0.5, p = 0.25 and a level of 63.75, which is cut to 63.
void CTransformJob::DoPower() {
    CDib* pResult = m_pHost->GetDib('2');
    if (!pResult) {
        DiscardProfiles();
        return;
    }
    const int W = pResult->GetWidth();
    const int L = TransformMaxLevel(pResult->GetBitCount());
    const double n = m_pHost->GetPowerN();
    const CRect rc = ProcessingRect(m_pHost->GetRange(), pResult->GetSize());
    // Two passes over the columns: the first finds the extremes and the second, which reports from
    // W on, writes the pixels.
    SetRange(2 * W);

    // No per-pixel buffer: pass 2 reads each pixel before it writes it, so it sees the values
    // of pass 1, and a large image needs no second copy.
    double vmin = 0.0, vmax = 0.0;
    // Makes the first pixel set both extremes; otherwise the initial 0 would stand as the minimum
    // of a range that holds no 0.
    bool bFirst = true;
    for (int x = rc.left; x < rc.right; ++x) {
        SetPos(x);
        for (int y = rc.top; y < rc.bottom; ++y) {
            const double v = PixelValue(pResult->GetPixelColor({x, y}));
            if (bFirst || v < vmin) vmin = v;
            if (bFirst || v > vmax) vmax = v;
            bFirst = false;
        }
    }

    for (int x = rc.left; x < rc.right; ++x) {
        SetPos(W + x);
        for (int y = rc.top; y < rc.bottom; ++y) {
            const double v = PixelValue(pResult->GetPixelColor({x, y}));
            int g = 0;
            // A range of one single value has nothing to stretch and would divide by zero; its
            // pixels all become 0.
            if (vmax != vmin) {
                // The darkest pixels have t = 0 and stay 0 whatever n is, since ln 0 is not
                // finite.
                const double t = (v - vmin) / (vmax - vmin);
                // 1^n is 1 even where n * ln 1 is not a number (an infinite n).
                const double p = t > 0.0 ? (t == 1.0 ? 1.0 : std::exp(n * std::log(t))) : 0.0;
                const double level = L * p;
                // A large or infinite power (n < 0) is limited to L before it becomes an int;
                // a NaN exponent gives no level at all.
                if (level >= L)
                    g = L;
                else if (level > 0.0)
                    g = static_cast<int>(level);
            }
            pResult->SetPixelColor(
                {x, y}, RGB(static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g)));
        }
    }
    DiscardProfiles();
}

namespace {

// Value of one column or row: sum, minimum or maximum of the pixel sums (R + G + B).
struct LineStats {
    std::int64_t sumR = 0, sumG = 0, sumB = 0;
    int nMin = 0, nMax = 0;
    // False until the first pixel, which then sets both extremes. A line without pixels has the
    // value 0 under each method.
    bool bAny = false;

    void Add(COLORREF cr) {
        const int r = GetRValue(cr), g = GetGValue(cr), b = GetBValue(cr);
        sumR += r;
        sumG += g;
        sumB += b;
        const int s = r + g + b;
        if (!bAny || s < nMin) nMin = s;
        if (!bAny || s > nMax) nMax = s;
        bAny = true;
    }
    // The sum adds up all channels of the line, while minimum and maximum are those of a single
    // pixel's R + G + B, so they lie between 0 and 765.
    std::int64_t Value(int nMethod) const {
        switch (nMethod) {
            case PROFILE_SUM:
                return sumR + sumG + sumB;
            case PROFILE_MIN:
                return nMin;
            case PROFILE_MAX:
                return nMax;
            default:
                return 0;
        }
    }
};

// Extremes of the profile entries inside the rectangle's span.
struct ProfileRange {
    std::int64_t pmin = 0, pmax = 0;
    bool bAny = false;

    void Add(std::int64_t p) {
        if (!bAny || p < pmin) pmin = p;
        if (!bAny || p > pmax) pmax = p;
        bAny = true;
    }
    // Bar of entry p: grey level and length. An empty or flat profile draws nothing.
    bool Bar(std::int64_t p, int* pGray, double* pLength) const {
        // The outputs are untouched on this return, which also avoids dividing by zero.
        if (!bAny || pmax == pmin) return false;
        // With entries from 100 to 300, an entry of 200 gives r = 0.5, grey 127 and length 32. The
        // smallest entry has length 0 and gets no bar. Entries outside the processed range are
        // still 0, never above pmin, so they get none either.
        const double r = static_cast<double>(p - pmin) / static_cast<double>(pmax - pmin);
        *pGray = static_cast<int>(255 * r);
        *pLength = 64 * r;
        return *pLength > 0;
    }
};

}  // namespace

void CTransformJob::DoProfile() {
    // This replaces the strips and arrays, so it must run before their pointers are fetched below;
    // pointers taken earlier would refer to freed storage.
    if (!m_pHost->CreateProfiles()) return;
    CDib* pResult = m_pHost->GetDib('2');
    CDib* pStripX = m_pHost->GetDib('X');
    CDib* pStripY = m_pHost->GetDib('Y');
    std::int64_t* pnX = m_pHost->GetProfileX();
    std::int64_t* pnY = m_pHost->GetProfileY();
    if (!pResult || !pStripX || !pStripY || !pnX || !pnY) return;
    const int W = pResult->GetWidth(), H = pResult->GetHeight();
    // The arrays follow the strips' sizes; a result of another size would overrun them.
    if (pStripX->GetWidth() != W || pStripY->GetHeight() != H) return;

    const int nMethod = m_pHost->GetProfileMethod();
    const CRect rc = ProcessingRect(m_pHost->GetRange(), pResult->GetSize());
    const int dx = rc.Width(), dy = rc.Height();
    // One step for each column measured, X bar, row measured and Y bar. The stages run in the
    // order dx, W, dy, H, and each adds the lengths of those before it to its position.
    SetRange(W + H + dx + dy);

    // Once STOP is seen, every later stage ends at once.
    bool bStop = false;
    auto stop = [&] { return bStop || (bStop = Stopped()); };

    // Bars are scaled by the smallest and largest entry, so the whole range has to be measured
    // before the first bar is drawn.
    ProfileRange rangeX;
    for (int x = rc.left; x < rc.right; ++x) {
        if (stop()) break;
        SetPos(x - rc.left);
        LineStats col;
        for (int y = rc.top; y < rc.bottom; ++y)
            col.Add(pResult->GetPixelColor({x, y}));
        // Entries are indexed by image column, not by position in the range; columns outside the
        // range keep their 0.
        pnX[x] = col.Value(nMethod);
        rangeX.Add(pnX[x]);
    }

    for (int i = 0; i < W; ++i) {
        if (stop()) break;
        SetPos(dx + i);
        int g = 0;
        double h = 0;
        if (!rangeX.Bar(pnX[i], &g, &h)) continue;
        const COLORREF cr = RGB(static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g));
        // Bars grow upwards from the strip's bottom row, 63. A fractional length is rounded up:
        // 32.5 draws 33 pixels. The longest, 64, ends exactly at row 0.
        for (int j = 0; j < h; ++j)
            pStripX->SetPixelColor({i, 63 - j}, cr);
    }

    ProfileRange rangeY;
    for (int y = rc.top; y < rc.bottom; ++y) {
        if (stop()) break;
        SetPos(dx + W + (y - rc.top));
        LineStats row;
        for (int x = rc.left; x < rc.right; ++x)
            row.Add(pResult->GetPixelColor({x, y}));
        pnY[y] = row.Value(nMethod);
        rangeY.Add(pnY[y]);
    }

    for (int i = 0; i < H; ++i) {
        if (stop()) break;
        SetPos(dx + dy + W + i);
        int g = 0;
        double h = 0;
        if (!rangeY.Bar(pnY[i], &g, &h)) continue;
        const COLORREF cr = RGB(static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g));
        // These bars grow leftwards from the strip's right edge, column 63.
        for (int j = 0; j < h; ++j)
            pStripY->SetPixelColor({63 - j, i}, cr);
    }
}

// Finds the marker for the chosen method: for the sum, the centre of gravity weighted by pixel
// value; for minimum and maximum, the first such pixel. The search goes down each column, from
// left to right, and a tie does not replace the earlier pixel.
void CTransformJob::DoExtreme() {
    CDib* pResult = m_pHost->GetDib('2');
    CPoint pt(-1, -1);
    if (pResult) {
        const CRect rc = ProcessingRect(m_pHost->GetRange(), pResult->GetSize());
        SetRange(rc.Width() + rc.Height());
        // Pixels whose line misses the original carry no measurement (their level is the
        // outside's): they take no part, where the frame tells which they are.
        const CDib* pOriginal = m_pHost->GetDib('1');
        CPoint ptOrigin, ptAxis;
        int nMode = 0;
        m_pHost->GetResultFrame(&ptOrigin, &ptAxis, &nMode);
        const ResultLineCover cover(ptOrigin, ptAxis, nMode,
                                    (pOriginal ? pOriginal : pResult)->GetSize());
        bool bSkipped = false;
        double T = 0.0;
        // 64 bits: x * v summed over a large bright range passes 2^31.
        std::int64_t Sx = 0, Sy = 0;
        double vmin = 0.0, vmax = 0.0;
        CPoint ptMin(-1, -1), ptMax(-1, -1);
        bool bAny = false;
        for (int x = rc.left; x < rc.right; ++x) {
            if (Stopped()) break;
            SetPos(x - rc.left);
            // The bounds depend on the column alone, so they are computed once here instead of for
            // each row.
            const ResultLineCover::Column column =
                cover.Known() ? cover.ColumnAt(x) : ResultLineCover::Column{};
            for (int y = rc.top; y < rc.bottom; ++y) {
                // This form of Meets does not test Known itself. Without the test, an unknown
                // frame's default bounds of 0 to 0 would reject nearly every row.
                if (cover.Known() && !cover.Meets(column, y)) {
                    bSkipped = true;
                    continue;
                }
                const double v = PixelValue(pResult->GetPixelColor({x, y}));
                T += v;
                Sx += static_cast<std::int64_t>(x * v);
                Sy += static_cast<std::int64_t>(y * v);
                if (!bAny) {
                    vmin = vmax = v;
                    ptMin = ptMax = CPoint(x, y);
                    bAny = true;
                } else {
                    if (v < vmin) {
                        vmin = v;
                        ptMin = CPoint(x, y);
                    }
                    if (v > vmax) {
                        vmax = v;
                        ptMax = CPoint(x, y);
                    }
                }
            }
        }
        if (bAny) {
            switch (m_pHost->GetProfileMethod()) {
                case PROFILE_SUM:
                    // With a total of zero there is no centre to divide out, and the marker goes
                    // to the image's corner. Otherwise values 10 at x = 2 and 30 at x = 6 give Sx
                    // = 200 and T = 40, so x = 5.
                    if (T == 0.0)
                        pt = CPoint(0, 0);
                    else
                        pt = CPoint(static_cast<int>(static_cast<double>(Sx) / T),
                                    static_cast<int>(static_cast<double>(Sy) / T));
                    break;
                case PROFILE_MIN:
                    pt = ptMin;
                    break;
                case PROFILE_MAX:
                    pt = ptMax;
                    break;
                // An unknown method leaves the marker unset at (-1, -1).
                default:
                    break;
            }
        } else if (bSkipped && !Stopped()) {
            pt = kExtremeNoMeasurement;
        }
    }
    // Set on every path, a missing result included, so a marker from an earlier search does not
    // survive.
    m_pHost->SetExtreme(pt);
    m_bShowExtreme = true;
}

// Does both halves on the calling thread. The end calls have to follow Run, which raises the flags
// they act on.
void RunJobHeadless(IJobHost& host, int nJob, ITransformProgress* pProgress, int nThreads) {
    CTransformJob job(&host, pProgress, nThreads);
    job.Run(nJob);
    job.RunEndCalls();
}
