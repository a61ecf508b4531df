// COrtaxDoc: loading the original image, saving the result set, the profile files and
// opening a bitmap as the result image.
#include <algorithm>

#include "document/ortax_doc.h"
#include "image/grey_dib.h"
#include "image/picture_reader.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

std::string LoadFailedMessage(const std::string& name, const std::string& why) {
    return FormatText("ビットマップファイルとして読み込めないため開けません\n%s\n(%s)",
                      name.c_str(), why.c_str());
}

std::string SaveFailedMessage(const std::string& path, const std::string& why) {
    return FormatText("ファイルを保存できません: %s\n(%s)", path.c_str(), why.c_str());
}

}  // namespace

std::string ResultBaseName(const std::string& fileName) {
    const std::size_t dot = fileName.find('.');
    return dot == std::string::npos ? std::string() : fileName.substr(0, dot);
}

std::string FormatProfileXData(const int* pnProfile, int w) {
    std::string s = "index value angle(deg)\n";
    for (int i = 0; i < w; ++i) {
        const double angle = (static_cast<double>(i) / static_cast<double>(w) - 0.5) * 180.0;
        s += FormatText("%-5d %5d %6.2lf\r\n", i, pnProfile[i], angle);
    }
    return s;
}

std::string FormatProfileYData(const int* pnProfile, int h) {
    std::string s = "index value\n";
    for (int i = 0; i < h; ++i)
        s += FormatText("%-5d %d\r\n", i, pnProfile[i]);
    return s;
}

CDibPtr ComposeWithProfiles(CDib* pImage, CDib* pStripX, CDib* pStripY) {
    const int w = pImage->GetWidth(), h = pImage->GetHeight();
    const int extra = kProfileStripSize + kProfileStripGap;
    CDibPtr composed = CDib::CloneDib({w + extra, h + extra}, pImage);
    if (!composed) return nullptr;
    composed->Blt(0, 0, pImage, 0, 0, w, h);
    composed->Blt(0, h + kProfileStripGap, pStripX, 0, 0, w, kProfileStripSize);
    composed->Blt(w + kProfileStripGap, 0, pStripY, 0, 0, kProfileStripSize, h);
    return composed;
}

void COrtaxDoc::Serialize(CArchive& ar) {
    if (ar.IsLoading())
        Load(ar);
    else
        Store(ar);
}

void COrtaxDoc::Load(CArchive& ar) {
    if (m_pDibResult && AfxMessageBox(kDiscardOnOpenMessage, MB_OKCANCEL) == IDCANCEL) {
        ar.Abort();
        return;
    }
    // Everything is read and made before anything is discarded, so a refused file or a lack
    // of memory leaves the analysis in progress as it was.
    const std::string name = FileNameOf(ar.GetPathName());
    std::string why;
    CDibPtr original = ReadPicture(ar.GetFile(), &why);
    if (!original) {
        ar.Fail(LoadFailedMessage(name, why));
        return;
    }
    CDibPtr result = CreateResultDib(*original, original->GetSize());
    CDibPtr withAxes = CreateResultDib(*original, original->GetSize());
    if (!result || !withAxes) {
        ar.Fail(kNoMemoryMessage);
        return;
    }
    FreeImages();
    m_pDibOriginal = std::move(original);
    m_pDibResult = std::move(result);
    m_pDibResultWithAxes = std::move(withAxes);
    FreeProfiles();
    BuildInfoOriginal(name);
    if (m_bAutoAxis) {
        SetAutoAxis();
    } else {
        m_ptAxis = CPoint(-1, -1);
        m_ptOrigin = CPoint(-1, -1);
        m_nState = STATE_LOADED;
    }
}

void COrtaxDoc::Store(CArchive& ar) {
    CDib* pSaved = m_bSaveAxes ? m_pDibResultWithAxes.get() : m_pDibResult.get();
    if (!pSaved) {
        ar.Fail("保存する画像がありません");
        return;
    }
    const std::string path = ar.GetPathName();
    const std::string name = FileNameOf(path);
    // Companions go beside the saved image, whatever the current directory is.
    const std::string stem = DirectoryOf(path) + ResultBaseName(name);
    const bool bStrips = m_pDibProfileX && m_pDibProfileY && m_pnProfileX && m_pnProfileY;
    // A chosen name such as "a.txt" would have the detail file replace the saved image.
    if (m_bSaveInfoText && stem + kInfoTextSuffix == path) {
        ar.Fail(
            FormatText("保存ファイル名が詳細情報のテキストファイルと重なるため保存できません\n%s",
                       path.c_str()));
        return;
    }

    // Exactly one image goes into the chosen file, whatever the state.
    BOOL bWritten;
    if (m_bSaveProfileInImage && bStrips) {
        CDibPtr composed = ComposeWithProfiles(pSaved, m_pDibProfileX.get(), m_pDibProfileY.get());
        if (!composed) {
            ar.Fail(kNoMemoryMessage);
            return;
        }
        bWritten = composed->Write(ar.GetFile());
    } else {
        bWritten = pSaved->Write(ar.GetFile());
    }
    if (!bWritten) {
        ar.Fail(SaveFailedMessage(path, ar.GetFile()->GetLastError()));
        return;
    }

    // Each companion is a file of the same save: written in full or not at all.
    auto writeCompanion = [&](const std::string& suffix, auto&& write) -> bool {
        const std::string companion = stem + suffix;
        std::string error;
        CFile* pFile = ar.GetSaveSet() ? ar.GetSaveSet()->Add(companion, &error) : nullptr;
        if (!pFile) {
            ar.Fail(SaveFailedMessage(companion, ar.GetSaveSet() ? error : "no file set"));
            return false;
        }
        CArchive out(pFile, CArchive::store, companion);
        write(out);
        if (!out.Ok()) {
            ar.Fail(SaveFailedMessage(companion, out.GetErrorMessage()));
            return false;
        }
        return true;
    };
    auto writeImage = [](CDib* pDib) {
        return [pDib](CArchive& out) {
            if (!pDib->Write(out.GetFile())) out.Fail(out.GetFile()->GetLastError());
        };
    };

    if (m_bSaveProfileData && bStrips) {
        // The arrays have the strips' lengths, which are the saved image's size.
        const int w = std::min(pSaved->GetWidth(), m_pDibProfileX->GetWidth());
        const int h = std::min(pSaved->GetHeight(), m_pDibProfileY->GetHeight());
        if (!writeCompanion(kProfileXBmpSuffix, writeImage(m_pDibProfileX.get()))) return;
        if (!writeCompanion(kProfileYBmpSuffix, writeImage(m_pDibProfileY.get()))) return;
        if (!writeCompanion(kProfileXDatSuffix, [&](CArchive& out) {
                out.WriteString(FormatProfileXData(m_pnProfileX.get(), w));
            }))
            return;
        if (!writeCompanion(kProfileYDatSuffix, [&](CArchive& out) {
                out.WriteString(FormatProfileYData(m_pnProfileY.get(), h));
            }))
            return;
    }
    BuildInfoSaved(name);
    if (m_bSaveInfoText) {
        writeCompanion(kInfoTextSuffix,
                       [&](CArchive& out) { out.WriteString(Utf8ToCp932(InfoText())); });
    }
}

BOOL COrtaxDoc::OpenAsResult(const std::string& strPathName) {
    if (!m_pDibResult) return FALSE;
    CFile file;
    std::string why;
    if (!file.Open(strPathName, CFile::modeRead, &why)) {
        AfxMessageBox(LoadFailedMessage(FileNameOf(strPathName), why), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CDibPtr image = ReadPicture(&file, &why);
    if (!image) {
        AfxMessageBox(LoadFailedMessage(FileNameOf(strPathName), why), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    if (image->GetWidth() != m_pDibResult->GetWidth() ||
        image->GetHeight() != m_pDibResult->GetHeight()) {
        AfxMessageBox(kSizeMismatchMessage, MB_OK);
        return FALSE;
    }
    // A different bit count is refused by Blt and leaves the result as it was.
    m_pDibResult->Blt(0, 0, image.get(), 0, 0, 0, 0);
    UpdateAllViews();
    return TRUE;
}
