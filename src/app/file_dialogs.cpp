/*
 * Asks the user for one path through a Qt file dialog, or passes the request to an installed
 * handler, in which case no dialog is created. The handler is shared by the whole program until
 * SetFileDialogHandler replaces it.
 */
#include "app/file_dialogs.h"

#include <QFileDialog>

namespace {

// A local static is built on first use, so it is ready whenever another file's code installs a
// handler.
FileDialogHandler& Handler() {
    static FileDialogHandler handler;
    return handler;
}

}  // namespace

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
    FileDialogHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

QString PromptFileName(QWidget* pParent, const FileDialogRequest& request) {
    if (Handler()) return Handler()(request);
    QFileDialog dlg(pParent, request.caption);
    dlg.setAcceptMode(request.bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dlg.setFileMode(request.bOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setNameFilters(request.filters);
    if (!request.defaultSuffix.isEmpty()) dlg.setDefaultSuffix(request.defaultSuffix);
    // The caller asks about every file of the set, not only the chosen one.
    if (!request.bOpen) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.directory.isEmpty()) dlg.setDirectory(request.directory);
    // Comes after setDirectory, so a folder in the proposed path takes precedence.
    if (!request.proposedPath.isEmpty()) dlg.selectFile(request.proposedPath);
    if (dlg.exec() != QDialog::Accepted) return {};
    const QStringList files = dlg.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
