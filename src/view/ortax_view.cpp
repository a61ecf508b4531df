/*
 * Shows the document's pictures, texts and marks in a scrollable, zoomable window. OnUpdate paints
 * the whole picture at 1:1 into the buffer m_pMemBitmap; CopyBufferToScreen composes from it, at
 * the current factor and scroll position, the window-sized m_screen, which paintEvent copies out.
 * Marks held in the buffer need RepaintFromBuffer when they change, while found lines and the
 * measurement are laid over m_screen and need a new composition alone. UpdateScrollOffset has to
 * run before either, because composing reads m_ptBlit and not the scroll bars. While m_pTextMap is
 * set, the text methods place their lines in window pixels instead of picture pixels.
 */
#include "view/ortax_view.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/format.h"
#include "platform/message_box.h"
#include "view/command_ids.h"
#include "view/qt_dc.h"
#include "view/view_texts.h"

namespace {

// QT_TRANSLATE_NOOP marks a literal for translation and leaves it unchanged, so these stay
// compile-time constants. The lookup happens at each use, which lets the texts follow a change of
// language.
constexpr const char* kNoImageText =
    QT_TRANSLATE_NOOP("COrtaxView", "まず、BMPファイルを開いて下さい");
constexpr const char* kOriginHint = QT_TRANSLATE_NOOP("COrtaxView", "ﾏｳｽ左ﾎﾞﾀﾝで原点指定");
constexpr const char* kAxisHint = QT_TRANSLATE_NOOP("COrtaxView", "   右ﾎﾞﾀﾝでＸ軸方向指定");
constexpr const char* kReadyText =
    QT_TRANSLATE_NOOP("COrtaxView", "ＯＫなら、変換ボタンを押してください");
constexpr const char* kRunningText = QT_TRANSLATE_NOOP("COrtaxView", "変換中・・・");
constexpr const char* kFinishedText = QT_TRANSLATE_NOOP("COrtaxView", "変換完了");
constexpr const char* kStoppedText = QT_TRANSLATE_NOOP("COrtaxView", "変換中断（途中結果）");
constexpr const char* kSizeText = QT_TRANSLATE_NOOP("COrtaxView", "幅 %d, 高さ %d (ﾋﾟｸｾﾙ)");
constexpr const char* kBitsText = QT_TRANSLATE_NOOP("COrtaxView", "色数 %d bit");
constexpr const char* kOriginText = QT_TRANSLATE_NOOP("COrtaxView", "原点(% 4d,% 4d)");
constexpr const char* kAxisText = QT_TRANSLATE_NOOP("COrtaxView", "Ｘ軸方向 (% 4d,% 4d)");
constexpr COLORREF kRangeFrameColor = RGB(0, 111, 222);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kOutline = RGB(0, 0, 0);
// The grey cross leaves the spot at its centre, where a line along the X axis through the
// origin shows, untouched within this many pixels.
constexpr int kCrossGap = 4;
// Every state line is this many full-width characters long, so it covers the one before.
constexpr int kStateLineChars = 18;

std::string FullWidthBlanks(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "\u3000";
    return s;
}

// The state text padded with full-width blanks to the common length.
std::string PaddedStateText(const char* source) {
    const QString t = QCoreApplication::translate("COrtaxView", source);
    QString padded = t;
    // A full-width character is two cells of the fixed font, a half-width one a single cell.
    int cells = 0;
    // Half-width katakana (U+FF61 to U+FF9F) lie above 0x2E80 but take a single cell. 変換完了 counts
    // 8 cells, so the loop below adds 14 full-width blanks to reach 36.
    for (QChar c : t)
        cells += c.unicode() >= 0x2E80 && !(c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F) ? 2 : 1;
    for (; cells + 2 <= 2 * kStateLineChars; cells += 2)
        padded += QChar(0x3000);
    // An odd count stops at 35 cells, where a full-width blank would overshoot; one plain blank
    // fills the rest.
    if (cells < 2 * kStateLineChars) padded += ' ';
    return padded.toStdString();
}

constexpr const char* kStaleFrameText =
    QT_TRANSLATE_NOOP("COrtaxView", "（結果は変換時の原点・軸で表示）");
// These templates take their values through QString::arg and its numbered places, so a translation
// may reorder them; the ones above go through FormatText with printf formats.
constexpr const char* kCursorGrey = QT_TRANSLATE_NOOP("COrtaxView", "画素 (%1, %2)  値 %3");
constexpr const char* kCursorColour =
    QT_TRANSLATE_NOOP("COrtaxView", "画素 (%1, %2)  RGB (%3, %4, %5)");
constexpr const char* kCursorLine =
    QT_TRANSLATE_NOOP("COrtaxView", "直線 (%1, %2)  %3 deg, %4 px  値 %5");
constexpr const char* kMeasureText =
    QT_TRANSLATE_NOOP("COrtaxView", "測定 (%1, %2)-(%3, %4)  長さ %5 px  角度 %6 deg");
// Texts at the window's size keep this much room below the pictures: the five lines of the
// column.
constexpr int kTextBand = 110;

QString Tr(const char* source) {
    return QCoreApplication::translate("COrtaxView", source);
}

constexpr const char* kExtremeValueWord = QT_TRANSLATE_NOOP("COrtaxView", "極点の値");
constexpr const char* kExtremeWord = QT_TRANSLATE_NOOP("COrtaxView", "極点");

}  // namespace

// Swaps the two Japanese words inside a finished text for their translations and leaves the
// numbers as they are. When both translations equal the source words, the text is returned
// untouched.
std::string ExtremeDisplayText(const std::string& text) {
    const std::string value = ViewText(kExtremeValueWord), word = ViewText(kExtremeWord);
    if (value == kExtremeValueWord && word == kExtremeWord) return text;
    std::string s = text;
    // The longer word first: it holds the shorter one.
    for (const auto& [from, to] : {std::pair<std::string, std::string>(kExtremeValueWord, value),
                                   std::pair<std::string, std::string>(kExtremeWord, word)}) {
        // The search resumes behind the inserted text, so a translation that contains the source
        // word cannot be replaced again without end.
        for (std::size_t at = s.find(from); at != std::string::npos;
             at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
    return s;
}

// Hashes the size, the bit depth, the colour table of images up to 8 bits and the stored bytes,
// row padding included. CImageCache compares the result to notice pixels changed in place, which
// the image's address would not show.
std::uint64_t ImageFingerprint(const CDib& dib) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
        h ^= h >> 29;
    };
    // Width in the upper half and height in the lower keep 640 x 480 apart from 480 x 640. The
    // height passes through 32 unsigned bits so that a sign could not spill into the width.
    mix(static_cast<std::uint64_t>(dib.GetWidth()) << 32 |
        static_cast<std::uint32_t>(dib.GetHeight()));
    mix(dib.GetBitCount());
    // With a colour table the same pixel bytes can mean other colours, so the table belongs to the
    // hash: 2 entries at 1 bit, 256 at 8.
    if (dib.GetBitCount() <= 8) {
        for (int i = 0; i < (1 << dib.GetBitCount()); ++i) {
            const RGBQUAD q = dib.GetColorEntry(i);
            mix(std::uint64_t(q.rgbRed) << 16 | std::uint64_t(q.rgbGreen) << 8 | q.rgbBlue);
        }
    }
    const int stride = CDib::CalcStride(dib.GetBitCount(), dib.GetWidth());
    // Without pixel rows the hash of the header and colour table is the answer.
    if (stride <= 0 || dib.GetHeight() <= 0) return h;
    // Rows are stored bottom-up: the last row holds the first bytes.
    const BYTE* p = dib.GetPixelAddress(CPoint(0, dib.GetHeight() - 1));
    if (!p) return h;
    // Both factors are widened before the product, which could exceed an int for a large image.
    const std::size_t n =
        static_cast<std::size_t>(stride) * static_cast<std::size_t>(dib.GetHeight());
    std::size_t i = 0;
    // Four lanes, so that the multiplications overlap.
    std::uint64_t a = h, b = h ^ 1, c = h ^ 2, d = h ^ 3;
    // Each round takes 32 bytes, 8 for each lane. Of 100 bytes, three rounds take 96 and the byte
    // loop at the end mixes the last 4.
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        // memcpy reads the words without requiring p + i to be aligned for 64-bit access.
        std::memcpy(w, p + i, 32);
        a = (a ^ w[0]) * 0x9E3779B97F4A7C15ull;
        b = (b ^ w[1]) * 0xC2B2AE3D27D4EB4Full;
        c = (c ^ w[2]) * 0x165667B19E3779F9ull;
        d = (d ^ w[3]) * 0x27D4EB2F165667C5ull;
    }
    // The lanes are folded in a fixed order, and each has its own start value and multiplier, so
    // equal words in different lanes still count differently.
    mix(a);
    mix(b);
    mix(c);
    mix(d);
    for (; i < n; ++i)
        mix(p[i]);
    return h;
}

// Returns the image's colours, converting them again when the address or the fingerprint differs
// from the last call. The address alone would not do: pixels can change in place, and a new image
// can land where a freed one was. The result refers to a member, so a later call may replace what
// it shows. p must not be null.
const QImage& CImageCache::Colors(const CDib* p) {
    const std::uint64_t print = ImageFingerprint(*p);
    if (p == pDib && print == nPrint && !rgb.isNull()) return rgb;
    pDib = p;
    nPrint = print;
    rgb = QImage(p->GetWidth(), p->GetHeight(), QImage::Format_RGB32);
    rgb.fill(Qt::white);
    {
        // The block ends the DC before the image is handed out, so no painter is still at work on
        // it.
        CQtDC dc(&rgb);
        const_cast<CDib*>(p)->Draw(&dc, 0, 0, SRCCOPY);
    }
    // The reduced copy was made from the old colours; a null image makes Scaled build it again.
    scaled = QImage();
    return rgb;
}

// Keeps one scaled copy, for one factor. Colors runs first because it drops that copy when the
// picture has changed; after that only a different factor calls for new scaling.
const QImage& CImageCache::Scaled(const CDib* p, double dZoom) {
    Colors(p);
    if (scaled.isNull() || dScaledZoom != dZoom) {
        const CViewMapping map(dZoom, 0, 0);
        const CSize s = map.Scaled(CSize(rgb.width(), rgb.height()));
        scaled = rgb.scaled(s.cx, s.cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        dScaledZoom = dZoom;
    }
    return scaled;
}

// The texts are defined with the space flag written twice ("%  4d"), which means the same as
// once; written once here, as the compiler's format check wants.
std::string OriginText(const CPoint& pt) {
    // The text is 15 cells wide with numbers of up to four places, shorter than the 19 cells of
    // the Japanese hint it replaces in the buffer; the trailing blanks cover the remainder.
    return FormatText(ViewText(kOriginText).c_str(), pt.x, pt.y) + std::string(19, ' ');
}

std::string AxisText(const CPoint& pt) {
    return FormatText(ViewText(kAxisText).c_str(), pt.x, pt.y) + std::string(19, ' ');
}

COrtaxView::COrtaxView(COrtaxDoc* pDoc, QWidget* pParent)
    : QAbstractScrollArea(pParent), DocJobHost(pDoc) {
    m_font.nHeight = 14;
    m_font.nWeight = 400;
    m_font.strFaceName = "ＭＳ ゴシック";
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the exposed area from m_screen, so Qt need not erase it first, which would
    // flicker.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The cursor's read-out follows the mouse without a button.
    viewport()->setMouseTracking(true);
    // Comes after the font is set, since the update measures and draws texts with it.
    OnUpdate();
}

COrtaxView::~COrtaxView() {
    DeleteBuffer();
}

// Worked out anew from the document on each call, so it cannot lag behind it. Strips count from
// STATE_FINISHED on, the same condition under which DrawStateAndStrips paints them. Without an
// image the layout is empty and HasImage tells callers to stop.
CPictureLayout COrtaxView::Layout() const {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    if (m_pDoc->m_nState < 0 || !pOriginal) return {};
    const bool bStrips = m_pDoc->m_nState >= STATE_FINISHED && m_pDoc->GetDib('X');
    return {pOriginal->GetWidth(), pOriginal->GetHeight(), bStrips, m_nExtremeTextWidth};
}

CSize COrtaxView::PictureSize() const {
    return Layout().Total();
}

// Reads the scroll bars as they stand now, whereas composing uses the offset captured in m_ptBlit.
CViewMapping COrtaxView::Mapping() const {
    return {m_dZoom, horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Brings the view in line with the document, and the order matters: marks of a former picture go
// first, then the text width is measured, which the layout needs for its total, then the scroll
// sizes, the buffer, the window image and the signals follow from that total.
void COrtaxView::OnUpdate() {
    // A new picture (or none): nothing placed on the one before belongs to it.
    if (m_pDoc->GetDib('1') != m_pShownOriginal) {
        m_pShownOriginal = m_pDoc->GetDib('1');
        ForgetPicture();
    }
    // The widest the extreme texts can be for this picture, so the picture is wide enough.
    if (const CDib* pOriginal = m_pDoc->GetDib('1')) {
        const int w = pOriginal->GetWidth(), h = pOriginal->GetHeight();
        const QFontMetrics fm(MakeViewFont(m_font));
        // Minus signs and the full width and height give the longest numbers: a 640 x 480 picture
        // is measured with 極点(-640, -480) and -90.000 deg. The text is translated before
        // measuring, as it is before drawing.
        const std::string widest = ExtremeDisplayText(
            FormatText("極点(%d, %d)=(%.3lf deg, %.1lf px)", -w, -h, -90.0, -double(h) - 0.05) +
            std::string(10, ' '));
        // The second line can carry the note about an outdated frame, so it is measured with that
        // note attached.
        const QString value =
            QString::fromStdString(ExtremeDisplayText(FormatText("極点の値 = %d       ", 255))) +
            Tr(kStaleFrameText);
        m_nExtremeTextWidth = std::max(fm.horizontalAdvance(QString::fromStdString(widest)),
                                       fm.horizontalAdvance(value)) +
                              2;
    } else {
        m_nExtremeTextWidth = 0;
    }
    // Taken after m_nExtremeTextWidth is set, because the layout's total includes that width.
    const CSize total = PictureSize();
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    const QSize screen = pScreen ? pScreen->geometry().size() : QSize(1024, 768);
    // A page is half the screen and a line a hundredth of the picture, both at 1:1: on a 1920 x
    // 1080 screen a page is 960 x 540, and a total width of 1300 gives lines of 13.
    SetScrollSizes(total, {screen.width() / 2, screen.height() / 2},
                   {total.cx / 100, total.cy / 100});
    // The old DC paints on m_pMemBitmap and has to be gone before CreateBuffer assigns a new image
    // to it.
    DeleteBuffer();
    CreateBuffer(total.cx, total.cy);
    // The buffer holds the picture from the start, so the window can always be drawn from it.
    OnDraw(m_pMemDC.get());
    RedrawScreen();
    EmitReadout();
    emit pictureUpdated();
}

void COrtaxView::SetScrollSizes(const CSize& total, const CSize& page, const CSize& line) {
    m_sizeTotal = total;
    m_sizePage = page;
    m_sizeLine = line;
    ApplyScrollSizes();
}

// Turns the stored 1:1 sizes into scroll bar settings for the current factor and window. It has to
// run again whenever the factor, the window or the content's size changes.
void COrtaxView::ApplyScrollSizes() {
    const QSize vp = viewport()->size();
    const CSize scaled = ContentSize();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // Content 1500 wide in a window of 1000 gives the range 0 to 500; content that fits gives 0.
    h->setRange(0, std::max(0, scaled.cx - vp.width()));
    v->setRange(0, std::max(0, scaled.cy - vp.height()));
    // A page never scrolls further than the window shows.
    const auto step = [this](int n) { return std::max(1, static_cast<int>(n * m_dZoom)); };
    h->setPageStep(std::max(1, std::min(step(m_sizePage.cx), vp.width())));
    v->setPageStep(std::max(1, std::min(step(m_sizePage.cy), vp.height())));
    // A line of 13 at factor 0.5 moves 6 pixels. A picture under 100 pixels has a line of 0,
    // raised to 1 both before and after scaling, so the arrows still move.
    h->setSingleStep(step(std::max(1, m_sizeLine.cx)));
    v->setSingleStep(step(std::max(1, m_sizeLine.cy)));
}

BOOL COrtaxView::CreateBuffer(int cx, int cy) {
    m_pMemBitmap = QImage(cx, cy, QImage::Format_RGB32);
    m_sizeBuffer = CSize(cx, cy);
    // Without the buffer the window stays white; the analysis itself is not affected.
    if (m_pMemBitmap.isNull()) AfxMessageBox(kNoMemoryMessage, MB_OK | MB_ICONEXCLAMATION);
    m_pMemBitmap.fill(Qt::white);
    // The DC paints on this member for as long as it lives, so the image must not be reassigned
    // before DeleteBuffer has dropped the DC.
    m_pMemDC = std::make_unique<CQtDC>(&m_pMemBitmap);
    return TRUE;
}

// The DC goes first, since it paints on the image released after it.
BOOL COrtaxView::DeleteBuffer() {
    m_pMemDC.reset();
    m_pMemBitmap = QImage();
    return TRUE;
}

// Freezes the scroll position as the place of the picture's corner in the window: scrolled by
// (120, 40), the corner lies at (-120, -40).
void COrtaxView::UpdateScrollOffset() {
    m_ptBlit = CPoint(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// For changes to what the buffer itself holds, such as marks and texts. The caller updates the
// scroll offset beforehand; without a buffer nothing is drawn.
void COrtaxView::RepaintFromBuffer() {
    if (!m_pMemDC) return;
    OnDraw(m_pMemDC.get());
    CopyBufferToScreen();
}

// Composes m_screen in one of three ways: reduced from separately scaled parts, copied straight
// from the buffer at 1:1 or without an image, or enlarged from the visible part of the buffer.
// Texts, found lines and the measurement follow on top, and the closing update schedules the paint
// event that shows the result.
void COrtaxView::CopyBufferToScreen() {
    if (m_screen.size() != viewport()->size()) {
        m_screen = QImage(viewport()->size(), QImage::Format_RGB32);
        m_screen.fill(Qt::white);
    }
    const bool bImage = Layout().HasImage();
    if (m_dZoom < 1.0 && bImage) {
        ComposeReduced();
    } else if (m_dZoom == 1.0 || !bImage) {
        QPainter p(&m_screen);
        p.drawImage(QPoint(m_ptBlit.x, m_ptBlit.y), m_pMemBitmap);
    } else {
        // Whole blocks: only the part of the picture the window shows, without smoothing.
        QPainter p(&m_screen);
        p.fillRect(m_screen.rect(), Qt::white);
        const CViewMapping map(m_dZoom, -m_ptBlit.x, -m_ptBlit.y);
        // At factor 2, scrolled by 100, a window 800 wide reaches from picture column 50 to 450.
        // QRect counts its second corner in, so a pixel cut by the right edge is still drawn; the
        // intersection keeps the source inside the buffer.
        const CPoint a = map.ClientToPicture(CPoint(0, 0));
        const CPoint b = map.ClientToPicture(CPoint(m_screen.width(), m_screen.height()));
        const QRect src =
            QRect(QPoint(a.x, a.y), QPoint(b.x, b.y)).intersected(m_pMemBitmap.rect());
        if (!src.isEmpty()) {
            // The target starts at the source's own corner, which may lie left of or above the
            // window, so partly visible pixels are cut off where they should be.
            const CPoint at = map.PictureToClient(CPoint(src.left(), src.top()));
            const QRect dst(at.x, at.y, static_cast<int>(src.width() * m_dZoom),
                            static_cast<int>(src.height() * m_dZoom));
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // Only the pictures are enlarged; their texts are drawn at the window's size below.
            const CPictureLayout lay = Layout();
            QRegion pictures;
            for (const CRect& rc : {lay.Original(), lay.Result(), lay.StripX(), lay.StripY()}) {
                const CRect c = map.PictureToClient(rc);
                pictures += QRect(c.left, c.top, c.Width(), c.Height());
            }
            p.setClipRegion(pictures);
            p.drawImage(dst, m_pMemBitmap, src);
        }
    }
    // At 1:1 the texts came along with the buffer; at any other factor they were left out and are
    // drawn here.
    if (m_dZoom != 1.0 && bImage) DrawTextsOnScreen();
    // Drawn at the window's own resolution, so that a line keeps its sub-pixel place and its
    // thin pen at every factor; a reduced window has them from ComposeReduced.
    if (m_dZoom >= 1.0) DrawFoundLinesOnScreen();
    DrawMeasureOnScreen();
    viewport()->update();
}

CPoint COrtaxView::TextAt(const CPictureLayout& lay, int i) const {
    if (!m_pTextMap) return lay.TextLine(i);
    const CPoint below = m_pTextMap->PictureToClient(CPoint(0, lay.H()));
    return {below.x + CPictureLayout::kTextLeft, below.y + 10 + CPictureLayout::kLineStep * i};
}

// The same for the two extreme texts, which stand under the X strip when strips are shown and
// under the pictures otherwise. The left limit is compared before the scroll position is
// subtracted, so the text still scrolls along with the pictures.
CPoint COrtaxView::ExtremeTextAt(const CPictureLayout& lay, int i) const {
    if (!m_pTextMap) return lay.ExtremeText(i);
    const CViewMapping& map = *m_pTextMap;
    const int top = lay.StripsShown() ? map.PictureToClient(CPoint(0, lay.StripX().bottom)).y +
                                            CPictureLayout::kStripGap
                                      : map.PictureToClient(CPoint(0, lay.H())).y + 10;
    // Never over the text column, however small the pictures are drawn.
    const int left =
        std::max(static_cast<int>(std::floor(lay.X0() * map.Zoom())), ResultImageLeft(0)) -
        map.ScrollX();
    return {left, top + CPictureLayout::kLineStep * i};
}

// Size of what can be scrolled over. Away from 1:1 it cannot be the scaled total, because the
// texts do not shrink or grow with the pictures; it is the larger of the scaled pictures and the
// places the texts reach.
CSize COrtaxView::ContentSize() const {
    const CPictureLayout lay = Layout();
    if (!lay.HasImage() || m_dZoom == 1.0) return CViewMapping(m_dZoom, 0, 0).Scaled(m_sizeTotal);
    const CViewMapping map(m_dZoom, 0, 0);
    COrtaxView* self = const_cast<COrtaxView*>(this);
    // Set for a moment so that TextAt and ExtremeTextAt answer in window pixels at scroll position
    // 0. It points to a local mapping, so it must be null again before the method returns.
    self->m_pTextMap = &map;
    const CPoint column = TextAt(lay, 0), extreme = ExtremeTextAt(lay, 1);
    self->m_pTextMap = nullptr;
    // The pictures scaled, the texts at the window's size below and beside them.
    const CSize pictures = map.Scaled(
        CSize(lay.StripY().right + 1, lay.StripsShown() ? lay.StripX().bottom : lay.H()));
    const int cx = std::max(pictures.cx, extreme.x + m_nExtremeTextWidth + 1);
    // TextAt put the column 10 below the original; taking that off gives the original's lower
    // edge, from which the band is counted. A height of 480 at factor 0.5 gives 250 - 10 + 110 =
    // 350.
    const int cy = std::max({pictures.cy, column.y - 10 + kTextBand,
                             extreme.y + m_font.nHeight + CPictureLayout::kStripGap});
    return {cx, cy};
}

// Reuses the drawing methods of the buffer with m_pTextMap set, so both copies of a text have the
// same wording. The pointer is cleared before the local mapping ends.
void COrtaxView::DrawTextsOnScreen() {
    const CPictureLayout lay = Layout();
    if (!lay.HasImage()) return;
    const CViewMapping map(m_dZoom, -m_ptBlit.x, -m_ptBlit.y);
    CQtDC dc(&m_screen);
    const CFont* pOld = dc.SelectObject(&m_font);
    m_pTextMap = &map;
    DrawImageTexts(&dc, lay);
    DrawPointTexts(&dc, lay);
    DrawExtremeTexts(&dc, lay);
    DrawStateText(&dc, lay);
    m_pTextMap = nullptr;
    dc.SelectObject(pOld);
}

void COrtaxView::DrawMeasureOnScreen() {
    if (!m_bHaveMeasure) return;
    const CViewMapping map(m_dZoom, -m_ptBlit.x, -m_ptBlit.y);
    // Pixel centres, as the read-back lines are drawn.
    const auto at = [&](const CPoint& pt) {
        return QPointF((pt.x + 0.5) * m_dZoom - map.ScrollX(),
                       (pt.y + 0.5) * m_dZoom - map.ScrollY());
    };
    const QPointF a = at(m_ptMeasureA), b = at(m_ptMeasureB);
    QPainter p(&m_screen);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A dark line of 4 under a green one of 2 leaves a rim of one pixel on either side, visible on
    // light pictures.
    p.setPen(QPen(QColor(0, 0, 0, 190), 4));
    p.drawLine(a, b);
    p.setPen(QPen(QColor(80, 255, 80), 2));
    p.drawLine(a, b);
    for (const QPointF& end : {a, b}) {
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(QColor(80, 255, 80));
        p.drawEllipse(end, 3.0, 3.0);
    }
    // The length and angle beside the far end, at the window's size.
    const QString text = QStringLiteral("%1 px, %2 deg")
                             .arg(MeasureLength(), 0, 'f', 1)
                             .arg(MeasureAngle(), 0, 'f', 2);
    const QFont font = MakeViewFont(m_font);
    p.setFont(font);
    const QFontMetrics fm(font);
    // The box sits above and to the right of the end point, with a nearly opaque white ground that
    // keeps the text legible over the picture.
    const QRectF box(b + QPointF(8, -fm.height() - 4),
                     QSizeF(fm.horizontalAdvance(text) + 6, fm.height() + 2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, text);
}

void COrtaxView::DrawFoundLinesOnScreen() {
    if (!m_bShowOverlays || !m_pDoc->m_bHaveLines || m_pDoc->m_foundLines.empty()) return;
    QPainter p(&m_screen);
    // Translation comes before scaling, so the offset stays in window pixels: picture x = 100 at
    // factor 2 and offset -30 lands at 170.
    p.translate(m_ptBlit.x, m_ptBlit.y);
    p.scale(m_dZoom, m_dZoom);
    DrawFoundLines(p);
}

// Draws the lines in picture coordinates through a painter the caller has already scaled. With
// bScalable the pen widths grow and shrink with the picture; without it they stay in pixels of the
// target.
void COrtaxView::DrawFoundLines(QPainter& p, bool bScalable) const {
    const COrtaxDoc& doc = *m_pDoc;
    const CPictureLayout lay = Layout();
    if (!doc.m_bHaveLines || doc.m_foundLines.empty() || !lay.HasImage()) return;
    const int n = static_cast<int>(doc.m_foundLines.size());
    // One flag for each line spares searching the selection in every pass. Rows outside the
    // present list are ignored, since the selection can be older than the list.
    std::vector<char> selected(static_cast<std::size_t>(n), 0);
    for (int i : m_selectedLines)
        if (i >= 0 && i < n) selected[static_cast<std::size_t>(i)] = 1;
    p.save();
    const CRect o = lay.Original();
    // Intersecting keeps a clip the caller has set; the lines themselves must not run into the
    // result beside the original.
    p.setClipRect(QRectF(o.left, o.top, o.Width(), o.Height()), Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    const auto pen = [bScalable](const QColor& c, double w) {
        QPen made(c, w);
        // A cosmetic pen ignores the painter's scale, so a width of 1 is one window pixel at any
        // factor.
        made.setCosmetic(!bScalable);
        made.setCapStyle(Qt::FlatCap);
        return made;
    };
    // A saturated colour inside a dark halo shows on light and dark pictures alike; the
    // selected lines come last, wider and in another colour, so that they stay on top.
    struct Style {
        QColor halo, line, edge;  // edges in a second colour
        double haloWidth, lineWidth;
    };
    // From 2:1 on, a picture pixel's centre falls between two window pixels: a 2 px line
    // covers both whole instead of half of each.
    const double w = !bScalable && p.worldTransform().m11() >= 2.0 ? 2.0 : 1.0;
    const Style styles[2] = {
        {QColor(0, 0, 0, 170), QColor(0, 230, 255), QColor(255, 200, 0), w + 2, w},
        {QColor(0, 0, 0, 200), QColor(255, 40, 220), QColor(255, 40, 220), w + 4, w + 2}};
    // The first pass draws the unselected lines and the second the selected ones. Within a pass
    // all halos come before all colours, or the halo of one line would darken a neighbour that it
    // crosses.
    for (int pass = 0; pass < 2; ++pass) {
        for (int layer = 0; layer < 2; ++layer) {
            const Style& st = styles[pass];
            for (int i = 0; i < n; ++i) {
                if (selected[static_cast<std::size_t>(i)] != pass) continue;
                const FoundLine& l = doc.m_foundLines[static_cast<std::size_t>(i)];
                const QColor& colour = l.kind == LineKind::kEdge ? st.edge : st.line;
                p.setPen(layer == 0 ? pen(st.halo, st.haloWidth) : pen(colour, st.lineWidth));
                // Image pixel (x, y) covers the picture's square from (x, y) to (x+1, y+1).
                p.drawLine(QLineF(l.x1 + 0.5, l.y1 + 0.5, l.x2 + 0.5, l.y2 + 0.5));
            }
        }
    }
    p.restore();
}

// The found lines are not in the buffer, so composing the window again is enough to show another
// selection.
void COrtaxView::SetSelectedLines(std::vector<int> rows) {
    m_selectedLines = std::move(rows);
    UpdateScrollOffset();
    CopyBufferToScreen();
}

// Puts the extreme marker on the spot of a found line and ends it through FinishDrag, as if it had
// been dragged there. A missing result, lines of another frame, a bad index or a spot outside the
// result give (-1, -1), which stands for no marker, and FALSE.
BOOL COrtaxView::ShowFoundLine(int nIndex) {
    const COrtaxDoc& doc = *m_pDoc;
    const CDib* pResult = doc.GetDib('2');
    const int n = static_cast<int>(doc.m_foundLines.size());
    bool bInside = pResult && doc.FoundLinesMatchFrame() && nIndex >= 0 && nIndex < n;
    CPoint spot(-1, -1);
    if (bInside) {
        const FoundLine& l = doc.m_foundLines[static_cast<std::size_t>(nIndex)];
        const double c = std::round(l.dColumn), r = std::round(l.dRow);
        // Checked as doubles, because converting a value beyond the range of int is undefined. In
        // a result 640 wide, 639.4 rounds to 639 and is accepted, while 639.6 rounds to 640 and is
        // refused.
        bInside = c >= 0 && c < pResult->GetWidth() && r >= 0 && r < pResult->GetHeight();
        if (bInside) spot = CPoint(static_cast<int>(c), static_cast<int>(r));
    }
    UpdateScrollOffset();
    m_ptExtreme = spot;
    m_nDrag = DRAG_EXTREME;
    FinishDrag();
    return bInside;
}

// Builds the reduced window from parts: strips out of the buffer, images out of their caches, then
// the marks drawn again at a size that survives the reduction. Taking the buffer as a whole would
// blur its one-pixel marks into the images.
void COrtaxView::ComposeReduced() {
    const CPictureLayout lay = Layout();
    const CViewMapping map(m_dZoom, -m_ptBlit.x, -m_ptBlit.y);
    QPainter p(&m_screen);
    p.fillRect(m_screen.rect(), Qt::white);
    // The texts and strips come from the picture, smoothed; the images from their own colours,
    // so that no overlay of the picture is smeared into them.
    // Only the strips: the texts are drawn at the window's size afterwards.
    const CRect bands[2] = {lay.StripX(), lay.StripY()};
    for (const CRect& band : bands) {
        if (!lay.StripsShown()) break;
        if (band.Width() <= 0 || band.Height() <= 0) continue;
        const CRect to = map.PictureToClient(band);
        // A strip wholly outside the window is skipped, which saves copying and smoothing it.
        if (to.right < 0 || to.bottom < 0 || to.left > m_screen.width() ||
            to.top > m_screen.height())
            continue;
        const QImage part = m_pMemBitmap.copy(band.left, band.top, band.Width(), band.Height());
        p.drawImage(QPoint(to.left, to.top),
                    part.scaled(std::max(1, to.Width()), std::max(1, to.Height()),
                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    const std::pair<const CDib*, CImageCache*> images[2] = {{m_pDoc->GetDib('1'), &m_cacheOriginal},
                                                            {m_pDoc->GetDib('2'), &m_cacheResult}};
    const CRect places[2] = {lay.Original(), lay.Result()};
    for (int i = 0; i < 2; ++i) {
        if (!images[i].first) continue;
        const CRect to = map.PictureToClient(places[i]);
        p.drawImage(QPoint(to.left, to.top), images[i].second->Scaled(images[i].first, m_dZoom));
    }
    // A QImage takes one active painter at a time, so this one ends before the DC opens its own.
    p.end();
    if (m_bShowOverlays) {
        CQtDC dc(&m_screen);
        dc.Painter().translate(m_ptBlit.x, m_ptBlit.y);
        dc.Painter().scale(m_dZoom, m_dZoom);
        // The unit is the number of picture pixels that make at least one window pixel: factor 0.4
        // gives 2.5 and so 3. The small subtraction keeps a rounding error just above a whole
        // number from adding one.
        DrawOverlays(&dc, lay, static_cast<int>(std::ceil(1.0 / m_dZoom - 1e-9)));
        // DrawFoundLines does not look at m_bShowOverlays, so it has to stay inside this
        // condition.
        DrawFoundLines(dc.Painter());
    }
}

// Clears what was placed on the picture without drawing; OnUpdate, which calls it, paints
// everything afterwards.
void COrtaxView::ForgetPicture() {
    ClearExtreme();
    ClearRange();
    m_selectedLines.clear();
    m_nLastDrag = DRAG_NONE;
    m_bHaveMeasure = false;
    emit measureChanged(QString());
}

// Starts from a white image because the 1:1 copy covers just the buffer's area; after a scroll or
// resize, old pixels would otherwise remain beside it.
void COrtaxView::RedrawScreen() {
    UpdateScrollOffset();
    m_screen = QImage(viewport()->size(), QImage::Format_RGB32);
    m_screen.fill(Qt::white);
    CopyBufferToScreen();
}

// A DC on the window's image that takes picture coordinates. During a drag it uses m_mapDown in
// place of the live scroll position and factor, as MarkerUnit does. What is drawn shows in the
// window with the next paint event and lasts until the next composition.
std::unique_ptr<CDC> COrtaxView::WindowDC() {
    if (m_screen.size() != viewport()->size()) RedrawScreen();
    auto dc = std::make_unique<CQtDC>(&m_screen);
    const CViewMapping& map = m_nDrag != DRAG_NONE ? m_mapDown : Mapping();
    dc->Painter().translate(-map.ScrollX(), -map.ScrollY());
    dc->Painter().scale(map.Zoom(), map.Zoom());
    return dc;
}

// The same image without a transformation, for drawing in window pixels.
std::unique_ptr<CDC> COrtaxView::ScreenDC() {
    if (m_screen.size() != viewport()->size()) RedrawScreen();
    return std::make_unique<CQtDC>(&m_screen);
}

// Wipes the strips in the buffer alone; the window shows it after the next composition.
void COrtaxView::ClearProfileStrips() {
    const CPictureLayout lay = Layout();
    if (!m_pMemDC || !lay.HasImage()) return;
    const CRect x = lay.StripX(), y = lay.StripY();
    m_pMemDC->FillSolidRect(x.left, x.top, x.Width(), x.Height(), kWhite);
    m_pMemDC->FillSolidRect(y.left, y.top, y.Width(), y.Height(), kWhite);
}

void COrtaxView::OnDraw(CDC* pDC) {
    DrawPicture(pDC, m_bShowOverlays);
}

// Paints the whole picture at 1:1. Images come first, since they would cover the marks. The font
// is put back on both ways out, and bOverlays lets a caller have the picture without marks.
void COrtaxView::DrawPicture(CDC* pDC, bool bOverlays) {
    const CFont* pOldFont = pDC->SelectObject(&m_font);
    const CPictureLayout lay = Layout();
    // Without an image the slot code gives no original either.
    if (!lay.HasImage()) {
        pDC->TextOut(10, 10, ViewText(kNoImageText));
        pDC->SelectObject(pOldFont);
        return;
    }
    // Wipes the prompt shown without an image: 17 full-width blanks are 34 cells, and the Japanese
    // prompt takes 31. The images are painted over this afterwards.
    pDC->TextOut(10, 10, FullWidthBlanks(17));
    DrawImages(pDC, lay);
    DrawImageTexts(pDC, lay);
    DrawPointTexts(pDC, lay);
    if (bOverlays) DrawOverlays(pDC, lay, 1);
    DrawExtremeTexts(pDC, lay);
    DrawStateAndStrips(pDC, lay);
    pDC->SelectObject(pOldFont);
}

void COrtaxView::DrawImages(CDC* pDC, const CPictureLayout& lay) {
    // Drawn from colours kept while the pixels stay the same: a refresh after a click does
    // not turn every stored value into a colour again.
    const auto draw = [pDC](const CDib* pDib, CImageCache& cache, const CPoint& at) {
        const QImage& rgb = cache.Colors(pDib);
        if (rgb.isNull()) return;
        // The row step is passed in pixels; an RGB32 pixel has 4 bytes, hence the division.
        pDC->BltRgb(at.x, at.y, rgb.width(), rgb.height(),
                    reinterpret_cast<const std::uint32_t*>(rgb.constBits()),
                    rgb.bytesPerLine() / 4);
    };
    if (const CDib* pOriginal = m_pDoc->GetDib('1')) draw(pOriginal, m_cacheOriginal, CPoint(0, 0));
    if (const CDib* pResult = m_pDoc->GetDib('2'))
        draw(pResult, m_cacheResult, CPoint(lay.X0(), 0));
}

// The original is used without a null check, so callers must have seen HasImage first; both do.
void COrtaxView::DrawImageTexts(CDC* pDC, const CPictureLayout& lay) {
    const CDib* pOriginal = m_pDoc->GetDib('1');
    const CPoint l0 = TextAt(lay, 0), l1 = TextAt(lay, 1);
    pDC->TextOut(l0.x, l0.y, FormatText(ViewText(kSizeText).c_str(), lay.W(), lay.H()));
    pDC->TextOut(l1.x, l1.y, FormatText(ViewText(kBitsText).c_str(), pOriginal->GetBitCount()));
}

void COrtaxView::DrawPointTexts(CDC* pDC, const CPictureLayout& lay) {
    const CPoint o = m_pDoc->m_ptOrigin, a = m_pDoc->m_ptAxis;
    const CPoint l2 = TextAt(lay, 2), l3 = TextAt(lay, 3);
    // A negative x marks a point not yet set, and the line then tells the user how to set it.
    pDC->TextOut(l2.x, l2.y, o.x < 0 ? ViewText(kOriginHint) : OriginText(o));
    pDC->TextOut(l3.x, l3.y, a.x < 0 ? ViewText(kAxisHint) : AxisText(a));
}

// A diamond of twelve cells: eight dark ones around four in the marker's colour. The centre cell
// is left alone, so the chosen pixel stays visible.
void COrtaxView::DrawOriginMarker(CDC* pDC, const CPoint& pt, int u) {
    // One marker pixel is u x u picture pixels, centred on the pixel it stands for.
    const auto cell = [&](int dx, int dy, COLORREF cr) {
        // With u = 3 the cell at dx = 1 starts at pt.x + 3 - 1 and covers pt.x + 2 to pt.x + 4,
        // next to the centre's pt.x - 1 to pt.x + 1.
        if (u == 1)
            pDC->SetPixelV(pt.x + dx, pt.y + dy, cr);
        else
            pDC->FillSolidRect(pt.x + dx * u - u / 2, pt.y + dy * u - u / 2, u, u, cr);
    };
    // A dark rim around the four yellow pixels shows the marker on light pictures too.
    const int rim[8][2] = {{-2, 0}, {2, 0}, {0, -2}, {0, 2}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& r : rim)
        cell(r[0], r[1], kOutline);
    cell(-1, 0, m_crMarker);
    cell(1, 0, m_crMarker);
    cell(0, -1, m_crMarker);
    cell(0, 1, m_crMarker);
}

void COrtaxView::DrawMarkerCircle(CDC* pDC, const CPoint& c, int u) {
    const CPen* pOld = pDC->SelectObject(&m_penMarker);
    const int r = 4 * u;
    // Equal start and end points make the arc a full circle, as with GDI's Arc.
    pDC->Arc(CRect(c.x - r, c.y - r, c.x + r, c.y + r), CPoint(c.x, c.y - r), CPoint(c.x, c.y - r));
    pDC->SelectObject(pOld);
}

void COrtaxView::DrawAxes(CDC* pDC, int u) {
    const COrtaxDoc& doc = *m_pDoc;
    // Twice u wider than the axis pen, so a rim of one unit shows on each side: for a pen of 1 and
    // u = 2 the widths are 6 and 2.
    const CPen outline{PS_SOLID, m_penAxes.nWidth * u + 2 * u, kOutline};
    const CPen axes{PS_SOLID, m_penAxes.nWidth * u, m_penAxes.crColor};
    const CPen* pOld = pDC->SelectObject(&outline);
    // The dark pen first and the yellow one over it: a rim that shows on light pictures.
    for (const CPen* pPen : {&outline, &axes}) {
        pDC->SelectObject(pPen);
        pDC->MoveTo(static_cast<int>(doc.m_dAxisX[0]), static_cast<int>(doc.m_dAxisX[1]));
        pDC->LineTo(static_cast<int>(doc.m_dAxisX[2]), static_cast<int>(doc.m_dAxisX[3]));
        pDC->MoveTo(static_cast<int>(doc.m_dAxisY[0]), static_cast<int>(doc.m_dAxisY[1]));
        pDC->LineTo(static_cast<int>(doc.m_dAxisY[2]), static_cast<int>(doc.m_dAxisY[3]));
    }
    // Both pens above are locals, so the former pen must be selected again before they go.
    pDC->SelectObject(pOld);
}

// The cross consists of four arms that stop short of the result's origin, in picture coordinates
// shifted by the result's left edge.
void COrtaxView::DrawResultCross(CDC* pDC, const CPictureLayout& lay, int u) {
    const CPoint ro = m_pDoc->m_ptResultOrigin;
    const int x0 = lay.X0(), w = lay.W(), h = lay.H();
    // With u = 1 the gap is 5: an origin at column 100 of a result starting at 700 has arms ending
    // at 795 and starting at 805.
    const int gap = (kCrossGap + 1) * u;
    const CPen* pOld = pDC->SelectObject(&m_penResultCross);
    const auto segment = [pDC](int x1, int y1, int x2, int y2) {
        // Near the border an arm can turn negative, as from 700 to 698 for an origin at column 3;
        // it is left out instead of drawn backwards.
        if (x1 > x2 || y1 > y2) return;
        pDC->MoveTo(x1, y1);
        pDC->LineTo(x2, y2);
    };
    segment(x0, ro.y, x0 + ro.x - gap, ro.y);
    segment(x0 + ro.x + gap, ro.y, x0 + w, ro.y);
    segment(x0 + ro.x, 0, x0 + ro.x, ro.y - gap);
    segment(x0 + ro.x, ro.y + gap, x0 + ro.x, h);
    pDC->SelectObject(pOld);
}

// Draws the marks over the images, later ones on top of earlier ones. u is the size of one mark
// pixel in picture pixels: 1 in the buffer, more in a reduced window. A negative coordinate means
// that the mark is not set.
void COrtaxView::DrawOverlays(CDC* pDC, const CPictureLayout& lay, int u) {
    const COrtaxDoc& doc = *m_pDoc;
    const CPoint o = doc.m_ptOrigin, a = doc.m_ptAxis;
    const CPen* pOldPen = pDC->SelectObject(&m_penAxisLine);
    if (o.x >= 0 && a.x >= 0) DrawAxes(pDC, u);
    if (o.x >= 0) DrawOriginMarker(pDC, o, u);
    if (a.x >= 0) {
        pDC->SelectObject(&m_penAxisLine);
        pDC->MoveTo(o.x, o.y);
        pDC->LineTo(a.x, a.y);
    }
    if (doc.m_ptResultOrigin.x >= 0) DrawResultCross(pDC, lay, u);
    if (m_rcRange.left >= 0) {
        // The range and the extreme spot are kept in result coordinates and moved to the result's
        // place in the picture for drawing.
        const CRect rc = lay.ResultToPicture(m_rcRange);
        if (u == 1) {
            pDC->FrameRect(rc, kRangeFrameColor);
        } else {
            const CPen frame{PS_SOLID, 1, kRangeFrameColor};
            pDC->SelectObject(&frame);
            pDC->MoveTo(rc.left, rc.top);
            pDC->LineTo(rc.right, rc.top);
            pDC->LineTo(rc.right, rc.bottom);
            pDC->LineTo(rc.left, rc.bottom);
            pDC->LineTo(rc.left, rc.top);
            // The frame pen ends with this block, so another pen is selected before it does.
            pDC->SelectObject(&m_penAxisLine);
        }
    }
    if (m_ptExtreme.x >= 0) {
        DrawMarkerCircle(pDC, lay.ResultToPicture(m_ptExtreme), u);
        // All -1: the marker's line misses the image or has no direction.
        if (m_rcExtremeLine != CRect(-1, -1, -1, -1)) {
            // On a reduced window a dotted pixel line all but vanishes in a photo: there it is
            // solid, two window pixels wide, on a dark rim.
            const CPen rim{PS_SOLID, 4 * u, kOutline};
            const CPen solid{PS_SOLID, 2 * u, m_penExtremeLine.crColor};
            // Named lists keep the arrays behind them alive during the loop; the conditional below
            // copies just the list object.
            const std::initializer_list<const CPen*> pens = {&rim, &solid};
            const std::initializer_list<const CPen*> dotted = {&m_penExtremeLine};
            for (const CPen* pPen : u > 1 ? pens : dotted) {
                pDC->SelectObject(pPen);
                pDC->MoveTo(m_rcExtremeLine.left, m_rcExtremeLine.top);
                pDC->LineTo(m_rcExtremeLine.right, m_rcExtremeLine.bottom);
            }
        }
    }
    pDC->SelectObject(pOldPen);
}

// Draws the position and the value of the extreme, or wipes their place when there is none. The
// buffer keeps its contents from one drawing to the next, so there both possible places are
// cleared.
void COrtaxView::DrawExtremeTexts(CDC* pDC, const CPictureLayout& lay) {
    const COrtaxDoc& doc = *m_pDoc;
    const int cx = lay.Total().cx - lay.X0();
    // The place not in use is wiped: nothing else paints there, so old texts would stay. The
    // window's copy is drawn afresh and needs no wiping.
    if (!m_pTextMap) {
        for (int i = 0; i < 2; ++i) {
            // Passing the opposite of StripsShown names the place of the other arrangement, where
            // texts may remain from before strips appeared or went.
            const CPoint unused = lay.ExtremeTextAt(i, !lay.StripsShown());
            pDC->FillSolidRect(unused.x, unused.y, cx, m_font.nHeight, kWhite);
        }
    }
    const CPoint p0 = ExtremeTextAt(lay, 0), p1 = ExtremeTextAt(lay, 1);
    // A marker whose position text is still empty counts as none, so no half-finished reading
    // appears.
    if (m_ptExtreme.x >= 0 && !doc.m_strExtremePos.empty()) {
        if (!m_pTextMap) {
            pDC->FillSolidRect(p0.x, p0.y, cx, m_font.nHeight, kWhite);
            pDC->FillSolidRect(p1.x, p1.y, cx, m_font.nHeight, kWhite);
        }
        pDC->TextOut(p0.x, p0.y, ExtremeDisplayText(doc.m_strExtremePos));
        std::string value = ExtremeDisplayText(doc.m_strExtremeValue);
        // The reading belongs to the frame of the last transformation; the note says so once
        // origin or axis no longer match it.
        if (doc.ResultFrameIsStale()) value += Tr(kStaleFrameText).toStdString();
        pDC->TextOut(p1.x, p1.y, value);
    } else if (!m_pTextMap) {
        pDC->FillSolidRect(p0.x, p0.y, cx, m_font.nHeight, kWhite);
        pDC->FillSolidRect(p1.x, p1.y, cx, m_font.nHeight, kWhite);
    }
}

std::string COrtaxView::StateText() const {
    switch (m_pDoc->m_nState) {
        case STATE_AXIS:
            // Needs no padding: the Japanese text already has the 18 full-width characters of a
            // state line.
            return ViewText(kReadyText);
        case STATE_RUNNING:
            return PaddedStateText(kRunningText);
        case STATE_NO_IMAGE:
        case STATE_LOADED:
        case STATE_ORIGIN:
            return {};
        default:
            // The states from STATE_FINISHED on share this line; a job stopped early still leaves
            // a partial result, which the text tells apart.
            return PaddedStateText(m_bLastJobStopped ? kStoppedText : kFinishedText);
    }
}

void COrtaxView::DrawStateText(CDC* pDC, const CPictureLayout& lay) {
    const CPoint l4 = TextAt(lay, 4);
    if (m_pDoc->m_nState >= STATE_AXIS) pDC->TextOut(l4.x, l4.y, StateText());
}

void COrtaxView::DrawStateAndStrips(CDC* pDC, const CPictureLayout& lay) {
    DrawStateText(pDC, lay);
    if (m_pDoc->m_nState >= STATE_FINISHED) {
        CDib* pStripX = m_pDoc->GetDib('X');
        // The Y strip is drawn only along with the X strip, which is also what makes the layout
        // reserve room for both.
        if (pStripX) {
            pStripX->Draw(pDC, lay.StripX().left, lay.StripX().top, SRCCOPY);
            if (CDib* pStripY = m_pDoc->GetDib('Y'))
                pStripY->Draw(pDC, lay.StripY().left, lay.StripY().top, SRCCOPY);
        }
    }
}

// The two extreme texts on one line, without the blanks that serve only to cover old text in the
// picture. The result is empty when there is no reading.
QString COrtaxView::ReadoutText() const {
    if (m_ptExtreme.x < 0 || m_pDoc->m_strExtremePos.empty()) return {};
    QString text = QString::fromStdString(ExtremeDisplayText(m_pDoc->m_strExtremePos)).trimmed() +
                   QStringLiteral("   ") +
                   QString::fromStdString(ExtremeDisplayText(m_pDoc->m_strExtremeValue)).trimmed();
    if (m_pDoc->ResultFrameIsStale()) text += QStringLiteral("  ") + Tr(kStaleFrameText);
    return text;
}

QString COrtaxView::PointsText() const {
    const COrtaxDoc& doc = *m_pDoc;
    if (doc.m_nState < 0 || !doc.GetDib('1')) return {};
    const auto trimmed = [](const std::string& t) { return QString::fromStdString(t).trimmed(); };
    QString text =
        doc.m_ptOrigin.x < 0 ? trimmed(ViewText(kOriginHint)) : trimmed(OriginText(doc.m_ptOrigin));
    // The axis hint waits until the origin is set, so one instruction is shown at a time.
    if (doc.m_ptOrigin.x >= 0)
        text += QStringLiteral("   ") + (doc.m_ptAxis.x < 0 ? trimmed(ViewText(kAxisHint))
                                                            : trimmed(AxisText(doc.m_ptAxis)));
    const QString state = trimmed(StateText());
    if (doc.m_nState >= STATE_AXIS && !state.isEmpty()) text += QStringLiteral("   ") + state;
    return text;
}

// Describes the pixel under a window position: colour or grey value over the original, the line
// belonging to that spot over the result, and nothing elsewhere. Right and bottom edges are
// exclusive, so the pixel looked up lies inside its image.
QString COrtaxView::CursorText(const CPoint& client) const {
    const CPictureLayout lay = Layout();
    if (!lay.HasImage()) return {};
    const CPoint p = Mapping().ClientToPicture(client);
    const CRect o = lay.Original(), r = lay.Result();
    if (p.x >= o.left && p.x < o.right && p.y >= o.top && p.y < o.bottom) {
        const COLORREF cr = m_pDoc->GetDib('1')->GetPixelColor(p);
        const int red = GetRValue(cr), green = GetGValue(cr), blue = GetBValue(cr);
        if (red == green && green == blue) return Tr(kCursorGrey).arg(p.x).arg(p.y).arg(red);
        return Tr(kCursorColour).arg(p.x).arg(p.y).arg(red).arg(green).arg(blue);
    }
    const CDib* pResult = m_pDoc->GetDib('2');
    if (pResult && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
        const CPoint q = lay.PictureToResult(p);
        const ResultFrame f = m_pDoc->ReadoutFrame();
        const CDib* pOriginal = m_pDoc->GetDib('1');
        // Without a frame a spot in the result stands for no line; its brightness is given
        // instead, as the mean of the three channels.
        if (f.ptOrigin.x < 0) {
            const COLORREF cr = pResult->GetPixelColor(q);
            return Tr(kCursorGrey)
                .arg(q.x)
                .arg(q.y)
                .arg((GetRValue(cr) + GetGValue(cr) + GetBValue(cr)) / 3);
        }
        const ExtremeReadout line =
            ReadExtreme(q, f.ptOrigin, f.ptAxis, f.nMode, pOriginal->GetSize(), pResult);
        return Tr(kCursorLine)
            .arg(q.x)
            .arg(q.y)
            .arg(line.dAngle, 0, 'f', 3)
            .arg(line.dDistance, 0, 'f', 1)
            .arg(line.nValue);
    }
    return {};
}

double COrtaxView::MeasureLength() const {
    if (!m_bHaveMeasure) return 0.0;
    return std::hypot(double(m_ptMeasureB.x - m_ptMeasureA.x),
                      double(m_ptMeasureB.y - m_ptMeasureA.y));
}

// Angle of the measured line against the X axis the user has set, or against the horizontal while
// origin and axis are missing or coincide. The y differences are negated because picture rows
// count downwards.
double COrtaxView::MeasureAngle() const {
    if (!m_bHaveMeasure) return 0.0;
    // Counter-clockwise on the screen, as the read-out gives a line's angle, and a line's
    // angle whichever end the drag began at: -90 up to 90.
    const double pi = std::acos(-1.0);
    const CPoint o = m_pDoc->m_ptOrigin, a = m_pDoc->m_ptAxis;
    const double axis =
        o.x >= 0 && a.x >= 0 && o != a ? std::atan2(-double(a.y - o.y), double(a.x - o.x)) : 0.0;
    const double line = std::atan2(-double(m_ptMeasureB.y - m_ptMeasureA.y),
                                   double(m_ptMeasureB.x - m_ptMeasureA.x));
    double deg = (line - axis) * 180.0 / pi;
    // The difference can approach 360 either way; fmod brings it within 180 and a single step then
    // into -90 up to, but not including, 90. A drag up and to the left gives 135 and becomes -45,
    // the same as the drag back.
    deg = std::fmod(deg, 180.0);
    if (deg < -90.0) deg += 180.0;
    if (deg >= 90.0) deg -= 180.0;
    return deg;
}

QString COrtaxView::MeasureText() const {
    if (!m_bHaveMeasure) return {};
    return Tr(kMeasureText)
        .arg(m_ptMeasureA.x)
        .arg(m_ptMeasureA.y)
        .arg(m_ptMeasureB.x)
        .arg(m_ptMeasureB.y)
        .arg(MeasureLength(), 0, 'f', 1)
        .arg(MeasureAngle(), 0, 'f', 2);
}

void COrtaxView::SetMeasure(const CPoint& a, const CPoint& b) {
    m_ptMeasureA = a;
    m_ptMeasureB = b;
    m_bHaveMeasure = true;
    // The measurement is not in the buffer, so composing the window anew replaces the former one.
    UpdateScrollOffset();
    CopyBufferToScreen();
    emit measureChanged(MeasureText());
}

void COrtaxView::ClearMeasure() {
    if (!m_bHaveMeasure) return;
    m_bHaveMeasure = false;
    UpdateScrollOffset();
    CopyBufferToScreen();
    emit measureChanged(QString());
}

// Empty texts are sent too, so that receivers clear what they showed before.
void COrtaxView::EmitReadout() {
    emit readoutChanged(ReadoutText());
    emit pointsChanged(PointsText());
}

void COrtaxView::SetZoom(double dZoom, const CPoint* pAnchor) {
    // Limited before the scroll position is computed, or the anchor would be placed for a factor
    // that is never used.
    dZoom = CViewMapping::Clamp(dZoom);
    const CPoint anchor =
        pAnchor ? *pAnchor : CPoint(viewport()->width() / 2, viewport()->height() / 2);
    const CViewMapping before = Mapping();
    // The picture point under the anchor, in fractions of a pixel, stays under it.
    const double px = (anchor.x + before.ScrollX()) / before.Zoom();
    const double py = (anchor.y + before.ScrollY()) / before.Zoom();
    SetZoomAndScroll(dZoom, static_cast<int>(std::lround(px * dZoom - anchor.x)),
                     static_cast<int>(std::lround(py * dZoom - anchor.y)));
}

void COrtaxView::SetZoomAndScroll(double dZoom, int x, int y) {
    m_dZoom = CViewMapping::Clamp(dZoom);
    // The new ranges must reach the scroll area (it shows or hides its bars on their signals);
    // only the moves to the new place are kept quiet, as the screen is drawn once below.
    ApplyScrollSizes();
    {
        const QSignalBlocker bh(horizontalScrollBar()), bv(verticalScrollBar());
        // setValue limits the position to the range, so the ranges for the new factor have to be
        // in place already.
        horizontalScrollBar()->setValue(x);
        verticalScrollBar()->setValue(y);
    }
    RedrawScreen();
    emit zoomChanged(m_dZoom);
}

void COrtaxView::ZoomIn(const CPoint* pAnchor) {
    SetZoom(CViewMapping::StepIn(m_dZoom), pAnchor);
}

void COrtaxView::ZoomOut(const CPoint* pAnchor) {
    SetZoom(CViewMapping::StepOut(m_dZoom), pAnchor);
}

// Chooses the factor at which the pictures fit in the room left over by the texts, which do not
// shrink. In a window 700 high the original may take 590. With strips shown, their lower edge must
// also leave space for the two extreme texts, and the smaller factor wins. Narrow windows are
// given a room of at least 1.
void COrtaxView::ZoomFit() {
    const CPictureLayout lay = Layout();
    const int vw = viewport()->width(), vh = viewport()->height();
    if (!lay.HasImage()) {
        SetZoomAndScroll(CViewMapping::Fit(PictureSize(), vw, vh), 0, 0);
        return;
    }
    // The texts keep their size: the pictures get the room the texts leave below them.
    const CSize total = lay.Total();
    double z = CViewMapping::Fit(CSize(total.cx, lay.H()), vw, std::max(1, vh - kTextBand));
    if (lay.StripsShown())
        z = std::min(z, CViewMapping::Fit(CSize(total.cx, lay.StripX().bottom), vw,
                                          std::max(1, vh - 2 * CPictureLayout::kLineStep - 10)));
    SetZoomAndScroll(z, 0, 0);
}

// Keeps 1:1 as long as the whole picture fits the window in both directions.
void COrtaxView::ChooseInitialZoom() {
    const CSize total = PictureSize();
    if (total.cx > viewport()->width() || total.cy > viewport()->height())
        ZoomFit();
    else
        SetZoom(1.0);
}

void COrtaxView::ShowOverlays(bool bShow) {
    m_bShowOverlays = bShow;
    // The marks are part of the buffer, so it is painted again; composing alone would keep showing
    // the old state at 1:1 and above.
    UpdateScrollOffset();
    RepaintFromBuffer();
}

// Carries out a command of the view and returns TRUE; FALSE means that the number is not handled
// here. OnUpdateViewCommand answers for the same commands.
BOOL COrtaxView::OnViewCommand(UINT nID) {
    switch (nID) {
        case ID_VIEW_ZOOM_IN:
            ZoomIn();
            return TRUE;
        case ID_VIEW_ZOOM_OUT:
            ZoomOut();
            return TRUE;
        case ID_VIEW_ZOOM_ACTUAL:
            ZoomActual();
            return TRUE;
        case ID_VIEW_ZOOM_FIT:
            ZoomFit();
            return TRUE;
        case ID_VIEW_OVERLAYS:
            ShowOverlays(!m_bShowOverlays);
            return TRUE;
        case ID_VIEW_MEASURE:
            // Switching the tool off leaves an existing measurement in place; ClearMeasure removes
            // it.
            m_bMeasureTool = !m_bMeasureTool;
            RestCursor();
            return TRUE;
        case ID_EDIT_COPY:
            OnEditCopy();
            return TRUE;
        default:
            return FALSE;
    }
}

// Sets the enabled state and, for the two switches, the check mark. pbChecked may be null when the
// caller has no use for it.
BOOL COrtaxView::OnUpdateViewCommand(UINT nID, CCmdUI* pCmdUI, bool* pbChecked) const {
    switch (nID) {
        case ID_VIEW_ZOOM_IN:
            pCmdUI->Enable(m_dZoom < CViewMapping::kMaxZoom);
            return TRUE;
        case ID_VIEW_ZOOM_OUT:
            pCmdUI->Enable(m_dZoom > CViewMapping::kMinZoom);
            return TRUE;
        case ID_VIEW_ZOOM_ACTUAL:
        case ID_VIEW_ZOOM_FIT:
            pCmdUI->Enable(TRUE);
            return TRUE;
        case ID_VIEW_OVERLAYS:
            pCmdUI->Enable(TRUE);
            if (pbChecked) *pbChecked = m_bShowOverlays;
            return TRUE;
        case ID_VIEW_MEASURE:
            pCmdUI->Enable(TRUE);
            if (pbChecked) *pbChecked = m_bMeasureTool;
            return TRUE;
        case ID_EDIT_COPY:
            // Lists the same three sources as OnEditCopy, so the command is enabled exactly when
            // one of them has something to copy; a source added there belongs here too.
            pCmdUI->Enable(m_pDoc->GetDib('2') != nullptr || m_bHaveMeasure ||
                           (m_copyTextHook && !m_copyTextHook().isEmpty()));
            return TRUE;
        default:
            return FALSE;
    }
}

// Copies the first source that has something: the hook's text, then the measurement, then the
// result as an image. An empty text from the hook passes the turn on.
void COrtaxView::OnEditCopy() {
    QClipboard* pClipboard = QGuiApplication::clipboard();
    if (!pClipboard) return;
    if (m_copyTextHook) {
        const QString text = m_copyTextHook();
        if (!text.isEmpty()) {
            pClipboard->setText(text);
            return;
        }
    }
    if (m_bHaveMeasure) {
        pClipboard->setText(MeasureText());
        return;
    }
    if (const CDib* pResult = m_pDoc->GetDib('2')) {
        // A cache of its own yields the result's plain colours, without marks and without touching
        // the cache used for display. The clipboard gets its own QImage handle, so the cache may
        // end here.
        CImageCache cache;
        pClipboard->setImage(cache.Colors(pResult));
    }
}

void COrtaxView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    // A wheel tilted sideways has no vertical part and must not count as zooming out.
    if (delta == 0) return;
    const QPoint p = event->position().toPoint();
    const CPoint anchor(p.x(), p.y());
    if (delta > 0)
        ZoomIn(&anchor);
    else
        ZoomOut(&anchor);
    event->accept();
}

void COrtaxView::paintEvent(QPaintEvent* event) {
    // The image can be missing or of another size when a paint arrives; the copy below relies on
    // both sizes being equal.
    if (m_screen.size() != viewport()->size()) RedrawScreen();
    QPainter p(viewport());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect r = event->rect();
    // m_screen matches the window pixel for pixel, so the exposed rectangle serves as source and
    // target alike.
    p.drawImage(r, m_screen, r);
}

void COrtaxView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The ranges depend on the window's size and may push the scroll position back, so they come
    // before the redraw that reads it.
    ApplyScrollSizes();
    RedrawScreen();
}

void COrtaxView::scrollContentsBy(int, int) {
    // The distances are not used: the redraw reads the new position from the scroll bars and
    // composes the whole window.
    RedrawScreen();
}

// The unit of the marks for drawing outside ComposeReduced, by the same formula: factor 0.25 gives
// 4, and 1 or more gives 1. During a drag the factor comes from m_mapDown, so the marks match the
// scale WindowDC draws in.
int COrtaxView::MarkerUnit() const {
    const double z = m_nDrag != DRAG_NONE ? m_mapDown.Zoom() : m_dZoom;
    return z >= 1.0 ? 1 : static_cast<int>(std::ceil(1.0 / z - 1e-9));
}
