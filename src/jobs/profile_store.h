// The profile strips and their values as a job host keeps them: the document and the in-memory
// host share this storage, and the view reads the marker back through StoreExtremeReadout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/dib.h"
#include "jobs/extreme_readout.h"
#include "platform/wintypes.h"

// Rows of the X strip, columns of the Y strip.
inline constexpr int kProfileStripSize = 64;

// Entries are 64 bits: a column sum of R + G + B passes 2^31 after 2.8 million pixels.
class ProfileStore {
public:
    // Both strips (in the original's format) and both arrays anew, all zero: the original's
    // width and the result's height entries. FALSE, with none of them, when either image is
    // missing or memory runs out.
    BOOL CreateProfiles(const CDib* pOriginal, const CDib* pResult);
    void FreeProfiles();

    CDibPtr m_pDibProfileX;                        // 'X'
    CDibPtr m_pDibProfileY;                        // 'Y'
    std::unique_ptr<std::int64_t[]> m_pnProfileX;  // one value per result column
    std::unique_ptr<std::int64_t[]> m_pnProfileY;  // one value per result row
};

// What a view's ShowExtreme keeps of a read-out: with the marker unset only the line is
// cleared, with the read-out done the line and both texts are stored. FALSE when the origin
// is unset: the caller tells the user kNoOriginMessage, and nothing changed.
bool StoreExtremeReadout(const ExtremeReadout& r, CRect& rcExtremeLine, std::string& strPos,
                         std::string& strValue);
