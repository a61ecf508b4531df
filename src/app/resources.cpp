/*
 * Holds the command prompts, menu, shortcuts, toolbar and status panes as constant tables, joined
 * by command ID, and hands them out as spans or by lookup. The Japanese texts in the tables are
 * untranslated sources, which double as the translation keys; ResourceText looks one up when it is
 * needed, so the tables themselves don't depend on the language. The prompt functions go from an
 * ID to its source, translate it, and only then split it at the line break into status text and
 * tooltip.
 */
#include "app/resources.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <string>

#include "view/command_ids.h"

namespace {

// One prompt per command ID. The text is a key for ResourceText, so changing even one character of
// it also needs the matching change in the translations, or the Japanese source is shown instead.
struct StringEntry {
    UINT nID;
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools and yields it unchanged.
    // Its context, "Resources", has to be the one ResourceText asks for.
    const char* text;
};

// Prompts of the framework's commands are our own wording; those of the program's commands
// are its own texts.
constexpr StringEntry kPrompts[] = {
    {ID_FILE_NEW, QT_TRANSLATE_NOOP("Resources", "新しい文書を作成します\n新規作成")},
    {ID_FILE_OPEN, QT_TRANSLATE_NOOP("Resources", "既存の文書を開きます\n開く")},
    {ID_FILE_SAVE, QT_TRANSLATE_NOOP("Resources", "文書を上書きして保存します\n上書き保存")},
    {ID_FILE_SAVE_AS,
     QT_TRANSLATE_NOOP("Resources", "文書に名前を付けて保存します\n名前を付けて保存")},
    {ID_FILE_PRINT_SETUP,
     QT_TRANSLATE_NOOP("Resources", "ﾌﾟﾘﾝﾀと印刷のｵﾌﾟｼｮﾝを変更します\nﾌﾟﾘﾝﾀの設定")},
    {ID_FILE_PRINT, QT_TRANSLATE_NOOP("Resources", "文書を印刷します\n印刷")},
    {ID_FILE_PRINT_PREVIEW,
     QT_TRANSLATE_NOOP("Resources", "印刷したときのｲﾒｰｼﾞを表示します\n印刷ﾌﾟﾚﾋﾞｭｰ")},
    {ID_FILE_MRU_FILE1, QT_TRANSLATE_NOOP("Resources", "この文書を開きます")},
    {ID_FILE_MRU_FILE1 + 1, QT_TRANSLATE_NOOP("Resources", "この文書を開きます")},
    {ID_FILE_MRU_FILE1 + 2, QT_TRANSLATE_NOOP("Resources", "この文書を開きます")},
    {ID_FILE_MRU_FILE1 + 3, QT_TRANSLATE_NOOP("Resources", "この文書を開きます")},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("Resources", "ｱﾌﾟﾘｹｰｼｮﾝを終了します\n終了")},
    {ID_APP_ABOUT,
     QT_TRANSLATE_NOOP("Resources", "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝ、著作権を表示します\nﾊﾞｰｼﾞｮﾝ情報")},
    {ID_EDIT_UNDO, QT_TRANSLATE_NOOP("Resources", "直前の操作を元に戻します\n元に戻す")},
    {ID_EDIT_CUT,
     QT_TRANSLATE_NOOP("Resources", "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移します\n切り取り")},
    {ID_EDIT_COPY, QT_TRANSLATE_NOOP("Resources", "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに置きます\nｺﾋﾟｰ")},
    {ID_EDIT_PASTE, QT_TRANSLATE_NOOP("Resources", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付けます\n貼り付け")},
    {ID_NEXT_PANE, QT_TRANSLATE_NOOP("Resources", "次のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替えます\n次のﾍﾟｲﾝ")},
    {ID_PREV_PANE, QT_TRANSLATE_NOOP("Resources", "前のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替えます\n前のﾍﾟｲﾝ")},
    {ID_VIEW_TOOLBAR,
     QT_TRANSLATE_NOOP("Resources", "ﾂｰﾙ ﾊﾞｰの表示/非表示を切り替えます\nﾂｰﾙ ﾊﾞｰの表示切替")},
    {ID_VIEW_STATUS_BAR,
     QT_TRANSLATE_NOOP("Resources", "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示を切り替えます\nｽﾃｰﾀｽ ﾊﾞｰの表示切替")},
    {ID_TRANSFORM, QT_TRANSLATE_NOOP("Resources", "オルタクス変換します\nオルタクス変換")},
    {ID_PROFILE, QT_TRANSLATE_NOOP(
                     "Resources",
                     "変換後の画像のXY方向の投影プロファイルを計算します。\n投影プロファイル計算")},
    {ID_INVERT, QT_TRANSLATE_NOOP("Resources", "ネガ⇔ポジの反転します\nネガポジ反転")},
    {ID_COPY_ORIGINAL,
     QT_TRANSLATE_NOOP("Resources", "元画像をそのままコピー転送します\nコピー転送")},
    {ID_POWER,
     QT_TRANSLATE_NOOP(
         "Resources", "変換後の画像を、ｎ乗処理します。スポットが際立つ場合があります。\nn乗処理")},
    {ID_EXTREME, QT_TRANSLATE_NOOP("Resources",
                                   "極点（最大位置、最小位置、重心位置）を算出します\n極点の算出")},
    {ID_OPEN_AS_RESULT,
     QT_TRANSLATE_NOOP("Resources", "変換後の画像としてﾌｧｲﾙを開く\n変換後画像を開く")},
    {ID_VIEW_ZOOM_IN, QT_TRANSLATE_NOOP("Resources", "画像を拡大して表示します\n拡大")},
    {ID_VIEW_ZOOM_OUT, QT_TRANSLATE_NOOP("Resources", "画像を縮小して表示します\n縮小")},
    {ID_VIEW_ZOOM_ACTUAL, QT_TRANSLATE_NOOP("Resources", "画像を実寸（1:1）で表示します\n実寸")},
    {ID_VIEW_ZOOM_FIT,
     QT_TRANSLATE_NOOP("Resources",
                       "画像全体をウィンドウに収めて表示します\nウィンドウに合わせる")},
    {ID_VIEW_OVERLAYS,
     QT_TRANSLATE_NOOP("Resources",
                       "原点、座標軸、範囲、極点のマーカーの表示/非表示を切り替えます\n重ね描き")},
    {ID_FIND_LINES,
     QT_TRANSLATE_NOOP("Resources", "元画像の直線をすべて検出して一覧にします\n直線検出")},
    {ID_FILE_EXPORT_LINES,
     QT_TRANSLATE_NOOP("Resources",
                       "検出した直線の一覧を CSV ファイルに書き出します\n直線リストの書き出し")},
    {ID_VIEW_MEASURE,
     QT_TRANSLATE_NOOP(
         "Resources",
         "元画像の上をドラッグして長さと角度を測ります（Shift を押しながらでも）\n測定")},
    {ID_FILE_EXPORT_RESULT,
     QT_TRANSLATE_NOOP("Resources",
                       "変換後の画像を PNG か TIFF で書き出します\n変換後画像の書き出し")},
    {ID_VIEW_LINES_PANEL,
     QT_TRANSLATE_NOOP("Resources", "検出した直線の一覧の表示/非表示を切り替えます\n直線の一覧")},
    {ID_VIEW_LANGUAGE_JA,
     QT_TRANSLATE_NOOP("Resources", "次回の起動から日本語で表示します\n日本語")},
    {ID_VIEW_LANGUAGE_EN,
     QT_TRANSLATE_NOOP("Resources", "次回の起動から英語で表示します\nEnglish")},
};

using K = MenuEntryKind;
// The popups aren't nested: each one is closed by its End before the next begins. Separator and
// End carry no text and, like Popup, the ID 0. In a text, '&' marks the mnemonic and a tab sets
// off the shortcut, which is just a label here: the key itself stands in kAccelerators, so both
// have to change together. The recent-file item is the one entry that sets bGrayed; it is a single
// placeholder under the first recent-file ID.
constexpr MenuEntry kMenu[] = {
    {K::Popup, QT_TRANSLATE_NOOP("Resources", "ﾌｧｲﾙ(&F)"), 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "新規作成(&N)\tCtrl+N"), ID_FILE_NEW},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "開く(&O)...\tCtrl+O"), ID_FILE_OPEN},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "上書き保存(&S)\tCtrl+S"), ID_FILE_SAVE},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "名前を付けて保存(&A)..."), ID_FILE_SAVE_AS},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "直線リストの書き出し(&L)..."), ID_FILE_EXPORT_LINES},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "変換後の画像の書き出し(&E)..."),
     ID_FILE_EXPORT_RESULT},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "変換後の画像として開く(&T)...\tCtrl+T"),
     ID_OPEN_AS_RESULT},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "印刷(&P)...\tCtrl+P"), ID_FILE_PRINT},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "印刷ﾌﾟﾚﾋﾞｭｰ(&V)"), ID_FILE_PRINT_PREVIEW},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "ﾌﾟﾘﾝﾀの設定(&R)..."), ID_FILE_PRINT_SETUP},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "最近使ったﾌｧｲﾙ"), ID_FILE_MRU_FILE1, true},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"), ID_APP_EXIT},
    {K::End, nullptr, 0},
    {K::Popup, QT_TRANSLATE_NOOP("Resources", "編集(&E)"), 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "元に戻す(&U)\tCtrl+Z"), ID_EDIT_UNDO},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "切り取り(&T)\tCtrl+X"), ID_EDIT_CUT},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "ｺﾋﾟｰ(&C)\tCtrl+C"), ID_EDIT_COPY},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "貼り付け(&P)\tCtrl+V"), ID_EDIT_PASTE},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "設定(&S)"), ID_SETTINGS},
    {K::End, nullptr, 0},
    {K::Popup, QT_TRANSLATE_NOOP("Resources", "表示(&V)"), 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "ﾂｰﾙ ﾊﾞｰ(&T)"), ID_VIEW_TOOLBAR},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "ｽﾃｰﾀｽ ﾊﾞｰ(&S)"), ID_VIEW_STATUS_BAR},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "拡大(&I)\tCtrl++"), ID_VIEW_ZOOM_IN},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "縮小(&O)\tCtrl+-"), ID_VIEW_ZOOM_OUT},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "実寸(&A)\tCtrl+0"), ID_VIEW_ZOOM_ACTUAL},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "ウィンドウに合わせる(&W)"), ID_VIEW_ZOOM_FIT},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "座標軸とマーカーを表示(&M)"), ID_VIEW_OVERLAYS},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "直線の一覧(&L)"), ID_VIEW_LINES_PANEL},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "測定(&R)"), ID_VIEW_MEASURE},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "日本語(&J)"), ID_VIEW_LANGUAGE_JA},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "English(&E)"), ID_VIEW_LANGUAGE_EN},
    {K::End, nullptr, 0},
    {K::Popup, QT_TRANSLATE_NOOP("Resources", "変換(&T)"), 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "オルタクス変換(&H)"), ID_TRANSFORM},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "そのままコピー(&C)"), ID_COPY_ORIGINAL},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "ポジネガ反転(&I)"), ID_INVERT},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "n乗処理(&N)"), ID_POWER},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "プロファイル計算(&P)"), ID_PROFILE},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "極点算出(&M)"), ID_EXTREME},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "直線検出(&L)"), ID_FIND_LINES},
    {K::Separator, nullptr, 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "変換パラメータ(&S)"), ID_TRANSFORM_PARAMS},
    {K::End, nullptr, 0},
    {K::Popup, QT_TRANSLATE_NOOP("Resources", "ﾍﾙﾌﾟ(&H)"), 0},
    {K::Item, QT_TRANSLATE_NOOP("Resources", "Ortax のﾊﾞｰｼﾞｮﾝ情報(&A)..."), ID_APP_ABOUT},
    {K::End, nullptr, 0},
};

// Several keys may lead to one command. Ctrl+= zooms in as Ctrl++ does, because on many keyboards
// '+' is the shifted '=' key. Undo, cut, copy and paste also have their older combinations, such
// as Shift+Insert for paste. F6 and Shift+F6 switch panes and have no menu item, so this table is
// the one place here that ties them to a key.
constexpr Accelerator kAccelerators[] = {
    {QKeyCombination(Qt::ControlModifier, Qt::Key_T), ID_OPEN_AS_RESULT},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Plus), ID_VIEW_ZOOM_IN},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Equal), ID_VIEW_ZOOM_IN},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Minus), ID_VIEW_ZOOM_OUT},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_0), ID_VIEW_ZOOM_ACTUAL},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_N), ID_FILE_NEW},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_O), ID_FILE_OPEN},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_S), ID_FILE_SAVE},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_P), ID_FILE_PRINT},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Z), ID_EDIT_UNDO},
    {QKeyCombination(Qt::AltModifier, Qt::Key_Backspace), ID_EDIT_UNDO},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_X), ID_EDIT_CUT},
    {QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete), ID_EDIT_CUT},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_C), ID_EDIT_COPY},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_Insert), ID_EDIT_COPY},
    {QKeyCombination(Qt::ControlModifier, Qt::Key_V), ID_EDIT_PASTE},
    {QKeyCombination(Qt::ShiftModifier, Qt::Key_Insert), ID_EDIT_PASTE},
    {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {QKeyCombination(Qt::ShiftModifier, Qt::Key_F6), ID_PREV_PANE},
};

// Each button listed here has a prompt in kPrompts with a second part, so PromptToolTip finds a
// text for it. A new button needs such an entry too, or its tooltip is empty.
constexpr UINT kToolbar[] = {
    ID_FILE_NEW,      ID_FILE_OPEN, ID_SEPARATOR,    ID_FILE_SAVE, ID_SEPARATOR,
    ID_EDIT_CUT,      ID_EDIT_COPY, ID_EDIT_PASTE,   ID_SEPARATOR, ID_TRANSFORM,
    ID_COPY_ORIGINAL, ID_POWER,     ID_INVERT,       ID_PROFILE,   ID_EXTREME,
    ID_FIND_LINES,    ID_SEPARATOR, ID_VIEW_MEASURE, ID_SEPARATOR, ID_APP_ABOUT,
};

// The message pane comes first. A new indicator after it also needs a case in IndicatorText, which
// otherwise gives it an empty text.
constexpr UINT kIndicators[] = {
    ID_SEPARATOR, ID_INDICATOR_KANA, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL,
};

}  // namespace

// Steps over nField line breaks and returns what lies before the next one. Field 2 starts at 7,
// after the breaks at 5 and 6, and ends at the break at 12: "Ortax". Field 1 is empty because
// those two breaks are adjacent, so an empty result doesn't tell an empty field from a missing
// one.
std::string DocTemplateField(int nField) {
    std::string s = kDocTemplateString;
    std::size_t start = 0;
    for (int i = 0; i < nField; ++i) {
        start = s.find('\n', start);
        // The template has six breaks, so asking for field 7 fails on the seventh search. This
        // test must come before the increment, which would turn npos into 0 and start over at the
        // window title.
        if (start == std::string::npos) return {};
        ++start;
    }
    const std::size_t end = s.find('\n', start);
    // The last field has no break after it and runs to the end of the string.
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Gives back the source text itself when no installed translator knows it, so Japanese needs no
// translation to be shown. The answer depends on the translators installed at the time of the
// call; a text fetched earlier doesn't change with them.
QString ResourceText(const char* source) {
    return QCoreApplication::translate("Resources", source);
}

// A linear search in which the first match wins, so a second entry for the same ID would never be
// reached. The result is an untranslated literal that lives as long as the program and isn't to be
// freed.
const char* LoadPrompt(UINT nID) {
    for (const StringEntry& e : kPrompts)
        if (e.nID == nID) return e.text;
    // Some menu commands do end here, such as ID_SETTINGS and ID_TRANSFORM_PARAMS, so callers have
    // to test for null as the two functions below do.
    return nullptr;
}

std::string PromptStatusText(UINT nID) {
    const char* p = LoadPrompt(nID);
    if (!p) return {};
    // Translation comes before the split, since the key is the whole prompt with its line break. A
    // translation has to keep that break: without it the status text would take in everything and
    // the tooltip would be empty.
    const std::string s = ResourceText(p).toStdString();
    // Without a break, find() gives npos and the whole prompt is the status text. The search is by
    // bytes, but in UTF-8 a line-break byte is never part of a longer character, so none is cut.
    return s.substr(0, s.find('\n'));
}

std::string PromptToolTip(UINT nID) {
    const char* p = LoadPrompt(nID);
    if (!p) return {};
    const std::string s = ResourceText(p).toStdString();
    const std::size_t nl = s.find('\n');
    // npos needs its own case: npos + 1 wraps to 0 and would return the whole prompt as the
    // tooltip. The recent-file prompts have no break and so give an empty one.
    return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}

// The span refers to the static table without copying it and takes its length from the array, so
// it stays valid for the whole run and follows added entries.
std::span<const MenuEntry> MainMenu() {
    return kMenu;
}

std::span<const Accelerator> MainAccelerators() {
    return kAccelerators;
}

std::span<const UINT> MainToolbar() {
    return kToolbar;
}

std::span<const UINT> StatusIndicators() {
    return kIndicators;
}

// Returns source texts like the tables do; the caller translates them. Only the kana text is
// marked for translation, but the others can go through ResourceText as well, which leaves a text
// without a translation as it is.
const char* IndicatorText(UINT nID) {
    switch (nID) {
        case ID_INDICATOR_KANA:
            return QT_TRANSLATE_NOOP("Resources", "ｶﾅ");
        case ID_INDICATOR_CAPS:
            return "CAP";
        case ID_INDICATOR_NUM:
            return "NUM";
        case ID_INDICATOR_SCRL:
            return "SCRL";
        default:
            // Empty rather than null, so the message pane's ID_SEPARATOR can be passed in as well.
            return "";
    }
}
