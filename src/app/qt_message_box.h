// The message box the desktop program answers AfxMessageBox with.
#pragma once

#include <string>

#include "platform/wintypes.h"

// Shows text in a modal box titled with the program's name, with the buttons nType asks for.
// Returns IDOK, IDCANCEL, IDYES or IDNO.
int QtMessageBox(const std::string& text, UINT nType);
