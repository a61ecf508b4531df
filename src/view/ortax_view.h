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
// Zoom: the off-screen picture is always 1:1 (so printing and the capture of the drawn result
// are the same at every factor); the window shows it scaled. Enlarged picture pixels are whole
// blocks; a reduced picture is smoothed from the images themselves, with the overlays drawn on
// top at window size so that they stay visible. Mouse and keys work in picture pixels at every
// factor; CViewMapping turns window points into picture points.
//
// Threads: everything here runs on the user interface thread; a job's worker reaches the view
// only through IJobHost's range and stop word.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/analysis_commands.h"
#include "document/doc_job_host.h"
#include "document/ortax_doc.h"
#include "platform/dc.h"
#include "view/picture_layout.h"

class QPainter;
class QPrinter;

enum DragKind : int {
    DRAG_NONE = 0,
    DRAG_ORIGIN = 1,
    DRAG_AXIS = 2,
    DRAG_RANGE = 3,
    DRAG_EXTREME = 4,
    DRAG_PAN = 5,      // the picture moved by the middle button, or the left one with Space
    DRAG_MEASURE = 6,  // a measuring line on the original, Shift and the left button
};

// The arrow keys, by their virtual-key numbers.
enum : int { VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28 };

// Both ends included.
inline bool IsInside(double x0, double y0, double x1, double y1, double px, double py) {
    return x0 <= px && px <= x1 && y0 <= py && py <= y1;
}

// The status texts of the two points, padded to cover a longer text drawn before.
std::string OriginText(const CPoint& pt);
std::string AxisText(const CPoint& pt);

// An image drawn once into 32-bit colours and, for a reduced window, scaled; drawn again only
// when the image's pixels or colours have changed.
struct CImageCache {
    const CDib* pDib = nullptr;
    std::uint64_t nPrint = 0;
    QImage rgb;
    QImage scaled;
    double dScaledZoom = 0.0;
    // The colours of pDib, drawn anew when it changed.
    const QImage& Colors(const CDib* p);
    const QImage& Scaled(const CDib* p, double dZoom);
};

// A picture's pixels and colour table in one number, to see whether it changed.
std::uint64_t ImageFingerprint(const CDib& dib);

class COrtaxView : public QAbstractScrollArea, public DocJobHost, public IAnalysisHooks {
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

    // IAnalysisHooks: the command sequence's way into the view.
    CRect CommandRange() const override { return m_rcRange; }
    void ClearRange() override { m_rcRange.left = -1; }
    void ClearExtreme() override {
        m_ptExtreme.x = -1;
        m_rcExtremeLine = CRect(-1, -1, -1, -1);
    }
    // Under the progress dialog; the arrow keys rest until the mouse is used again.
    TransformResult RunJob(int nJob, const std::string& strCaption) override;
    void CaptureResultWithAxes() override;
    void Repaint() override;
    bool AskPowerN(double* pN) override;  // the n-th power dialog

    void FinishDrag();

    // Commands. OnCmdMsg runs the view's handler for nID and returns FALSE when the view has
    // none; OnUpdateCmdUI likewise sets the enabling of the commands the view has a rule for.
    BOOL OnCmdMsg(UINT nID);
    BOOL OnUpdateCmdUI(UINT nID, CCmdUI* pCmdUI) const;
    // The zoom, the overlays and Copy, which the frame's menu carries.
    BOOL OnViewCommand(UINT nID);
    BOOL OnUpdateViewCommand(UINT nID, CCmdUI* pCmdUI, bool* pbChecked) const;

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
    // Where everything lies in the picture, for the document as it is now.
    CPictureLayout Layout() const;
    // Window and picture coordinates at the current zoom and scroll position.
    CViewMapping Mapping() const;

    // Zoom: a factor from 1/16 to 16. pAnchor, in client coordinates, stays on the same
    // picture point (the cursor of a wheel zoom); without it the window's centre does.
    double Zoom() const { return m_dZoom; }
    void SetZoom(double dZoom, const CPoint* pAnchor = nullptr);
    void ZoomIn(const CPoint* pAnchor = nullptr);
    void ZoomOut(const CPoint* pAnchor = nullptr);
    void ZoomActual() { SetZoom(1.0); }
    void ZoomFit();
    // Fitted when the picture is larger than the window, else 1:1.
    void ChooseInitialZoom();

    // The overlays (points, axes, cross, range, marker) on the window; the captured result
    // and the printed page always have them.
    bool OverlaysShown() const { return m_bShowOverlays; }
    void ShowOverlays(bool bShow);

    // The marker's read-out as one line for the status bar; empty without a marker. It says so
    // when the result was made in other points than the original shows now.
    QString ReadoutText() const;
    // The origin, the axis point and the state line, for the status bar.
    QString PointsText() const;
    // What lies under the client point: on the original its pixel and value, on the result the
    // angle, offset and value of its line in the result's frame; empty elsewhere.
    QString CursorText(const CPoint& client) const;
    // The measuring line: its ends, its length and its angle to the X axis of the points the
    // original shows (the picture's X axis without them); empty without one.
    bool HasMeasure() const { return m_bHaveMeasure; }
    // The measuring tool: while on, a left drag on the original measures without Shift.
    bool MeasureToolOn() const { return m_bMeasureTool; }
    QString MeasureText() const;
    double MeasureLength() const;
    double MeasureAngle() const;
    void SetMeasure(const CPoint& a, const CPoint& b);
    void ClearMeasure();
    // The marker, its line, the range, the chosen lines and the measuring line forgotten: what
    // a new picture does.
    void ForgetPicture();
    // The state line of the picture, in the window's language.
    std::string StateText() const;
    // The last job ended by STOP: its result is partial.
    bool LastJobStopped() const { return m_bLastJobStopped; }

    // Copy: the result image, the measuring line's text while there is one, or what the hook
    // gives as text when it gives any (the selected
    // found lines, once there is a list of them).
    void OnEditCopy();
    std::function<QString()> m_copyTextHook;

    // The line finder under the progress dialog; the list is the document's.
    void OnFindLines();
    void OnUpdateFindLines(CCmdUI* pCmdUI) const;
    FindResult RunFinder(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                         const LineFinderSettings& settings) override;
    // The rows of the document's list chosen in the lines' panel, drawn highlighted.
    void SetSelectedLines(std::vector<int> rows);
    const std::vector<int>& SelectedLines() const { return m_selectedLines; }
    // Puts the extreme marker on the spot of line nIndex of the list, as a right click there
    // would. FALSE, with the marker removed, when the spot lies outside the result image or the
    // points or the mode changed since the list was found.
    BOOL ShowFoundLine(int nIndex);
    // Every found line over the original, the selected ones highlighted. p draws in picture
    // coordinates; bScalable: pen widths in picture pixels (the page) rather than in window
    // pixels.
    void DrawFoundLines(QPainter& p, bool bScalable = false) const;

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
    CPoint m_ptMeasureA{-1, -1};  // the measuring line's ends, original-image pixels
    CPoint m_ptMeasureB{-1, -1};
    bool m_bHaveMeasure = false;
    bool m_bSpaceHeld = false;
    bool m_bMeasureTool = false;

    QImage m_screen;  // what the window shows, client coordinates
    double m_dZoom = 1.0;
    bool m_bShowOverlays = true;
    bool m_bLastJobStopped = false;
    TransformResult m_lastTransform;                  // outcome of the last line transform
    FindStatus m_lastFindStatus = FindStatus::kDone;  // how the last line finder run ended
    int m_nThreads = 0;                               // the transform's threads; 0: every core
    AnalysisCommands m_commands{m_pDoc, this};

signals:
    void zoomChanged(double dZoom);
    void readoutChanged(const QString& text);
    void pointsChanged(const QString& text);
    void cursorChanged(const QString& text);
    void measureChanged(const QString& text);
    // A job ended, Undo exchanged the result, or a picture was opened: the state shown
    // elsewhere (the title's cue) may have changed.
    void analysisStateChanged();
    // The picture was opened, made anew or drawn afresh from the document.
    void pictureUpdated();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void SetScrollSizes(const CSize& total, const CSize& page, const CSize& line);
    void ApplyScrollSizes();
    // Draws the window copy afresh from the buffer.
    void RedrawScreen();
    // A surface on the window copy, for live feedback; the window is updated afterwards.
    std::unique_ptr<CDC> WindowDC();
    std::unique_ptr<CDC> ScreenDC();
    void CopyBufferToScreen();
    void ComposeReduced();
    void EmitReadout();

    // OnDraw's steps.
    void DrawPicture(CDC* pDC, bool bOverlays);
    void DrawImages(CDC* pDC, const CPictureLayout& lay);
    void DrawImageTexts(CDC* pDC, const CPictureLayout& lay);
    void DrawPointTexts(CDC* pDC, const CPictureLayout& lay);
    void DrawExtremeTexts(CDC* pDC, const CPictureLayout& lay);
    void DrawStateAndStrips(CDC* pDC, const CPictureLayout& lay);
    void DrawStateText(CDC* pDC, const CPictureLayout& lay);
    // Where text line i of the column and of the extreme texts lies: in picture coordinates,
    // or, while m_pTextMap is set, in window coordinates at the window's own size.
    CPoint TextAt(const CPictureLayout& lay, int i) const;
    CPoint ExtremeTextAt(const CPictureLayout& lay, int i) const;
    // Every text of the picture onto the window copy at the window's size, whatever the zoom.
    void DrawTextsOnScreen();
    void DrawMeasureOnScreen();
    // The scrolled size: the scaled picture with the texts at window size.
    CSize ContentSize() const;
    // The pan and the measuring line, by the mouse.
    void StartPan(const QPoint& at);
    // The cursor between drags: a hand while Space is held, a cross for the measuring tool.
    void RestCursor();
    void PanTo(const QPoint& at);
    // The overlays; u is the size in picture pixels of one marker pixel, so that markers
    // keep their size on a reduced window.
    void DrawOverlays(CDC* pDC, const CPictureLayout& lay, int u);
    void DrawOriginMarker(CDC* pDC, const CPoint& pt, int u);
    void DrawMarkerCircle(CDC* pDC, const CPoint& ptPicture, int u);
    void DrawAxes(CDC* pDC, int u);
    void DrawResultCross(CDC* pDC, const CPictureLayout& lay, int u);
    void SetZoomAndScroll(double dZoom, int x, int y);
    // Picture pixels per marker pixel: markers keep their size on a reduced window.
    int MarkerUnit() const;

    // The found lines onto the window copy, as the window shows the picture now.
    void DrawFoundLinesOnScreen();

    std::vector<int> m_selectedLines;
    const CViewMapping* m_pTextMap = nullptr;
    const CDib* m_pShownOriginal = nullptr;  // a new one is a new picture
    QPoint m_ptPanStart;
    QPoint m_ptPanScroll;
    CImageCache m_cacheOriginal;
    CImageCache m_cacheResult;
    CViewMapping m_mapDown;  // the mapping at the button-down of the interaction in progress
    int m_nExtremeTextWidth = 0;
    QPrinter* Printer();

    CSize m_sizeTotal;
    CSize m_sizePage;
    CSize m_sizeLine;
    QPrinter* m_pPrinter = nullptr;
    std::unique_ptr<QPrinter> m_pOwnPrinter;
};
