// How ortax-cli reads pictures without linking QtGui: BMP files through the image model, every
// other kind through the import library as a module (ortax-import.so), loaded the first time
// such a picture comes; a BMP-only run so starts without Qt's libraries.
#pragma once

#include "import/picture_import.h"

// Installs the reader for ReadPicture (at most options.nMaxPixels pixels); before any thread
// reads. The module is looked for beside the program, then in its installed folder.
void InstallPictureModule(const ImportOptions& options);
