// The document's commands that need a window: Save, Save As and opening a bitmap as the
// result image, with the document's own enabling rules.
#pragma once

#include <QStringList>

#include "platform/document.h"
#include "platform/wintypes.h"

class COrtaxDoc;
class QWidget;

// TRUE when the document has a rule for the command; the rule is then applied to pCmdUI.
BOOL DocOnUpdateCmdUI(const COrtaxDoc& doc, UINT nID, CCmdUI* pCmdUI);
// TRUE when the document handled the command.
BOOL DocOnCmdMsg(COrtaxDoc& doc, UINT nID, QWidget* pParent);

// Asks for a name and saves under it; FALSE when cancelled or the save failed.
BOOL DoSaveAs(COrtaxDoc& doc, QWidget* pParent);
void OnFileOpenAsResult(COrtaxDoc& doc, QWidget* pParent);

// The filters of the open and save dialogs, from the document template: its type, then all
// files.
QStringList DocumentFileFilters();
