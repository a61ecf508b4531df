// COrtaxDoc: image slots, profile storage, undo exchange, points and axis lines, new document
// and result name.
#include "document/ortax_doc.h"

#include <cmath>

#include "engine/frame_geometry.h"
#include "image/grey_dib.h"
#include "platform/message_box.h"

COrtaxDoc::COrtaxDoc() {
    BuildInfoHeader();
}

COrtaxDoc::~COrtaxDoc() {
    FreeImages();
    FreeProfiles();
}

// '1' and any code not listed give the original, so a mistyped code does not show up as null. The
// document keeps ownership. SaveUndo, Undo and FreeImages replace, exchange or delete these
// objects, so fetch a pointer again after them.
CDib* COrtaxDoc::GetDib(char code) const {
    switch (code) {
        case '2':
            return m_pDibResult.get();
        case 'B':
            return m_pDibUndo.get();
        case 'X':
            return m_pDibProfileX.get();
        case 'Y':
            return m_pDibProfileY.get();
        case '_':
            return m_pDibResultWithAxes.get();
        default:
            return m_pDibOriginal.get();
    }
}

void COrtaxDoc::FreeImages() {
    m_pDibOriginal.reset();
    m_pDibResult.reset();
    m_pDibResultWithAxes.reset();
    m_pDibUndo.reset();
}

BOOL COrtaxDoc::SaveUndo() {
    if (!m_pDibResult) return FALSE;
    // Built in a local first: if memory runs out, the previous undo image, texts and frame are
    // still a matching set.
    CDibPtr undo = CDib::CloneDib(m_pDibResult->GetSize(), m_pDibResult.get());
    if (!undo) {
        AfxMessageBox(kNoMemoryMessage, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    undo->Blt(0, 0, m_pDibResult.get(), 0, 0, 0, 0);
    m_pDibUndo = std::move(undo);
    m_strUndoTransform = m_strInfoTransform;
    m_strUndoInvert = m_strInfoInvert;
    m_strUndoPower = m_strInfoPower;
    m_undoFrame = m_resultFrame;
    return TRUE;
}

// An exchange, so a second call brings the newer result back. Image, three info texts and frame
// must move together, or the texts would describe the other image. Found lines and the exponent
// take no part.
BOOL COrtaxDoc::Undo() {
    if (!m_pDibResult || !m_pDibUndo) return FALSE;
    // Swapping the objects is the same exchange as three whole-image copies, and needs no
    // memory, so it cannot fail half-way.
    std::swap(m_pDibResult, m_pDibUndo);
    std::swap(m_strInfoTransform, m_strUndoTransform);
    std::swap(m_strInfoInvert, m_strUndoInvert);
    std::swap(m_strInfoPower, m_strUndoPower);
    std::swap(m_resultFrame, m_undoFrame);
    return TRUE;
}

void COrtaxDoc::SetFoundLines(std::vector<FoundLine> lines, bool bSegments, const CPoint& ptOrigin,
                              const CPoint& ptAxis) {
    m_foundLines = std::move(lines);
    m_bLinesSegments = bSegments;
    m_bHaveLines = true;
    m_ptLinesOrigin = ptOrigin;
    m_ptLinesAxis = ptAxis;
    // The mode is not passed in but read from the document now, so it must not change between the
    // finder's start and this call.
    m_nLinesMode = m_nMode;
    ++m_nLinesSerial;
}

void COrtaxDoc::ClearFoundLines() {
    // With nothing to clear the serial stays as it is, so it moves only when the list's state
    // changes. m_bHaveLines is tested too because a finished run may have found no lines.
    if (!m_bHaveLines && m_foundLines.empty()) return;
    m_foundLines.clear();
    m_bHaveLines = false;
    m_bLinesSegments = false;
    ++m_nLinesSerial;
}

// The centre, and a point on the same row at 80 % of the width: 640 x 480 gives (320, 240) and
// (512, 240). Fractions are cut off.
void AutoAxisPoints(const CSize& size, CPoint* pOrigin, CPoint* pAxis) {
    *pOrigin = CPoint(static_cast<int>(size.cx * 0.5), static_cast<int>(size.cy * 0.5));
    *pAxis = CPoint(static_cast<int>(size.cx * 0.8), static_cast<int>(size.cy * 0.5));
}

// Both points share a row, so only the width counts. Width 2 gives columns 1 and 1 and does not
// fit; width 3 gives 1 and 2 and does.
bool AutoAxisFits(const CSize& size) {
    CPoint o, a;
    AutoAxisPoints(size, &o, &a);
    return o != a;
}

void COrtaxDoc::SetAutoAxis() {
    if (!m_pDibOriginal) return;
    AutoAxisPoints(m_pDibOriginal->GetSize(), &m_ptOrigin, &m_ptAxis);
    ComputeAxisLines();
    m_nState = STATE_AXIS;
}

void COrtaxDoc::ComputeAxisLines() {
    if (!m_pDibOriginal) return;
    const double theta = AxisDirection(m_ptOrigin, m_ptAxis);
    // Without a direction there is nothing to draw, and the stored axis lines keep their old
    // values.
    if (std::isnan(theta)) return;
    PointD corners[4];
    ImageCornersAroundOrigin(m_ptOrigin, m_pDibOriginal->GetSize(), corners);
    const double ox = m_ptOrigin.x, oy = m_ptOrigin.y;
    double* axes[2] = {m_dAxisX, m_dAxisY};
    // The second axis is the first turned by a quarter circle; acos(-1) is pi.
    const double angles[2] = {theta, theta + std::acos(-1.0) / 2};
    for (int k = 0; k < 2; ++k) {
        // The lines start from the old values, so an output without a crossing keeps them.
        double px = axes[k][0] - ox, py = axes[k][1] - oy;
        // Clipping works relative to the origin, so both axes pass through (0, 0) and the constant
        // term is 0. The coefficients (sin, -cos) are normal to the direction (cos, sin): angle 0
        // gives -y = 0, the horizontal line. The origin is added back afterwards.
        double qx = axes[k][2] - ox, qy = axes[k][3] - oy;
        ::ClipLineToRect(corners, std::sin(angles[k]), -std::cos(angles[k]), 0.0, px, py, qx, qy);
        axes[k][0] = ox + px;
        axes[k][1] = oy + py;
        axes[k][2] = ox + qx;
        axes[k][3] = oy + qy;
    }
}

int COrtaxDoc::ClipLineToRect(double x0, double y0, double x1, double y1, double x2, double y2,
                              double x3, double y3, double a, double b, double c, double& px,
                              double& py, double& qx, double& qy) {
    const PointD corners[4] = {{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}};
    // The leading :: is needed, since the bare name would find this member rather than the
    // engine's function.
    return ::ClipLineToRect(corners, a, b, c, px, py, qx, qy);
}

BOOL COrtaxDoc::OnNewDocument() {
    // Asked before the base forgets the path, so that Cancel leaves the title as well.
    if (m_nState >= STATE_AXIS && AfxMessageBox(kDiscardOnNewMessage, MB_OKCANCEL) == IDCANCEL)
        return FALSE;
    // Nothing is released until the base class has agreed, so a failure here leaves the images in
    // place.
    if (!CDocument::OnNewDocument()) return FALSE;
    FreeImages();
    FreeProfiles();
    ClearFoundLines();
    m_resultFrame = m_undoFrame = ResultFrame();
    ClearExtremeTexts();
    m_nState = STATE_NO_IMAGE;
    return TRUE;
}

void COrtaxDoc::ApplyResultName(std::string& oldTitle, std::string& newName) {
    oldTitle = GetTitle();
    std::string t = oldTitle;
    // A title that already contains the suffix is kept, so repeated transforms do not pile up
    // suffixes. oldTitle is output only: whatever the caller passed in is overwritten.
    if (t.find("_ortax.bmp") == std::string::npos) t = ResultBaseName(t) + "_ortax.bmp";
    SetPathName(t, TRUE);
    newName = t;
}
