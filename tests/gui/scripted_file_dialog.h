// The GUI suites' stand-ins for the file dialogs, and a file read whole.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <vector>

#include "app/file_dialogs.h"

// Answers the file dialogs and remembers what they were asked.
struct ScriptedFileDialog {
    ScriptedFileDialog() {
        previous = SetFileDialogHandler([this](const FileDialogRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    ~ScriptedFileDialog() { SetFileDialogHandler(previous); }
    QString answer;
    std::vector<FileDialogRequest> requests;
    FileDialogHandler previous;
};

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
