/*
 * Reads picture files, runs the line transform into a freshly made result image and tells that
 * image's bit depth, passing failures on as a null pointer, a status with a message, or 0.
 */
#include "frontend/picture_steps.h"

#include "image/grey_dib.h"
#include "image/picture_reader.h"
#include "platform/file.h"

// Goes by the wording alone, so a message about memory must contain one of these two phrases to be
// recognised, as the one in TransformPicture does.
bool IsOutOfMemoryReason(const std::string& reason) {
    return reason.find("not enough memory") != std::string::npos ||
           reason.find("out of memory") != std::string::npos;
}

CDibPtr ReadPictureFile(const std::string& path, std::string* pError) {
    CFile file;
    // A failed opening keeps the reason Open gave; only a failed read gets the path put in front.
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
    // The result stays in t whatever status the run ends with, so callers must look at the outcome
    // and not just for a null image.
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
