// The file dialogs the commands ask with. A test installs an answerer in place of the dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

struct FileDialogRequest {
    bool bOpen = true;  // open an existing file, else choose a name to save under
    QString caption;
    QString proposedPath;   // the file name (and folder) offered at first; may be empty
    QString directory;      // the folder shown first when no file is proposed; may be empty
    QStringList filters;    // Qt's "name (*.ext)" form, the first selected
    QString defaultSuffix;  // appended to a typed name without extension
};

// Returns the chosen path, empty when the user cancelled.
using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;

// Installs a handler and returns the one it replaces; an empty handler restores the dialog.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);

QString PromptFileName(QWidget* pParent, const FileDialogRequest& request);
