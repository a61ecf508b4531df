// AnalysisCommands: the analysis commands (line transform, plain copy, inversion, n-th power,
// profiles, extreme point, Undo) as one sequence of steps, for the window and for ortax-cli.
//
// Each command checks its enabling rule, takes the undo snapshot where it changes the result,
// clears the range and the marker before the transform and the copy, runs its job with the
// document in state 3 and then 4 and a repaint at either side, captures the drawn result into
// slot '_' after the transform and the inversion, and writes its history step, whether or not
// the job was stopped. What differs between a window and a batch run is left to the hooks.
//
// Threads: everything runs on the caller's thread; RunJob may hand the job to a worker but
// returns only after it and the view's end calls have finished.
#pragma once

#include <string>

#include "document/ortax_doc.h"
#include "engine/line_transform.h"
#include "platform/wintypes.h"

// What a view gives the command sequence.
class IAnalysisHooks {
public:
    virtual ~IAnalysisHooks() = default;

    // The analysis range in result pixels; left < 0: none.
    virtual CRect CommandRange() const = 0;
    // The range gone (left = -1) and the marker gone (x = -1); what was derived from the marker
    // (its line and texts) stays and is simply not shown without it.
    virtual void ClearRange() = 0;
    virtual void ClearExtreme() = 0;
    // Runs job nJob to its end, with the view's end calls, under whatever progress the view
    // shows with strCaption; returns the line transform's outcome (kDone for the other jobs).
    virtual TransformResult RunJob(int nJob, const std::string& strCaption) = 0;
    // The result image as the view draws it, overlays included, into slot '_'.
    virtual void CaptureResultWithAxes() = 0;
    // The picture redrawn from the document as it is now.
    virtual void Repaint() = 0;
    // Asks for the n-th power's exponent, *pN shown first; false when the user cancels.
    virtual bool AskPowerN(double* pN) = 0;
    // Runs the line finder to its end, under whatever progress the view shows, with the view's
    // stop word.
    virtual FindResult RunFinder(const CDib& original, const CPoint& ptOrigin, const CPoint& ptAxis,
                                 const LineFinderSettings& settings) = 0;
};

// Prefix of the engine's reason when a transform was refused or failed.
inline constexpr const char* kTransformFailedPrefix = "変換できません: ";
// Likewise for the line finder.
inline constexpr const char* kFindLinesFailedPrefix = "直線を検出できません: ";

class AnalysisCommands {
public:
    AnalysisCommands(COrtaxDoc* pDoc, IAnalysisHooks* pHooks) : m_pDoc(pDoc), m_pHooks(pHooks) {}

    // Enabling rules. The document keeps its points across File > New, so the transform also
    // needs both images.
    bool CanTransform() const;
    bool CanCopyOriginal() const;  // an image is loaded
    bool CanUseResult() const;     // profile, inversion, n-th power: the result image exists
    bool CanExtreme() const;       // the result image and a range
    bool CanUndo() const;
    bool CanFindLines() const;  // an original is loaded

    // Each returns FALSE, having run no job, when the command is disabled, refused (the user
    // is told why), its snapshot could not be taken or its dialog was cancelled.
    BOOL Transform();
    BOOL CopyOriginal();
    BOOL Invert();
    BOOL Power();  // takes the snapshot before it asks, so Undo is offered after a cancel
    BOOL Profile();
    BOOL Extreme();
    // The document's exchange, then a repaint; FALSE when there was nothing to exchange.
    BOOL Undo();
    // Every line of the original, in the document's frame, mode, method, step and line width
    // with its finder settings. Without an axis point the automatic points are set first, as
    // a transform would need them. A finished run replaces the list; a stopped one leaves it
    // as it was; a refusal is told. *pStatus, when given, says how the run ended.
    BOOL FindLines(FindStatus* pStatus = nullptr);

private:
    // The job between state 3 and state 4, and the capture after a transform or inversion.
    TransformResult RunJob(int nJob);
    // False, after telling the user why, when the frame or the settings define no transform;
    // a reason the window has no words of its own for follows szPrefix.
    bool FrameCanRun(const char* szPrefix) const;

    COrtaxDoc* m_pDoc;
    IAnalysisHooks* m_pHooks;
};
