// The input and output files of the commands: a path, or "-" for standard input or output.
#pragma once

#include <string>

#include "image/dib.h"

// Reads a picture file through the installed picture reader, or standard input for "-" (read
// whole first); null with a reason naming the file.
CDibPtr LoadImage(const std::string& path, std::string* pError);
// Saves a BMP file (CDib::Save's rules), or writes it to standard output for "-".
bool SaveImage(const CDib& dib, const std::string& path, std::string* pError);
// "-": standard input or output.
bool IsStdio(const std::string& path);
