// The view's commands: the jobs under the progress dialog, the settings, Undo and printing.
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "engine/ui/power_dlg.h"
#include "engine/ui/progress_dlg.h"
#include "engine/ui/settings_pages.h"
#include "platform/command_ids.h"
#include "platform/message_box.h"
#include "view/ortax_view.h"
#include "view/qt_dc.h"

namespace {

constexpr const char* kSamePointsMessage =
    "原点とＸ軸方向の点が同じ位置にあるため、変換できません。\nＸ軸方向を指定し直して下さい";
constexpr const char* kZeroStepMessage =
    "Step が 0 のため、ラフ（高速）変換ができません。\n変換パラメータで Step を指定して下さい";

}  // namespace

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
        case ID_EDIT_UNDO:
            OnUpdateEditUndo(pCmdUI);
            return TRUE;
        default:
            return OnUpdateViewCommand(nID, pCmdUI, nullptr);
    }
}

// The document keeps its points across File > New, so the axis point alone does not say that
// there is anything to transform.
void COrtaxView::OnUpdateTransform(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_pDoc->m_ptAxis.x >= 0 && m_pDoc->GetDib('1') && m_pDoc->GetDib('2'));
}

void COrtaxView::OnUpdateResultCommand(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_pDoc->GetDib('2') != nullptr);
}

void COrtaxView::OnUpdateCopyOriginal(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_pDoc->m_nState >= 0);
}

void COrtaxView::OnUpdateExtreme(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_pDoc->GetDib('2') != nullptr && m_rcRange.left >= 0);
}

void COrtaxView::OnUpdateEditUndo(CCmdUI* pCmdUI) const {
    pCmdUI->Enable(m_pDoc->GetDib('B') != nullptr);
}

void COrtaxView::OnTransform() {
    COrtaxDoc& doc = *m_pDoc;
    CCmdUI ui;
    OnUpdateTransform(&ui);
    if (!ui.m_bEnabled) return;
    // What the engine would refuse is told before anything changes.
    if (doc.m_ptAxis == doc.m_ptOrigin) {
        AfxMessageBox(kSamePointsMessage, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!doc.m_bHighPrecision && doc.m_dStep == 0.0) {
        AfxMessageBox(kZeroStepMessage, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!doc.SaveUndo()) return;
    ClearRange();
    ClearExtreme();
    RunJob(JOB_TRANSFORM);
    if (m_lastTransform.status == TransformStatus::kRefused ||
        m_lastTransform.status == TransformStatus::kFailed)
        AfxMessageBox("変換できません: " + m_lastTransform.message, MB_OK | MB_ICONEXCLAMATION);
    doc.RecordTransform(1);
}

void COrtaxView::OnCopyOriginal() {
    COrtaxDoc& doc = *m_pDoc;
    if (doc.m_nState < 0 || !doc.GetDib('2') || !doc.SaveUndo()) return;
    ClearRange();
    ClearExtreme();
    RunJob(JOB_COPY);
    doc.RecordTransform(0);
}

void COrtaxView::OnInvert() {
    if (!m_pDoc->GetDib('2') || !m_pDoc->SaveUndo()) return;
    RunJob(JOB_INVERT);
    m_pDoc->CountInversion();
}

void COrtaxView::OnPower() {
    COrtaxDoc& doc = *m_pDoc;
    // The snapshot comes first, so Undo is offered even when the dialog is cancelled.
    if (!doc.GetDib('2') || !doc.SaveUndo()) return;
    CPowerDlg dlg(nullptr);
    dlg.m_dN = doc.m_dPowerN;
    if (dlg.DoModal() == IDCANCEL) return;
    doc.m_dPowerN = dlg.m_dN;
    RunJob(JOB_POWER);
    doc.AccumulatePowerRate();
}

void COrtaxView::OnProfile() {
    if (!m_pDoc->GetDib('2')) return;
    RunJob(JOB_PROFILE);
    m_pDoc->BuildInfoProfile();
}

void COrtaxView::OnExtreme() {
    if (!m_pDoc->GetDib('2') || m_rcRange.left < 0) return;
    RunJob(JOB_EXTREME);
}

void COrtaxView::OnEditUndo() {
    m_pDoc->Undo();
    // The result shown is no longer the one a STOP cut short.
    m_bLastJobStopped = false;
    UpdateScrollOffset();
    RepaintFromBuffer();
    emit analysisStateChanged();
}

void COrtaxView::RunJob(int nJob) {
    COrtaxDoc& doc = *m_pDoc;
    const bool bTransform = nJob < JOB_PROFILE || nJob > JOB_EXTREME;
    CProgressDlg dlg(nullptr);
    m_bLastJobStopped = false;
    doc.m_nState = STATE_RUNNING;
    UpdateScrollOffset();
    RepaintFromBuffer();

    std::string title = doc.GetTitle();
    if (bTransform) {
        std::string newName;
        doc.ApplyResultName(title, newName);
    }
    dlg.Prepare(
        this, nJob,
        FormatJobCaption(nJob, title, doc.m_bHighPrecision, m_rcRange, doc.m_nProfileMethod),
        m_nThreads);
    dlg.DoModal();
    // The view's end calls run here, on this thread, before the picture is redrawn.
    if (CTransformJob* pJob = dlg.GetJob()) {
        pJob->RunEndCalls();
        if (bTransform) m_lastTransform = pJob->TransformOutcome();
    }
    dlg.Cleanup();
    // STOP leaves 2 in the stop word: the result is partial, and the window says so.
    m_bLastJobStopped = m_nStop.load() != 0;

    doc.m_nState = STATE_FINISHED;
    UpdateScrollOffset();
    RepaintFromBuffer();
    if (bTransform || nJob == JOB_INVERT) CaptureResultWithAxes();
    m_nLastDrag = DRAG_NONE;
    EmitReadout();
    emit analysisStateChanged();
}

void COrtaxView::CaptureResultWithAxes() {
    CDib* pWithAxes = m_pDoc->GetDib('_');
    if (!pWithAxes || m_pDoc->m_pDibResultWithAxes.get() != pWithAxes || m_pMemBitmap.isNull())
        return;
    const int w = pWithAxes->GetWidth(), h = pWithAxes->GetHeight();
    const int x0 = ResultImageLeft(w);
    if (x0 + w > m_pMemBitmap.width() || h > m_pMemBitmap.height()) return;
    // The capture has the overlays even while the window hides them.
    if (!m_bShowOverlays) DrawPicture(m_pMemDC.get(), true);
    const auto* pRows = reinterpret_cast<const std::uint32_t*>(m_pMemBitmap.constScanLine(0));
    pWithAxes->StoreRgb(0, 0, w, h, pRows + x0, m_pMemBitmap.bytesPerLine() / 4);
    if (!m_bShowOverlays) OnDraw(m_pMemDC.get());
}

void COrtaxView::OpenSettingsSheet(int nStartPage) {
    COrtaxDoc& doc = *m_pDoc;
    CPropertySheet sheet("設定", nullptr, 0);
    CPropertyPageSetting1 page1;
    CPropertyPageSetting2 page2;
    page1.m_nMode = doc.m_nMode;
    page1.m_bHighPrecision = doc.m_bHighPrecision;
    page1.m_nStepPos = static_cast<int>(doc.m_dStep * 10);
    page1.m_nLineWidthPos = static_cast<int>(doc.m_dLineWidth * 20);
    page2.m_bSaveProfileData = doc.m_bSaveProfileData;
    page2.m_bSaveInfoText = doc.m_bSaveInfoText;
    page2.m_nProfileMethod = doc.m_nProfileMethod;
    page2.m_bSaveAxes = doc.m_bSaveAxes;
    page2.m_bSaveProfileInImage = doc.m_bSaveProfileInImage;
    page2.m_bAutoAxis = doc.m_bAutoAxis;
    sheet.AddPage(&page1, "変換ﾊﾟﾗﾒｰﾀ");
    sheet.AddPage(&page2, "その他");
    sheet.m_nStartPage = nStartPage;
    if (sheet.DoModal() != IDOK) return;

    doc.m_nMode = page1.m_nMode;
    doc.m_bHighPrecision = page1.m_bHighPrecision;
    doc.m_dStep = page1.m_nStepPos * 0.1;
    doc.m_dLineWidth = page1.m_nLineWidthPos * 0.05;
    doc.m_bSaveProfileData = page2.m_bSaveProfileData;
    doc.m_bSaveInfoText = page2.m_bSaveInfoText;
    doc.m_nProfileMethod = page2.m_nProfileMethod;
    doc.m_bSaveAxes = page2.m_bSaveAxes;
    doc.m_bSaveProfileInImage = page2.m_bSaveProfileInImage;
    if (page2.m_bAutoAxis != doc.m_bAutoAxis) {
        doc.m_bAutoAxis = page2.m_bAutoAxis;
        if (doc.m_bAutoAxis && doc.m_nState != STATE_NO_IMAGE) {
            doc.SetAutoAxis();
            UpdateScrollOffset();
            RepaintFromBuffer();
        }
    }
}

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
}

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
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintPicture(p); });
    preview.exec();
}
