#include "cli/cli_files.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/cli_interrupt.h"
#include "frontend/picture_steps.h"
#include "image/picture_reader.h"

namespace {

constexpr const char* kStdioName = "-";

// Standard input, read whole: the reader wants the file's length before it starts.
bool ReadStandardInput(std::vector<BYTE>* pData, std::string* pError) {
    if (::isatty(STDIN_FILENO)) {
        *pError = "standard input is a terminal, not a picture";
        return false;
    }
    // One byte more than a BMP file may have is enough to refuse it.
    constexpr std::size_t kMost = static_cast<std::size_t>(INT_MAX) + 1;
    char buf[1 << 16];
    for (;;) {
        const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
        if (r < 0 && errno == EINTR) {
            if (InterruptScope::Interrupted()) return false;
            continue;
        }
        if (r < 0) {
            *pError = std::string("cannot read standard input: ") + std::strerror(errno);
            return false;
        }
        if (r == 0) return true;
        if (pData->size() + static_cast<std::size_t>(r) > kMost) {
            *pError = "standard input is too large for a picture";
            return false;
        }
        pData->insert(pData->end(), buf, buf + r);
    }
}

}  // namespace

CDibPtr LoadImage(const std::string& path, std::string* pError) {
    std::string why;
    if (path == kStdioName) {
        std::vector<BYTE> data;
        if (!ReadStandardInput(&data, pError)) return nullptr;
        CMemFile file(std::move(data));
        CDibPtr dib = ReadPicture(&file, &why);
        if (!dib) *pError = "cannot read standard input: " + why;
        return dib;
    }
    return ReadPictureFile(path, pError);
}

bool SaveImage(const CDib& dib, const std::string& path, std::string* pError) {
    if (path != kStdioName) return dib.Save(path.c_str(), pError) != FALSE;
    if (::isatty(STDOUT_FILENO)) {
        *pError = "standard output is a terminal; redirect it to a file or a pipe";
        return false;
    }
    CMemFile file;
    if (!dib.Write(&file)) {
        *pError = "nothing to save";
        return false;
    }
    const std::vector<BYTE>& bytes = file.Data();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *pError =
                std::string("cannot write standard output: ") + std::strerror(w < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool IsStdio(const std::string& path) {
    return path == kStdioName;
}
