// COrtaxView: the one view of the window. It shows the original image, the result image, the
// profile strips, the overlays and the status texts in one scrolling picture, handles the
// mouse and arrow keys that set the points, the range and the marker, and runs the commands.
//
// Drawing: OnDraw paints the whole picture on any surface. The view keeps an off-screen copy of
// the picture (m_pMemBitmap) and a copy of what the window shows (m_screen); after every
// interaction it paints the picture into the buffer and copies the buffer onto the window in
// one step. Live feedback during a drag goes onto the window copy only and lasts until the next
// copy from the buffer. When the window is resized or scrolled its copy is taken from the
// buffer, which holds the picture as last painted: that is as fast on large images as a copy
// can be, and while a job runs it keeps the window away from the images the worker writes.
//
// Threads: everything here runs on the user interface thread; a job's worker reaches the view
// only through IJobHost's range and stop word.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <atomic>
#include <memory>
#include <string>

#include "document/doc_job_host.h"
#include "document/ortax_doc.h"
#include "platform/dc.h"

class QPrinter;

enum DragKind : int {
    DRAG_NONE = 0,
    DRAG_ORIGIN = 1,
    DRAG_AXIS = 2,
    DRAG_RANGE = 3,
    DRAG_EXTREME = 4,
};

// The arrow keys, by their virtual-key numbers.
enum : int { VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28 };

// Both ends included.
inline bool IsInside(double x0, double y0, double x1, double y1, double px, double py) {
    return x0 <= px && px <= x1 && y0 <= py && py <= y1;
}

// Left edge of the result image in the picture, for an original image w pixels wide.
inline int ResultImageLeft(int w) {
    return w + 10 > 300 ? w + 10 : 300;
}

// The status texts of the two points, padded to cover a longer text drawn before.
std::string OriginText(const CPoint& pt);
std::string AxisText(const CPoint& pt);

class COrtaxView : public QAbstractScrollArea, public CDocJobHost {
    Q_OBJECT

public:
    explicit COrtaxView(COrtaxDoc* pDoc, QWidget* pParent = nullptr);
    ~COrtaxView() override;

    COrtaxDoc* GetDocument() const { return m_pDoc; }

    // After a document was opened or created, and on every UpdateAllViews: scroll sizes,
    // buffer anew, window drawn afresh.
    void OnInitialUpdate() { OnUpdate(); }
    void OnUpdate();
    void OnDraw(CDC* pDC);

    BOOL CreateBuffer(int cx, int cy);
    BOOL DeleteBuffer();
    void UpdateScrollOffset();
    void RepaintFromBuffer();

    // IJobHost, the view's side.
    CRect GetRange() const override { return m_rcRange; }
    std::atomic<int>& GetStopWord() override { return m_nStop; }
    void SetExtreme(const CPoint& pt) override { m_ptExtreme = pt; }
    void ClearProfileStrips() override;
    void ShowExtreme() override;

    void ClearRange() { m_rcRange.left = -1; }
    void ClearExtreme() { m_ptExtreme.x = -1; }
    void FinishDrag();

    // Commands. OnCmdMsg runs the view's handler for nID and returns FALSE when the view has
    // none; OnUpdateCmdUI likewise sets the enabling of the commands the view has a rule for.
    BOOL OnCmdMsg(UINT nID);
    BOOL OnUpdateCmdUI(UINT nID, CCmdUI* pCmdUI) const;

    void OnTransform();
    void OnCopyOriginal();
    void OnInvert();
    void OnPower();
    void OnProfile();
    void OnExtreme();
    void OnTransformParams() { OpenSettingsSheet(0); }
    void OnSettings() { OpenSettingsSheet(1); }
    void OnEditUndo();
    void OpenSettingsSheet(int nStartPage);
    void RunJob(int nJob);

    void OnUpdateTransform(CCmdUI* pCmdUI) const;
    void OnUpdateResultCommand(CCmdUI* pCmdUI) const;  // profile, inversion, n-th power
    void OnUpdateCopyOriginal(CCmdUI* pCmdUI) const;
    void OnUpdateExtreme(CCmdUI* pCmdUI) const;
    void OnUpdateEditUndo(CCmdUI* pCmdUI) const;

    // Printing: one page, the picture scaled to the printable area keeping its proportions.
    void OnFilePrint();
    void OnFilePrintPreview();
    void PrintPicture(QPrinter* pPrinter);
    // The printer that print setup adjusts; the view makes one of its own when none is given.
    void SetPrinter(QPrinter* pPrinter) { m_pPrinter = pPrinter; }

    // Mouse and keys, in client coordinates (the viewport's).
    void OnLButtonDown(const CPoint& point);
    void OnRButtonDown(const CPoint& point);
    void OnMouseMove(const CPoint& point);
    void OnLButtonUp(const CPoint& point);
    void OnRButtonUp(const CPoint& point);
    void OnRButtonDblClk(const CPoint& point);
    // TRUE when the key was one of the four arrows and the view used it.
    BOOL OnKeyDown(int nKey);

    // Picture size for the document as it is now.
    CSize PictureSize() const;

    int m_nLastDrag = DRAG_NONE;
    CPoint m_ptExtreme{-1, -1};
    CRect m_rcExtremeLine{-1, -1, -1, -1};
    CRect m_rcRange{-1, -1, -1, -1};
    CSize m_sizeBuffer;
    CPoint m_ptBlit;
    std::unique_ptr<CDC> m_pMemDC;  // draws into m_pMemBitmap
    QImage m_pMemBitmap;            // the off-screen picture
    std::atomic<int> m_nStop{0};
    COLORREF m_crMarker = RGB(255, 255, 0);
    CPen m_penAxisLine{PS_DOT, 1, RGB(255, 255, 0)};
    CPen m_penAxes{PS_SOLID, 2, RGB(255, 255, 0)};
    CPen m_penResultCross{PS_DOT, 1, RGB(100, 100, 100)};
    CPen m_penMarker{PS_SOLID, 1, RGB(255, 0, 0)};
    CPen m_penExtremeLine{PS_DOT, 1, RGB(255, 0, 0)};
    int m_nDrag = DRAG_NONE;
    CFont m_font;

    QImage m_screen;                  // what the window shows, client coordinates
    TransformResult m_lastTransform;  // outcome of the last line transform
    int m_nThreads = 0;               // the transform's threads; 0: every core

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetScrollSizes(const CSize& total, const CSize& page, const CSize& line);
    void ApplyScrollSizes();
    // Draws the window copy afresh from the buffer.
    void RedrawScreen();
    // A surface on the window copy, for live feedback; the window is updated afterwards.
    std::unique_ptr<CDC> WindowDC();
    void CopyBufferToScreen();
    void CaptureResultWithAxes();
    QPrinter* Printer();

    CSize m_sizeTotal;
    CSize m_sizePage;
    CSize m_sizeLine;
    QPrinter* m_pPrinter = nullptr;
    std::unique_ptr<QPrinter> m_pOwnPrinter;
};
