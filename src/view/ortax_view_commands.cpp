// The view's commands: the jobs under the progress dialog, the settings, Undo and printing.
#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "dialogs/power_dlg.h"
#include "dialogs/progress_dlg.h"
#include "dialogs/settings_pages.h"
#include "platform/message_box.h"
#include "view/command_ids.h"
#include "view/ortax_view.h"
#include "view/qt_dc.h"

#include <QRegularExpression>

namespace {

// The progress captions the command sequence writes in Japanese, by their shape; %1 and %2
// stand for the title (or the range) and the method.
constexpr const char* kJobCaptions[] = {
    QT_TRANSLATE_NOOP("COrtaxView", "[ %1 ] をラフ（高速）変換中"),
    QT_TRANSLATE_NOOP("COrtaxView", "[ %1 ] を高精度変換中"),
    QT_TRANSLATE_NOOP("COrtaxView", "[ %1 ] の投影プロファイルを計算中"),
    QT_TRANSLATE_NOOP("COrtaxView", "[ %1 ] をポジネガ反転中"),
    QT_TRANSLATE_NOOP("COrtaxView", "[ %1 ] をそのままコピー中"),
    QT_TRANSLATE_NOOP("COrtaxView", "[ %1 ] を n 乗処理中"),
    QT_TRANSLATE_NOOP("COrtaxView", "範囲 %1 の%2極点算出中"),
};

}  // namespace

// Each template becomes an anchored pattern with groups for its places; the first that fits is
// translated and refilled from the groups. So "[ a.bmp ] を高精度変換中" fits the second template, and
// "a.bmp" goes into its translation. A caption that fits none comes back unchanged.
std::string JobCaptionText(const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    static const QRegularExpression kPlace(QStringLiteral("%[12]"));
    for (const char* source : kJobCaptions) {
        // The source's words as they are, its places as groups.
        const QString src = QString::fromUtf8(source);
        QString pattern;
        // "範囲 %1 の%2極点算出中" is cut into "範囲 ", a group, " の", a group and the rest, which is
        // appended once no further place is found.
        for (qsizetype i = 0; i < src.size();) {
            const qsizetype at = src.indexOf(kPlace, i);
            if (at < 0) {
                pattern += QRegularExpression::escape(src.mid(i));
                break;
            }
            // The fixed words are escaped because the templates hold square brackets, which a
            // pattern would otherwise read as a character class.
            pattern += QRegularExpression::escape(src.mid(i, at - i)) + QStringLiteral("(.*)");
            i = at + 2;
        }
        const QRegularExpressionMatch m =
            QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(text);
        if (!m.hasMatch()) continue;
        QString out = QCoreApplication::translate("COrtaxView", source).arg(m.captured(1));
        // QString::arg fills the lowest-numbered place still left, so a translation may put %2
        // before %1. Templates with one place have no second group and skip this step.
        if (m.lastCapturedIndex() >= 2) out = out.arg(m.captured(2));
        return out.toStdString();
    }
    return caption;
}

// TRUE says that the command was routed here, not that it did its work: a cancelled print dialog
// gives TRUE too. An id without a case gets the answer of OnViewCommand.
BOOL COrtaxView::OnCmdMsg(UINT nID) {
    switch (nID) {
        case ID_TRANSFORM:
            OnTransform();
            return TRUE;
        case ID_COPY_ORIGINAL:
            OnCopyOriginal();
            return TRUE;
        case ID_INVERT:
            OnInvert();
            return TRUE;
        case ID_POWER:
            OnPower();
            return TRUE;
        case ID_PROFILE:
            OnProfile();
            return TRUE;
        case ID_EXTREME:
            OnExtreme();
            return TRUE;
        case ID_FIND_LINES:
            OnFindLines();
            return TRUE;
        case ID_TRANSFORM_PARAMS:
            OnTransformParams();
            return TRUE;
        case ID_SETTINGS:
            OnSettings();
            return TRUE;
        case ID_EDIT_UNDO:
            OnEditUndo();
            return TRUE;
        case ID_FILE_PRINT:
        case ID_FILE_PRINT_DIRECT:
            OnFilePrint();
            return TRUE;
        case ID_FILE_PRINT_PREVIEW:
            OnFilePrintPreview();
            return TRUE;
        default:
            return OnViewCommand(nID);
    }
}

BOOL COrtaxView::OnUpdateCmdUI(UINT nID, CCmdUI* pCmdUI) const {
    switch (nID) {
        case ID_TRANSFORM:
            OnUpdateTransform(pCmdUI);
            return TRUE;
        case ID_PROFILE:
        case ID_INVERT:
        case ID_POWER:
            OnUpdateResultCommand(pCmdUI);
            return TRUE;
        case ID_COPY_ORIGINAL:
            OnUpdateCopyOriginal(pCmdUI);
            return TRUE;
        case ID_EXTREME:
            OnUpdateExtreme(pCmdUI);
            return TRUE;
        case ID_FIND_LINES:
            OnUpdateFindLines(pCmdUI);
            return TRUE;
        case ID_EDIT_UNDO:
            OnUpdateEditUndo(pCmdUI);
            return TRUE;
        default:
            return OnUpdateViewCommand(nID, pCmdUI, nullptr);
    }
}

void COrtaxView::OnUpdateTransform(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_commands.CanTransform());
}

void COrtaxView::OnUpdateResultCommand(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_commands.CanUseResult());
}

void COrtaxView::OnUpdateCopyOriginal(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_commands.CanCopyOriginal());
}

void COrtaxView::OnUpdateExtreme(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_commands.CanExtreme());
}

void COrtaxView::OnUpdateEditUndo(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_commands.CanUndo());
}

void COrtaxView::OnTransform() {
    m_commands.Transform();
}

void COrtaxView::OnCopyOriginal() {
    m_commands.CopyOriginal();
}

void COrtaxView::OnInvert() {
    m_commands.Invert();
}

void COrtaxView::OnPower() {
    m_commands.Power();
}

void COrtaxView::OnProfile() {
    m_commands.Profile();
}

void COrtaxView::OnExtreme() {
    m_commands.Extreme();
}

void COrtaxView::OnUpdateFindLines(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_commands.CanFindLines());
}

void COrtaxView::OnFindLines() {
    // The serial taken before the call tells whether the search replaced the document's list; if
    // it did not, the chosen rows stay chosen.
    const unsigned nSerial = m_pDoc->m_nLinesSerial;
    m_commands.FindLines(&m_lastFindStatus);
    // A new list: no row of the old one is chosen any more.
    if (m_pDoc->m_nLinesSerial != nSerial) SetSelectedLines({});
}

// Runs the line search as the task of a modal progress dialog. The task fills r and reads the
// arguments by reference, so they must outlive it; hence DoModal and Cleanup come before the
// return.
FindResult COrtaxView::RunFinder(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                                 const LineFinderSettings& settings) {
    CProgressDlg dlg(nullptr);
    FindResult r;
    const QString caption = QCoreApplication::translate("COrtaxView", "[ %1 ] の直線を検出中")
                                .arg(QString::fromStdString(m_pDoc->GetTitle()));
    dlg.PrepareTask(&m_nStop, caption.toStdString(), [&](ITransformProgress* pProgress) {
        r = ::FindLines(original, ptOrigin, ptAxis, settings, m_nStop, pProgress, m_nThreads);
    });
    dlg.DoModal();
    dlg.Cleanup();
    // OnKeyDown moves whatever was dragged last, so this switches the arrow keys off until the
    // next drag.
    m_nLastDrag = DRAG_NONE;
    return r;
}

void COrtaxView::OnEditUndo() {
    // The result shown is no longer the one a STOP cut short.
    m_bLastJobStopped = false;
    m_commands.Undo();
}

// *pN is both the value the dialog opens with and the place for the answer; on Cancel it keeps its
// old value and false is returned.
bool COrtaxView::AskPowerN(double* pN) {
    CPowerDlg dlg(nullptr);
    dlg.m_dN = *pN;
    if (dlg.DoModal() == IDCANCEL) return false;
    *pN = dlg.m_dN;
    return true;
}

void COrtaxView::Repaint() {
    UpdateScrollOffset();
    RepaintFromBuffer();
    if (m_pDoc->m_nState != STATE_RUNNING) EmitReadout();
    emit analysisStateChanged();
}

// The order matters: the job's end calls run before its outcome is read, and both happen before
// Cleanup, after which the job is not used again. When the dialog has no job, a default result is
// returned.
TransformResult COrtaxView::RunJob(int nJob, const std::string& strCaption) {
    CProgressDlg dlg(nullptr);
    m_bLastJobStopped = false;
    dlg.Prepare(this, nJob, JobCaptionText(strCaption), m_nThreads);
    dlg.DoModal();
    TransformResult r;
    // The view's end calls run here, on this thread, before the picture is redrawn.
    if (CTransformJob* pJob = dlg.GetJob()) {
        pJob->RunEndCalls();
        r = pJob->TransformOutcome();
    }
    dlg.Cleanup();
    // STOP leaves 2 in the stop word: the result is partial, and the window says so.
    m_bLastJobStopped = m_nStop.load() != 0;
    if (IsTransformJob(nJob)) m_lastTransform = r;
    m_nLastDrag = DRAG_NONE;
    return r;
}

// Copies the result image with its overlays out of the memory bitmap. It does nothing unless the
// '_' image is the very one held in m_pDibResultWithAxes and a memory bitmap exists.
void COrtaxView::CaptureResultWithAxes() {
    CDib* pWithAxes = m_pDoc->GetDib('_');
    if (!pWithAxes || m_pDoc->m_pDibResultWithAxes.get() != pWithAxes || m_pMemBitmap.isNull())
        return;
    const int w = pWithAxes->GetWidth(), h = pWithAxes->GetHeight();
    const int x0 = ResultImageLeft(w);
    // The rows are read straight from memory, so the whole rectangle must lie in the bitmap: with
    // x0 = 400 and w = 400 it has to be at least 800 wide.
    if (x0 + w > m_pMemBitmap.width() || h > m_pMemBitmap.height()) return;
    // The capture has the overlays even while the window hides them.
    if (!m_bShowOverlays) DrawPicture(m_pMemDC.get(), true);
    const auto* pRows = reinterpret_cast<const std::uint32_t*>(m_pMemBitmap.constScanLine(0));
    // The row length goes in as 4-byte pixels, so 3200 bytes per row are passed as 800; pRows + x0
    // is the result's top left pixel.
    pWithAxes->StoreRgb(0, 0, w, h, pRows + x0, m_pMemBitmap.bytesPerLine() / 4);
    // Draws the bitmap afresh, since the forced overlays would otherwise stay in it.
    if (!m_bShowOverlays) OnDraw(m_pMemDC.get());
}

namespace {

// The sheet's first two pages and the document: one row per setting, read both ways.
template <class Page>
struct SheetLink {
    // Pointers to members, both int, so one loop can copy a whole table in either direction; the
    // double settings need a TrackbarLink.
    int Page::*page;
    int COrtaxDoc::*doc;
};
using Page1 = CPropertyPageSetting1;
using Page2 = CPropertyPageSetting2;
constexpr SheetLink<Page1> kPage1Links[] = {
    {&Page1::m_nMode, &COrtaxDoc::m_nMode},
    {&Page1::m_bHighPrecision, &COrtaxDoc::m_bHighPrecision},
};
// m_bAutoAxis has no row because OpenSettingsSheet must compare its old and new values before
// storing it.
constexpr SheetLink<Page2> kPage2Links[] = {
    {&Page2::m_bSaveProfileData, &COrtaxDoc::m_bSaveProfileData},
    {&Page2::m_bSaveInfoText, &COrtaxDoc::m_bSaveInfoText},
    {&Page2::m_nProfileMethod, &COrtaxDoc::m_nProfileMethod},
    {&Page2::m_bSaveAxes, &COrtaxDoc::m_bSaveAxes},
    {&Page2::m_bSaveProfileInImage, &COrtaxDoc::m_bSaveProfileInImage},
};
// Step and Line Width stand on the trackbars as whole positions, truncated on the way in.
struct TrackbarLink {
    int Page1::*page;
    double COrtaxDoc::*doc;
    int nPositionsPerPixel;
    double dPixelsPerPosition;
};
constexpr TrackbarLink kTrackbarLinks[] = {
    {&Page1::m_nStepPos, &COrtaxDoc::m_dStep, kStepPositionsPerPixel, kStepPixelsPerPosition},
    {&Page1::m_nLineWidthPos, &COrtaxDoc::m_dLineWidth, kLineWidthPositionsPerPixel,
     kLineWidthPixelsPerPosition},
};

void CopyIn(const COrtaxDoc& doc, Page1& page1, Page2& page2) {
    for (const auto& l : kPage1Links)
        page1.*l.page = doc.*l.doc;
    for (const auto& l : kPage2Links)
        page2.*l.page = doc.*l.doc;
    // With 4 positions per pixel, for example, 1.3 becomes 5.2 and is cut to position 5; at 0.25
    // pixels per position CopyOut then stores 1.25.
    for (const TrackbarLink& l : kTrackbarLinks)
        page1.*l.page = static_cast<int>(doc.*l.doc * l.nPositionsPerPixel);
}

void CopyOut(const Page1& page1, const Page2& page2, COrtaxDoc& doc) {
    for (const auto& l : kPage1Links)
        doc.*l.doc = page1.*l.page;
    for (const auto& l : kPage2Links)
        doc.*l.doc = page2.*l.page;
    for (const TrackbarLink& l : kTrackbarLinks)
        doc.*l.doc = page1.*l.page * l.dPixelsPerPosition;
}

}  // namespace

// The pages work on copies, so leaving the sheet by anything but OK returns before the document is
// touched.
void COrtaxView::OpenSettingsSheet(int nStartPage) {
    COrtaxDoc& doc = *m_pDoc;
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    CPropertyPageLineFinder page3;
    CopyIn(doc, page1, page2);
    page2.m_bAutoAxis = doc.m_bAutoAxis;
    page3.m_settings = doc.m_finderSettings;
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    sheet.AddPage(&page2, "その他");
    sheet.AddPage(&page3);
    sheet.m_nStartPage = nStartPage;
    if (sheet.DoModal() != IDOK) return;

    CopyOut(page1, page2, doc);
    doc.m_finderSettings = page3.m_settings;
    // Confirming the sheet with the option already on does not replace axis points set by hand.
    // Turning it on with an image loaded places the axis at once; turning it off leaves the
    // present axis.
    if (page2.m_bAutoAxis != doc.m_bAutoAxis) {
        doc.m_bAutoAxis = page2.m_bAutoAxis;
        if (doc.m_bAutoAxis && doc.m_nState != STATE_NO_IMAGE) {
            doc.SetAutoAxis();
            UpdateScrollOffset();
            RepaintFromBuffer();
        }
    }
}

// The smaller ratio keeps both sides on the page: a page of 2000 x 3000 and a picture of 800 x 400
// give min(2.5, 7.5) = 2.5, so the print measures 2000 x 1000.
void COrtaxView::PrintPicture(QPrinter* pPrinter) {
    CQtDC dc(pPrinter);
    dc.SetScalablePens(true);
    const QRect page = dc.Painter().viewport();
    const CSize picture = PictureSize();
    // One page: the picture as large as the printable area allows, in its own proportions.
    const double scale =
        std::min(page.width() / double(picture.cx), page.height() / double(picture.cy));
    dc.Painter().scale(scale, scale);
    DrawPicture(&dc, true);
    DrawFoundLines(dc.Painter(), true);
}

// A printer set in m_pPrinter goes first. Otherwise one is made at the first use and kept, so
// choices from the print dialog still hold for the next print or preview. Callers do not own the
// pointer.
QPrinter* COrtaxView::Printer() {
    if (m_pPrinter) return m_pPrinter;
    if (!m_pOwnPrinter) m_pOwnPrinter = std::make_unique<QPrinter>();
    return m_pOwnPrinter.get();
}

void COrtaxView::OnFilePrint() {
    QPrinter* pPrinter = Printer();
    QPrintDialog dialog(pPrinter, this);
    if (dialog.exec() != QDialog::Accepted) return;
    PrintPicture(pPrinter);
}

void COrtaxView::OnFilePrintPreview() {
    QPrintPreviewDialog preview(Printer(), this);
    // The preview may ask for the page several times, for instance after a layout change, so
    // PrintPicture must be repeatable.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintPicture(p); });
    preview.exec();
}
