// Reading the pictures users have: BMP through the image model's own reader, and PNG, JPEG,
// TIFF, GIF, WebP and PBM/PGM/PPM through Qt's image readers (QtGui only; no display needed).
//
// Decoded pictures become a CDib: grey pictures 8 bits with the 256-grey table, 1-bit pictures
// 1 bit with a black/white table, palette pictures 8 bits with their own table, everything else
// 24 bits. 16-bit channels are rounded to 8; transparent pixels are laid over white; the EXIF
// orientation is applied. Failure returns null with a reason that names the format and never
// a BMP header field for a file that is not a BMP.
//
// Threads: safe to call from any thread, several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/dib.h"

// Pictures of more pixels than this are refused before their pixel data is read: generous for
// photos and scans, and a guard against files that claim far more than they hold. The one
// default of the program, ortax-cli and the Python module.
inline constexpr std::int64_t kDefaultMaxPixels = kDibReaderMaxPixels;

struct ImportOptions {
    std::int64_t nMaxPixels = kDefaultMaxPixels;
};

// Installs this library's reader for ReadPicture (every picture kind, at most
// options.nMaxPixels pixels); before any thread reads.
void InstallPictureImport(const ImportOptions& options = {});
// The options of the installed reader (the defaults before any).
ImportOptions InstalledImportOptions();

// Reads the picture in the file from its start. A file on disk is read as its format needs:
// its size is known and checked against the limit before its pixel data is read, and what
// follows the picture is never read. Out of memory is a reason, never an exception.
CDibPtr ImportPictureFromFile(CFile* pFile, std::string* pError = nullptr,
                              const ImportOptions& options = {});
// How many bytes of a stream whose first bytes are pHead a picture within the limit can need
// (its headers and a few bytes a pixel); false with the reason when they show a picture over
// the limit.
bool PictureInputBound(const std::uint8_t* pHead, std::size_t nHead, const ImportOptions& options,
                       std::uint64_t* pBound, std::string* pError = nullptr);

// Reads the file at path ("-" is not special here).
CDibPtr ImportPicture(const std::string& strPath, std::string* pError = nullptr,
                      const ImportOptions& options = {});
// Reads a whole file's bytes from memory.
CDibPtr ImportPictureFromMemory(const std::uint8_t* pData, std::size_t nBytes,
                                std::string* pError = nullptr, const ImportOptions& options = {});

// How many pages (TIFF) or frames (GIF, WebP) the file holds, of which the import reads the
// first; 1 for a picture of one, 0 when the file is no picture Qt's readers know.
int PictureFrameCount(const std::string& strPath);
