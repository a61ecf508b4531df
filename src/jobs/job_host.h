// What a job needs of the document and the view, without naming either.
//
// The document implements the image slots, the settings and the profile storage; the view the
// range, the stop word, the marker and its two end calls. CMemoryJobHost serves tests and the
// command-line tool.
//
// Threads: a job calls everything here on its worker thread except ClearProfileStrips and
// ShowExtreme, which CTransformJob::RunEndCalls makes on the view's own thread once the job has
// returned. Only the stop word may change while a job runs; nothing here needs a lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/line_transform.h"
#include "image/dib.h"
#include "platform/wintypes.h"

class IJobHost {
public:
    virtual ~IJobHost() = default;

    // Image slots: '1' original, '2' result, 'X' and 'Y' profile strips ('_' and 'B' as the
    // document keeps them); null when the slot is empty.
    virtual CDib* GetDib(char code) = 0;

    virtual int GetProfileMethod() const = 0;  // a ProfileMethod
    virtual double GetPowerN() const = 0;      // m_dPowerN
    virtual TransformParams GetTransformParams() const = 0;
    virtual CPoint GetOrigin() const = 0;  // m_ptOrigin
    virtual CPoint GetAxis() const = 0;    // m_ptAxis
    // The frame the result image was made in, which the extreme search reads it in: by default
    // the current points and mode.
    virtual void GetResultFrame(CPoint* pOrigin, CPoint* pAxis, int* pMode) const {
        *pOrigin = GetOrigin();
        *pAxis = GetAxis();
        *pMode = GetTransformParams().nMode;
    }

    // Profile storage: CreateProfiles makes both strips (slots 'X', 'Y') and both arrays anew,
    // all zero; FALSE when it cannot. The arrays hold the original's width and the result's
    // height entries, and are null while no profiles exist.
    virtual BOOL CreateProfiles() = 0;
    virtual void FreeProfiles() = 0;
    virtual std::int64_t* GetProfileX() = 0;  // m_pnProfileX
    virtual std::int64_t* GetProfileY() = 0;  // m_pnProfileY

    virtual CRect GetRange() const = 0;  // m_rcRange; no range while left < 0
    // m_nStop: 0 go on, anything else stop. Written by the view's thread during a job.
    virtual std::atomic<int>& GetStopWord() = 0;
    virtual void SetExtreme(const CPoint& pt) = 0;  // m_ptExtreme

    // The view's end calls.
    virtual void ClearProfileStrips() = 0;
    virtual void ShowExtreme() = 0;
};
