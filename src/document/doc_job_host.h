// The jobs' way into the document (DocJobHost) and the hooks of the command sequence without a
// window (BatchCommandHost), for the command-line tool and tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "document/analysis_commands.h"
#include "document/ortax_doc.h"
#include "jobs/job_host.h"
#include "jobs/transform_job.h"

// A view's ShowExtreme: the marker read back as its line (into rcExtremeLine) and its two texts
// (into the document). With the marker unset only the line is cleared; with the origin unset
// the user is told and nothing changes.
void ShowExtremeOn(COrtaxDoc& doc, const CPoint& ptExtreme, CRect& rcExtremeLine);

// The document's side of IJobHost; the view's side is left to the view.
class DocJobHost : public IJobHost {
public:
    explicit DocJobHost(COrtaxDoc* pDoc) : m_pDoc(pDoc) {}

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

// The command sequence's hooks without a window, for the command-line tool and tests: jobs run
// on the calling thread, there is nothing to repaint, the n-th power takes the exponent it is
// given, and slot '_' receives the plain result, as there is no picture to capture.
class BatchCommandHost : public DocJobHost, public IAnalysisHooks {
public:
    explicit BatchCommandHost(COrtaxDoc* pDoc) : DocJobHost(pDoc), m_commands(pDoc, this) {}

    // IJobHost, the view's side.
    CRect GetRange() const override { return m_rcRange; }
    std::atomic<int>& GetStopWord() override { return m_nStop; }
    void SetExtreme(const CPoint& pt) override { m_ptExtreme = pt; }
    void ClearProfileStrips() override { ++m_nClearProfileStripsCalls; }
    // Stores the marker's line and texts; an unset origin is told to the user.
    void ShowExtreme() override;

    // The commands, as AnalysisCommands runs them.
    BOOL OnTransform() { return m_commands.Transform(); }
    BOOL OnCopyOriginal() { return m_commands.CopyOriginal(); }
    BOOL OnInvert() { return m_commands.Invert(); }
    BOOL OnPower(double dN);  // dN as the n-th power dialog would return it
    BOOL OnProfile() { return m_commands.Profile(); }
    BOOL OnExtreme() { return m_commands.Extreme(); }
    BOOL OnEditUndo() { return m_commands.Undo(); }

    // IAnalysisHooks.
    CRect CommandRange() const override { return m_rcRange; }
    void ClearRange() override { m_rcRange.left = -1; }
    void ClearExtreme() override { m_ptExtreme.x = -1; }
    TransformResult RunJob(int nJob, const std::string& strCaption) override;
    void CaptureResultWithAxes() override;
    void Repaint() override {}
    bool AskPowerN(double* pN) override;
    // On the calling thread, with m_pProgress and m_nThreads.
    FindResult RunFinder(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                         const LineFinderSettings& settings) override;
    BOOL OnFindLines(FindStatus* pStatus = nullptr) { return m_commands.FindLines(pStatus); }

    CRect m_rcRange{-1, 0, 0, 0};
    std::atomic<int> m_nStop{0};
    CPoint m_ptExtreme{-1, -1};
    CRect m_rcExtremeLine{-1, -1, -1, -1};
    int m_nClearProfileStripsCalls = 0;
    int m_nThreads = 0;                         // 0: the engine's choice
    ITransformProgress* m_pProgress = nullptr;  // may stay null
    std::string m_strLastCaption;               // what the progress dialog would show
    TransformResult m_lastTransform;            // outcome of the last line transform

private:
    AnalysisCommands m_commands;
    double m_dPowerAnswer = 0.0;
};
