// How the document and the tools read a picture file. Without an installed reader only BMP is
// read (CDib::LoadDib); the program, ortax-cli and the Python module install the import
// library's (InstallPictureImport), which also reads PNG, JPEG, TIFF, GIF, WebP and
// PBM/PGM/PPM. This layer stays free of it.
//
// Threads: install the reader before any thread reads through it; ReadPicture may then be
// called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "image/dib.h"

// Reads a picture from the file's start: a file on disk (its header first, so that no more is
// read than the picture needs) or a CMemFile. Null with a reason on failure.
using PictureReader = std::function<CDibPtr(CFile* pFile, std::string* pError)>;

// Installs the reader (an empty one restores the BMP reader) and returns the previous one.
PictureReader SetPictureReader(PictureReader reader);

// Reads the picture through the installed reader.
CDibPtr ReadPicture(CFile* pFile, std::string* pError = nullptr);
