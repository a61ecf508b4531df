#include "app/about_dlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/icons.h"
#include "app/resources.h"
#include "platform/version.h"

namespace {

// Dialog units to pixels; every control is placed from the resource's numbers.
int Px(int nDialogUnits) {
    // Adding 0.5 before the cast rounds to the nearest pixel, since the cast alone cuts the
    // fraction off: 17.6 becomes 18 and 17.4 becomes 17. This holds for values from zero up.
    return static_cast<int>(nDialogUnits * kPixelsPerDialogUnit + 0.5);
}

QRect DluRect(int x, int y, int w, int h) {
    // Position and size are rounded separately, so a right edge can lie one pixel away from Px(x +
    // w).
    return QRect(Px(x), Px(y), Px(w), Px(h));
}

// A static text at its place; wider than its box when the font needs it, so that nothing is
// cut off.
void PlaceStatic(QLabel* pLabel, const QRect& r) {
    QRect box = r;
    const int need = pLabel->fontMetrics().horizontalAdvance(pLabel->text()) + 2;
    if (need > box.width()) box.setWidth(need);
    pLabel->setGeometry(box);
}

}  // namespace

std::string AboutCopyrightText() {
    std::string s = kLegalCopyright;
    // Leading spaces are dropped. A text of nothing but spaces gives npos, which substr would
    // answer with an exception, so that case returns an empty string.
    const std::size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

CAboutDlg::CAboutDlg(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    m_strInstructions =
        ResourceText(QT_TRANSLATE_NOOP("Resources",
                                       "①ビットマップファイルを開く\r\n"
                                       "②座標軸をマウスもしくは矢印キーでセット\r\n"
                                       "③変換ボタンで変換\r\n"
                                       "④変換後画像上でマウス操作および矢印キーで範囲\r\n"
                                       "　選択および直線の確認が可能\r\n"
                                       "⑤必要に応じてｎ乗処理をしてコントラストを調整\r\n"
                                       "⑥投影プロファイルを計算\r\n"
                                       "⑦保存"))
            .toStdString();

    setWindowTitle(ResourceText(kAboutCaption));
    setObjectName(QStringLiteral("dialog%1").arg(kAboutDialogId));
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic")});
    font.setPixelSize(kDialogFontPixels);
    // Set before the labels are created: they inherit this font, and PlaceStatic measures their
    // text with it.
    setFont(font);
    setFixedSize(Px(215), Px(102));

    m_pIcon = new QLabel(this);
    m_pIcon->setPixmap(AppIcon().pixmap(32, 32));
    m_pIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only the position follows the dialog units; the size stays 32 pixels to match the pixmap.
    m_pIcon->setGeometry(Px(11), Px(17), 32, 32);

    m_pVersion = new QLabel(QString::fromUtf8(kAboutVersionText), this);
    m_pVersion->setTextFormat(Qt::PlainText);
    PlaceStatic(m_pVersion, DluRect(40, 10, 119, 8));

    m_pCopyright = new QLabel(QString::fromStdString(AboutCopyrightText()), this);
    m_pCopyright->setTextFormat(Qt::PlainText);
    PlaceStatic(m_pCopyright, DluRect(40, 22, 119, 8));

    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setGeometry(DluRect(158, 14, 50, 14));
    m_pOK->setDefault(true);
    m_pOK->setAutoDefault(true);
    // accept() ends exec(), so DoModal returns QDialog::Accepted after OK.
    connect(m_pOK, &QPushButton::clicked, this, &QDialog::accept);

    m_pInstructionsLabel = new QLabel(ResourceText(kAboutInstructionsLabel), this);
    m_pInstructionsLabel->setTextFormat(Qt::PlainText);
    PlaceStatic(m_pInstructionsLabel, DluRect(40, 38, 49, 8));

    m_pInstructions = new QPlainTextEdit(this);
    m_pInstructions->setObjectName(QStringLiteral("edit%1").arg(kInstructionsEditId));
    m_pInstructions->setReadOnly(true);
    m_pInstructions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pInstructions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pInstructions->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_pInstructions->setFrameShape(QFrame::StyledPanel);
    m_pInstructions->setGeometry(DluRect(35, 49, 173, 40));

    DoDataExchange();
    m_pOK->setFocus();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange() {
    // The edit shows line breaks; "\r\n" is how the text keeps them.
    QString text = QString::fromStdString(m_strInstructions);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pInstructions->setPlainText(text);
}

int CAboutDlg::DoModal() {
    return exec();
}
