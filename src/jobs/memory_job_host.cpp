/*
 * Gives jobs their image slots and turns the stored marker into a read-out kept in the host's own
 * fields. A slot code that GetDib does not list yields the original.
 */
#include "jobs/memory_job_host.h"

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
            return m_pDibOriginal.get();
    }
}

void CMemoryJobHost::ShowExtreme() {
    // The line is clipped to the original's size; the result's size stands in without an original,
    // and an empty size without either.
    const CDib* pSizeFrom = m_pDibOriginal ? m_pDibOriginal.get() : m_pDibResult.get();
    const CSize size = pSizeFrom ? pSizeFrom->GetSize() : CSize();
    m_lastReadout =
        ReadExtreme(m_ptExtreme, m_ptOrigin, m_ptAxis, m_params.nMode, size, m_pDibResult.get());
    if (!StoreExtremeReadout(m_lastReadout, m_rcExtremeLine, m_strExtremePos, m_strExtremeValue))
        m_messages.push_back(kNoOriginMessage);
}
