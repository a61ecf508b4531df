#include "cli/picture_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "image/picture_reader.h"
#include "platform/bmp_headers.h"

namespace {

using ImportFn = int (*)(const std::uint8_t*, std::size_t, std::int64_t, std::uint8_t**,
                         std::size_t*, char*, std::size_t);

constexpr const char* kModuleName = "ortax-import.so";

std::string ProgramFolder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The module's entry, or null with the reason the loader gave.
ImportFn LoadModule(std::string* pWhy) {
    static std::once_flag once;
    static ImportFn fn = nullptr;
    static std::string why;
    std::call_once(once, [] {
        const std::string folder = ProgramFolder();
        // Beside the program in the build tree; the installed folder relative to the program's.
        for (const std::string& path :
             {folder + "/" + kModuleName, folder + "/" ORTAX_MODULE_FOLDER "/" + kModuleName}) {
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                why = dlerror();
                continue;
            }
            fn = reinterpret_cast<ImportFn>(dlsym(handle, "ortax_import_picture"));
            if (fn) return;
            why = path + " has no picture reader";
        }
    });
    if (!fn && pWhy) *pWhy = "the readers of pictures other than BMP are missing (" + why + ")";
    return fn;
}

CDibPtr ReadThroughModule(const BYTE* pData, std::size_t nBytes, std::int64_t nMaxPixels,
                          std::string* pError) {
    std::string why;
    const ImportFn fn = LoadModule(&why);
    if (!fn) {
        if (pError) *pError = why;
        return nullptr;
    }
    std::uint8_t* bmp = nullptr;
    std::size_t nBmp = 0;
    char reason[1024] = "";
    if (!fn(pData, nBytes, nMaxPixels, &bmp, &nBmp, reason, sizeof reason)) {
        if (pError) *pError = reason;
        return nullptr;
    }
    CDibPtr dib = nBmp <= static_cast<std::size_t>(INT_MAX)
                      ? CDib::LoadDibFromMemory(bmp, static_cast<UINT>(nBmp), pError, nMaxPixels)
                      : nullptr;
    std::free(bmp);
    return dib;
}

}  // namespace

void InstallPictureModule(const ImportOptions& options) {
    const std::int64_t nMaxPixels = options.nMaxPixels;
    SetPictureReader([nMaxPixels](const BYTE* pData, std::size_t nBytes, std::string* pError) {
        // A BMP file the image model reads needs no module; anything else, a refused BMP
        // included, goes to the import library, which gives the same reasons as when linked.
        if (nBytes >= BITMAPFILEHEADER::kSize && nBytes <= static_cast<std::size_t>(INT_MAX) &&
            pData[0] == 'B' && pData[1] == 'M') {
            if (CDibPtr dib =
                    CDib::LoadDibFromMemory(pData, static_cast<UINT>(nBytes), nullptr, nMaxPixels))
                return dib;
        }
        return ReadThroughModule(pData, nBytes, nMaxPixels, pError);
    });
}
