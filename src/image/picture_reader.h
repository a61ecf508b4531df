// How the document and the tools read a picture file. Without an installed reader only BMP is
// read (CDib::LoadDibFromMemory); the program and ortax-cli install the import library's,
// which also reads PNG, JPEG, TIFF, GIF, WebP and PBM/PGM/PPM. This layer stays free of it.
//
// Threads: install the reader before any thread reads through it; ReadPicture may then be
// called from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "image/dib.h"

// Reads a whole file's bytes; null with a reason on failure.
using PictureReader =
    std::function<CDibPtr(const BYTE* pData, std::size_t nBytes, std::string* pError)>;

// Installs the reader (an empty one restores the BMP reader) and returns the previous one.
PictureReader SetPictureReader(PictureReader reader);

// Reads the rest of the file from its position through the installed reader.
CDibPtr ReadPicture(CFile* pFile, std::string* pError = nullptr);
