// Texts of the core (which has no Qt) that the window shows: the message boxes of the document
// and the engine. The window translates them by these sources, a line at a time, so that a
// line holding a file name or a reason passes unchanged.
#include "app/core_texts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace {

// The macro marks each text for the translation tools and leaves the literal unchanged. The first
// entry is also read by JapaneseWindow, so it has to be a text that every translation really
// changes.
[[maybe_unused]] constexpr const char* kCoreTexts[] = {
    QT_TRANSLATE_NOOP("Core", "現在編集中のデータは破棄しますか？"),
    QT_TRANSLATE_NOOP("Core", "現在編集中のデータを破棄しますか？"),
    QT_TRANSLATE_NOOP("Core", "画像サイズが元画像と異なるため開けません"),
    QT_TRANSLATE_NOOP("Core", "メモリが不足しているため、処理できません"),
    QT_TRANSLATE_NOOP("Core", "ビットマップファイルとして読み込めないため開けません"),
    QT_TRANSLATE_NOOP("Core", "元画像上での原点が不明のため、計算できません"),
    QT_TRANSLATE_NOOP("Core", "保存する画像がありません"),
    QT_TRANSLATE_NOOP("Core", "ファイルを開けません。"),
    QT_TRANSLATE_NOOP("Core", "原点とＸ軸方向の点が同じ位置にあるため、変換できません。"),
    QT_TRANSLATE_NOOP("Core", "Ｘ軸方向を指定し直して下さい"),
    QT_TRANSLATE_NOOP("Core", "Step が 0 のため、ラフ（高速）変換ができません。"),
    QT_TRANSLATE_NOOP("Core", "変換パラメータで Step を指定して下さい"),
    QT_TRANSLATE_NOOP("Core", "画像が小さすぎるため、原点とＸ軸方向の点を自動で決められません。"),
    QT_TRANSLATE_NOOP("Core", "原点とＸ軸方向を指定して下さい"),
    QT_TRANSLATE_NOOP("Core",
                      "保存ファイル名が詳細情報のテキストファイルと重なるため保存できません"),
    QT_TRANSLATE_NOOP("Core",
                      "保存ファイル名の最初の '.' より前が空のため保存できません"
                      "（付属ファイルの名前になります）"),
};

// Prefixes followed by a file name or a reason.
[[maybe_unused]] constexpr const char* kCorePrefixes[] = {
    QT_TRANSLATE_NOOP("Core", "ファイルを保存できません: "),
    QT_TRANSLATE_NOOP("Core", "変換できません: "),
    QT_TRANSLATE_NOOP("Core", "直線を検出できません: "),
};

// The reasons of the picture readers and of the file layer are English, as ortax-cli prints
// them; a Japanese window shows them in Japanese, phrase by phrase, numbers and names kept.
const std::vector<std::pair<QRegularExpression, QString>>& JapaneseReasons() {
    // A local static, so the expressions are compiled once, on the first call, and shared by later
    // ones.
    static const std::vector<std::pair<QRegularExpression, QString>> table = [] {
        // Rows are applied from top to bottom, so a longer phrase must stand above a shorter one
        // it contains: "(\d+) bytes, shorter than its header" comes before "shorter than its
        // header", which would otherwise take the end of the phrase and leave "bytes" in English.
        // The replacements may reorder the captures: "100 of 400 bytes present" puts 400 first in
        // the Japanese.
        const std::pair<const char*, const char*> rows[] = {
            {R"(cannot open '(.+)': )", "'\\1' を開けません: "},
            {R"(cannot save '(.+)': )", "'\\1' に保存できません: "},
            {R"(No such file or directory)", "ファイルまたはフォルダがありません"},
            {R"(Permission denied)", "アクセスが許可されていません"},
            {R"(Is a directory)", "フォルダです"},
            {R"(is a named pipe \(FIFO\), not a regular file)",
             "名前付きパイプ（FIFO）で、通常のファイルではありません"},
            {R"(is a device, not a regular file)", "デバイスで、通常のファイルではありません"},
            {R"(is a socket, not a regular file)", "ソケットで、通常のファイルではありません"},
            {R"(is not a regular file)", "通常のファイルではありません"},
            {R"(not a picture Ortax can read \((.+)\))", "Ortax が読める画像ではありません（\\1）"},
            {R"(this Ortax cannot read (\w+) files: Qt's image-format plugin for it is not installed)",
             "\\1 ファイルは読めません: Qt の画像形式プラグインがインストールされていません"},
            {R"(the (\w+) file is damaged or incomplete)",
             "\\1 ファイルが壊れているか、途中までしかありません"},
            {R"(the (\w+) picture is (\d+) x (\d+) pixels, more than the limit of (\d+) pixels)",
             "\\1 画像は \\2 x \\3 ピクセルで、上限の \\4 ピクセルを超えています"},
            {R"(the picture is (\d+) x (\d+) pixels, more than the limit of (\d+) pixels)",
             "画像は \\1 x \\2 ピクセルで、上限の \\3 ピクセルを超えています"},
            {R"(the (\w+) picture is (\d+) x (\d+) pixels, too large for Ortax's image model)",
             "\\1 画像は \\2 x \\3 ピクセルで、Ortax の画像には大きすぎます"},
            {R"(not enough memory (?:for the picture|to read the file)|out of memory)",
             "メモリが足りません"},
            {R"(unexpected end of file)", "ファイルが途中で終わっています"},
            {R"(the first frame's data ends early)", "最初のコマのデータが途中で終わっています"},
            {R"(no pixels)", "画素がありません"},
            {R"(not a BMP file: )", "BMP ファイルではありません: "},
            {R"(the file is shorter than a BMP header)", "ファイルが BMP のヘッダより短いです"},
            {R"(the file is larger than a BMP file can be)",
             "ファイルが BMP ファイルとしては大きすぎます"},
            {R"((\d+) bytes, shorter than its header)", "\\1 バイトで、ヘッダより短いです"},
            {R"(shorter than its header)", "ヘッダより短いです"},
            {R"(pixel data truncated: (\d+) of (\d+) bytes present)",
             "画素データが途中までしかありません（\\2 バイト中 \\1 バイト）"},
            {R"(unsupported bit count (\d+))", "対応していないビット数 \\1"},
            {R"(unsupported compression)", "対応していない圧縮形式"},
            {R"(unsupported info header of (\d+) bytes)", "対応していない \\1 バイトの情報ヘッダ"},
            {R"(info header incomplete)", "情報ヘッダが途中までしかありません"},
            {R"(invalid width (-?\d+))", "幅 \\1 は不正です"},
            {R"(invalid height (-?\d+))", "高さ \\1 は不正です"},
            {R"(invalid colour masks(?: \(not contiguous\))?)", "色マスクが不正です"},
            {R"(colour masks missing)", "色マスクがありません"},
            {R"(image too large)", "画像が大きすぎます"},
            {R"(no data)", "データがありません"},
        };
        std::vector<std::pair<QRegularExpression, QString>> made;
        for (const auto& [from, to] : rows)
            made.emplace_back(QRegularExpression(QString::fromUtf8(from)), QString::fromUtf8(to));
        return made;
    }();
    return table;
}

// True while the window speaks Japanese: the core's texts are not translated.
bool JapaneseWindow() {
    // translate() hands back its source when no translation is installed for it, so an unchanged
    // first text means that the window shows the Japanese sources.
    return QCoreApplication::translate("Core", kCoreTexts[0]) == QString::fromUtf8(kCoreTexts[0]);
}

}  // namespace

QString JapaneseReason(const QString& text) {
    QString s = text;
    // Each row works on what the rows before it left, and replaces every occurrence. "cannot open
    // 'a.bmp': Permission denied" first becomes "'a.bmp' を開けません: Permission denied", and a later
    // row then turns the reason into Japanese. A Japanese replacement must not contain English
    // that a later row matches.
    for (const auto& [from, to] : JapaneseReasons())
        s.replace(from, to);
    return s;
}

QString TranslateCoreText(const std::string& text) {
    // Empty lines are kept by the split, so the join below gives back the same number of lines.
    QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QByteArray source = line.toUtf8();
        const QString whole = QCoreApplication::translate("Core", source.constData());
        // An unchanged result means that the whole line has no translation, and only then are the
        // prefixes tried. A line that matches neither way passes through as it came.
        if (whole != line) {
            line = whole;
            continue;
        }
        for (const char* prefix : kCorePrefixes) {
            const QString p = QString::fromUtf8(prefix);
            if (line.startsWith(p)) {
                // Only the prefix is exchanged: in "変換できません: " followed by a reason, the reason is
                // carried over untouched. The length is taken from the QString, because mid()
                // counts UTF-16 units while the literal is in UTF-8 bytes. One prefix at most is
                // replaced per line.
                line = QCoreApplication::translate("Core", prefix) + line.mid(p.size());
                break;
            }
        }
    }
    const QString joined = lines.join(QLatin1Char('\n'));
    // The English reasons are turned into Japanese only for a Japanese window; in a translated one
    // they stay English. This runs after the line loop, so the whole-line and prefix lookups still
    // see the core's own text.
    return JapaneseWindow() ? JapaneseReason(joined) : joined;
}
