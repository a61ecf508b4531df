#include "app/doc_commands.h"

#include <cctype>

#include "app/file_dialogs.h"
#include "app/resources.h"
#include "document/ortax_doc.h"
#include "platform/command_ids.h"

namespace {

QStringList TemplateFilters() {
    const QString name = QString::fromStdString(DocTemplateField(3));
    const QString ext = QString::fromStdString(DocTemplateField(4));
    return {name + " (*" + ext + ")", QString::fromUtf8(kAllFilesFilterName) + " (*)"};
}

}  // namespace

BOOL DocOnUpdateCmdUI(const COrtaxDoc& doc, UINT nID, CCmdUI* pCmdUI) {
    switch (nID) {
        case ID_FILE_SAVE:
            doc.OnUpdateFileSave(pCmdUI);
            return TRUE;
        case ID_FILE_SAVE_AS:
            doc.OnUpdateFileSaveAs(pCmdUI);
            return TRUE;
        case ID_OPEN_AS_RESULT:
            doc.OnUpdateFileOpenAsResult(pCmdUI);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL DocOnCmdMsg(COrtaxDoc& doc, UINT nID, QWidget* pParent) {
    switch (nID) {
        case ID_FILE_SAVE:
            // Never enabled; kept so the command means what it says if that ever changes.
            if (doc.GetPathName().empty())
                DoSaveAs(doc, pParent);
            else
                doc.OnSaveDocument(doc.GetPathName());
            return TRUE;
        case ID_FILE_SAVE_AS:
            DoSaveAs(doc, pParent);
            return TRUE;
        case ID_OPEN_AS_RESULT:
            OnFileOpenAsResult(doc, pParent);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL DoSaveAs(COrtaxDoc& doc, QWidget* pParent) {
    // The document's file when it has one, else its title made into a file name.
    std::string proposed = doc.GetPathName();
    // Results are BMP files: an original of another kind proposes NAME_ortax.bmp beside it.
    if (!proposed.empty()) {
        std::string ext = proposed.size() >= 4 ? proposed.substr(proposed.size() - 4) : "";
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t slash = proposed.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : proposed.substr(0, slash + 1);
        if (ext != ".bmp")
            proposed = folder + ResultBaseName(proposed.substr(folder.size())) + "_ortax.bmp";
    }
    if (proposed.empty()) {
        proposed = doc.GetTitle();
        const std::size_t bad = proposed.find_first_of(" #%;/\\");
        if (bad != std::string::npos) proposed.resize(bad);
        proposed += DocTemplateField(4);
    }
    FileDialogRequest request;
    request.bOpen = false;
    request.caption = QString::fromUtf8(kSaveFileCaption);
    request.proposedPath = QString::fromStdString(proposed);
    request.filters = TemplateFilters();
    request.defaultSuffix = QString::fromStdString(DocTemplateField(4)).mid(1);
    const QString path = PromptFileName(pParent, request);
    if (path.isEmpty()) return FALSE;
    return doc.OnSaveDocument(path.toStdString());
}

void OnFileOpenAsResult(COrtaxDoc& doc, QWidget* pParent) {
    FileDialogRequest request;
    request.bOpen = true;
    request.caption = QString::fromUtf8(kOpenFileCaption);
    request.filters = {QString::fromUtf8(kOpenAsResultFilter), QString::fromUtf8(kPictureFilter),
                       QString::fromUtf8(kOpenAsResultAllFilter)};
    request.defaultSuffix = QStringLiteral("bmp");
    const QString path = PromptFileName(pParent, request);
    if (path.isEmpty()) return;
    doc.OpenAsResult(path.toStdString());
}

QStringList DocumentFileFilters() {
    return QStringList{QString::fromUtf8(kPictureFilter)} + TemplateFilters();
}
