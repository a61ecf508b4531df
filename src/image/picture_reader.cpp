/*
 * Keeps one process-wide reader behind a mutex and sends picture reads through it, or to the BMP
 * loader when none is set.
 */
#include "image/picture_reader.h"

#include <mutex>

namespace {

std::mutex g_mutex;
PictureReader g_reader;

}  // namespace

PictureReader SetPictureReader(PictureReader reader) {
    std::lock_guard lock(g_mutex);
    PictureReader previous = std::move(g_reader);
    g_reader = std::move(reader);
    return previous;
}

CDibPtr ReadPicture(CFile* pFile, std::string* pError) {
    PictureReader reader;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the read itself runs without the lock.
        reader = g_reader;
    }
    if (!reader) return CDib::LoadDib(pFile, 0, pError);
    if (!pFile) {
        if (pError) *pError = "no file";
        return nullptr;
    }
    return reader(pFile, pError);
}
