// The jobs' way into the document (CDocJobHost) and a view without a window that runs the
// commands as the program's view does (CHeadlessView), for the command-line tool and tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "document/ortax_doc.h"
#include "engine/jobs/job_host.h"
#include "engine/jobs/transform_job.h"

// A view's ShowExtreme: the marker read back as its line (into rcExtremeLine) and its two texts
// (into the document). With the marker unset only the line is cleared; with the origin unset
// the user is told and nothing changes.
void ShowExtremeOn(COrtaxDoc& doc, const CPoint& ptExtreme, CRect& rcExtremeLine);

// The document's side of IJobHost; the view's side is left to the view.
class CDocJobHost : public IJobHost {
public:
    explicit CDocJobHost(COrtaxDoc* pDoc) : m_pDoc(pDoc) {}

    CDib* GetDib(char code) override { return m_pDoc->GetDib(code); }
    int GetProfileMethod() const override { return m_pDoc->m_nProfileMethod; }
    double GetPowerN() const override { return m_pDoc->m_dPowerN; }
    TransformParams GetTransformParams() const override;
    CPoint GetOrigin() const override { return m_pDoc->m_ptOrigin; }
    CPoint GetAxis() const override { return m_pDoc->m_ptAxis; }
    BOOL CreateProfiles() override { return m_pDoc->CreateProfiles(); }
    void FreeProfiles() override { m_pDoc->FreeProfiles(); }
    std::int64_t* GetProfileX() override { return m_pDoc->m_pnProfileX.get(); }
    std::int64_t* GetProfileY() override { return m_pDoc->m_pnProfileY.get(); }

    COrtaxDoc* GetDocument() const { return m_pDoc; }

protected:
    COrtaxDoc* m_pDoc;
};

// Runs each command's steps on the calling thread: the undo snapshot, the range and marker
// clearing, the job with the document's state around it, and the history step after it.
// The result-with-axes slot receives the plain result, as there is no picture to capture.
class CHeadlessView : public CDocJobHost {
public:
    explicit CHeadlessView(COrtaxDoc* pDoc) : CDocJobHost(pDoc) {}

    CRect GetRange() const override { return m_rcRange; }
    std::atomic<int>& GetStopWord() override { return m_nStop; }
    void SetExtreme(const CPoint& pt) override { m_ptExtreme = pt; }
    void ClearProfileStrips() override { ++m_nClearProfileStripsCalls; }
    // Stores the marker's line and texts; an unset origin is told to the user.
    void ShowExtreme() override;

    // Each returns FALSE, having run nothing, when the command would be disabled or its
    // undo snapshot could not be taken.
    BOOL OnTransform();
    BOOL OnCopyOriginal();
    BOOL OnInvert();
    BOOL OnPower(double dN);  // dN as the n-th power dialog would return it
    BOOL OnProfile();
    BOOL OnExtreme();
    BOOL OnEditUndo();

    void ClearRange() { m_rcRange = CRect(-1, 0, 0, 0); }
    void ClearExtreme();
    // The job under the document's state 3, then state 4.
    void RunJob(int nJob);

    CRect m_rcRange{-1, 0, 0, 0};
    std::atomic<int> m_nStop{0};
    CPoint m_ptExtreme{-1, -1};
    CRect m_rcExtremeLine{-1, -1, -1, -1};
    int m_nClearProfileStripsCalls = 0;
    int m_nThreads = 0;                         // 0: the engine's choice
    ITransformProgress* m_pProgress = nullptr;  // may stay null
    std::string m_strLastCaption;               // what the progress dialog would show
    TransformResult m_lastTransform;            // outcome of the last line transform
};
