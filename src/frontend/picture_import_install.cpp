/*
 * Makes ImportPictureFromMemory the installed picture reader, bound to its own copy of the import
 * options.
 */
#include "frontend/picture_steps.h"
#include "image/picture_reader.h"

void InstallPictureImport(const ImportOptions& options) {
    SetPictureReader([options](const BYTE* pData, std::size_t nBytes, std::string* pError) {
        return ImportPictureFromMemory(pData, nBytes, pError, options);
    });
}
