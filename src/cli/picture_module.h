// How ortax-cli reads pictures without linking QtGui: a BMP file through the image model, and
// every other kind (and a BMP the image model refuses, for the import library's own reason)
// through the import library as a module, ortax-import.so, loaded the first time it is needed.
// A run on BMP files so starts without Qt's libraries.
#pragma once

#include <cstdint>
#include <string>

#include "import/picture_import.h"

// Installs the reader for ReadPicture (at most options.nMaxPixels pixels); before any thread
// reads. The module is looked for beside the program, then in its installed folder.
void InstallPictureModule(const ImportOptions& options);
// The options installed.
ImportOptions ModuleImportOptions();
// PictureInputBound through the module; false with the reason, also when it is missing.
bool ModuleInputBound(const std::uint8_t* pHead, std::size_t nHead, std::uint64_t* pBound,
                      std::string* pError);
