// The import library as a module that a program without QtGui loads when it meets a picture
// that is not a BMP (see cli/picture_module.h). Only plain C types cross the boundary: the
// decoded picture comes back as the bytes of a BMP file, which the image model reads exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "import/picture_import.h"
#include "platform/file.h"

extern "C" __attribute__((visibility("default"))) int ortax_import_picture(
    const std::uint8_t* pData, std::size_t nBytes, std::int64_t nMaxPixels, std::uint8_t** ppBmp,
    std::size_t* pBmpBytes, char* pWhy, std::size_t nWhyBytes) {
    auto fail = [&](const std::string& why) {
        if (pWhy && nWhyBytes > 0) {
            const std::size_t n = std::min(why.size(), nWhyBytes - 1);
            std::memcpy(pWhy, why.data(), n);
            pWhy[n] = '\0';
        }
        return 0;
    };
    std::string why;
    ImportOptions options;
    options.nMaxPixels = nMaxPixels;
    const CDibPtr dib = ImportPictureFromMemory(pData, nBytes, &why, options);
    if (!dib) return fail(why);
    CMemFile out;
    if (!dib->Write(&out)) return fail("not enough memory for the picture");
    auto* bytes = static_cast<std::uint8_t*>(std::malloc(out.Data().size()));
    if (!bytes) return fail("not enough memory for the picture");
    std::memcpy(bytes, out.Data().data(), out.Data().size());
    *ppBmp = bytes;
    *pBmpBytes = out.Data().size();
    return 1;
}
