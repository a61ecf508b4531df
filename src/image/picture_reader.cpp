#include "image/picture_reader.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <new>
#include <vector>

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
        reader = g_reader;
    }
    if (!reader) return CDib::LoadDib(pFile, 0, pError);
    if (!pFile) {
        if (pError) *pError = "no file";
        return nullptr;
    }
    const std::uint64_t len = pFile->GetLength(), pos = pFile->GetPosition();
    const std::uint64_t n = len > pos ? len - pos : 0;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        if (pError) *pError = "out of memory";
        return nullptr;
    }
    // CFile reads at most UINT bytes a call.
    std::uint64_t done = 0;
    while (done < n) {
        const UINT part = static_cast<UINT>(std::min<std::uint64_t>(n - done, 1u << 30));
        const UINT got = pFile->Read(buffer.data() + done, part);
        if (got != part) {
            if (pError)
                *pError = pFile->GetLastError().empty() ? "unexpected end of file"
                                                        : pFile->GetLastError();
            return nullptr;
        }
        done += got;
    }
    return reader(buffer.data(), buffer.size(), pError);
}
