#include <QPrinter>

#include "ortax_view.h"

BOOL COrtaxView::OnCmdMsg(UINT) { return FALSE; }
BOOL COrtaxView::OnUpdateCmdUI(UINT, CCmdUI*) const { return FALSE; }
void COrtaxView::OnTransform() {}
void COrtaxView::OnCopyOriginal() {}
void COrtaxView::OnInvert() {}
void COrtaxView::OnPower() {}
void COrtaxView::OnProfile() {}
void COrtaxView::OnExtreme() {}
void COrtaxView::OnEditUndo() {}
void COrtaxView::OpenSettingsSheet(int) {}
void COrtaxView::RunJob(int) {}
void COrtaxView::OnUpdateTransform(CCmdUI*) const {}
void COrtaxView::OnUpdateResultCommand(CCmdUI*) const {}
void COrtaxView::OnUpdateCopyOriginal(CCmdUI*) const {}
void COrtaxView::OnUpdateExtreme(CCmdUI*) const {}
void COrtaxView::OnUpdateEditUndo(CCmdUI*) const {}
void COrtaxView::OnFilePrint() {}
void COrtaxView::OnFilePrintPreview() {}
void COrtaxView::PrintPicture(QPrinter*) {}
void COrtaxView::CaptureResultWithAxes() {}
