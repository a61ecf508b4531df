// COrtaxDoc: one analysis. The images by slot, the points and axis lines, the parameters and
// save options, the state code, the undo exchange and the history texts that become the
// detail information file; loading a BMP file and saving the result set.
//
// Fields are public: the view and the jobs read and write them directly. Texts are UTF-8;
// the detail file converts them to code page 932 when it is written.
//
// Failures are told to the user through AfxMessageBox, and an operation that fails leaves the
// document as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/line_finder.h"
#include "image/dib.h"
#include "jobs/extreme_readout.h"
#include "jobs/profile_store.h"
#include "jobs/transform_job.h"
#include "platform/document.h"
#include "platform/wintypes.h"

enum DocState : int {
    STATE_NO_IMAGE = -1,  // no image
    STATE_LOADED = 0,     // original image loaded, no point set
    STATE_ORIGIN = 1,     // origin point set
    STATE_AXIS = 2,       // origin and axis point set, axis lines computed
    STATE_RUNNING = 3,    // a job is running
    STATE_FINISHED = 4,   // a job has finished
};

// Suffixes of the files a save writes beside the chosen one, after the base name.
inline constexpr const char* kProfileXBmpSuffix = "-X.bmp";
inline constexpr const char* kProfileYBmpSuffix = "-Y.bmp";
inline constexpr const char* kProfileXDatSuffix = "-X.dat";
inline constexpr const char* kProfileYDatSuffix = "-Y.dat";
inline constexpr const char* kInfoTextSuffix = ".txt";
inline constexpr const char* kLinesCsvSuffix = "-lines.csv";
// Gap between the saved image and the strips composed beside and below it.
inline constexpr int kProfileStripGap = 5;

inline constexpr const char* kDiscardOnNewMessage = "現在編集中のデータは破棄しますか？";
inline constexpr const char* kDiscardOnOpenMessage = "現在編集中のデータを破棄しますか？";
inline constexpr const char* kSizeMismatchMessage = "画像サイズが元画像と異なるため開けません";
inline constexpr const char* kNoMemoryMessage = "メモリが不足しているため、処理できません";
inline constexpr const char* kEmptyBaseNameMessage =
    "保存ファイル名の最初の '.' より前が空のため保存できません（付属ファイルの名前になります）";

// The frame a result image was made in: the points and mode of its line transform. A result of
// no transform (a blank one, a plain copy, a picture opened as the result) has none.
struct ResultFrame {
    bool bSet = false;
    CPoint ptOrigin{-1, -1};
    CPoint ptAxis{-1, -1};
    int nMode = kDefaultTransformMode;
    bool operator==(const ResultFrame&) const = default;
};

class COrtaxDoc : public CDocument, public ProfileStore {
public:
    COrtaxDoc();
    ~COrtaxDoc() override;

    // Slot '1' original, '2' result, '_' result with axes, 'B' undo, 'X' and 'Y' strips; any
    // other code gives the original. Null when the slot is empty.
    CDib* GetDib(char code) const;

    void FreeImages();
    // Both strips and both arrays anew, all zero; FALSE, with none of them, when there is no
    // original or result image or no memory.
    BOOL CreateProfiles() {
        return ProfileStore::CreateProfiles(m_pDibOriginal.get(), m_pDibResult.get());
    }

    // A copy of the result and the three undoable texts. FALSE (after telling the user) when
    // memory runs out; the earlier snapshot then stays.
    BOOL SaveUndo();
    // Exchanges result and undo image and the three texts with their partners, so a second
    // Undo brings back what the first replaced. FALSE when there is nothing to exchange or
    // no memory; nothing then changes.
    BOOL Undo();

    // The list found in the frame (origin, axis point) with the current mode, or none.
    void SetFoundLines(std::vector<FoundLine> lines, bool bSegments, const CPoint& ptOrigin,
                       const CPoint& ptAxis);
    void ClearFoundLines();
    // True while the list was found in the frame the result image's read-outs use, so that
    // its spots lie where the result image shows these lines.
    bool FoundLinesMatchFrame() const {
        const ResultFrame f = ReadoutFrame();
        return m_bHaveLines && m_ptLinesOrigin == f.ptOrigin && m_ptLinesAxis == f.ptAxis &&
               m_nLinesMode == f.nMode;
    }

    // The frame the result image's read-outs (marker, extreme point, cursor) use: the one the
    // result was made in, or the current points and mode for a result made in none.
    ResultFrame ReadoutFrame() const {
        if (m_resultFrame.bSet) return m_resultFrame;
        return {false, m_ptOrigin, m_ptAxis, m_nMode};
    }
    // The points or the mode moved since the result was made: its read-outs are in its own
    // frame, not in the one the original shows now.
    bool ResultFrameIsStale() const {
        return m_resultFrame.bSet &&
               (m_resultFrame.ptOrigin != m_ptOrigin || m_resultFrame.ptAxis != m_ptAxis ||
                m_resultFrame.nMode != m_nMode);
    }
    // The marker's texts gone, as after a new picture.
    void ClearExtremeTexts() {
        m_strExtremePos.clear();
        m_strExtremeValue.clear();
    }

    // The four transform settings as the engine takes them.
    TransformParams Params() const { return {m_nMode, m_bHighPrecision, m_dStep, m_dLineWidth}; }
    void SetParams(const TransformParams& p) {
        m_nMode = p.nMode;
        m_bHighPrecision = p.bHighPrecision;
        m_dStep = p.dStep;
        m_dLineWidth = p.dLineWidth;
    }

    void SetAutoAxis();
    // Keeps the previous lines while the axis point lies on the origin: there is no direction.
    void ComputeAxisLines();
    static int ClipLineToRect(double x0, double y0, double x1, double y1, double x2, double y2,
                              double x3, double y3, double a, double b, double c, double& px,
                              double& py, double& qx, double& qy);

    // Asks before discarding an analysis that has points; Cancel keeps everything, title
    // included.
    BOOL OnNewDocument() override;
    void ApplyResultName(std::string& oldTitle, std::string& newName);

    void Serialize(CArchive& ar) override;

    // Loads the file into the result image if it has the original's size. FALSE when it is
    // refused (the user is told why); the document is then unchanged.
    BOOL OpenAsResult(const std::string& strPathName);

    void OnUpdateFileSave(CCmdUI* pCmdUI) const { pCmdUI->Enable(FALSE); }
    void OnUpdateFileSaveAs(CCmdUI* pCmdUI) const { pCmdUI->Enable(m_nState >= 0); }
    void OnUpdateFileOpenAsResult(CCmdUI* pCmdUI) const { pCmdUI->Enable(m_pDibResult != nullptr); }

    // History texts.
    void BuildInfoHeader();
    void BuildInfoOriginal(const std::string& fileName);
    void BuildInfoTransform(int kind);  // 1 line transform, 0 plain copy
    // The history step after a line transform (1) or a plain copy (0): its section anew, the
    // inversion count and the power rate reset.
    void RecordTransform(int kind) {
        BuildInfoTransform(kind);
        ResetInversionCount();
        ResetPowerRate();
    }
    void CountInversion();
    void ResetInversionCount();
    void AccumulatePowerRate();
    void ResetPowerRate();
    void BuildInfoProfile();
    void BuildInfoSaved(const std::string& fileName);
    // The seven sections in file order, UTF-8.
    std::string InfoText() const;

    CDibPtr m_pDibOriginal;        // '1'
    CDibPtr m_pDibResult;          // '2'
    CDibPtr m_pDibResultWithAxes;  // '_'
    CDibPtr m_pDibUndo;            // 'B'
    std::string m_strExtremePos;
    std::string m_strExtremeValue;
    std::string m_strInfoHeader;
    std::string m_strInfoOriginal;
    std::string m_strInfoTransform;
    std::string m_strInfoInvert;
    std::string m_strInfoPower;
    std::string m_strInfoProfile;
    std::string m_strInfoSaved;
    int m_nInvertCount = 0;
    double m_dPowerRate = 1.0;
    std::string m_strUndoTransform;
    std::string m_strUndoInvert;
    std::string m_strUndoPower;
    int m_nMode = kDefaultTransformMode;  // a TransformMode
    BOOL m_bHighPrecision = kDefaultHighPrecision;
    double m_dStep = kDefaultStep;
    double m_dLineWidth = kDefaultLineWidth;
    BOOL m_bAutoAxis = 0;
    int m_nProfileMethod = kDefaultProfileMethod;  // a ProfileMethod
    BOOL m_bSaveAxes = 0;
    BOOL m_bSaveProfileInImage = 1;
    BOOL m_bSaveInfoText = 1;
    // The line finder's list, saved as B + "-lines.csv" with the result set while it is set.
    bool m_bHaveLines = false;
    bool m_bLinesSegments = false;
    std::vector<FoundLine> m_foundLines;
    // The frame and mode the list was found in: its spots are result pixels of that frame.
    CPoint m_ptLinesOrigin{-1, -1};
    CPoint m_ptLinesAxis{-1, -1};
    int m_nLinesMode = kDefaultTransformMode;
    // One more at every change of the list, so a window can tell that its copy is stale.
    unsigned m_nLinesSerial = 0;
    // The finder's own settings; mode, method, step and line width are the fields above.
    LineFinderSettings m_finderSettings;
    BOOL m_bSaveProfileData = 1;
    double m_dPowerN = kDefaultPowerN;
    CPoint m_ptResultOrigin{-1, -1};
    // The frame of the result image and of the undo image; Undo exchanges them with the images.
    ResultFrame m_resultFrame;
    ResultFrame m_undoFrame;
    int m_nState = STATE_NO_IMAGE;
    double m_dAxisX[4] = {-1.0, -1.0, -1.0, -1.0};
    double m_dAxisY[4] = {-1.0, -1.0, -1.0, -1.0};
    CPoint m_ptAxis{-1, -1};
    CPoint m_ptOrigin{-1, -1};

    // A save replaces existing companion files only while this is set: the window has asked
    // about every file; ortax-cli run asks for --overwrite.
    bool m_bReplaceCompanions = true;
    // The companions that existed when a save was refused for them (the set is then unwritten).
    std::vector<std::string> m_refusedCompanions;
    // The companions a save under path writes beside it, in their order.
    std::vector<std::string> CompanionPaths(const std::string& path) const;
    // Why path cannot take the result set ("" when it can): a name whose base name (up to its
    // first '.') is empty would give companions such as "-X.bmp" and ".txt".
    std::string SaveNameProblem(const std::string& path) const;

private:
    // One companion of a save: its path and what goes into it.
    struct SaveFile {
        std::string path;
        std::function<void(CArchive&)> write;
    };
    void Load(CArchive& ar);
    // The chosen image, then the companions; every target is checked before anything is
    // written.
    void Store(CArchive& ar);
    // The companions the options call for, in the order they are written and put in place.
    // The one list of them: a new companion file goes here.
    std::vector<SaveFile> Companions(const std::string& stem, const CDib* pSaved) const;
    bool WriteSavedImage(CArchive& ar, CDib* pSaved);
};

// The points the automatic axis sets on a picture of that size: the origin at its centre, the
// axis point at 0.8 of its width on the same row (each truncated to a pixel).
void AutoAxisPoints(const CSize& size, CPoint* pOrigin, CPoint* pAxis);

// Whether the automatic points are two pixels on a picture of that size (not on 1 or 2 pixels
// wide), and what every front end says when they are not, before its own hint.
bool AutoAxisFits(const CSize& size);
inline constexpr const char* kTooSmallForAutoAxis =
    "the picture is too small for the automatic origin and axis point";

// The name part up to the first '.'; empty when the name has no '.'.
std::string ResultBaseName(const std::string& fileName);

// The contents of the profile data files: header with LF, rows with CR LF.
std::string FormatProfileXData(const std::int64_t* pnProfile, int w);
std::string FormatProfileYData(const std::int64_t* pnProfile, int h);

// The saved image with the strips composed in: the X strip 5 pixels below, the Y strip
// 5 pixels to the right, the rest pixel value 0. Null when memory runs out.
CDibPtr ComposeWithProfiles(CDib* pImage, CDib* pStripX, CDib* pStripY);
