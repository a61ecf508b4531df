// The window as a photo user meets it, through the real main window: read-outs that belong to
// the result they describe, texts readable at every zoom, the cursor's read-out, panning, the
// measuring line, open-as-result after a low-bit original, the export of the result image, a
// missing file on the command line and the English window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "app/core_texts.h"
#include "app/found_lines_panel.h"
#include "app/main_frame.h"
#include "app/ortax_app.h"
#include "app/resources.h"
#include "document/ortax_doc.h"
#include "grey_picture.h"
#include "import/picture_import.h"
#include "jobs/extreme_readout.h"
#include "scripted_file_dialog.h"
#include "support/scripted_message_box.h"
#include "view/command_ids.h"
#include "view/ortax_view.h"
#include "view/view_texts.h"

namespace {

// Runs the real application object and main window, and checks what the user can see: status bar
// panes, panel, window pixels, clipboard and exported pictures. WindowRig starts the application
// with cleared settings, saves and opens test pictures in a temporary folder, and sends mouse, key
// and command input. Message boxes and file dialogs are answered by scripts, so no test waits for
// a person. The usual order is to open a picture, place origin and axis point, transform, and then
// mark a point on the result. Rig methods named Click take picture points, while Send and Drag
// take client points.
const QRegularExpression kJapanese(
    QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));

// Opaque, so that it can be compared directly with Screen(), which forces the alpha byte to 0xFF.
constexpr QRgb kRed = 0xFFFF0000u;

// A 24-bit picture whose pixel (x, y) is RGB(x, y, 77), with a grey pixel at (5, 5).
CDibPtr ColourPicture(int w, int h) {
    // No palette at 24 bits: each colour tells its own position, so a read-out one pixel off is
    // noticed. Coordinates wrap at 256, so column 399 gives red 143.
    CDibPtr dib = CDib::CreateDib({w, h}, 24, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib->SetPixelColor({x, y}, RGB(x % 256, y % 256, 77));
    // Equal channels make the cursor's read-out give one value instead of RGB.
    dib->SetPixelColor({5, 5}, RGB(90, 90, 90));
    return dib;
}

// A 4-bit grey scan, as a flatbed scanner writes one.
CDibPtr FourBitScan(int w, int h) {
    std::vector<PALETTEENTRY> e;
    // Sixteen even steps of 17 reach from 0 to 15 * 17 = 255.
    for (int i = 0; i < 16; ++i)
        e.push_back({BYTE(i * 17), BYTE(i * 17), BYTE(i * 17), 0});
    const CPalette pal(e);
    CDibPtr dib = CDib::CreateDib({w, h}, 4, &pal);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib->SetPixel({x, y}, static_cast<DWORD>((x / 3 + y) % 16));
    return dib;
}

// An uncompressed grey TIFF of two pages, the first all 100, the second all 200.
QByteArray TwoPageTiff(int w, int h) {
    // Built front to back: an 8-byte header, the pixels of page 1, its directory, the pixels of
    // page 2, its directory. Offsets are taken from the current size, so pieces must be appended
    // in just this order. Keep w * h even, because TIFF wants a directory to start on an even
    // offset.
    QByteArray b;
    // Low byte first, to agree with the "II" mark in the header.
    const auto u16 = [&b](int v) {
        b.append(char(v & 0xFF));
        b.append(char((v >> 8) & 0xFF));
    };
    const auto u32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    const int n = w * h;
    // A directory is a 2-byte count, nine entries of 12 bytes and the 4-byte offset of the next
    // one: 114 bytes. Adding an entry means changing both nines, here and in the count written
    // below.
    const int ifdSize = 2 + 9 * 12 + 4;
    b.append("II");
    u16(42);
    u32(8 + static_cast<quint32>(n));  // the first page's entries follow its pixels
    for (int page = 0; page < 2; ++page) {
        // Taken before the pixels are appended, so it is the offset of their first byte.
        const quint32 data = static_cast<quint32>(b.size());
        b.append(QByteArray(n, char(page == 0 ? 100 : 200)));
        // For 40 x 30 the size here is 1208 on page 1, so the next directory is at 1208 + 114 +
        // 1200 = 2522. Zero ends the chain after page 2.
        const quint32 next =
            page == 0 ? static_cast<quint32>(b.size() + ifdSize + n) : 0;  // after page 2's pixels
        u16(9);
        const auto entry = [&](int tag, int type, quint32 value) {
            u16(tag);
            u16(type);
            u32(1);
            // A 16-bit value fills the first half of the 4-byte field in little-endian order; two
            // zero bytes complete it, so that an entry stays 12 bytes long.
            if (type == 3) {
                u16(static_cast<int>(value));
                u16(0);
            } else {
                u32(value);
            }
        };
        // Entries go in ascending tag order, as TIFF requires. All rows lie in one strip, so one
        // offset and one byte count are enough.
        entry(256, 3, static_cast<quint32>(w));
        entry(257, 3, static_cast<quint32>(h));
        entry(258, 3, 8);
        entry(259, 3, 1);
        entry(262, 3, 1);
        entry(273, 4, data);
        entry(277, 3, 1);
        entry(278, 3, static_cast<quint32>(h));
        entry(279, 4, static_cast<quint32>(n));
        u32(next);
    }
    return b;
}

// Rows of the rectangle holding ink (not white): the height of the text drawn there.
int InkHeight(const QImage& img, const QRect& rc) {
    // The value -1 means no ink so far, and the result is then 0. Otherwise the height runs from
    // the first inked row to the last, with blank rows between them counted.
    int top = -1, bottom = -1;
    // Clipped to the image, so pixel() is not asked for a point outside it.
    const QRect r = rc.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) | 0xFF000000u) != 0xFFFFFFFFu) {
                if (top < 0) top = y;
                bottom = y;
                // One inked pixel settles the row.
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// Owns the application and what it needs to run unattended. The frame, view and document pointers
// are borrowed from the application and are valid only as long as it lives.
struct WindowRig {
    explicit WindowRig(const QString& lang = QStringLiteral("ja"), const QStringList& more = {}) {
        // Cleared before the application is created, so window layout, zoom or folders stored by
        // an earlier test cannot change this one.
        QSettings(QString::fromUtf8(kSettingsOrganization), QString::fromUtf8(kSettingsApplication))
            .clear();
        app = std::make_unique<COrtaxApp>();
        // Further command line arguments follow the language. A failing check here leaves the
        // three pointers null.
        QVERIFY(app->InitInstance(QStringList{QStringLiteral("--lang"), lang} + more));
        frame = app->GetMainFrame();
        view = app->GetView();
        doc = app->GetDocument();
        frame->resize(1300, 900);
        QVERIFY(QTest::qWaitForWindowExposed(frame));
    }
    QString Save(const QString& name, const CDib& dib) {
        const QString path = dir.filePath(name);
        dib.Save(path.toStdString().c_str());
        return path;
    }
    bool Open(const QString& path) { return app->OpenDocumentFile(path.toStdString()); }
    // The centre of the picture pixel's block on the window.
    QPoint ClientOf(int px, int py) const {
        const CViewMapping map = view->Mapping();
        const CPoint c = map.PictureToClient(CPoint(px, py));
        // Zoom 4 adds 2 to reach the middle of a 4 x 4 block. At 1 or below there is no block to
        // centre in, so the offset is 0.
        const int half = map.Zoom() > 1.0 ? static_cast<int>(map.Zoom() / 2) : 0;
        return QPoint(c.x + half, c.y + half);
    }
    // Scrolls the picture point into the middle of the window.
    void Reveal(int px, int py) {
        const double z = view->Zoom();
        // Scroll bars limit the value to their range, so a point near an edge does not end up in
        // the middle. Call ClientOf afterwards for the real position.
        view->horizontalScrollBar()->setValue(static_cast<int>(px * z) -
                                              view->viewport()->width() / 2);
        view->verticalScrollBar()->setValue(static_cast<int>(py * z) -
                                            view->viewport()->height() / 2);
    }
    // Takes client coordinates. The held buttons are updated before the event is built, so a press
    // includes its button and a release no longer does.
    void Send(QEvent::Type type, Qt::MouseButton b, QPoint at,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (type == QEvent::MouseButtonPress) buttons |= b;
        if (type == QEvent::MouseButtonRelease) buttons &= ~b;
        const QPointF local = at;
        QMouseEvent e(type, local, view->viewport()->mapToGlobal(local), b, buttons, mods);
        QApplication::sendEvent(view->viewport(), &e);
    }
    void Click(Qt::MouseButton b, int px, int py) {
        // The position is mapped anew for the release, in case the press changed the scrolling or
        // the zoom.
        Send(QEvent::MouseButtonPress, b, ClientOf(px, py));
        Send(QEvent::MouseButtonRelease, b, ClientOf(px, py));
    }
    // Both ends are client points, so callers convert with ClientOf first, or give plain window
    // distances when panning.
    void Drag(Qt::MouseButton b, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        Send(QEvent::MouseButtonPress, b, from, mods);
        Send(QEvent::MouseMove, Qt::NoButton, (from + to) / 2, mods);
        Send(QEvent::MouseMove, Qt::NoButton, to, mods);
        Send(QEvent::MouseButtonRelease, b, to, mods);
    }
    // Press and release are separate calls, so that a key such as Space can be held during a drag.
    // Keys go to the view itself, mouse events to its viewport.
    void Key(QEvent::Type type, int key) {
        QKeyEvent e(type, key, Qt::NoModifier);
        QApplication::sendEvent(view, &e);
    }
    // The points, then the transform through its command.
    void Transform(CPoint origin, CPoint axis) {
        Click(Qt::LeftButton, origin.x, origin.y);
        Click(Qt::RightButton, axis.x, axis.y);
        // The state is compared right after the command, so the transform must be complete when
        // OnCmdMsg returns. By default a failed check leaves only this helper: the failure is
        // recorded, but the calling test runs on.
        QVERIFY(frame->OnCmdMsg(ID_TRANSFORM));
        QCOMPARE(doc->m_nState, int(STATE_FINISHED));
    }
    int X0() const { return view->Layout().X0(); }
    QRgb Screen(int x, int y) const { return view->m_screen.pixel(x, y) | 0xFF000000u; }
    // Red pixels of the marker's line in the window near the picture point.
    int RedNear(int px, int py, int r = 3) const {
        // The centre is mapped from picture to window, while r counts window pixels. The default
        // looks at 7 x 7 pixels at every zoom, skipping those outside the window copy.
        const QPoint c = ClientOf(px, py);
        int n = 0;
        for (int y = c.y() - r; y <= c.y() + r; ++y)
            for (int x = c.x() - r; x <= c.x() + r; ++x)
                if (view->m_screen.rect().contains(x, y) && Screen(x, y) == kRed) ++n;
        return n;
    }

    QTemporaryDir dir;
    CScriptedMessageBox boxes;
    ScriptedFileDialog files;
    // Declared after the folder and the scripts: members are destroyed in reverse order, so the
    // application goes first, while these still exist.
    std::unique_ptr<COrtaxApp> app;
    CMainFrame* frame = nullptr;
    COrtaxView* view = nullptr;
    COrtaxDoc* doc = nullptr;
    Qt::MouseButtons buttons;
};

}  // namespace

// Tests with a _data partner run once for each row, and each run builds a new application.
class WindowUserTest : public QObject {
    Q_OBJECT

private slots:
    void readOutKeepsTheFrameOfTheResult() {
        WindowRig rig;
        QVERIFY(rig.Open(rig.Save(QStringLiteral("a.bmp"), *MakeGreyPicture(200, 150))));
        rig.Transform(CPoint(100, 75), CPoint(180, 75));
        QVERIFY(rig.frame->OnCmdMsg(ID_FIND_LINES));
        // The panel shows every column whole, the strength included.
        QTableWidget* table = rig.frame->LinesPanel()->Table();
        // Waits with QTRY, because showing the panel and laying out its columns need the event
        // loop. A scroll range of 0 means that no column is cut off.
        QTRY_VERIFY(table->isVisible());
        QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
        const int x0 = rig.X0();
        rig.Click(Qt::RightButton, x0 + 120, 60);
        const QString fresh = rig.view->ReadoutText();
        // The rectangle holds the two ends of a line, not an area. The mean of its corners
        // therefore lies on the line whatever its slope, which the pixel checks below use.
        const CRect line = rig.view->m_rcExtremeLine;
        QVERIFY(fresh.startsWith(QStringLiteral("極点(120, 60)=")));
        QVERIFY(!fresh.contains(QStringLiteral("変換時")));
        QCOMPARE(rig.frame->ReadoutPane()->text(), fresh);
        QVERIFY(line != CRect(-1, -1, -1, -1));

        // The origin moves; the result still belongs to the old points.
        rig.Click(Qt::LeftButton, 60, 40);
        // The document keeps the points of the transform in m_resultFrame, apart from m_ptOrigin
        // and m_ptAxis. Moving the origin makes the two differ, and that is what stale means here.
        QVERIFY(rig.doc->ResultFrameIsStale());
        QVERIFY(rig.frame->PointsPane()->text().contains(QStringLiteral("原点(  60,  40)")));
        rig.Click(Qt::RightButton, x0 + 120, 60);
        const QString stale = rig.view->ReadoutText();
        // The old text must come back unchanged with a note after it: angle and distance are not
        // worked out again from the moved origin.
        QVERIFY2(stale.startsWith(fresh), qPrintable(stale));
        QVERIFY(stale.contains(QStringLiteral("（結果は変換時の原点・軸で表示）")));
        QCOMPARE(rig.frame->ReadoutPane()->text(), stale);
        QCOMPARE(rig.view->m_rcExtremeLine, line);
        // Read in the new points the line would lie elsewhere: the test can tell them apart.
        const ExtremeReadout now =
            ReadExtreme(CPoint(120, 60), rig.doc->m_ptOrigin, rig.doc->m_ptAxis, rig.doc->m_nMode,
                        CSize(200, 150), rig.doc->GetDib('2'));
        QVERIFY(now.rcLine != line);
        // The line drawn is the result's: red near its middle on the window.
        QVERIFY(rig.RedNear((line.left + line.right) / 2, (line.top + line.bottom) / 2) > 0);
        // A chosen row of the panel is placed in the same frame and says so too.
        QVERIFY(rig.doc->m_bHaveLines && !rig.doc->m_foundLines.empty());
        QVERIFY(rig.view->ShowFoundLine(0));
        QVERIFY(rig.view->ReadoutText().contains(QStringLiteral("変換時")));

        // A new transform: no marker, no line, no texts.
        QVERIFY(rig.frame->OnCmdMsg(ID_TRANSFORM));
        QVERIFY(!rig.doc->ResultFrameIsStale());
        QCOMPARE(rig.view->m_ptExtreme.x, -1);
        QCOMPARE(rig.view->m_rcExtremeLine, CRect(-1, -1, -1, -1));
        QVERIFY(rig.frame->ReadoutPane()->text().isEmpty());
        QCOMPARE(rig.RedNear((line.left + line.right) / 2, (line.top + line.bottom) / 2), 0);
        // Undo brings back the old result and its frame.
        QVERIFY(rig.frame->OnCmdMsg(ID_EDIT_UNDO));
        // The frame is restored together with the result; otherwise the old picture would be read
        // with the new points.
        QCOMPARE(rig.doc->m_resultFrame.ptOrigin, CPoint(100, 75));
    }

    void newPictureForgetsTheMarker() {
        WindowRig rig;
        QVERIFY(rig.Open(rig.Save(QStringLiteral("a.bmp"), *MakeGreyPicture(200, 150))));
        rig.Transform(CPoint(100, 75), CPoint(180, 75));
        rig.Click(Qt::RightButton, rig.X0() + 120, 60);
        const CRect line = rig.view->m_rcExtremeLine;
        // Saved before the next picture is opened, which resets the line.
        const QPoint mid((line.left + line.right) / 2, (line.top + line.bottom) / 2);
        // Shows that the line really is drawn at this place, so the later count of 0 means
        // something.
        QVERIFY(rig.RedNear(mid.x(), mid.y()) > 0);
        QVERIFY(!rig.frame->ReadoutPane()->text().isEmpty());
        // A larger picture, so the old line would lie on it.
        QVERIFY(rig.Open(rig.Save(QStringLiteral("b.bmp"), *MakeGreyPicture(260, 190))));
        QCOMPARE(rig.view->m_ptExtreme.x, -1);
        QCOMPARE(rig.view->m_rcExtremeLine, CRect(-1, -1, -1, -1));
        QVERIFY(rig.doc->m_strExtremePos.empty());
        QVERIFY(rig.view->ReadoutText().isEmpty());
        QVERIFY(rig.frame->ReadoutPane()->text().isEmpty());
        QVERIFY(!rig.frame->PointsPane()->text().contains(QStringLiteral("原点(")));
        QCOMPARE(rig.RedNear(mid.x(), mid.y()), 0);
        int red = 0;
        // Searches the whole window copy, since a leftover line could appear elsewhere if the new
        // picture has another zoom. A grey picture has no red of its own.
        for (int y = 0; y < rig.view->m_screen.height(); ++y)
            for (int x = 0; x < rig.view->m_screen.width(); ++x)
                red += rig.Screen(x, y) == kRed;
        QCOMPARE(red, 0);
        // No extreme text under the new result either.
        const CPictureLayout lay = rig.view->Layout();
        for (int i = 0; i < 2; ++i) {
            const CPoint t = lay.ExtremeText(i);
            // Looks in the buffer, where a leftover text would survive even if the window did not
            // show it.
            QCOMPARE(InkHeight(rig.view->m_pMemBitmap, QRect(t.x, t.y, 200, 14)), 0);
        }
    }

    void textsKeepTheirSizeAtEveryZoom_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("zoom");
        QTest::newRow("1/16") << 2400 << 1800 << 1.0 / 16;
        // Zoom 0.0 is no real factor here; it tells the test to call ZoomFit.
        QTest::newRow("fit") << 4000 << 3000 << 0.0;
        QTest::newRow("1") << 200 << 150 << 1.0;
        QTest::newRow("16") << 120 << 90 << 16.0;
    }
    void textsKeepTheirSizeAtEveryZoom() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, zoom);
        WindowRig rig;
        QVERIFY(rig.Open(rig.Save(QStringLiteral("a.bmp"), *MakeGreyPicture(w, h))));
        // Placed before the zoom is chosen, at whatever zoom the picture opened with. On a reduced
        // window the points may be a few pixels off, which does not matter for the height of the
        // texts.
        rig.Click(Qt::LeftButton, w / 2, h / 2);
        rig.Click(Qt::RightButton, w * 4 / 5, h / 2);
        if (zoom == 0.0) {
            rig.view->ZoomFit();
        } else {
            rig.view->SetZoom(zoom);
        }
        // Scrolled down to the texts.
        rig.view->horizontalScrollBar()->setValue(0);
        rig.view->verticalScrollBar()->setValue(rig.view->verticalScrollBar()->maximum());
        const CViewMapping map = rig.view->Mapping();
        // The window position just below the original. The offsets added to it are plain window
        // pixels, as the five lines keep a distance of 20 at every zoom.
        const CPoint below = map.PictureToClient(CPoint(0, h));
        for (int i = 0; i < 5; ++i) {
            const QRect line(below.x + 10, below.y + 10 + 20 * i, 250, 20);
            QVERIFY2(line.bottom() < rig.view->viewport()->height(), QTest::currentDataTag());
            const int ink = InkHeight(rig.view->m_screen, line);
            // Text scaled with the picture would fail: almost nothing would be left at 1/16, and
            // at 16 the ink would fill the whole 20-pixel row.
            QVERIFY2(ink >= 9 && ink <= 18,
                     qPrintable(QStringLiteral("line %1: %2").arg(i).arg(ink)));
        }
        // The status bar repeats the points and the state.
        const QString points = rig.frame->PointsPane()->text();
        QVERIFY2(points.contains(QStringLiteral("原点(")) &&
                     points.contains(QStringLiteral("Ｘ軸方向")) &&
                     points.contains(QStringLiteral("ＯＫなら")),
                 qPrintable(points));
    }

    void cursorReadOutOnBothImages_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("1/4") << 0.25;
        QTest::newRow("1") << 1.0;
        QTest::newRow("4") << 4.0;
    }
    void cursorReadOutOnBothImages() {
        QFETCH(double, zoom);
        WindowRig rig(QStringLiteral("en"));
        QVERIFY(rig.Open(rig.Save(QStringLiteral("c.bmp"), *ColourPicture(400, 300))));
        // The axis is tilted, so a read-out that ignored its direction would give a wrong line.
        rig.Transform(CPoint(200, 150), CPoint(330, 120));
        rig.view->SetZoom(zoom);
        QLabel* pane = rig.frame->MessagePane();
        // The picture pixel the cursor is on: on a reduced window one of every few.
        CPoint p;
        // Scrolls first, because that changes the mapping, then stores in p the pixel the event
        // really hits. At 1/4 column 37 is at 37 / 4 = 9 from the picture's left, and 9 stands for
        // column 36. Expected texts are built from p, not from the wanted point.
        const auto hover = [&](int px, int py) {
            rig.Reveal(px, py);
            const QPoint c = rig.ClientOf(px, py);
            p = rig.view->Mapping().ClientToPicture(CPoint(c.x(), c.y()));
            rig.Send(QEvent::MouseMove, Qt::NoButton, c);
            return pane->text();
        };
        QString text = hover(37, 81);
        QCOMPARE(text, QStringLiteral("Pixel (%1, %2)  RGB (%1, %2, 77)").arg(p.x).arg(p.y));
        QVERIFY(std::abs(p.x - 37) < 4 && std::abs(p.y - 81) < 4);
        // Skipped at 1/4, where the window reaches one pixel in four and (5, 5) cannot be hit
        // exactly.
        if (zoom >= 1.0) QCOMPARE(hover(5, 5), QStringLiteral("Pixel (5, 5)  value 90"));
        // The last pixel: at zoom 1 its colour is RGB (143, 43, 77), both coordinates being past
        // 255.
        text = hover(399, 299);
        QCOMPARE(text, QStringLiteral("Pixel (%1, %2)  RGB (%3, %4, 77)")
                           .arg(p.x)
                           .arg(p.y)
                           .arg(p.x % 256)
                           .arg(p.y % 256));
        // On the result, the line of that pixel in the result's frame.
        const int x0 = rig.X0();
        // From here on the result's frame is stale, yet the expected lines are still computed with
        // (200, 150) and (330, 120), the points of the transform.
        rig.Click(Qt::LeftButton, 100, 100);  // the points move after the transform
        for (const CPoint spot : {CPoint(50, 30), CPoint(333, 222)}) {
            text = hover(x0 + spot.x, spot.y);
            // Takes off the result's left edge, so q is in the result's own coordinates.
            const CPoint q(p.x - x0, p.y);
            const ExtremeReadout r =
                ReadExtreme(q, CPoint(200, 150), CPoint(330, 120), rig.doc->m_nMode,
                            CSize(400, 300), rig.doc->GetDib('2'));
            QCOMPARE(text, QStringLiteral("Line (%1, %2)  %3 deg, %4 px  value %5")
                               .arg(q.x)
                               .arg(q.y)
                               .arg(r.dAngle, 0, 'f', 3)
                               .arg(r.dDistance, 0, 'f', 1)
                               .arg(r.nValue));
        }
        // Off the images the idle text comes back.
        rig.Reveal(x0 - 5, 10);
        rig.Send(QEvent::MouseMove, Qt::NoButton, rig.ClientOf(x0 - 5, 10));
        QCOMPARE(pane->text(), QStringLiteral("Ready"));
    }

    void panByMiddleButtonAndSpace() {
        WindowRig rig;
        // Larger than the window at zoom 1, so both scroll bars have room to move.
        QVERIFY(rig.Open(rig.Save(QStringLiteral("p.bmp"), *MakeGreyPicture(2000, 1500))));
        rig.view->SetZoom(1.0);
        QScrollBar* h = rig.view->horizontalScrollBar();
        QScrollBar* v = rig.view->verticalScrollBar();
        h->setValue(300);
        v->setValue(200);
        // The picture follows the cursor: 100 to the left and 50 up raises the bars by as much,
        // from 300 to 400 and from 200 to 250.
        rig.Drag(Qt::MiddleButton, QPoint(400, 300), QPoint(300, 250));
        QCOMPARE(h->value(), 400);
        QCOMPARE(v->value(), 250);
        // The window shows the picture from there: the dark diagonal at x == y.
        const CPoint p = rig.view->Mapping().ClientToPicture(CPoint(0, 0));
        QCOMPARE(p, CPoint(400, 250));
        // Window point (0, 150) shows picture pixel (400, 400), which is on the diagonal; the next
        // column shows (401, 400), which is not.
        QCOMPARE(rig.Screen(0, 150), qRgb(20, 20, 20));
        QCOMPARE(rig.Screen(1, 150), qRgb(230, 230, 230));
        // Space and the left button pan too, and place no origin.
        rig.Key(QEvent::KeyPress, Qt::Key_Space);
        // A drag by (+50, +60) lowers the bars to 400 - 50 = 350 and 250 - 60 = 190.
        rig.Drag(Qt::LeftButton, QPoint(400, 300), QPoint(450, 360));
        rig.Key(QEvent::KeyRelease, Qt::Key_Space);
        QCOMPARE(h->value(), 350);
        QCOMPARE(v->value(), 190);
        QCOMPARE(rig.doc->m_ptOrigin, CPoint(-1, -1));
        // Without Space the left button places the origin again.
        rig.Click(Qt::LeftButton, 500, 400);
        QCOMPARE(rig.doc->m_ptOrigin, CPoint(500, 400));
    }

    void measuringLineAgainstAKnownLine_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("1/2") << 0.5;
        QTest::newRow("1") << 1.0;
        QTest::newRow("2") << 2.0;
    }
    void measuringLineAgainstAKnownLine() {
        QFETCH(double, zoom);
        WindowRig rig(QStringLiteral("en"));
        // A dark line from (20, 130) to (180, 40) on a light picture.
        CDibPtr pic = MakeGreyPicture(200, 150);
        // One pixel in each column, falling by 90 / 160 = 0.5625 rows a step. Both ends have even
        // coordinates, so a window at 1/2 can hit them exactly.
        for (int i = 0; i <= 160; ++i)
            pic->SetPixel({20 + i, static_cast<int>(std::lround(130 - i * 90.0 / 160))}, 0);
        QVERIFY(rig.Open(rig.Save(QStringLiteral("m.bmp"), *pic)));
        rig.view->SetZoom(zoom);
        rig.view->horizontalScrollBar()->setValue(0);
        rig.view->verticalScrollBar()->setValue(0);
        // About 29.36 degrees, counted positive for a line that rises to the right although rows
        // grow downwards; acos(-1) is pi.
        const double truth = std::atan2(90.0, 160.0) * 180.0 / std::acos(-1.0);
        // A copy of the bytes, to show later that the measuring line is not drawn into the
        // off-screen picture.
        const QByteArray before(reinterpret_cast<const char*>(rig.view->m_pMemBitmap.constBits()),
                                rig.view->m_pMemBitmap.sizeInBytes());
        // Shift turns the left drag from placing the origin into measuring.
        rig.Drag(Qt::LeftButton, rig.ClientOf(20, 130), rig.ClientOf(180, 40), Qt::ShiftModifier);
        QVERIFY(rig.view->HasMeasure());
        QVERIFY(std::abs(rig.view->MeasureAngle() - truth) < 0.1);
        // The true length is about 183.58; the tolerance allows for ends that are whole pixels.
        QVERIFY(std::abs(rig.view->MeasureLength() - std::hypot(160.0, 90.0)) < 1.5);
        const QString text = rig.frame->MeasurePane()->text();
        QVERIFY2(text.startsWith(QStringLiteral("Measure (20, 130)-(180, 40)  length 183.6 px")),
                 qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("angle %1 deg").arg(truth, 0, 'f', 2)));
        // The panel shows it too, under the marker's read-out.
        const QLabel* panel =
            rig.frame->LinesPanel()->findChild<QLabel*>(QStringLiteral("readout"));
        QVERIFY(panel && panel->text().endsWith(text));
        // Drawn the other way round, it is the same line.
        rig.Drag(Qt::LeftButton, rig.ClientOf(180, 40), rig.ClientOf(20, 130), Qt::ShiftModifier);
        // The direction of the drag must not matter: the angle is that of the line, not one turned
        // by 180 degrees.
        QVERIFY(std::abs(rig.view->MeasureAngle() - truth) < 0.1);
        // The document does not change: no point, no state, the picture as it was.
        QCOMPARE(rig.doc->m_ptOrigin, CPoint(-1, -1));
        QCOMPARE(rig.doc->m_nState, int(STATE_LOADED));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(rig.view->m_pMemBitmap.constBits()),
                            rig.view->m_pMemBitmap.sizeInBytes()),
                 before);
        // Copy puts it on the clipboard.
        QVERIFY(rig.frame->OnCmdMsg(ID_EDIT_COPY));
        QCOMPARE(QGuiApplication::clipboard()->text(), rig.view->MeasureText());
        // In a rotated frame the angle is to its X axis.
        rig.Click(Qt::LeftButton, 100, 76);
        rig.Click(Qt::RightButton, 180, 56);
        // The axis rises 20 rows over 80 columns, about 14.04 degrees, so the expected angle is
        // about 29.36 - 14.04 = 15.32.
        const double axis = std::atan2(20.0, 80.0) * 180.0 / std::acos(-1.0);
        QVERIFY(std::abs(rig.view->MeasureAngle() - (truth - axis)) < 0.1);
        // The toolbar's tool measures without Shift, and places no origin meanwhile.
        const CPoint origin = rig.doc->m_ptOrigin;
        // The command is a switch: sent once it turns the tool on, and the second time below it
        // turns it off.
        QVERIFY(rig.frame->OnCmdMsg(ID_VIEW_MEASURE));
        QVERIFY(rig.frame->GetAction(ID_VIEW_MEASURE)->isChecked());
        rig.Drag(Qt::LeftButton, rig.ClientOf(20, 130), rig.ClientOf(180, 40));
        QCOMPARE(rig.doc->m_ptOrigin, origin);
        QVERIFY(std::abs(rig.view->MeasureAngle() - (truth - axis)) < 0.1);
        QVERIFY(rig.frame->OnCmdMsg(ID_VIEW_MEASURE));
        QVERIFY(!rig.frame->GetAction(ID_VIEW_MEASURE)->isChecked());
        // Escape takes it away.
        rig.Key(QEvent::KeyPress, Qt::Key_Escape);
        QVERIFY(!rig.view->HasMeasure());
        QVERIFY(rig.frame->MeasurePane()->isHidden());
    }

    void openAsResultAfterAFourBitOriginal() {
        WindowRig rig;
        const QString scan = rig.Save(QStringLiteral("scan.bmp"), *FourBitScan(90, 60));
        QVERIFY(rig.Open(scan));
        // A 4-bit original still gets a result of 8 bits, so copying and opening as result both
        // have to convert the pixels.
        QCOMPARE(rig.doc->GetDib('2')->GetBitCount(), WORD(8));
        QVERIFY(rig.frame->OnCmdMsg(ID_COPY_ORIGINAL));
        CDib* result = rig.doc->GetDib('2');
        // Copies the bytes, since the commands that follow change the result. They serve as the
        // expected pixels for the rest of the test.
        const std::vector<BYTE> copied(result->m_pBits, result->m_pBits + result->m_nImageSize);
        // Makes the result differ from the copy. Without this step, an open-as-result that did
        // nothing would pass the comparison below.
        QVERIFY(rig.frame->OnCmdMsg(ID_INVERT));
        rig.files.answer = scan;
        QVERIFY(rig.frame->OnCmdMsg(ID_OPEN_AS_RESULT));
        // Fetched again, because a pointer taken before the command need not belong to the current
        // result.
        result = rig.doc->GetDib('2');
        QCOMPARE(std::vector<BYTE>(result->m_pBits, result->m_pBits + result->m_nImageSize),
                 copied);
        // The dialog started in the picture's folder; File > Open too, and after File > New in
        // the folder of the last picture opened.
        QCOMPARE(rig.files.requests.back().directory, rig.dir.path());
        rig.files.answer.clear();
        QVERIFY(rig.frame->OnCmdMsg(ID_FILE_OPEN));
        // Only the folder proposed by the request matters in these steps, not what the dialog
        // answers.
        QCOMPARE(rig.files.requests.back().directory, rig.dir.path());
        QVERIFY(rig.frame->OnCmdMsg(ID_FILE_NEW));
        QVERIFY(rig.frame->OnCmdMsg(ID_FILE_OPEN));
        QCOMPARE(rig.files.requests.back().directory, rig.dir.path());
        QVERIFY(rig.Open(scan));
        QVERIFY(rig.frame->OnCmdMsg(ID_COPY_ORIGINAL));
        result = rig.doc->GetDib('2');
        // Another size is refused with a message, and the result stays.
        rig.files.answer = rig.Save(QStringLiteral("big.bmp"), *FourBitScan(91, 60));
        const std::size_t told = rig.boxes.m_texts.size();
        // The command counts as handled although the picture is refused; the refusal shows only in
        // the message and the unchanged pixels.
        QVERIFY(rig.frame->OnCmdMsg(ID_OPEN_AS_RESULT));
        QCOMPARE(rig.boxes.m_texts.size(), told + 1);
        QCOMPARE(rig.boxes.m_texts.back(), std::string(kSizeMismatchMessage));
        QCOMPARE(std::vector<BYTE>(result->m_pBits, result->m_pBits + result->m_nImageSize),
                 copied);
    }

    void exportResultImage() {
        WindowRig rig;
        QVERIFY(rig.Open(rig.Save(QStringLiteral("e.bmp"), *MakeGreyPicture(120, 90))));
        rig.Transform(CPoint(60, 45), CPoint(100, 45));
        const CDib* result = rig.doc->GetDib('2');
        // The second argument is what the profile strips add to both width and height. The checks
        // return from the lambda alone, so a failure in one export does not stop the next.
        const auto check = [&](const QString& name, int extra) {
            rig.files.answer = rig.dir.filePath(name);
            QVERIFY(rig.frame->OnCmdMsg(ID_FILE_EXPORT_RESULT));
            // Read back by Qt rather than by the program's own importer, so a mistake shared by
            // its reader and writer cannot hide.
            const QImage back(rig.files.answer);
            QVERIFY2(!back.isNull(), qPrintable(name));
            QCOMPARE(back.size(), QSize(120 + extra, 90 + extra));
            // Samples every 7th row and 5th column of the image part, which stays at the top left
            // when strips are added.
            for (int y = 0; y < 90; y += 7)
                for (int x = 0; x < 120; x += 5) {
                    // Asks for the colour, not the stored index, so a palette is already applied
                    // before comparing.
                    const COLORREF cr = result->GetPixelColor({x, y});
                    QCOMPARE(back.pixel(x, y) | 0xFF000000u,
                             qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)));
                }
        };
        check(QStringLiteral("plain.png"), 0);
        QCOMPARE(rig.files.requests.back().proposedPath,
                 rig.dir.filePath(QStringLiteral("e_ortax.png")));
        // With the profiles made, the export grows from 120 x 90 to 189 x 159.
        QVERIFY(rig.frame->OnCmdMsg(ID_PROFILE));
        check(QStringLiteral("strips.png"), 69);
        check(QStringLiteral("strips.tif"), 69);
        // Exporting writes nothing of the result set.
        QVERIFY(!QFile::exists(rig.dir.filePath(QStringLiteral("strips.txt"))));
    }

    void missingCommandLineFileLeavesAWindow() {
        QTemporaryDir dir;
        // Declared before the application, so the scripted answers are in place when the start-up
        // reports the missing file.
        CScriptedMessageBox boxes;
        const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
        COrtaxApp app;
        // Start-up succeeds in spite of the missing file: an empty window and one message, no
        // exit.
        QVERIFY(app.InitInstance({QStringLiteral("--lang"), QStringLiteral("en"), missing}));
        QVERIFY(app.GetMainFrame()->isVisible());
        QCOMPARE(app.GetDocument()->m_nState, int(STATE_NO_IMAGE));
        QCOMPARE(app.GetMainFrame()->windowTitle(), QStringLiteral("Untitled - Ortax"));
        QCOMPARE(boxes.m_texts.size(), std::size_t(1));
        // The message as the window shows it: English, the file's name and why.
        const QString shown = TranslateCoreText(boxes.m_texts[0]);
        QVERIFY2(!shown.contains(kJapanese), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("missing.jpg")));
        QVERIFY(shown.contains(QStringLiteral("No such file")));
    }

    void japaneseWindowGivesTheReasonsInJapanese() {
        // Without the English translation the window is Japanese, reasons included.
        const QString shown = TranslateCoreText(
            "ビットマップファイルとして読み込めないため開けません\nx.png\n(the PNG file is damaged "
            "or "
            "incomplete)\n(cannot open '/tmp/x.png': No such file or directory)");
        // The message carries two reasons in parentheses on separate lines. Both must be
        // translated, with the quoted path kept as it is.
        QVERIFY(shown.contains(QStringLiteral("PNG ファイルが壊れているか")));
        QVERIFY(shown.contains(
            QStringLiteral("'/tmp/x.png' を開けません: ファイルまたはフォルダがありません")));
        QVERIFY(!shown.contains(QStringLiteral("damaged")));
        // A reason without a translation comes back unchanged, so that no information is lost.
        QCOMPARE(JapaneseReason(QStringLiteral("something else")),
                 QStringLiteral("something else"));
        // The numbers are carried over into the Japanese sentence, so the match cannot be on a
        // fixed text. The next check has the same reason with a format name in front.
        QCOMPARE(JapaneseReason(QStringLiteral(
                     "the picture is 9 x 9 pixels, more than the limit of 50 pixels")),
                 QStringLiteral("画像は 9 x 9 ピクセルで、上限の 50 ピクセルを超えています"));
        QCOMPARE(JapaneseReason(QStringLiteral(
                     "the PNG picture is 9 x 9 pixels, more than the limit of 50 pixels")),
                 QStringLiteral("PNG 画像は 9 x 9 ピクセルで、上限の 50 ピクセルを超えています"));
    }

    void englishThroughout() {
        WindowRig rig(QStringLiteral("en"));
        QCOMPARE(rig.frame->windowTitle(), QStringLiteral("Untitled - Ortax"));
        QVERIFY(rig.Open(rig.Save(QStringLiteral("en.bmp"), *MakeGreyPicture(200, 150))));
        rig.Transform(CPoint(100, 75), CPoint(180, 75));
        QVERIFY(rig.frame->OnCmdMsg(ID_FIND_LINES));
        rig.Click(Qt::RightButton, rig.X0() + 120, 60);
        rig.Click(Qt::LeftButton, 60, 40);  // the read-out becomes stale
        rig.Click(Qt::RightButton, rig.X0() + 120, 60);
        // Leaves a measuring line behind, so that MeasureText and its pane have words to check.
        rig.Drag(Qt::LeftButton, rig.ClientOf(10, 10), rig.ClientOf(90, 50), Qt::ShiftModifier);
        rig.Send(QEvent::MouseMove, Qt::NoButton, rig.ClientOf(30, 30));
        // Gathers the texts first and scans them in one loop below; whatever is added to the list
        // is checked with the rest.
        QStringList texts{
            rig.frame->windowTitle(),
            QString::fromStdString(rig.view->StateText()),
            rig.view->PointsText(),
            rig.view->ReadoutText(),
            rig.view->MeasureText(),
            rig.view->CursorText(CPoint(rig.ClientOf(30, 30).x(), rig.ClientOf(30, 30).y())),
            rig.view->CursorText(
                CPoint(rig.ClientOf(rig.X0() + 5, 5).x(), rig.ClientOf(rig.X0() + 5, 5).y()))};
        // Makes sure the stale note is really part of the list; without it the scan would miss
        // that text.
        QVERIFY(rig.view->ReadoutText().contains(QStringLiteral("frame it was made with")));
        // findChildren also returns hidden and nested objects, so menus and panels need not be
        // open.
        for (const QAction* a : rig.frame->findChildren<QAction*>())
            texts << a->text() << a->toolTip() << a->statusTip();
        for (const QLabel* l : rig.frame->findChildren<QLabel*>())
            texts << l->text();
        for (const QAbstractButton* b : rig.frame->findChildren<QAbstractButton*>())
            texts << b->text() << b->toolTip();
        for (const QDockWidget* d : rig.frame->findChildren<QDockWidget*>())
            texts << d->windowTitle();
        // A table may lack a header item for a column, in which case the pointer is null.
        for (const QTableWidget* t : rig.frame->findChildren<QTableWidget*>())
            for (int c = 0; c < t->columnCount(); ++c)
                if (t->horizontalHeaderItem(c)) texts << t->horizontalHeaderItem(c)->text();
        // The progress dialog's captions, as the commands write them.
        for (const std::string& caption :
             {FormatJobCaption(JOB_TRANSFORM, "en.bmp", 0, CRect(), 0),
              FormatJobCaption(JOB_TRANSFORM, "en.bmp", 1, CRect(), 0),
              FormatJobCaption(JOB_PROFILE, "en.bmp", 0, CRect(), 0),
              FormatJobCaption(JOB_INVERT, "en.bmp", 0, CRect(), 0),
              FormatJobCaption(JOB_COPY, "en.bmp", 0, CRect(), 0),
              FormatJobCaption(JOB_POWER, "en.bmp", 0, CRect(), 0),
              FormatJobCaption(JOB_EXTREME, "en.bmp", 0, CRect(1, 2, 30, 40), PROFILE_SUM)})
            texts << QString::fromStdString(JobCaptionText(caption));
        // Relies on the JOB_EXTREME caption being the last one added; a new caption belongs before
        // it.
        QCOMPARE(texts.back(),
                 QStringLiteral("Finding the Sum extreme point of the range (1,2)-(30,40)"));
        // The pattern covers kana, the main block of ideographs and the full-width forms. Leftover
        // punctuation such as a full-width bracket therefore fails too.
        for (const QString& t : texts)
            QVERIFY2(!t.contains(kJapanese), qPrintable(t));
        // The drawn texts come from the same words; the extreme ones too.
        QVERIFY(!QString::fromStdString(ExtremeDisplayText(rig.doc->m_strExtremePos))
                     .contains(kJapanese));
    }

    void multiPagePictureSaysSo() {
        WindowRig rig(QStringLiteral("en"));
        const QString path = rig.dir.filePath(QStringLiteral("pages.tif"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(TwoPageTiff(40, 30));
        f.close();
        QCOMPARE(PictureFrameCount(path.toStdString()), 2);
        QVERIFY(rig.Open(path));
        // Page 1 is all 100 and page 2 all 200, so this value tells which page was opened.
        QCOMPARE(rig.doc->GetDib('1')->GetPixelColor({3, 3}), RGB(100, 100, 100));
        QCOMPARE(rig.frame->MessagePane()->text(),
                 QStringLiteral("Opened the first of 2 pages (frames)"));
        // The cursor's read-out takes the pane while over a picture; the note comes back.
        rig.Send(QEvent::MouseMove, Qt::NoButton, rig.ClientOf(3, 3));
        QVERIFY(rig.frame->MessagePane()->text().startsWith(QStringLiteral("Pixel (3, 3)")));
        // Row 200 is well below the 30 rows of the picture, so the cursor's read-out ends and the
        // pane must return to the note, not to "Ready".
        rig.Send(QEvent::MouseMove, Qt::NoButton, rig.ClientOf(3, 200));
        QCOMPARE(rig.frame->MessagePane()->text(),
                 QStringLiteral("Opened the first of 2 pages (frames)"));
        // A picture of one page says nothing.
        QVERIFY(rig.Open(rig.Save(QStringLiteral("one.bmp"), *MakeGreyPicture(40, 30))));
        // Opening another picture must also clear the page note left by the one before.
        QCOMPARE(rig.frame->MessagePane()->text(), QStringLiteral("Ready"));
    }
};

// QTEST_MAIN creates the QApplication the windows need. The moc file is included after it because
// the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(WindowUserTest)
#include "window_user_test.moc"
