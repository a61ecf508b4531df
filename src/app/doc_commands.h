// The document's commands that need a window: Save, Save As and opening a bitmap as the
// result image, with the document's own enabling rules.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/wintypes.h"

class COrtaxDoc;
class QWidget;

// TRUE when the document has a rule for the command; the rule is then applied to pCmdUI.
BOOL DocOnUpdateCmdUI(const COrtaxDoc& doc, UINT nID, CCmdUI* pCmdUI);
// TRUE when the document handled the command. strOriginalPath: the file the picture being
// analysed was opened from (empty when unknown), which no save may replace.
BOOL DocOnCmdMsg(COrtaxDoc& doc, UINT nID, QWidget* pParent,
                 const std::string& strOriginalPath = {});

// Asks for a name and saves under it; FALSE when cancelled, refused or the save failed.
// The name offered is the result's name, NAME_ortax.bmp, in the original picture's folder.
// A name whose set of files would replace the original is refused with a message; when files
// of the set exist already, the user is asked once, with all of them listed.
BOOL DoSaveAs(COrtaxDoc& doc, QWidget* pParent, const std::string& strOriginalPath = {});

// The name Save As offers for a picture opened from strOriginalPath; the folder of the
// document's own path and its title when there is no original path.
std::string ProposedSaveName(const COrtaxDoc& doc, const std::string& strOriginalPath);
// Every file a save under strPath writes with the document's options as they are now: the
// chosen file first, then the companions.
std::vector<std::string> SaveSetFiles(const COrtaxDoc& doc, const std::string& strPath);
void OnFileOpenAsResult(COrtaxDoc& doc, QWidget* pParent);

// The name the export of the found lines offers: the one Save As would give the list beside
// the result, BASE-lines.csv in the original picture's folder.
std::string ProposedLinesName(const COrtaxDoc& doc, const std::string& strOriginalPath);
// Asks for a name and writes the found lines there as CSV through a temporary file, so a
// failed write leaves an old file as it was. The original picture is refused; an existing file
// is replaced only when the user agrees. FALSE when cancelled, refused or failed.
// File > Export result image: the result image (with its profile strips while they are
// shown) as PNG or TIFF, by the chosen name's suffix, encoded as ortax.write does and saved
// through a temporary file.
BOOL ExportResultImage(const COrtaxDoc& doc, QWidget* pParent, const std::string& strOriginalPath);

BOOL ExportFoundLines(const COrtaxDoc& doc, QWidget* pParent,
                      const std::string& strOriginalPath = {});

// The filters of the open and save dialogs, from the document template: its type, then all
// files.
QStringList DocumentFileFilters();
