// Conversion of the program's UTF-8 texts to code page 932 (Shift_JIS), for the bytes that
// leave the program in that code page.
#pragma once

#include <string>

// Every character that code page 932 cannot hold, and every malformed UTF-8 sequence, becomes
// one '?', so the result is always valid code page 932.
std::string Utf8ToCp932(const std::string& utf8);
