// A document and view in memory for headless jobs: the command-line tool and the tests.
// Fields are public and carry the document's defaults; the view's end calls record what they
// did instead of drawing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/extreme_readout.h"
#include "jobs/job_host.h"
#include "jobs/profile_store.h"
#include "jobs/transform_job.h"

class CMemoryJobHost : public IJobHost, public ProfileStore {
public:
    CDib* GetDib(char code) override;
    int GetProfileMethod() const override { return m_nProfileMethod; }
    double GetPowerN() const override { return m_dPowerN; }
    TransformParams GetTransformParams() const override { return m_params; }
    CPoint GetOrigin() const override { return m_ptOrigin; }
    CPoint GetAxis() const override { return m_ptAxis; }
    BOOL CreateProfiles() override {
        return ProfileStore::CreateProfiles(m_pDibOriginal.get(), m_pDibResult.get());
    }
    void FreeProfiles() override { ProfileStore::FreeProfiles(); }
    std::int64_t* GetProfileX() override { return m_pnProfileX.get(); }
    std::int64_t* GetProfileY() override { return m_pnProfileY.get(); }
    CRect GetRange() const override { return m_rcRange; }
    std::atomic<int>& GetStopWord() override { return m_nStop; }
    void SetExtreme(const CPoint& pt) override { m_ptExtreme = pt; }
    // Counts the calls; there is no picture to clear.
    void ClearProfileStrips() override { ++m_nClearProfileStripsCalls; }
    // Stores the line and the texts as the view does; an unset origin is noted in m_messages.
    void ShowExtreme() override;

    // Document.
    CDibPtr m_pDibOriginal;  // '1'
    CDibPtr m_pDibResult;    // '2'
    int m_nProfileMethod = kDefaultProfileMethod;
    double m_dPowerN = kDefaultPowerN;
    TransformParams m_params;
    CPoint m_ptOrigin{-1, -1};
    CPoint m_ptAxis{-1, -1};
    std::string m_strExtremePos;
    std::string m_strExtremeValue;

    // View.
    CRect m_rcRange{-1, 0, 0, 0};
    std::atomic<int> m_nStop{0};
    CPoint m_ptExtreme{-1, -1};
    CRect m_rcExtremeLine{-1, -1, -1, -1};
    ExtremeReadout m_lastReadout;
    int m_nClearProfileStripsCalls = 0;
    std::vector<std::string> m_messages;  // what a message box would have shown
};
