/*
 * Builds the settings sheet's three pages from controls placed in dialog units and moves values
 * between the controls and the pages' fields. The first two pages spell out their controls; the
 * third is generated from FinderSettingTable, which decides its rows, groups and limits. DoModal
 * runs OnInitDialog on the pages, filling the controls and then the labels and enabled states that
 * depend on them; signals keep those in step afterwards. OK runs UpdateData(TRUE) page by page,
 * Cancel skips it. The page 1 trackbars write their fields while they move, so callers should copy
 * fields out only after IDOK.
 */
#include "dialogs/settings_pages.h"

#include <QCoreApplication>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "dialogs/dialog_units.h"
#include "platform/format.h"
#include "platform/message_box.h"

namespace du = dialog_units;

namespace {

// Looks strText up in the "Settings" translation context at run time, so callers wrap their
// literals in QT_TRANSLATE_NOOP with that same context. The parent owns the control; a null strId
// leaves it without an object name.
template <class T>
T* AddControl(QWidget* pParent, const char* strId, const char* strText, int x, int y, int w,
              int h) {
    T* pControl = new T(QCoreApplication::translate("Settings", strText), pParent);
    if (strId) pControl->setObjectName(QString::fromUtf8(strId));
    du::Place(pControl, x, y, w, h);
    return pControl;
}

// A radio group as the dialog data exchange sees it: the index of the checked button, -1 for
// none; a value outside the group checks none.
void SetRadio(QButtonGroup* pGroup, int nValue) {
    // An exclusive group refuses to uncheck its checked button, so without this a value of -1
    // would leave the old choice standing.
    pGroup->setExclusive(false);
    for (QAbstractButton* pButton : pGroup->buttons())
        pButton->setChecked(pGroup->id(pButton) == nValue);
    pGroup->setExclusive(true);
}

// The ids are those MakeGroup gave out, and checkedId() is -1 when no button is checked, so the
// result can be handed straight back to SetRadio.
int GetRadio(const QButtonGroup* pGroup) {
    return pGroup->checkedId();
}

// Any nonzero value checks the box, but GetCheck gives back only 0 or 1: a field holding 2 returns
// from the controls as 1.
void SetCheck(QCheckBox* pBox, int bValue) {
    pBox->setChecked(bValue != 0);
}
int GetCheck(const QCheckBox* pBox) {
    return pBox->isChecked() ? 1 : 0;
}

// Ids count up from 0 in list order, and these ids are what the page fields store. Reordering a
// list therefore changes the meaning of stored values.
QButtonGroup* MakeGroup(QWidget* pParent, std::initializer_list<QAbstractButton*> buttons) {
    auto* pGroup = new QButtonGroup(pParent);
    int nId = 0;
    for (QAbstractButton* pButton : buttons)
        pGroup->addButton(pButton, nId++);
    return pGroup;
}

// Positions are whole numbers from 0 to nMax; the callers scale them to pixels. The page step
// comes to 60 for the Step trackbar (300) and 20 for Line Width (100).
CTrackbar* AddTrackbar(QWidget* pParent, const char* strId, int nMax, int x, int y, int w, int h) {
    auto* pTrackbar = new CTrackbar(pParent);
    pTrackbar->setObjectName(QString::fromUtf8(strId));
    pTrackbar->setRange(0, nMax);
    pTrackbar->setSingleStep(1);
    // A trackbar pages by a fifth of its range.
    pTrackbar->setPageStep(nMax / 5);
    pTrackbar->setTickPosition(QSlider::NoTicks);
    du::Place(pTrackbar, x, y, w, h);
    return pTrackbar;
}

// One decimal is coarser than a Line Width position of 0.05 px, so neighbouring positions can
// share a label. Read the value from the position, not from this text.
std::string PixelsLabel(double dValue) {
    return FormatText("%.1lf px", dValue);
}

}  // namespace

// The title is translated here and is what AddPage shows on the tab when it gets no title of its
// own.
CPropertyPage::CPropertyPage(const char* strCaption, int nWidthUnits, int nHeightUnits) {
    setWindowTitle(QCoreApplication::translate("Settings", strCaption));
    setFont(du::DialogFont());
    setFixedSize(du::Size(nWidthUnits, nHeightUnits));
}

// UpdateData is virtual, so this fills the controls of the actual page. Overrides call it first,
// because the states they derive are read from the filled controls or fields.
BOOL CPropertyPage::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

CTrackbar::CTrackbar(QWidget* pParent) : QSlider(Qt::Horizontal, pParent) {}

// The base class goes first so that the slider has finished with the release before the callback
// reads or changes its position. Other mouse buttons, and a callback that was not set, are passed
// over.
void CTrackbar::mouseReleaseEvent(QMouseEvent* pEvent) {
    QSlider::mouseReleaseEvent(pEvent);
    if (pEvent->button() == Qt::LeftButton && m_onReleasedCapture) m_onReleasedCapture();
}

// Page 1: "変換ﾊﾟﾗﾒｰﾀ".

CPropertyPageSetting1::CPropertyPageSetting1()
    : CPropertyPage(QT_TRANSLATE_NOOP("Settings", "変換ﾊﾟﾗﾒｰﾀ"), 187, 149) {
    // The group boxes are siblings of the controls they frame, not their parents. They are created
    // first because later siblings stack on top; a box created afterwards would cover its controls
    // and take their clicks.
    AddControl<QGroupBox>(this, nullptr, QT_TRANSLATE_NOOP("Settings", "Ortax Mode"), 7, 7, 173,
                          41);
    auto* p1004 = AddControl<QRadioButton>(
        this, "1004", QT_TRANSLATE_NOOP("Settings", "Angle and Y-intercept"), 18, 25, 81, 10);
    auto* p1005 = AddControl<QRadioButton>(
        this, "1005", QT_TRANSLATE_NOOP("Settings", "Angle and Distance"), 103, 25, 73, 10);
    AddControl<QGroupBox>(this, nullptr, QT_TRANSLATE_NOOP("Settings", "Resolution"), 7, 56, 173,
                          86);
    auto* p1006 = AddControl<QRadioButton>(
        this, "1006", QT_TRANSLATE_NOOP("Settings", "Rough ( Fast )"), 18, 72, 59, 10);
    auto* p1007 = AddControl<QRadioButton>(
        this, "1007", QT_TRANSLATE_NOOP("Settings", "High Precision ( Slow )"), 18, 106, 83, 10);
    m_pStepName =
        AddControl<QLabel>(this, "1015", QT_TRANSLATE_NOOP("Settings", "Step"), 39, 88, 14, 8);
    // 300 positions of 0.1 px reach 30.0 px; the 100 positions of 0.05 px for Line Width below
    // reach 5.0 px.
    m_pStep = AddTrackbar(this, "1014", 300, 54, 86, 96, 12);
    m_pStepLabel = AddControl<QLabel>(this, "1017", "", 153, 88, 21, 8);
    m_pLineWidthName = AddControl<QLabel>(this, "1016", QT_TRANSLATE_NOOP("Settings", "Line Width"),
                                          24, 122, 31, 8);
    m_pLineWidth = AddTrackbar(this, "1013", 100, 54, 120, 96, 12);
    m_pLineWidthLabel = AddControl<QLabel>(this, "1018", "", 153, 122, 26, 8);

    // All four radio buttons have the page as parent, and Qt would treat them as one exclusive
    // set. The two groups let a mode and a precision be checked at the same time.
    m_pMode = MakeGroup(this, {p1004, p1005});
    m_pPrecision = MakeGroup(this, {p1006, p1007});

    // clicked comes from the user and not from setChecked, so filling the controls does not run
    // these handlers; OnInitDialog calls the right one itself.
    connect(p1006, &QAbstractButton::clicked, this, [this] { OnRadioRough(); });
    connect(p1007, &QAbstractButton::clicked, this, [this] { OnRadioHighPrecision(); });
    // valueChanged, unlike clicked, also fires when code moves the trackbar, so setValue in
    // UpdateData(FALSE) already refreshes the field and the label.
    connect(m_pStep, &QSlider::valueChanged, this, [this] { OnCustomdrawStep(); });
    connect(m_pLineWidth, &QSlider::valueChanged, this, [this] { OnCustomdrawLineWidth(); });
    m_pStep->m_onReleasedCapture = [this] { OnReleasedcaptureStep(); };
    m_pLineWidth->m_onReleasedCapture = [this] { OnReleasedcaptureLineWidth(); };
}

// Returns TRUE in both directions: the radio groups and trackbars can only deliver values from
// their own range, or -1 for a group with nothing checked.
BOOL CPropertyPageSetting1::UpdateData(BOOL bSaveAndValidate) {
    if (bSaveAndValidate) {
        m_nMode = GetRadio(m_pMode);
        m_bHighPrecision = GetRadio(m_pPrecision);
        m_nStepPos = m_pStep->value();
        m_nLineWidthPos = m_pLineWidth->value();
        m_strStep = m_pStepLabel->text().toStdString();
        m_strLineWidth = m_pLineWidthLabel->text().toStdString();
    } else {
        SetRadio(m_pMode, m_nMode);
        SetRadio(m_pPrecision, m_bHighPrecision);
        // The trackbar clamps to its range, and the handler of valueChanged writes the result
        // back: a field of 400 becomes 300. When the position does not change there is no signal,
        // and OnInitDialog's explicit calls do this instead.
        m_pStep->setValue(m_nStepPos);
        m_pLineWidth->setValue(m_nLineWidthPos);
        m_pStepLabel->setText(QString::fromStdString(m_strStep));
        m_pLineWidthLabel->setText(QString::fromStdString(m_strLineWidth));
    }
    return TRUE;
}

BOOL CPropertyPageSetting1::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The labels follow the positions just transferred, as the trackbars' first paint does.
    OnCustomdrawStep();
    OnCustomdrawLineWidth();
    // Decides from the field rather than the radio buttons, which works because the fields were
    // the source of the transfer just made.
    if (m_bHighPrecision)
        OnRadioHighPrecision();
    else
        OnRadioRough();
    return TRUE;
}

// Runs each time the page becomes visible, including on a change of tab. It only derives fields
// and labels from the current positions, so repeating it does no harm.
void CPropertyPageSetting1::showEvent(QShowEvent* pEvent) {
    CPropertyPage::showEvent(pEvent);
    OnCustomdrawStep();
    OnCustomdrawLineWidth();
}

// Exactly one of the two rows is enabled. The disabled trackbar keeps its position, and
// UpdateData(TRUE) still stores it, so switching the precision back and forth loses nothing.
void CPropertyPageSetting1::EnableStep(bool bStep) {
    m_pStep->setEnabled(bStep);
    m_pStepName->setEnabled(bStep);
    m_pStepLabel->setEnabled(bStep);
    m_pLineWidth->setEnabled(!bStep);
    m_pLineWidthName->setEnabled(!bStep);
    m_pLineWidthLabel->setEnabled(!bStep);
}

void CPropertyPageSetting1::OnRadioRough() {
    EnableStep(true);
}

void CPropertyPageSetting1::OnRadioHighPrecision() {
    EnableStep(false);
}

// Writes the field at once, without waiting for OK, so m_nStepPos may hold an unconfirmed position
// after Cancel. Position 25, for example, gives 2.5 px.
void CPropertyPageSetting1::OnCustomdrawStep() {
    m_nStepPos = m_pStep->value();
    m_strStep = PixelsLabel(m_nStepPos * kStepPixelsPerPosition);
    m_pStepLabel->setText(QString::fromStdString(m_strStep));
}

void CPropertyPageSetting1::OnCustomdrawLineWidth() {
    m_nLineWidthPos = m_pLineWidth->value();
    m_strLineWidth = PixelsLabel(m_nLineWidthPos * kLineWidthPixelsPerPosition);
    m_pLineWidthLabel->setText(QString::fromStdString(m_strLineWidth));
}

// During a drag the handle may pass through 0 and show 0.0 px; the correction waits for the
// release so that it does not fight the mouse. Let go at 0, the trackbar goes to position 5, which
// is 0.5 px.
void CPropertyPageSetting1::OnReleasedcaptureStep() {
    m_nStepPos = m_pStep->value();
    if (m_nStepPos >= 1) return;
    m_nStepPos = kTrackbarFloorPosition;
    m_pStep->setValue(m_nStepPos);
    m_strStep = PixelsLabel(m_nStepPos * kStepPixelsPerPosition);
    m_pStepLabel->setText(QString::fromStdString(m_strStep));
}

// The same floor as for Step, but on the finer scale: position 5 here is 0.25 px.
void CPropertyPageSetting1::OnReleasedcaptureLineWidth() {
    m_nLineWidthPos = m_pLineWidth->value();
    if (m_nLineWidthPos >= 1) return;
    m_nLineWidthPos = kTrackbarFloorPosition;
    m_pLineWidth->setValue(m_nLineWidthPos);
    m_strLineWidth = PixelsLabel(m_nLineWidthPos * kLineWidthPixelsPerPosition);
    m_pLineWidthLabel->setText(QString::fromStdString(m_strLineWidth));
}

// Page 2: "その他". The sheet's caption is named by its caller.
[[maybe_unused]] constexpr const char* kSheetCaption = QT_TRANSLATE_NOOP("Settings", "設定");

// No signals are connected on this page. The choices live in the controls until UpdateData(TRUE)
// collects them, and the base class's OnInitDialog is enough to show them.
CPropertyPageSetting2::CPropertyPageSetting2()
    : CPropertyPage(QT_TRANSLATE_NOOP("Settings", "その他"), 187, 151) {
    AddControl<QGroupBox>(this, nullptr, QT_TRANSLATE_NOOP("Settings", "座標軸"), 7, 7, 39, 34);
    m_pAutoAxis =
        AddControl<QCheckBox>(this, "1025", QT_TRANSLATE_NOOP("Settings", "Auto"), 12, 22, 30, 10);
    AddControl<QGroupBox>(this, nullptr,
                          QT_TRANSLATE_NOOP("Settings", "投影プロファイル＆極点の計算方法"), 54, 7,
                          126, 34);
    auto* p1020 = AddControl<QRadioButton>(this, "1020", QT_TRANSLATE_NOOP("Settings", "Sum"), 68,
                                           23, 29, 10);
    auto* p1021 = AddControl<QRadioButton>(this, "1021", QT_TRANSLATE_NOOP("Settings", "Min"), 108,
                                           23, 26, 10);
    auto* p1022 = AddControl<QRadioButton>(this, "1022", QT_TRANSLATE_NOOP("Settings", "Max"), 145,
                                           23, 28, 10);
    AddControl<QGroupBox>(this, nullptr, QT_TRANSLATE_NOOP("Settings", "保存形式"), 7, 48, 173, 97);
    m_pSaveAxes = AddControl<QCheckBox>(
        this, "1008", QT_TRANSLATE_NOOP("Settings", "座標軸を画像に含める"), 19, 64, 82, 10);
    m_pSaveProfileInImage = AddControl<QCheckBox>(
        this, "1023", QT_TRANSLATE_NOOP("Settings", "投影プロファイルも画像に含める"), 19, 82, 110,
        10);
    m_pSaveProfileData = AddControl<QCheckBox>(
        this, "1010", QT_TRANSLATE_NOOP("Settings", "投影プロファイルも保存する"), 19, 101, 97, 10);
    AddControl<QLabel>(this, nullptr,
                       QT_TRANSLATE_NOOP("Settings", "( x.dat, y.dat および x.bmp, y.bmp )"), 27,
                       112, 101, 8);
    m_pSaveInfoText = AddControl<QCheckBox>(
        this, "1009", QT_TRANSLATE_NOOP("Settings", "詳細情報をテキストファイルで保存する"), 19,
        127, 129, 10);
    // The list order fixes the values of m_nProfileMethod: Sum 0, Min 1, Max 2. Its initial -1
    // checks none of them, and comes back as -1 if the user picks nothing.
    m_pProfileMethod = MakeGroup(this, {p1020, p1021, p1022});
}

BOOL CPropertyPageSetting2::UpdateData(BOOL bSaveAndValidate) {
    if (bSaveAndValidate) {
        m_bSaveProfileData = GetCheck(m_pSaveProfileData);
        m_bSaveInfoText = GetCheck(m_pSaveInfoText);
        m_nProfileMethod = GetRadio(m_pProfileMethod);
        m_bSaveAxes = GetCheck(m_pSaveAxes);
        m_bSaveProfileInImage = GetCheck(m_pSaveProfileInImage);
        m_bAutoAxis = GetCheck(m_pAutoAxis);
    } else {
        SetCheck(m_pSaveProfileData, m_bSaveProfileData);
        SetCheck(m_pSaveInfoText, m_bSaveInfoText);
        SetRadio(m_pProfileMethod, m_nProfileMethod);
        SetCheck(m_pSaveAxes, m_bSaveAxes);
        SetCheck(m_pSaveProfileInImage, m_bSaveProfileInImage);
        SetCheck(m_pAutoAxis, m_bAutoAxis);
    }
    return TRUE;
}

// Page 3: "直線検出", a row for each setting of FinderSettingTable that has a place on it.

namespace {

// Only marked for translation here; AddNumber looks it up when it builds a field, by which time a
// translator can be installed.
constexpr const char* kAutoText = QT_TRANSLATE_NOOP("Settings", "自動");
// The setting's kind picks the widget: kWhole gets a QSpinBox, anything else a QDoubleSpinBox.
// SetNumber and GetNumber tell the two apart again by type, so a third kind of widget would need a
// branch in both.
QAbstractSpinBox* AddNumber(QWidget* pParent, const Setting<LineFinderSettings>& s, int y) {
    const SheetPlace& at = s.sheet;
    QAbstractSpinBox* pField = nullptr;
    if (s.kind == SettingKind::kWhole) {
        auto* pBox = new QSpinBox(pParent);
        pBox->setRange(static_cast<int>(at.lo), static_cast<int>(at.hi));
        pField = pBox;
    } else {
        auto* pBox = new QDoubleSpinBox(pParent);
        pBox->setRange(at.lo, at.hi);
        pBox->setDecimals(at.nDecimals);
        pBox->setSingleStep(at.dStep);
        pField = pBox;
    }
    pField->setObjectName(QString::fromUtf8(s.name));
    // The same digits in every language: "." as in the files the list is saved to.
    pField->setLocale(QLocale::c());
    // Qt shows the special text in place of the number while the value equals the minimum, so the
    // lowest number itself cannot be seen in such a field.
    if (at.bAuto) pField->setSpecialValueText(QCoreApplication::translate("Settings", kAutoText));
    du::Place(pField, 112, y, 60, 11);
    return pField;
}

// A value at the field's lowest shows as "自動" and gives back the automatic value, the default.
void SetNumber(QAbstractSpinBox* pField, const Setting<LineFinderSettings>& s, double dValue) {
    if (auto* pWhole = qobject_cast<QSpinBox*>(pField)) {
        pWhole->setValue(static_cast<int>(dValue));
        return;
    }
    // Not a QSpinBox, so it must be the other type AddNumber creates, which makes the static_cast
    // valid.
    auto* pBox = static_cast<QDoubleSpinBox*>(pField);
    // With a lowest value of 0, a stored -1 or 0 would both show as automatic. The box's own
    // minimum() is used because a QDoubleSpinBox rounds its range to its decimals and may differ
    // slightly from lo.
    pBox->setValue(s.sheet.bAuto && dValue <= s.sheet.lo ? pBox->minimum() : dValue);
}
// A fractional value comes back rounded to the field's decimals: 0.123 shown with two decimals
// returns as 0.12, even if the user did not touch it.
double GetNumber(const QAbstractSpinBox* pField, const Setting<LineFinderSettings>& s) {
    if (const auto* pWhole = qobject_cast<const QSpinBox*>(pField)) return pWhole->value();
    const auto* pBox = static_cast<const QDoubleSpinBox*>(pField);
    return s.sheet.bAuto && pBox->value() <= pBox->minimum() ? s.Default() : pBox->value();
}

}  // namespace

CPropertyPageLineFinder::CPropertyPageLineFinder()
    : CPropertyPage(QT_TRANSLATE_NOOP("Settings", "直線検出"), 187, 163) {
    // In dialog units: a number row 13 below the one before, a check box 11, a number after a
    // check box 14; a group box closes 12 below its last row, and the next opens 4 below that.
    std::vector<const char*> groups;
    // Collects the groups in order of first appearance, which becomes their order on the page.
    // Here and in the row loop groups are compared as pointers, not as text, so the rows of one
    // group must share the same string constant. Settings without a label get no row.
    for (const Setting<LineFinderSettings>& s : FinderSettingTable())
        if (s.sheet.label && std::find(groups.begin(), groups.end(), s.sheet.group) == groups.end())
            groups.push_back(s.sheet.group);
    int yGroup = 5;
    for (const char* group : groups) {
        // Created before its rows so that it lies beneath them, with height 0 because the height
        // is known only after the last row is placed.
        auto* pBox = AddControl<QGroupBox>(this, nullptr, group, 7, yGroup, 173, 0);
        int y = yGroup;
        const Setting<LineFinderSettings>* pPrevious = nullptr;
        for (const Setting<LineFinderSettings>& s : FinderSettingTable()) {
            if (!s.sheet.label || s.sheet.group != group) continue;
            const bool bFlag = s.kind == SettingKind::kFlag;
            const bool bAfterFlag = pPrevious && pPrevious->kind == SettingKind::kFlag;
            // For a group at 5 that holds a flag and then a number, the flag lands at 5 + 11 = 16
            // and the number at 16 + 14 = 30.
            y += bFlag ? 11 : bAfterFlag ? 14 : 13;
            pPrevious = &s;
            // A setting that depends on a flag is indented. Label widths are 110 - x, so labels
            // end at 110 either way, just short of the number fields at 112.
            const int x = s.goesWith ? 22 : 14;
            Field f{&s, nullptr, nullptr};
            if (bFlag) {
                f.pField = AddControl<QCheckBox>(this, s.name, s.sheet.label, x, y, 160, 10);
            } else if (s.kind == SettingKind::kWordList) {
                // Its label's row, then a check box for each word on the next.
                f.pName = AddControl<QLabel>(this, nullptr, s.sheet.label, x, y, 110 - x, 8);
                y += 11;
                f.pField = new QWidget(this);
                f.pField->setObjectName(QString::fromUtf8(s.name));
                int xWord = x;
                for (const SettingWord& w : s.words) {
                    // UpdateData finds these boxes again by the name made of setting, "_" and
                    // word, so both places must build it alike.
                    AddControl<QCheckBox>(this, (std::string(s.name) + "_" + w.word).c_str(),
                                          w.label, xWord, y, 52, 10);
                    // Starting from x = 14, three words fit: the third spans 122 to 174, and the
                    // group box ends at 180.
                    xWord += 54;
                }
            } else {
                f.pName = AddControl<QLabel>(this, nullptr, s.sheet.label, x, y, 110 - x, 8);
                f.pField = AddNumber(this, s, y - 1);
            }
            // The field keeps a pointer to the table's entry, so the table must stay in place for
            // as long as the page exists.
            m_fields.push_back(f);
        }
        // Two number rows in a group at 5 stand at 18 and 31. The box is then 31 + 12 - 5 = 38
        // high and closes at 43, and the next group opens at 31 + 16 = 47.
        du::Place(pBox, 7, yGroup, 173, y + 12 - yGroup);
        yGroup = y + 16;
    }
    for (const Field& f : m_fields) {
        if (f.pSetting->kind != SettingKind::kFlag) continue;
        auto* pFlag = static_cast<QCheckBox*>(f.pField);
        // toggled also fires when setChecked changes the state, so loading settings updates the
        // dependents too. The lambda holds its own copy of the field, not a reference to the loop
        // variable.
        connect(pFlag, &QCheckBox::toggled, this, [this, f](bool) { EnableDependents(f); });
    }
}

// One loop serves both directions, with a branch for each kind of setting. Only settings that have
// a row are touched, so the other members of m_settings keep their values.
BOOL CPropertyPageLineFinder::UpdateData(BOOL bSaveAndValidate) {
    for (const Field& f : m_fields) {
        const Setting<LineFinderSettings>& s = *f.pSetting;
        if (s.kind == SettingKind::kWordList) {
            // The words are bit flags joined into one number: checked words with values 1 and 4
            // give 5. When filling, each box tests its own bits in the stored number.
            int bits = 0;
            for (const SettingWord& w : s.words) {
                // The constructor made a box for each word under this name, so the lookup has to
                // succeed; the result is used without a null check.
                auto* pBox = findChild<QCheckBox*>(QString::fromUtf8(s.name) + QLatin1Char('_') +
                                                   QString::fromUtf8(w.word));
                if (bSaveAndValidate && pBox->isChecked()) bits |= w.value;
                if (!bSaveAndValidate)
                    pBox->setChecked((static_cast<int>(s.Get(m_settings)) & w.value) != 0);
            }
            // None checked: the default.
            if (bSaveAndValidate) s.Put(m_settings, bits ? bits : s.Default());
            continue;
        }
        if (s.kind == SettingKind::kFlag) {
            auto* pFlag = static_cast<QCheckBox*>(f.pField);
            if (bSaveAndValidate)
                s.Put(m_settings, pFlag->isChecked() ? 1.0 : 0.0);
            else
                pFlag->setChecked(s.Get(m_settings) != 0.0);
            continue;
        }
        auto* pNumber = static_cast<QAbstractSpinBox*>(f.pField);
        if (bSaveAndValidate)
            s.Put(m_settings, GetNumber(pNumber, s));  // the automatic value included
        else
            SetNumber(pNumber, s, s.Get(m_settings));
    }
    return TRUE;
}

// toggled stays silent when a box already has the wanted state, for example unchecked at creation
// and 0 in the settings. Running each flag once here sets its dependents in that case too.
BOOL CPropertyPageLineFinder::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    for (const Field& f : m_fields)
        if (f.pSetting->kind == SettingKind::kFlag) EnableDependents(f);
    return TRUE;
}

// A dependent names its flag by the flag's cli text, not by its name. Disabling leaves the
// dependent's value alone, and UpdateData(TRUE) still stores it.
void CPropertyPageLineFinder::EnableDependents(const Field& flag) {
    const bool bOn = static_cast<QCheckBox*>(flag.pField)->isChecked();
    for (const Field& f : m_fields) {
        if (!f.pSetting->goesWith || std::string(f.pSetting->goesWith) != flag.pSetting->cli)
            continue;
        f.pField->setEnabled(bOn);
        if (f.pName) f.pName->setEnabled(bOn);
    }
}

// The sheet.

CPropertySheet::CPropertySheet(const std::string& strCaption, QWidget* pParent, int nSelectPage)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nStartPage(nSelectPage) {
    setWindowTitle(QCoreApplication::translate("Settings", strCaption.c_str()));
    setFont(du::DialogFont());

    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("tabs"));

    auto* pOk = new QPushButton(QStringLiteral("OK"), this);
    // The object names "1" and "2" are the numeric ids of IDOK and IDCANCEL.
    pOk->setObjectName(QStringLiteral("1"));
    pOk->setDefault(true);
    auto* pCancel = new QPushButton(QCoreApplication::translate("Settings", "ｷｬﾝｾﾙ"), this);
    pCancel->setObjectName(QStringLiteral("2"));
    for (QPushButton* pButton : {pOk, pCancel})
        pButton->setFixedSize(du::Size(50, 14));
    // Goes to the override below, which collects the pages' values before it closes; Cancel uses
    // QDialog's own reject and collects nothing.
    connect(pOk, &QPushButton::clicked, this, &CPropertySheet::accept);
    connect(pCancel, &QPushButton::clicked, this, &CPropertySheet::reject);

    auto* pButtons = new QHBoxLayout;
    pButtons->setSpacing(du::ToPixels(4));
    pButtons->addStretch(1);
    pButtons->addWidget(pOk);
    pButtons->addWidget(pCancel);

    auto* pLayout = new QVBoxLayout(this);
    const int nMargin = du::ToPixels(7);
    pLayout->setContentsMargins(nMargin, nMargin, nMargin, nMargin);
    pLayout->setSpacing(du::ToPixels(7));
    pLayout->addWidget(m_pTabs);
    pLayout->addLayout(pButtons);
}

// addTab made the pages children of the tab widget, which would delete them along with itself.
// removeTab alone does not change the parent, hence setParent(nullptr). This has to happen in the
// destructor's body, before QDialog deletes its children. A page destroyed earlier has left a null
// QPointer and is skipped.
CPropertySheet::~CPropertySheet() {
    for (const QPointer<QWidget>& pPage : m_pages) {
        if (!pPage) continue;
        m_pTabs->removeTab(m_pTabs->indexOf(pPage));
        pPage->setParent(nullptr);
    }
}

// A given title is translated here, while the page's window title was already translated by its
// constructor. Any widget can be a tab, but only a CPropertyPage takes part in the transfer of
// values.
void CPropertySheet::AddPage(QWidget* pPage, const std::string& strTitle) {
    const QString title = strTitle.empty()
                              ? pPage->windowTitle()
                              : QCoreApplication::translate("Settings", strTitle.c_str());
    m_pTabs->addTab(pPage, title);
    m_pages.emplace_back(pPage);
}

int CPropertySheet::GetPageCount() const {
    return m_pTabs->count();
}

int CPropertySheet::DoModal() {
    // dynamic_cast, because CPropertyPage has no Q_OBJECT for qobject_cast to work with. It gives
    // null for a plain widget and for a page already destroyed, and both are skipped.
    for (const QPointer<QWidget>& pPage : m_pages)
        if (auto* p = dynamic_cast<CPropertyPage*>(pPage.data())) p->OnInitDialog();
    const bool bValid = m_nStartPage >= 0 && m_nStartPage < m_pTabs->count();
    // The index counts from 0: with three tabs, a start page of -1 or 3 opens the first one.
    m_pTabs->setCurrentIndex(bValid ? m_nStartPage : 0);
    // Fixed before the window exists, so the platform is told the size only once.
    setFixedSize(sizeHint());
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Stops at the first page whose UpdateData returns FALSE, brings it to the front and keeps the
// sheet open. The pages before it have already stored their values by then, so their fields are
// not rolled back.
void CPropertySheet::accept() {
    for (const QPointer<QWidget>& pPage : m_pages) {
        auto* p = dynamic_cast<CPropertyPage*>(pPage.data());
        if (p && !p->UpdateData(TRUE)) {
            m_pTabs->setCurrentWidget(p);
            return;
        }
    }
    QDialog::accept();
}
