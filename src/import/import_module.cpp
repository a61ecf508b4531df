// The import library as a module that ortax-cli loads when it meets a picture that is not a
// BMP (see cli/picture_module.h), so that it starts without QtGui's libraries. The module is
// built from the same sources and headers as the program, so the objects passed by pointer
// (the file, the reason, the options, the picture) have the same layout on both sides.
#include <cstdint>
#include <string>

#include "import/picture_import.h"
#include "platform/file.h"

extern "C" __attribute__((visibility("default"))) void ortax_import_from_file(
    CFile* pFile, std::string* pError, const ImportOptions* pOptions, CDibPtr* pOut) {
    *pOut = ImportPictureFromFile(pFile, pError, *pOptions);
}

extern "C" __attribute__((visibility("default"))) bool ortax_input_bound(
    const std::uint8_t* pHead, std::size_t nHead, const ImportOptions* pOptions,
    std::uint64_t* pBound, std::string* pError) {
    return PictureInputBound(pHead, nHead, *pOptions, pBound, pError);
}
