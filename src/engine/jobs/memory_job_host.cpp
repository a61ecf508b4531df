/*
 * Holds a job's images, profiles and marker readout in members, with messages queued in a list.
 * GetDib lends plain pointers without giving up ownership, so fetch profile pointers again after
 * CreateProfiles or FreeProfiles, which both drop the old images.
 */
#include "engine/jobs/memory_job_host.h"

CDib* CMemoryJobHost::GetDib(char code) {
    switch (code) {
        case '2':
            return m_pDibResult.get();
        case 'X':
            return m_pDibProfileX.get();
        case 'Y':
            return m_pDibProfileY.get();
        case '_':
        case 'B':
            return nullptr;  // not kept here
        default:
            // Any unlisted code gets the original, which is null until one is set.
            return m_pDibOriginal.get();
    }
}

BOOL CMemoryJobHost::CreateProfiles() {
    // Freeing first means a failed call leaves no stale profiles behind.
    FreeProfiles();
    if (!m_pDibOriginal || !m_pDibResult) return FALSE;
    const int W = m_pDibOriginal->GetWidth();
    const int H = m_pDibResult->GetHeight();
    m_pDibProfileX = CDib::CloneDib({W, 64}, m_pDibResult.get());
    m_pDibProfileY = CDib::CloneDib({64, H}, m_pDibResult.get());
    if (!m_pDibProfileX || !m_pDibProfileY) {
        FreeProfiles();
        return FALSE;
    }
    // make_unique zeroes the arrays: one int per original column, one per result row.
    m_pnProfileX = std::make_unique<int[]>(W);
    m_pnProfileY = std::make_unique<int[]>(H);
    return TRUE;
}

void CMemoryJobHost::FreeProfiles() {
    m_pDibProfileX.reset();
    m_pDibProfileY.reset();
    m_pnProfileX.reset();
    m_pnProfileY.reset();
}

void CMemoryJobHost::ShowExtreme() {
    // Without an original, the result's size stands in for clipping the line.
    const CDib* pSizeFrom = m_pDibOriginal ? m_pDibOriginal.get() : m_pDibResult.get();
    const CSize size = pSizeFrom ? pSizeFrom->GetSize() : CSize();
    m_lastReadout =
        ReadExtreme(m_ptExtreme, m_ptOrigin, m_ptAxis, m_params.m_nMode, size, m_pDibResult.get());
    switch (m_lastReadout.status) {
        case ExtremeReadout::Status::kNoMarker:
            // The position and value texts keep their previous contents here.
            m_rcExtremeLine = CRect(-1, -1, -1, -1);
            break;
        case ExtremeReadout::Status::kNoOrigin:
            // The previous line and texts stay, though m_lastReadout is already replaced.
            m_messages.push_back(kNoOriginMessage);
            break;
        case ExtremeReadout::Status::kDone:
            m_rcExtremeLine = m_lastReadout.rcLine;
            m_strExtremePos = m_lastReadout.strPos;
            m_strExtremeValue = m_lastReadout.strValue;
            break;
    }
}
