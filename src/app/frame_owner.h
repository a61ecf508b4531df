// What the main frame asks of the application that owns it, so that the frame does not call
// the application back by name: the commands the application handles and their enabling, the
// file being analysed, the language chosen, and opening a file dropped on the window.
#pragma once

#include <QString>
#include <string>

#include "platform/document.h"
#include "platform/wintypes.h"

class IFrameOwner {
public:
    virtual ~IFrameOwner() = default;

    // FALSE when the owner does not handle the command.
    virtual BOOL OnCmdMsg(UINT nID) = 0;
    virtual BOOL OnUpdateCmdUI(UINT nID, CCmdUI* pCmdUI) const = 0;
    // The file the picture being analysed was opened from; empty without one.
    virtual const std::string& GetOriginalPath() const = 0;
    // "ja" or "en": the language chosen for the next run.
    virtual const QString& ChosenLanguage() const = 0;
    // Opens the file as the original image, as File > Open does after its dialog.
    virtual BOOL OpenDocumentFile(const std::string& strPathName) = 0;
};
