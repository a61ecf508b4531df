/*
 * Routes the document's save, open-as-result and export commands, and decides which of them are
 * enabled. DocOnCmdMsg passes a command to a function that asks for a path with PromptFileName,
 * checks it, and then calls the document or writes the bytes itself. The names offered all derive
 * from ProposedSaveName. Before a save or an export writes anything, it refuses the original
 * picture's file and asks before replacing existing ones.
 */
#include "app/doc_commands.h"

#include "app/file_dialogs.h"
#include "app/resources.h"
#include "document/lines_format.h"
#include "document/ortax_doc.h"
#include "import/picture_export.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "view/command_ids.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <filesystem>

namespace {

constexpr const char* kResultSuffix = "_ortax.bmp";

QStringList TemplateFilters() {
    const QString name = ResourceText(kDocFilterName);
    // Field 4 is put after a "*" here and loses its first character in DoSaveAs, where it becomes
    // the default suffix. Both uses expect a dot followed by the extension.
    const QString ext = QString::fromStdString(DocTemplateField(4));
    return {name + " (*" + ext + ")", ResourceText(kAllFilesFilterName) + " (*)"};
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
        case ID_FILE_EXPORT_LINES:
            // The same flag is tested again in ExportFoundLines, so a call that does not come
            // through the menu is covered too.
            pCmdUI->Enable(doc.m_bHaveLines);
            return TRUE;
        case ID_FILE_EXPORT_RESULT:
            // Holding a result image is not enough; the document's state must not be negative
            // either.
            pCmdUI->Enable(doc.m_nState >= 0 && doc.m_pDibResult != nullptr);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL DocOnCmdMsg(COrtaxDoc& doc, UINT nID, QWidget* pParent, const std::string& strOriginalPath) {
    switch (nID) {
        case ID_FILE_SAVE:
            // Never enabled; kept so the command means what it says if that ever changes.
            if (doc.GetPathName().empty())
                DoSaveAs(doc, pParent, strOriginalPath);
            else
                doc.OnSaveDocument(doc.GetPathName());
            // TRUE means that the command was handled, not that it succeeded. The results of the
            // save calls are dropped, so a cancelled or failed save ends here as well.
            return TRUE;
        case ID_FILE_SAVE_AS:
            DoSaveAs(doc, pParent, strOriginalPath);
            return TRUE;
        case ID_OPEN_AS_RESULT:
            OnFileOpenAsResult(doc, pParent);
            return TRUE;
        case ID_FILE_EXPORT_LINES:
            ExportFoundLines(doc, pParent, strOriginalPath);
            return TRUE;
        case ID_FILE_EXPORT_RESULT:
            ExportResultImage(doc, pParent, strOriginalPath);
            return TRUE;
        default:
            return FALSE;
    }
}

std::string ProposedSaveName(const COrtaxDoc& doc, const std::string& strOriginalPath) {
    // The first of these that is not empty wins: the original picture's path, the document's own
    // path, the title.
    const std::string source = !strOriginalPath.empty()     ? strOriginalPath
                               : !doc.GetPathName().empty() ? doc.GetPathName()
                                                            : doc.GetTitle();
    const std::string dir = DirectoryOf(source);
    std::string name = FileNameOf(source);
    // The name is cut at the first of these characters, so "scan 01.bmp" goes on as "scan" and is
    // offered as "scan_ortax.bmp". The folder is not touched.
    const std::size_t bad = name.find_first_of(" #%;\\");
    if (bad != std::string::npos) name.resize(bad);
    // The result's name, as a transform gives it: the part before the first '.' + _ortax.bmp.
    if (name.find(kResultSuffix) == std::string::npos) {
        // A name that already holds the suffix skips this step, so it is not added twice. If
        // nothing stands before the first '.', the whole name is used as the base.
        const std::string base = ResultBaseName(name);
        name = (base.empty() ? name : base) + kResultSuffix;
    }
    std::string proposed = dir + name;
    // Reached when the original is itself a result, since its name was kept above: for
    // "a_ortax.bmp" the offer becomes "a_ortax_ortax.bmp" instead of the original's own name.
    if (proposed == strOriginalPath) proposed = dir + ResultBaseName(name) + kResultSuffix;
    return proposed;
}

// DoSaveAs checks exactly this list against the original and against existing files. A file that
// the document writes but this list lacks would be replaced without a question, so the conditions
// here must follow those of the save.
std::vector<std::string> SaveSetFiles(const COrtaxDoc& doc, const std::string& strPath) {
    // As the document's Store writes them.
    std::vector<std::string> files{strPath};
    const std::string stem = DirectoryOf(strPath) + ResultBaseName(FileNameOf(strPath));
    // The four profile files go together: they are listed only when both strip images and both
    // profile arrays exist and the option is on.
    const bool bStrips =
        doc.m_pDibProfileX && doc.m_pDibProfileY && doc.m_pnProfileX && doc.m_pnProfileY;
    if (doc.m_bSaveProfileData && bStrips)
        for (const char* suffix :
             {kProfileXBmpSuffix, kProfileYBmpSuffix, kProfileXDatSuffix, kProfileYDatSuffix})
            files.push_back(stem + suffix);
    // The line list has no option of its own; having lines is enough.
    if (doc.m_bHaveLines) files.push_back(stem + kLinesCsvSuffix);
    if (doc.m_bSaveInfoText) files.push_back(stem + kInfoTextSuffix);
    return files;
}

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Asks the file system, so two spellings of a path or a link to the same file count as equal.
    // It reports an error rather than a match when a file does not exist, and then the normalized
    // absolute paths decide: "/p/./a.bmp" and "/p/x/../a.bmp" both become "/p/a.bmp". The
    // error_code overloads keep a failure from throwing.
    if (std::filesystem::equivalent(a, b, ec)) return true;
    const std::filesystem::path pa = std::filesystem::absolute(a, ec).lexically_normal();
    const std::filesystem::path pb = std::filesystem::absolute(b, ec).lexically_normal();
    return pa == pb;
}

}  // namespace

BOOL DoSaveAs(COrtaxDoc& doc, QWidget* pParent, const std::string& strOriginalPath) {
    FileDialogRequest request;
    request.bOpen = false;
    request.caption = ResourceText(kSaveFileCaption);
    request.proposedPath = QString::fromStdString(ProposedSaveName(doc, strOriginalPath));
    request.filters = TemplateFilters();
    // The leading dot is dropped, as the default suffix is given without one.
    request.defaultSuffix = QString::fromStdString(DocTemplateField(4)).mid(1);
    const QString chosen = PromptFileName(pParent, request);
    if (chosen.isEmpty()) return FALSE;
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(chosen.toStdString(), ec);
    // If the absolute path cannot be formed, the name is used as chosen.
    const std::string path = ec ? chosen.toStdString() : abs.lexically_normal().string();

    // A name the set cannot be named after is refused before the question.
    const std::string problem = doc.SaveNameProblem(path);
    if (!problem.empty()) {
        AfxMessageBox(problem, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Made after the name check, because the companions take their names from the chosen one.
    const std::vector<std::string> files = SaveSetFiles(doc, path);
    // The picture being analysed is the user's own: no file of the set may replace it.
    if (!strOriginalPath.empty()) {
        // The companions are compared as well as the chosen file: the picture being analysed may
        // itself be a strip bitmap from an earlier save under the same base name.
        for (const std::string& f : files) {
            if (!SameFile(f, strOriginalPath)) continue;
            const QString text =
                QCoreApplication::translate(
                    "DocCommands",
                    "元画像のファイルには保存できません。別の名前を指定して下さい\n%1")
                    .arg(QString::fromStdString(f));
            AfxMessageBox(text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
    }
    QStringList existing;
    // All existing files are gathered first, so one question covers the whole set. A path whose
    // state cannot be read counts as absent, because exists() returns false on an error.
    for (const std::string& f : files)
        if (std::filesystem::exists(f, ec)) existing << QString::fromStdString(f);
    if (!existing.isEmpty()) {
        const QString text = QCoreApplication::translate(
                                 "DocCommands", "次のファイルは既にあります。置き換えますか？\n%1")
                                 .arg(existing.join(QLatin1Char('\n')));
        // Any answer other than yes stops here, before anything has been written.
        if (AfxMessageBox(text.toStdString(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return FALSE;
    }
    return doc.OnSaveDocument(path);
}

void OnFileOpenAsResult(COrtaxDoc& doc, QWidget* pParent) {
    FileDialogRequest request;
    request.bOpen = true;
    request.caption = ResourceText(kOpenFileCaption);
    request.filters = {ResourceText(kOpenAsResultFilter), ResourceText(kPictureFilter),
                       QString::fromUtf8(kOpenAsResultAllFilter)};
    request.defaultSuffix = QStringLiteral("bmp");
    if (!doc.GetPathName().empty())
        request.directory = QFileInfo(QString::fromStdString(doc.GetPathName())).absolutePath();
    const QString path = PromptFileName(pParent, request);
    if (path.isEmpty()) return;
    doc.OpenAsResult(path.toStdString());
}

QStringList DocumentFileFilters() {
    // The picture filter stands ahead of the template's own, which makes it the one selected at
    // first.
    return QStringList{QString::fromUtf8(kPictureFilter)} + TemplateFilters();
}

std::string ProposedLinesName(const COrtaxDoc& doc, const std::string& strOriginalPath) {
    // Built on the image name, so the list lands beside the result: "/p/a.bmp" gives
    // "/p/a_ortax.bmp", and the list is "/p/a_ortax" followed by kLinesCsvSuffix.
    const std::string image = ProposedSaveName(doc, strOriginalPath);
    const std::string base = ResultBaseName(FileNameOf(image));
    return DirectoryOf(image) + (base.empty() ? FileNameOf(image) : base) + kLinesCsvSuffix;
}

namespace {

// Asks before a file is replaced and refuses the original's own file; false to stop.
bool MayWrite(const std::string& path, const std::string& strOriginalPath) {
    // Tested before the question below, so the user is not asked to replace a file that would then
    // be refused.
    if (!strOriginalPath.empty() && SameFile(path, strOriginalPath)) {
        const QString text =
            QCoreApplication::translate(
                "DocCommands", "元画像のファイルには保存できません。別の名前を指定して下さい\n%1")
                .arg(QString::fromStdString(path));
        AfxMessageBox(text.toStdString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        const QString text = QCoreApplication::translate(
                                 "DocCommands", "次のファイルは既にあります。置き換えますか？\n%1")
                                 .arg(QString::fromStdString(path));
        if (AfxMessageBox(text.toStdString(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return false;
    }
    return true;
}

// The bytes through a temporary file renamed into place, as every save of the program.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    // Open, write and commit run in this order, each only if the one before succeeded. The target
    // gets its new content at the commit; a failure earlier ends in Discard and a message with the
    // reason.
    CAtomicFile file;
    std::string error;
    bool bDone = file.Open(path, &error);
    if (bDone && !file.File().Write(bytes.data(), static_cast<UINT>(bytes.size()))) {
        // The reason is fetched at once, before Discard works on the same file object.
        error = file.File().GetLastError();
        bDone = false;
    }
    if (bDone) bDone = file.Commit(&error);
    if (!bDone) {
        file.Discard();
        AfxMessageBox(FormatText("ファイルを保存できません: %s\n(%s)", path.c_str(), error.c_str()),
                      MB_OK | MB_ICONEXCLAMATION);
    }
    return bDone;
}

// The result image as exported: with the strips as the window shows them, after a job,
// composed as the saved set has them. *pComposed holds a composed copy.
const CDib* ResultForExport(const COrtaxDoc& doc, CDibPtr* pComposed) {
    // The pointer returned belongs either to the document or to *pComposed, so the caller must
    // keep both alive while using it.
    CDib* pResult = doc.m_pDibResult.get();
    // Before the job is finished, or with a strip missing, the plain result is returned. The same
    // happens when the composition yields nothing.
    if (pResult && doc.m_nState >= STATE_FINISHED && doc.m_pDibProfileX && doc.m_pDibProfileY) {
        *pComposed =
            ComposeWithProfiles(pResult, doc.m_pDibProfileX.get(), doc.m_pDibProfileY.get());
        if (*pComposed) return pComposed->get();
    }
    return pResult;
}

}  // namespace

BOOL ExportResultImage(const COrtaxDoc& doc, QWidget* pParent, const std::string& strOriginalPath) {
    // ResultForExport returns null without a result image, and its value is dereferenced below, so
    // this test must come first.
    if (!doc.m_pDibResult) return FALSE;
    FileDialogRequest request;
    request.bOpen = false;
    request.caption = QCoreApplication::translate("DocCommands", "変換後の画像の書き出し");
    QString proposed = QString::fromStdString(ProposedSaveName(doc, strOriginalPath));
    // Swaps the ending, so "a_ortax.bmp" is offered as "a_ortax.png". A name with another ending
    // keeps it and gets ".png" added.
    if (proposed.endsWith(QStringLiteral(".bmp"))) proposed.chop(4);
    request.proposedPath = proposed + QStringLiteral(".png");
    request.filters = {QCoreApplication::translate("DocCommands", "PNG 画像 (*.png)"),
                       QCoreApplication::translate("DocCommands", "TIFF 画像 (*.tif *.tiff)")};
    request.defaultSuffix = QStringLiteral("png");
    const QString chosen = PromptFileName(pParent, request);
    if (chosen.isEmpty()) return FALSE;
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    // The chosen name decides, not the selected filter: "tif" and "tiff" in either case give TIFF,
    // and everything else gives PNG.
    const char* format =
        suffix == QStringLiteral("tif") || suffix == QStringLiteral("tiff") ? "tiff" : "png";
    const std::string path = chosen.toStdString();
    if (!MayWrite(path, strOriginalPath)) return FALSE;
    CDibPtr composed;
    std::string bytes, error;
    // The picture is encoded in memory first, so a failed encoding leaves the disk untouched. The
    // composed copy is declared above because the encoder reads from it.
    if (!EncodePicture(*ResultForExport(doc, &composed), format, &bytes, &error)) {
        AfxMessageBox(FormatText("ファイルを保存できません: %s\n(%s)", path.c_str(), error.c_str()),
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return WriteWhole(path, bytes);
}

BOOL ExportFoundLines(const COrtaxDoc& doc, QWidget* pParent, const std::string& strOriginalPath) {
    if (!doc.m_bHaveLines) return FALSE;
    FileDialogRequest request;
    request.bOpen = false;
    request.caption = QCoreApplication::translate("DocCommands", "直線リストの書き出し");
    request.proposedPath = QString::fromStdString(ProposedLinesName(doc, strOriginalPath));
    request.filters = {QCoreApplication::translate("DocCommands", "CSVファイル (*.csv)"),
                       ResourceText(kAllFilesFilterName) + " (*)"};
    request.defaultSuffix = QStringLiteral("csv");
    const QString chosen = PromptFileName(pParent, request);
    if (chosen.isEmpty()) return FALSE;
    const std::string path = chosen.toStdString();
    if (!MayWrite(path, strOriginalPath)) return FALSE;
    // The segments flag is stored with the list and is passed on so that the CSV matches the run
    // that found the lines.
    const std::string csv = FormatLinesCsv(doc.m_foundLines, doc.m_bLinesSegments);
    return WriteWhole(path, csv) ? TRUE : FALSE;
}
