// Writing pictures in the format their file name asks for: BMP through the image model's own
// writer (the bytes ortax-cli writes), PNG and TIFF through Qt's image writers (QtGui only).
// Grey pictures (a colour table of greys) are written as 8-bit grey, everything else as 24-bit
// RGB. The file is replaced only once it is written whole.
//
// Threads: safe to call from any thread, several at once.
#pragma once

#include <string>

#include "image/dib.h"

// The formats ExportPicture writes, as its refusal names them.
inline constexpr const char* kExportFormats = "BMP (.bmp), PNG (.png) or TIFF (.tif, .tiff)";

// False with a reason: an extension of no format written here, or the writer's failure.
bool ExportPicture(const CDib& dib, const std::string& path, std::string* pError);

// The file of a picture in Qt's writer `format` ("png" or "tiff"), greys and colours as
// ExportPicture writes them, into *pBytes, for a caller that saves the file its own way.
// False with the writer's reason.
bool EncodePicture(const CDib& dib, const char* format, std::string* pBytes, std::string* pError);
