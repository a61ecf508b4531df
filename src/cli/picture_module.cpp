#include "cli/picture_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "image/picture_reader.h"
#include "platform/file.h"

namespace {

using FromFileFn = void (*)(CFile*, std::string*, const ImportOptions*, CDibPtr*);
using BoundFn = bool (*)(const std::uint8_t*, std::size_t, const ImportOptions*, std::uint64_t*,
                         std::string*);

constexpr const char* kModuleName = "ortax-import.so";

ImportOptions g_options;

std::string ProgramFolder() {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    const std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct Module {
    FromFileFn fromFile = nullptr;
    BoundFn bound = nullptr;
    std::string why;  // when not found
};

// The module's entries, loaded once; null entries with the reason when it is missing.
const Module& LoadModule() {
    static std::once_flag once;
    static Module m;
    std::call_once(once, [] {
        const std::string folder = ProgramFolder();
        // Beside the program in the build tree; the installed folder relative to the program's.
        for (const std::string& path :
             {folder + "/" + kModuleName, folder + "/" ORTAX_MODULE_FOLDER "/" + kModuleName}) {
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                m.why = dlerror();
                continue;
            }
            m.fromFile = reinterpret_cast<FromFileFn>(dlsym(handle, "ortax_import_from_file"));
            m.bound = reinterpret_cast<BoundFn>(dlsym(handle, "ortax_input_bound"));
            if (m.fromFile && m.bound) return;
            m.fromFile = nullptr;
            m.bound = nullptr;
            m.why = path + " is not Ortax's import module";
        }
    });
    return m;
}

std::string Missing(const Module& m) {
    return "the readers of pictures other than BMP are missing (" + m.why + ")";
}

// The image model's reading of a BMP file, when it reads it within the limit; else null, with
// *pMarked telling whether the file starts as a BMP does and *pWhy the image model's reason.
CDibPtr ReadBmp(CFile* pFile, std::int64_t nMaxPixels, bool* pMarked, std::string* pWhy) {
    CDibPtr dib;
    if (auto* pMem = dynamic_cast<CMemFile*>(pFile)) {
        const auto& data = pMem->Data();
        *pMarked = data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
        if (!*pMarked || data.size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
        dib =
            CDib::LoadDibFromMemory(data.data(), static_cast<UINT>(data.size()), pWhy, nMaxPixels);
    } else {
        BYTE mark[2];
        *pMarked = pFile->Handle() >= 0 && pread(pFile->Handle(), mark, 2, 0) == 2 &&
                   mark[0] == 'B' && mark[1] == 'M';
        if (!*pMarked) return nullptr;
        dib = CDib::LoadDib(pFile, 0, pWhy);
    }
    if (dib && static_cast<std::int64_t>(dib->GetWidth()) * dib->GetHeight() > nMaxPixels) {
        *pWhy = "the picture has more pixels than the limit";
        return nullptr;
    }
    return dib;
}

}  // namespace

void InstallPictureModule(const ImportOptions& options) {
    g_options = options;
    SetPictureReader([options](CFile* pFile, std::string* pError) -> CDibPtr {
        bool bMarked = false;
        std::string why;
        if (CDibPtr dib = ReadBmp(pFile, options.nMaxPixels, &bMarked, &why)) return dib;
        // Anything else goes to the import library, which reads the file from its start and
        // gives its own reasons (a refused BMP included); without it a refused BMP keeps the
        // image model's reason.
        const Module& m = LoadModule();
        if (!m.fromFile) {
            if (pError) *pError = bMarked ? why : Missing(m);
            return nullptr;
        }
        CDibPtr dib;
        m.fromFile(pFile, pError, &options, &dib);
        return dib;
    });
}

ImportOptions ModuleImportOptions() {
    return g_options;
}

bool ModuleInputBound(const std::uint8_t* pHead, std::size_t nHead, std::uint64_t* pBound,
                      std::string* pError) {
    const Module& m = LoadModule();
    if (!m.bound) {
        if (pError) *pError = Missing(m);
        return false;
    }
    return m.bound(pHead, nHead, &g_options, pBound, pError);
}
