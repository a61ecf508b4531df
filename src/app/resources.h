// The program's resources: strings, command prompts, the menu, the accelerators, the toolbar
// and the status-bar indicators, as tables the main frame is built from.
#pragma once

#include <QKeyCombination>
#include <QString>
#include <QtGlobal>
#include <span>

#include "platform/version.h"
#include "platform/wintypes.h"
#include "view/command_ids.h"

// Window title, no default document name, new-file name, filter name, filter extension, file
// type id, file type name.
inline constexpr const char* kDocTemplateString =
    "Ortax\n\nOrtax\nBMP画像(.bmp)\n.bmp\nOrtax.Document\nOrtax Document";
inline constexpr const char* kAppTitle = "Ortax";
// The template's filter name as the window shows it, translated.
inline constexpr const char* kDocFilterName = QT_TRANSLATE_NOOP("Resources", "BMP画像(.bmp)");
inline constexpr const char* kIdleMessage = QT_TRANSLATE_NOOP("Resources", "ﾚﾃﾞｨ");
inline constexpr const char* kAllFilesFilterName = QT_TRANSLATE_NOOP("Resources", "すべてのﾌｧｲﾙ");
inline constexpr const char* kOpenFileCaption = QT_TRANSLATE_NOOP("Resources", "開く");
inline constexpr const char* kSaveFileCaption = QT_TRANSLATE_NOOP("Resources", "名前を付けて保存");
inline constexpr const char* kOpenAsResultFilter =
    QT_TRANSLATE_NOOP("Resources", "BMPファイル (*.bmp)");
// Every kind of picture the import reads.
inline constexpr const char* kPictureFilter = QT_TRANSLATE_NOOP(
    "Resources",
    "画像ファイル (*.bmp *.png *.jpg *.jpeg *.jpe *.tif *.tiff *.gif *.webp *.pbm *.pgm *.ppm "
    "*.pnm *.BMP *.PNG *.JPG *.JPEG *.TIF *.TIFF *.GIF *.WEBP)");
inline constexpr const char* kOpenAsResultAllFilter = "All Files (*)";

// The settings (recent files, language): ~/.config/ortax/ortax.conf. The first start reads
// them once from where earlier versions kept them (kRegistryKey, kAppTitle).
inline constexpr const char* kSettingsOrganization = "ortax";
inline constexpr const char* kSettingsApplication = "ortax";
inline constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";
// Recent-file list: how many entries it holds.
inline constexpr const char* kRecentFileSection = "Recent File List";
inline constexpr int kMaxRecentFiles = 4;
// The language setting: "ja" or "en".
inline constexpr const char* kLanguageKey = "Settings/Language";

// A text of these tables in the window's language.
QString ResourceText(const char* source);

// The field of the template string (0 window title ... 6 file type name); empty past the end.
std::string DocTemplateField(int nField);

// The prompt of a command, "status text\ntooltip"; null when it has none.
const char* LoadPrompt(UINT nID);
// The prompt's part before the line break, and after it.
std::string PromptStatusText(UINT nID);
std::string PromptToolTip(UINT nID);

enum class MenuEntryKind { Item, Separator, Popup, End };

struct MenuEntry {
    MenuEntryKind kind;
    const char* text;
    UINT nID;
    bool bGrayed = false;
};

// The menu bar as a flat list: each Popup is followed by its items up to End.
std::span<const MenuEntry> MainMenu();

struct Accelerator {
    QKeyCombination key;
    UINT nID;
};
std::span<const Accelerator> MainAccelerators();

// Toolbar buttons in order, ID_SEPARATOR for a separator.
std::span<const UINT> MainToolbar();
inline constexpr int kToolbarButtonWidth = 16;
inline constexpr int kToolbarButtonHeight = 15;

// Status-bar panes: the message pane (ID_SEPARATOR) and the indicators.
std::span<const UINT> StatusIndicators();
// The text an indicator shows while its lock is on.
const char* IndicatorText(UINT nID);

// About box (dialog 100), its controls in dialog units.
inline constexpr int kAboutDialogId = 100;
inline constexpr int kInstructionsEditId = 1030;
inline constexpr const char* kAboutCaption = QT_TRANSLATE_NOOP("Resources", "Ortaxのﾊﾞｰｼﾞｮﾝ情報");
inline constexpr const char* kAboutVersionText = "Ortax Version " ORTAX_VERSION_SHORT;
inline constexpr const char* kAboutInstructionsLabel =
    QT_TRANSLATE_NOOP("Resources", "操作方法の説明");
inline constexpr double kPixelsPerDialogUnit = 1.5;
inline constexpr int kDialogFontPixels = 12;
