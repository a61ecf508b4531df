// Texts of the core (which has no Qt) that the window shows: the message boxes of the document
// and the engine. The window translates them by these sources, a line at a time, so that a
// line holding a file name or a reason passes unchanged.
#include "app/core_texts.h"

#include <QCoreApplication>
#include <QStringList>
#include <QtGlobal>

namespace {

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

}  // namespace

QString TranslateCoreText(const std::string& text) {
    QStringList lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        const QByteArray source = line.toUtf8();
        const QString whole = QCoreApplication::translate("Core", source.constData());
        if (whole != line) {
            line = whole;
            continue;
        }
        for (const char* prefix : kCorePrefixes) {
            const QString p = QString::fromUtf8(prefix);
            if (line.startsWith(p)) {
                line = QCoreApplication::translate("Core", prefix) + line.mid(p.size());
                break;
            }
        }
    }
    return lines.join(QLatin1Char('\n'));
}
