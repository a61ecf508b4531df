/*
 * Creates and releases the profile strips and arrays as one set, and copies a read-out into a
 * view's fields. CreateProfiles builds the new set in locals and moves it into the members only
 * once all four parts exist, so a failure leaves the members all null rather than half filled.
 */
#include "jobs/profile_store.h"

#include <new>

BOOL ProfileStore::CreateProfiles(const CDib* pOriginal, const CDib* pResult) {
    // The old set goes first, even if the creation then fails, so profiles of an earlier result
    // cannot be taken for new ones.
    FreeProfiles();
    if (!pOriginal || !pResult) return FALSE;
    const int W = pOriginal->GetWidth();
    const int H = pResult->GetHeight();
    // Shaped like the result, so that they compose into the saved image.
    CDibPtr x = CDib::CloneDib({W, kProfileStripSize}, pResult);
    CDibPtr y = CDib::CloneDib({kProfileStripSize, H}, pResult);
    if (!x || !y) return FALSE;
    // Value-initialised: all 0. The sizes are those of the strips just made, so not negative.
    const auto nW = static_cast<std::size_t>(W), nH = static_cast<std::size_t>(H);
    // The nothrow form reports exhausted memory as null, which the check below turns into FALSE.
    std::unique_ptr<std::int64_t[]> nx(new (std::nothrow) std::int64_t[nW]());
    std::unique_ptr<std::int64_t[]> ny(new (std::nothrow) std::int64_t[nH]());
    if (!nx || !ny) return FALSE;
    m_pDibProfileX = std::move(x);
    m_pDibProfileY = std::move(y);
    m_pnProfileX = std::move(nx);
    m_pnProfileY = std::move(ny);
    return TRUE;
}

void ProfileStore::FreeProfiles() {
    m_pDibProfileX.reset();
    m_pDibProfileY.reset();
    m_pnProfileX.reset();
    m_pnProfileY.reset();
}

bool StoreExtremeReadout(const ExtremeReadout& r, CRect& rcExtremeLine, std::string& strPos,
                         std::string& strValue) {
    switch (r.status) {
        case ExtremeReadout::Status::kNoMarker:
            rcExtremeLine = CRect(-1, -1, -1, -1);
            return true;
        case ExtremeReadout::Status::kNoOrigin:
            return false;
        case ExtremeReadout::Status::kDone:
            rcExtremeLine = r.rcLine;
            strPos = r.strPos;
            strValue = r.strValue;
            return true;
    }
    return true;
}
