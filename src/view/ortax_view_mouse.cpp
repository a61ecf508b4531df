#include "ortax_view.h"

#include <QKeyEvent>
#include <QMouseEvent>

void COrtaxView::ShowExtreme() {}
void COrtaxView::FinishDrag() {}
void COrtaxView::OnLButtonDown(const CPoint&) {}
void COrtaxView::OnRButtonDown(const CPoint&) {}
void COrtaxView::OnMouseMove(const CPoint&) {}
void COrtaxView::OnLButtonUp(const CPoint&) {}
void COrtaxView::OnRButtonUp(const CPoint&) {}
void COrtaxView::OnRButtonDblClk(const CPoint&) {}
BOOL COrtaxView::OnKeyDown(int) { return FALSE; }
void COrtaxView::mousePressEvent(QMouseEvent*) {}
void COrtaxView::mouseMoveEvent(QMouseEvent*) {}
void COrtaxView::mouseReleaseEvent(QMouseEvent*) {}
void COrtaxView::mouseDoubleClickEvent(QMouseEvent*) {}
void COrtaxView::keyPressEvent(QKeyEvent*) {}
