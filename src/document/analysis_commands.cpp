/*
 * Runs each analysis command as a guarded sequence: test the enabling rule, snapshot the result
 * where it is about to change, run the job through the hooks, then let the document record what
 * was done. Images, points, settings and history live in the document, while the range, the
 * marker, the progress and the exponent question are reached through the hooks. The private RunJob
 * brackets each job with state changes and repaints; the line finder goes through RunFinder
 * instead and leaves the result image alone. The order matters, because jobs read their input from
 * the document while they run.
 */
#include "document/analysis_commands.h"

#include "engine/frame_geometry.h"
#include "jobs/transform_job.h"
#include "platform/message_box.h"

// A negative x in the axis point means that the point is not set. GetDib('1') reaches the original
// through that method's default branch.
bool AnalysisCommands::CanTransform() const {
    return m_pDoc->m_ptAxis.x >= 0 && m_pDoc->GetDib('1') && m_pDoc->GetDib('2');
}

bool AnalysisCommands::CanCopyOriginal() const {
    return m_pDoc->m_nState >= 0;
}

bool AnalysisCommands::CanUseResult() const {
    return m_pDoc->GetDib('2') != nullptr;
}

bool AnalysisCommands::CanExtreme() const {
    return CanUseResult() && m_pHooks->CommandRange().left >= 0;
}

bool AnalysisCommands::CanUndo() const {
    return m_pDoc->GetDib('B') != nullptr;
}

bool AnalysisCommands::CanFindLines() const {
    return m_pDoc->m_nState >= 0 && m_pDoc->GetDib('1') != nullptr;
}

TransformResult AnalysisCommands::RunJob(int nJob) {
    COrtaxDoc& doc = *m_pDoc;
    doc.m_nState = STATE_RUNNING;
    m_pHooks->Repaint();

    std::string title = doc.GetTitle();
    // ApplyResultName renames the document and writes the title it had before into title. The
    // caption below therefore names the source picture, although the document already carries the
    // result name.
    if (IsTransformJob(nJob)) {
        std::string newName;
        doc.ApplyResultName(title, newName);
    }
    const TransformResult r =
        m_pHooks->RunJob(nJob, FormatJobCaption(nJob, title, doc.m_bHighPrecision,
                                                m_pHooks->CommandRange(), doc.m_nProfileMethod));

    // Reached for every outcome, stopped and failed runs included, so the document does not stay
    // in the running state.
    doc.m_nState = STATE_FINISHED;
    m_pHooks->Repaint();
    if (IsTransformJob(nJob) || nJob == JOB_INVERT) m_pHooks->CaptureResultWithAxes();
    return r;
}

namespace {

// The window's words for the frame's refusals; the others are the engine's own.
struct FrameRefusalWords {
    FrameRefusal why;
    const char* text;
};
constexpr FrameRefusalWords kFrameRefusalWords[] = {
    {FrameRefusal::kSamePoints,
     "原点とＸ軸方向の点が同じ位置にあるため、変換できません。\nＸ軸方向を指定し直して下さい"},
    {FrameRefusal::kZeroStep,
     "Step が 0 のため、ラフ（高速）変換ができません。\n変換パラメータで Step を指定して下さい"},
};

}  // namespace

// The window's words for kTooSmallForAutoAxis, with its hint.
constexpr const char* kTooSmallForAutoAxisText =
    "画像が小さすぎるため、原点とＸ軸方向の点を自動で決められません。\n"
    "原点とＸ軸方向を指定して下さい";

// A missing original counts as 0 x 0 pixels and is left for CheckFrame to judge. The prefixed
// engine text is the default; a reason found in kFrameRefusalWords replaces it whole, prefix
// included.
bool AnalysisCommands::FrameCanRun(const char* szPrefix) const {
    const COrtaxDoc& doc = *m_pDoc;
    const CDib* pOriginal = doc.GetDib('1');
    const int nWidth = pOriginal ? pOriginal->GetWidth() : 0;
    const int nHeight = pOriginal ? pOriginal->GetHeight() : 0;
    // What the engine would refuse is told before anything changes.
    const auto why = CheckFrame(nWidth, nHeight, doc.m_ptOrigin, doc.m_ptAxis, doc.Params());
    if (!why) return true;
    std::string text = szPrefix + FrameRefusalText(*why, nWidth, nHeight);
    for (const FrameRefusalWords& w : kFrameRefusalWords)
        if (w.why == *why) text = w.text;
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

BOOL AnalysisCommands::Transform() {
    COrtaxDoc& doc = *m_pDoc;
    if (!CanTransform()) return FALSE;
    if (!FrameCanRun(kTransformFailedPrefix)) return FALSE;
    // Taken after both checks, so a refusal keeps the older undo image, and before the clearing,
    // so a failed snapshot also keeps the range, marker and found lines.
    if (!doc.SaveUndo()) return FALSE;
    m_pHooks->ClearRange();
    m_pHooks->ClearExtreme();
    doc.ClearFoundLines();
    // Copied before the job starts, so the result is tied to the points and mode in force at that
    // moment. It is stored only once the outcome shows that pixels of this frame were written.
    const ResultFrame frame{true, doc.m_ptOrigin, doc.m_ptAxis, doc.m_nMode};
    const TransformResult r = RunJob(JOB_TRANSFORM);
    // A stopped transform leaves a partial result, still of this frame.
    if (r.status == TransformStatus::kDone || r.status == TransformStatus::kStopped)
        doc.m_resultFrame = frame;
    if (r.status == TransformStatus::kRefused || r.status == TransformStatus::kFailed)
        AfxMessageBox(kTransformFailedPrefix + r.message, MB_OK | MB_ICONEXCLAMATION);
    doc.RecordTransform(1);
    return TRUE;
}

BOOL AnalysisCommands::CopyOriginal() {
    COrtaxDoc& doc = *m_pDoc;
    if (!CanCopyOriginal() || !CanUseResult() || !doc.SaveUndo()) return FALSE;
    m_pHooks->ClearRange();
    m_pHooks->ClearExtreme();
    doc.ClearFoundLines();
    RunJob(JOB_COPY);
    // A plain copy was made in no frame, so the one from an earlier transform must not stay with
    // it. The snapshot already holds that frame for Undo.
    doc.m_resultFrame = ResultFrame();
    doc.RecordTransform(0);
    return TRUE;
}

BOOL AnalysisCommands::Invert() {
    if (!CanUseResult() || !m_pDoc->SaveUndo()) return FALSE;
    RunJob(JOB_INVERT);
    m_pDoc->CountInversion();
    return TRUE;
}

BOOL AnalysisCommands::Power() {
    COrtaxDoc& doc = *m_pDoc;
    if (!CanUseResult() || !doc.SaveUndo()) return FALSE;
    double dN = doc.m_dPowerN;
    if (!m_pHooks->AskPowerN(&dN)) return FALSE;
    // The job fetches its exponent from the document, so the answer has to be stored before
    // RunJob. Until then it sits in a local copy, and a cancel leaves the old exponent.
    doc.m_dPowerN = dN;
    RunJob(JOB_POWER);
    doc.AccumulatePowerRate();
    return TRUE;
}

BOOL AnalysisCommands::Profile() {
    if (!CanUseResult()) return FALSE;
    RunJob(JOB_PROFILE);
    m_pDoc->BuildInfoProfile();
    return TRUE;
}

BOOL AnalysisCommands::Extreme() {
    if (!CanExtreme()) return FALSE;
    RunJob(JOB_EXTREME);
    return TRUE;
}

BOOL AnalysisCommands::Undo() {
    const BOOL bDone = m_pDoc->Undo();
    m_pHooks->Repaint();
    return bDone;
}

BOOL AnalysisCommands::FindLines(FindStatus* pStatus) {
    COrtaxDoc& doc = *m_pDoc;
    // Set first, so that each early return below reports a refusal without further code.
    if (pStatus) *pStatus = FindStatus::kRefused;
    if (!CanFindLines()) return FALSE;
    // One missing point is enough to replace both: an origin set by hand is moved to the automatic
    // place when the axis point is unset.
    if (doc.m_ptAxis.x < 0 || doc.m_ptOrigin.x < 0) {
        if (!AutoAxisFits(doc.GetDib('1')->GetSize())) {
            AfxMessageBox(kTooSmallForAutoAxisText, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        doc.SetAutoAxis();
    }
    if (!FrameCanRun(kFindLinesFailedPrefix)) return FALSE;
    // A working copy: the finder must use the same transform parameters as a transform would, and
    // the stored finder settings stay untouched.
    LineFinderSettings s = doc.m_finderSettings;
    s.transform = doc.Params();
    const CPoint origin = doc.m_ptOrigin, axis = doc.m_ptAxis;
    FindResult r = m_pHooks->RunFinder(*doc.GetDib('1'), origin, axis, s);
    if (pStatus) *pStatus = r.status;
    // The list is stored with the very points handed to the finder. A stop is silent; the
    // remaining outcomes show the engine's message, and the command still returns TRUE because the
    // finder ran.
    if (r.status == FindStatus::kDone)
        doc.SetFoundLines(std::move(r.lines), s.bSegments, origin, axis);
    else if (r.status != FindStatus::kStopped)
        AfxMessageBox(kFindLinesFailedPrefix + r.message, MB_OK | MB_ICONEXCLAMATION);
    m_pHooks->Repaint();
    return TRUE;
}
