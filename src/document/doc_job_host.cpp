#include "document/doc_job_host.h"

#include "engine/jobs/extreme_readout.h"
#include "platform/message_box.h"

TransformParams CDocJobHost::GetTransformParams() const {
    TransformParams p;
    p.m_nMode = m_pDoc->m_nMode;
    p.m_bHighPrecision = m_pDoc->m_bHighPrecision;
    p.m_dStep = m_pDoc->m_dStep;
    p.m_dLineWidth = m_pDoc->m_dLineWidth;
    return p;
}

void ShowExtremeOn(COrtaxDoc& doc, const CPoint& ptExtreme, CRect& rcExtremeLine) {
    const CDib* pOriginal = doc.m_pDibOriginal.get();
    const CSize size = pOriginal ? pOriginal->GetSize() : CSize();
    const ExtremeReadout r = ReadExtreme(ptExtreme, doc.m_ptOrigin, doc.m_ptAxis, doc.m_nMode, size,
                                         doc.m_pDibResult.get());
    if (!StoreExtremeReadout(r, rcExtremeLine, doc.m_strExtremePos, doc.m_strExtremeValue))
        AfxMessageBox(kNoOriginMessage, MB_OK);
}

void CHeadlessView::ShowExtreme() {
    ShowExtremeOn(*m_pDoc, m_ptExtreme, m_rcExtremeLine);
}

void CHeadlessView::ClearExtreme() {
    m_ptExtreme = CPoint(-1, -1);
    m_rcExtremeLine = CRect(-1, -1, -1, -1);
    m_pDoc->m_strExtremePos.clear();
    m_pDoc->m_strExtremeValue.clear();
}

void CHeadlessView::RunJob(int nJob) {
    COrtaxDoc& doc = *m_pDoc;
    const bool bTransform = nJob < JOB_PROFILE || nJob > JOB_EXTREME;
    std::string title = doc.GetTitle();
    if (bTransform) {
        std::string newName;
        doc.ApplyResultName(title, newName);
    }
    m_strLastCaption =
        FormatJobCaption(nJob, title, doc.m_bHighPrecision, m_rcRange, doc.m_nProfileMethod);
    doc.m_nState = STATE_RUNNING;
    CTransformJob job(this, m_pProgress, m_nThreads);
    job.Run(nJob);
    job.RunEndCalls();
    if (bTransform) m_lastTransform = job.TransformOutcome();
    doc.m_nState = STATE_FINISHED;
    if ((bTransform || nJob == JOB_INVERT) && doc.m_pDibResultWithAxes && doc.m_pDibResult)
        doc.m_pDibResultWithAxes->Blt(0, 0, doc.m_pDibResult.get(), 0, 0, 0, 0);
}

BOOL CHeadlessView::OnTransform() {
    COrtaxDoc& doc = *m_pDoc;
    // Without images there is nothing to transform, whatever the kept points say.
    if (doc.m_ptAxis.x < 0 || !doc.m_pDibOriginal || !doc.m_pDibResult) return FALSE;
    if (!doc.SaveUndo()) return FALSE;
    ClearRange();
    ClearExtreme();
    RunJob(JOB_TRANSFORM);
    doc.RecordTransform(1);
    return TRUE;
}

BOOL CHeadlessView::OnCopyOriginal() {
    COrtaxDoc& doc = *m_pDoc;
    if (doc.m_nState < 0 || !doc.m_pDibResult) return FALSE;
    if (!doc.SaveUndo()) return FALSE;
    ClearRange();
    ClearExtreme();
    RunJob(JOB_COPY);
    doc.RecordTransform(0);
    return TRUE;
}

BOOL CHeadlessView::OnInvert() {
    if (!m_pDoc->m_pDibResult || !m_pDoc->SaveUndo()) return FALSE;
    RunJob(JOB_INVERT);
    m_pDoc->CountInversion();
    return TRUE;
}

BOOL CHeadlessView::OnPower(double dN) {
    if (!m_pDoc->m_pDibResult || !m_pDoc->SaveUndo()) return FALSE;
    m_pDoc->m_dPowerN = dN;
    RunJob(JOB_POWER);
    m_pDoc->AccumulatePowerRate();
    return TRUE;
}

BOOL CHeadlessView::OnProfile() {
    if (!m_pDoc->m_pDibResult) return FALSE;
    RunJob(JOB_PROFILE);
    m_pDoc->BuildInfoProfile();
    return TRUE;
}

BOOL CHeadlessView::OnExtreme() {
    if (!m_pDoc->m_pDibResult || m_rcRange.left < 0) return FALSE;
    RunJob(JOB_EXTREME);
    return TRUE;
}

BOOL CHeadlessView::OnEditUndo() {
    return m_pDoc->Undo();
}
