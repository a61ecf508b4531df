#include "frontend/picture_steps.h"

#include "image/grey_dib.h"
#include "image/picture_reader.h"
#include "platform/file.h"

void InstallPictureImport(const ImportOptions& options) {
    SetPictureReader([options](const BYTE* pData, std::size_t nBytes, std::string* pError) {
        return ImportPictureFromMemory(pData, nBytes, pError, options);
    });
}

CDibPtr ReadPictureFile(const std::string& path, std::string* pError) {
    CFile file;
    if (!file.Open(path, CFile::modeRead, pError)) return nullptr;
    std::string why;
    CDibPtr dib = ReadPicture(&file, &why);
    if (!dib) *pError = "cannot read '" + path + "': " + why;
    return dib;
}

PictureTransform TransformPicture(const CDib& original, const CPoint& ptOrigin,
                                  const CPoint& ptAxis, const TransformParams& params,
                                  std::atomic<int>& nStop, ITransformProgress* pProgress,
                                  int nThreads) {
    PictureTransform t;
    t.result = CreateResultDib(original, original.GetSize());
    if (!t.result) {
        t.outcome.status = TransformStatus::kFailed;
        t.outcome.message = "not enough memory for the result image";
        return t;
    }
    t.outcome =
        RunLineTransform(original, *t.result, ptOrigin, ptAxis, params, nStop, pProgress, nThreads);
    return t;
}

int ResultBitCount(const CDib& original) {
    // One pixel of it is enough to learn its depth from the one rule that shapes it.
    const CDibPtr probe = CreateResultDib(original, CSize(1, 1));
    return probe ? probe->GetBitCount() : 0;
}
