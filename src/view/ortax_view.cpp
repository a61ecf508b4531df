#include "ortax_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>

COrtaxView::COrtaxView(COrtaxDoc* pDoc, QWidget* pParent)
    : QAbstractScrollArea(pParent), CDocJobHost(pDoc) {}
COrtaxView::~COrtaxView() = default;
void COrtaxView::OnUpdate() {}
void COrtaxView::OnDraw(CDC*) {}
BOOL COrtaxView::CreateBuffer(int, int) { return TRUE; }
BOOL COrtaxView::DeleteBuffer() { return TRUE; }
void COrtaxView::UpdateScrollOffset() {}
void COrtaxView::RepaintFromBuffer() {}
void COrtaxView::ClearProfileStrips() {}
CSize COrtaxView::PictureSize() const { return {250, 30}; }
void COrtaxView::paintEvent(QPaintEvent*) {}
void COrtaxView::resizeEvent(QResizeEvent*) {}
void COrtaxView::scrollContentsBy(int, int) {}
void COrtaxView::SetScrollSizes(const CSize&, const CSize&, const CSize&) {}
void COrtaxView::RedrawScreen() {}
std::unique_ptr<CDC> COrtaxView::WindowDC() { return nullptr; }
void COrtaxView::CopyBufferToScreen() {}
