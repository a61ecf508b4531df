// The settings sheet "設定" and its pages: the transform parameters ("変換ﾊﾟﾗﾒｰﾀ"), the other
// settings ("その他") and the line finder's ("直線検出").
//
// Each page keeps its values in public fields; UpdateData moves them into the controls (FALSE)
// or back (TRUE). The sheet transfers every page's fields into its controls when it is shown
// and back when OK is pressed; copying between the pages and the document is the caller's.
// Controls carry their control ids as object names ("1004", "1014", ...).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "engine/line_finder.h"
#include "frontend/setting_table.h"
#include "platform/wintypes.h"

// The trackbars hold whole positions: Step in tenths of a pixel, Line Width in twentieths.
// Both directions are named, since pixels = position x 0.1 and position = trunc(pixels x 10)
// are the two roundings the settings go through (a division by 0.05 would not give back 50
// for 2.5).
inline constexpr double kStepPixelsPerPosition = 0.1;
inline constexpr int kStepPositionsPerPixel = 10;
inline constexpr double kLineWidthPixelsPerPosition = 0.05;
inline constexpr int kLineWidthPositionsPerPixel = 20;
// Where a trackbar let go below position 1 comes to stand.
inline constexpr int kTrackbarFloorPosition = 5;

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTabWidget;

// A page of the sheet: a widget with its fields and their transfer.
class CPropertyPage : public QWidget {
public:
    // Size in dialog units; strCaption is the tab's text unless AddPage names another.
    CPropertyPage(const char* strCaption, int nWidthUnits, int nHeightUnits);

    // TRUE: controls into fields, FALSE: fields into controls. TRUE when the values are valid.
    virtual BOOL UpdateData(BOOL bSaveAndValidate = TRUE) = 0;
    // Before the sheet is shown: the fields into the controls.
    virtual BOOL OnInitDialog();
};

// A trackbar: tells when the mouse button that it captured is let go, wherever it was
// pressed on the control (the handle or the groove).
class CTrackbar : public QSlider {
public:
    explicit CTrackbar(QWidget* pParent);
    std::function<void()> m_onReleasedCapture;

protected:
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
};

class CPropertyPageSetting1 : public CPropertyPage {
public:
    CPropertyPageSetting1();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override;
    // Transfers the fields and enables the controls of the chosen precision.
    BOOL OnInitDialog() override;

    // Step editable, Line Width not; and the opposite.
    void OnRadioRough();
    void OnRadioHighPrecision();
    // Labels "%.1lf px" of the trackbars' values, on every change of position.
    void OnCustomdrawStep();
    void OnCustomdrawLineWidth();
    // A trackbar let go below position 1 stands at kTrackbarFloorPosition.
    void OnReleasedcaptureStep();
    void OnReleasedcaptureLineWidth();

    int m_nMode = 0;             // radio 1004 (0) / 1005 (1)
    int m_bHighPrecision = 0;    // radio 1006 (0) / 1007 (1)
    int m_nStepPos = 0;          // trackbar 1014, 0..300, Step = kStepPixelsPerPosition each
    int m_nLineWidthPos = 0;     // trackbar 1013, 0..100, kLineWidthPixelsPerPosition each
    std::string m_strStep;       // static 1017
    std::string m_strLineWidth;  // static 1018

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void EnableStep(bool bStep);

    QButtonGroup* m_pMode;
    QButtonGroup* m_pPrecision;
    CTrackbar* m_pStep;
    CTrackbar* m_pLineWidth;
    QLabel* m_pStepName;
    QLabel* m_pLineWidthName;
    QLabel* m_pStepLabel;
    QLabel* m_pLineWidthLabel;
};

class CPropertyPageSetting2 : public CPropertyPage {
public:
    CPropertyPageSetting2();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override;

    int m_bSaveProfileData = 0;     // check 1010
    int m_bSaveInfoText = 0;        // check 1009
    int m_nProfileMethod = -1;      // radio 1020 Sum (0) / 1021 Min (1) / 1022 Max (2)
    int m_bSaveAxes = 0;            // check 1008
    int m_bSaveProfileInImage = 0;  // check 1023
    int m_bAutoAxis = 0;            // check 1025

private:
    QCheckBox* m_pSaveProfileData;
    QCheckBox* m_pSaveInfoText;
    QButtonGroup* m_pProfileMethod;
    QCheckBox* m_pSaveAxes;
    QCheckBox* m_pSaveProfileInImage;
    QCheckBox* m_pAutoAxis;
};

// The line finder's page ("直線検出"): a field for each setting of FinderSettingTable that has
// a place on the sheet, in its group. A number field at its lowest stands for the finder's
// automatic value ("自動"), the setting's default; a flag's dependents are enabled with it.
class CPropertyPageLineFinder : public CPropertyPage {
public:
    CPropertyPageLineFinder();

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE) override;
    BOOL OnInitDialog() override;

    // The values the fields show and give back; the rest of the struct passes unchanged.
    LineFinderSettings m_settings;

private:
    struct Field {
        const Setting<LineFinderSettings>* pSetting;
        QWidget* pField;  // a QCheckBox for a flag, else a spin box
        QLabel* pName;    // null for a flag
    };
    void EnableDependents(const Field& flag);

    std::vector<Field> m_fields;
};

// The modal sheet: the pages on tabs, OK and Cancel. It does not own its pages; a page still
// alive when the sheet goes is handed back without a parent.
class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CPropertySheet(const std::string& strCaption, QWidget* pParent = nullptr,
                            int nSelectPage = 0);
    ~CPropertySheet() override;

    // Adds a tab; an empty title takes the page's own caption.
    void AddPage(QWidget* pPage, const std::string& strTitle = std::string());
    int GetPageCount() const;
    // Transfers the pages' fields into their controls, opens on m_nStartPage (the first page
    // when it names none) and returns IDOK or IDCANCEL; OK transfers the controls back first.
    int DoModal();

    int m_nStartPage;

public slots:
    void accept() override;

private:
    QTabWidget* m_pTabs;
    std::vector<QPointer<QWidget>> m_pages;
};
