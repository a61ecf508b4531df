/*
 * Connects jobs and commands to a document when there is no window. A command calls back into the
 * batch host, which builds a job on itself, runs it on the calling thread and keeps caption and
 * outcome for the caller to read. Marker results go to the document as texts and to the host as a
 * line.
 */
#include "document/doc_job_host.h"

#include "jobs/extreme_readout.h"
#include "platform/message_box.h"

TransformParams DocJobHost::GetTransformParams() const {
    return m_pDoc->Params();
}

void ShowExtremeOn(COrtaxDoc& doc, const CPoint& ptExtreme, CRect& rcExtremeLine) {
    const CDib* pOriginal = doc.m_pDibOriginal.get();
    const CSize size = pOriginal ? pOriginal->GetSize() : CSize();
    // In the frame the result was made in, whatever the points are now.
    const ResultFrame f = doc.ReadoutFrame();
    const ExtremeReadout r =
        ReadExtreme(ptExtreme, f.ptOrigin, f.ptAxis, f.nMode, size, doc.m_pDibResult.get());
    if (!StoreExtremeReadout(r, rcExtremeLine, doc.m_strExtremePos, doc.m_strExtremeValue))
        AfxMessageBox(kNoOriginMessage, MB_OK);
}

void BatchCommandHost::ShowExtreme() {
    ShowExtremeOn(*m_pDoc, m_ptExtreme, m_rcExtremeLine);
}

// The end calls must follow Run and finish before returning, since the command goes on to use
// their results. m_lastTransform changes only for transform jobs, so a later inversion does not
// overwrite it.
TransformResult BatchCommandHost::RunJob(int nJob, const std::string& strCaption) {
    m_strLastCaption = strCaption;
    CTransformJob job(this, m_pProgress, m_nThreads);
    job.Run(nJob);
    job.RunEndCalls();
    if (IsTransformJob(nJob)) m_lastTransform = job.TransformOutcome();
    return job.TransformOutcome();
}

FindResult BatchCommandHost::RunFinder(const CDib& original, const CPoint& ptOrigin,
                                       const CPoint& ptAxis, const LineFinderSettings& settings) {
    return ::FindLines(original, ptOrigin, ptAxis, settings, m_nStop, m_pProgress, m_nThreads);
}

void BatchCommandHost::CaptureResultWithAxes() {
    COrtaxDoc& doc = *m_pDoc;
    if (doc.m_pDibResultWithAxes && doc.m_pDibResult)
        doc.m_pDibResultWithAxes->Blt(0, 0, doc.m_pDibResult.get(), 0, 0, 0, 0);
}

// The answer is stored before the command starts, because Power asks for it through AskPowerN
// while it runs.
BOOL BatchCommandHost::OnPower(double dN) {
    m_dPowerAnswer = dN;
    return m_commands.Power();
}

bool BatchCommandHost::AskPowerN(double* pN) {
    *pN = m_dPowerAnswer;
    return true;
}
