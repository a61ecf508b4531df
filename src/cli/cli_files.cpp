/*
 * Loads and saves pictures by path, with "-" sent through standard input or output instead. Both
 * streams go through a CMemFile: input is collected whole before it is decoded, and output is
 * encoded whole before its first byte is written. Failures come back as null or false with a
 * reason in pError, except for an interrupted read, which leaves pError alone.
 */
#include "cli/cli_files.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/picture_module.h"
#include "frontend/picture_steps.h"
#include "image/picture_reader.h"
#include "import/picture_import.h"

namespace {

constexpr const char* kStdioName = "-";

// Standard input, read in chunks: its first bytes tell what a picture there can need (its size,
// within the pixel limit), and no more than that is taken.
bool ReadStandardInput(std::vector<BYTE>* pData, std::string* pError) {
    if (::isatty(STDIN_FILENO)) {
        *pError = "standard input is a terminal, not a picture";
        return false;
    }
    constexpr std::size_t kHead = 1 << 16;
    // Only a starting value; it isn't compared with anything until ModuleInputBound has replaced
    // it.
    std::uint64_t bound = kHead;
    bool bKnown = false;
    char buf[1 << 16];
    try {
        for (;;) {
            const ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
            if (r < 0 && errno == EINTR) {
                // A Ctrl-C ends the read without a message, and the caller can ask
                // InterruptScope::Interrupted() for the cause. After other signals the read is
                // repeated.
                if (InterruptScope::Interrupted()) return false;
                continue;
            }
            if (r < 0) {
                *pError = std::string("cannot read standard input: ") + std::strerror(errno);
                return false;
            }
            // Input that ends before 65536 bytes never gets a bound; the picture reader alone
            // judges it.
            if (r == 0) return true;
            pData->insert(pData->end(), buf, buf + r);
            // A pipe may deliver small pieces, so the bytes gathered so far are counted, not those
            // of one read. The bound is worked out once.
            if (!bKnown && pData->size() >= kHead) {
                std::string why;
                if (!ModuleInputBound(pData->data(), pData->size(), &bound, &why)) {
                    *pError = "cannot read standard input: " + why;
                    return false;
                }
                bKnown = true;
            }
            // The test follows the insertion, so the buffer can pass the bound by at most one
            // chunk: with a bound of 100000, a second full chunk makes 131072 and is refused.
            if (bKnown && pData->size() > bound) {
                *pError = "standard input holds more than a picture within the pixel limit (" +
                          std::to_string(ModuleImportOptions().nMaxPixels) +
                          " pixels) can take: " + std::to_string(bound) + " bytes";
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        *pError = "not enough memory to read standard input";
        return false;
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
    // Encoding into memory first means that a picture which can't be written leaves standard
    // output untouched.
    CMemFile file;
    if (!dib.Write(&file)) {
        *pError = "nothing to save";
        return false;
    }
    const std::vector<BYTE>& bytes = file.Data();
    std::size_t done = 0;
    // write() may take only part of the data, as pipes often do, so the loop goes on from the
    // first unwritten byte.
    while (done < bytes.size()) {
        const ssize_t w = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        // A result of 0 sets no errno, so EIO stands in for the reason; retrying instead could
        // loop forever.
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
