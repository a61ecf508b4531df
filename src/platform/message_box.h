// AfxMessageBox as a service: the GUI installs a real message box, the tests and the
// command-line tool install an answerer of their own.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_TYPEMASK = 0x000F,
    MB_ICONEXCLAMATION = 0x0030,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// Receives the text (UTF-8) and the MB_ flags, returns the ID of the button chosen.
using MessageBoxHandler = std::function<int(const std::string& text, UINT nType)>;

// Installs a handler and returns the one it replaces; an empty handler restores the default,
// which prints the text on stderr and answers as a batch user would (OK, Yes).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int AfxMessageBox(const std::string& text, UINT nType = MB_OK);

// The button a batch user presses: OK for MB_OK and MB_OKCANCEL, Yes for the yes/no kinds.
int BatchAnswer(UINT nType);
