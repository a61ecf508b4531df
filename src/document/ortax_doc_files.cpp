// COrtaxDoc: loading the original image, saving the result set, the profile files and
// opening a bitmap as the result image.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "document/lines_format.h"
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

std::string FormatProfileXData(const std::int64_t* pnProfile, int w) {
    std::string s = "index value angle(deg)\n";
    for (int i = 0; i < w; ++i) {
        const double angle = (static_cast<double>(i) / static_cast<double>(w) - 0.5) * 180.0;
        s += FormatText("%-5d %5lld %6.2lf\r\n", i, static_cast<long long>(pnProfile[i]), angle);
    }
    return s;
}

std::string FormatProfileYData(const std::int64_t* pnProfile, int h) {
    std::string s = "index value\n";
    for (int i = 0; i < h; ++i)
        s += FormatText("%-5d %lld\r\n", i, static_cast<long long>(pnProfile[i]));
    return s;
}

CDibPtr ComposeWithProfiles(CDib* pImage, CDib* pStripX, CDib* pStripY) {
    const int w = pImage->GetWidth(), h = pImage->GetHeight();
    const int extra = kProfileStripSize + kProfileStripGap;
    // A 1-bit image may be nearly INT_MAX pixels wide.
    if (w > INT_MAX - extra || h > INT_MAX - extra) return nullptr;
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
    ClearFoundLines();
    m_resultFrame = m_undoFrame = ResultFrame();
    // The marker's texts belong to the picture before.
    ClearExtremeTexts();
    BuildInfoOriginal(name);
    if (m_bAutoAxis) {
        SetAutoAxis();
    } else {
        m_ptAxis = CPoint(-1, -1);
        m_ptOrigin = CPoint(-1, -1);
        m_nState = STATE_LOADED;
    }
}

std::vector<COrtaxDoc::SaveFile> COrtaxDoc::Companions(const std::string& stem,
                                                       const CDib* pSaved) const {
    std::vector<SaveFile> files;
    auto image = [](const CDib* pDib) {
        return [pDib](CArchive& out) {
            if (!pDib->Write(out.GetFile())) out.Fail(out.GetFile()->GetLastError());
        };
    };
    const bool bStrips = m_pDibProfileX && m_pDibProfileY && m_pnProfileX && m_pnProfileY;
    if (m_bSaveProfileData && bStrips) {
        // The arrays have the strips' lengths, which are the saved image's size.
        const int w = std::min(pSaved->GetWidth(), m_pDibProfileX->GetWidth());
        const int h = std::min(pSaved->GetHeight(), m_pDibProfileY->GetHeight());
        files.push_back({stem + kProfileXBmpSuffix, image(m_pDibProfileX.get())});
        files.push_back({stem + kProfileYBmpSuffix, image(m_pDibProfileY.get())});
        files.push_back({stem + kProfileXDatSuffix, [this, w](CArchive& out) {
                             out.WriteString(FormatProfileXData(m_pnProfileX.get(), w));
                         }});
        files.push_back({stem + kProfileYDatSuffix, [this, h](CArchive& out) {
                             out.WriteString(FormatProfileYData(m_pnProfileY.get(), h));
                         }});
    }
    if (m_bHaveLines) {
        files.push_back({stem + kLinesCsvSuffix, [this](CArchive& out) {
                             out.WriteString(FormatLinesCsv(m_foundLines, m_bLinesSegments));
                         }});
    }
    // The detail file stays last: the set's commit puts it in place last, so a set stopped
    // half way is one without its detail file.
    if (m_bSaveInfoText) {
        files.push_back({stem + kInfoTextSuffix,
                         [this](CArchive& out) { out.WriteString(Utf8ToCp932(InfoText())); }});
    }
    return files;
}

std::vector<std::string> COrtaxDoc::CompanionPaths(const std::string& path) const {
    const CDib* pSaved = m_bSaveAxes ? m_pDibResultWithAxes.get() : m_pDibResult.get();
    std::vector<std::string> paths;
    if (!pSaved) return paths;
    const std::string stem = DirectoryOf(path) + ResultBaseName(FileNameOf(path));
    for (const SaveFile& f : Companions(stem, pSaved))
        paths.push_back(f.path);
    return paths;
}

std::string COrtaxDoc::SaveNameProblem(const std::string& path) const {
    if (!ResultBaseName(FileNameOf(path)).empty() || CompanionPaths(path).empty()) return {};
    return FormatText("%s\n%s", kEmptyBaseNameMessage, path.c_str());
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
    // A chosen name such as "a.txt" would have the detail file replace the saved image.
    if (m_bSaveInfoText && stem + kInfoTextSuffix == path) {
        ar.Fail(
            FormatText("保存ファイル名が詳細情報のテキストファイルと重なるため保存できません\n%s",
                       path.c_str()));
        return;
    }
    const std::string problem = SaveNameProblem(path);
    if (!problem.empty()) {
        ar.Fail(problem);
        return;
    }
    const std::vector<SaveFile> companions = Companions(stem, pSaved);
    // Looked at under the set's lock (the chosen file is in the set already), so no other save
    // of the set can make one meanwhile.
    m_refusedCompanions.clear();
    if (!m_bReplaceCompanions) {
        for (const SaveFile& f : companions) {
            struct stat st {};
            if (::lstat(f.path.c_str(), &st) == 0 || errno != ENOENT)
                m_refusedCompanions.push_back(f.path);
        }
        if (!m_refusedCompanions.empty()) {
            ar.Abort();  // the caller names the files
            return;
        }
    }

    // Every target is checked, and its temporary file made, before anything is written.
    std::vector<CFile*> outs;
    for (const SaveFile& f : companions) {
        std::string error;
        CFile* pFile = ar.GetSaveSet() ? ar.GetSaveSet()->Add(f.path, &error) : nullptr;
        if (!pFile) {
            ar.Fail(SaveFailedMessage(f.path, ar.GetSaveSet() ? error : "no file set"));
            return;
        }
        outs.push_back(pFile);
    }

    if (!WriteSavedImage(ar, pSaved)) return;
    BuildInfoSaved(name);
    for (std::size_t i = 0; i < companions.size(); ++i) {
        CArchive out(outs[i], CArchive::store, companions[i].path);
        companions[i].write(out);
        if (!out.Ok()) {
            ar.Fail(SaveFailedMessage(companions[i].path, out.GetErrorMessage()));
            return;
        }
    }
}

bool COrtaxDoc::WriteSavedImage(CArchive& ar, CDib* pSaved) {
    // Exactly one image goes into the chosen file, whatever the state.
    const bool bStrips = m_pDibProfileX && m_pDibProfileY && m_pnProfileX && m_pnProfileY;
    BOOL bWritten;
    if (m_bSaveProfileInImage && bStrips) {
        CDibPtr composed = ComposeWithProfiles(pSaved, m_pDibProfileX.get(), m_pDibProfileY.get());
        if (!composed) {
            ar.Fail(kNoMemoryMessage);
            return false;
        }
        bWritten = composed->Write(ar.GetFile());
    } else {
        bWritten = pSaved->Write(ar.GetFile());
    }
    if (!bWritten) {
        ar.Fail(SaveFailedMessage(ar.GetPathName(), ar.GetFile()->GetLastError()));
        return false;
    }
    return true;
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
    if (image->GetBitCount() == m_pDibResult->GetBitCount()) {
        m_pDibResult->Blt(0, 0, image.get(), 0, 0, 0, 0);
    } else {
        // Another kind of picture (a low-bit original's own kind beside its 8-bit grey result,
        // say), which Blt would refuse: its colours come in, each as the nearest colour of the
        // result's table, as the plain copy of the original has them.
        const int w = m_pDibResult->GetWidth(), h = m_pDibResult->GetHeight();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m_pDibResult->SetPixelColorDirect({x, y}, image->GetPixelColorDirect({x, y}));
    }
    // The picture's frame, if it has one, is not known: its read-outs use the current points.
    m_resultFrame = ResultFrame();
    UpdateAllViews();
    return TRUE;
}
