// The steps on pictures that ortax-cli and the Python module take alike, so that both read the
// same files with the same reasons and write the same result pixels.
#pragma once

#include <atomic>
#include <string>

#include "engine/line_transform.h"
#include "image/dib.h"
#include "import/picture_import.h"

// Whether a reason of the readers or the saves is a lack of memory (Python raises MemoryError).
bool IsOutOfMemoryReason(const std::string& reason);

// Reads the picture file at path through the installed reader; null with a reason: the
// opening's own, or "cannot read 'PATH': WHY".
CDibPtr ReadPictureFile(const std::string& path, std::string* pError);

struct PictureTransform {
    CDibPtr result;  // null when the result image could not be made
    TransformResult outcome;
};

// The line transform of original into a new blank result image shaped by CreateResultDib, as
// ortax-cli transform writes it. Without memory for the result: kFailed, and a message.
PictureTransform TransformPicture(const CDib& original, const CPoint& ptOrigin,
                                  const CPoint& ptAxis, const TransformParams& params,
                                  std::atomic<int>& nStop, ITransformProgress* pProgress,
                                  int nThreads);

// The bit count of that result image (its L), for the transform's raw values; 0 without memory.
int ResultBitCount(const CDib& original);
