// The view's picture: layout, overlays, status texts, the buffer and the window copy, printing.
#include <QFile>
#include <QPrinter>
#include <QScrollBar>
#include <QtTest>

#include "view/qt_dc.h"
#include "view_rig.h"

namespace {

const QRgb kWhite = qRgb(255, 255, 255);

// A copy of full-width rows that later repaints of the buffer can't change.
QImage Band(const QImage& img, int y, int h) {
    return img.copy(0, y, img.width(), h);
}

}  // namespace

// Most checks read the buffer, m_pMemBitmap, in picture coordinates; a few read what reached the
// window. Tests set the document's fields directly and then call RepaintFromBuffer, because
// assigning a field draws nothing by itself.
class ViewDrawTest : public QObject {
    Q_OBJECT

private slots:
    void layoutPlacesTheResultImage_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("x0");
        // The result starts at 300 or at w + 10, whichever is larger, so 290 is the width at which
        // both give the same answer.
        QTest::newRow("narrow image: result at 300") << 100 << 300;
        QTest::newRow("wide image: result at W + 10") << 400 << 410;
        QTest::newRow("tie: 290 + 10") << 290 << 300;
    }
    void layoutPlacesTheResultImage() {
        QFETCH(int, w);
        QFETCH(int, x0);
        ViewRig rig(w, 60);
        QCOMPARE(rig.X0(), x0);
        // At least the strips' width, and wide enough for the marker's texts.
        const CSize total = rig.view->m_sizeBuffer;
        // The 110 rows under the picture have room for the strip, which ends at 5 + 64 = 69, and
        // for the status line at 90 with its 16 rows, which ends at 106.
        QCOMPARE(total.cy, 60 + 110);
        QCOMPARE(total, rig.view->Layout().Total());
        QVERIFY(total.cx >= x0 + w + 70);
        // The right-hand strip needs 5 + 64 = 69 columns, and 70 leaves one spare. At w = 400 that
        // decides the width: 410 + 400 + 70 = 880. A narrower picture may get more for the texts.
        if (w >= 400) QCOMPARE(total.cx, x0 + w + 70);
        QCOMPARE(rig.view->m_pMemBitmap.size(), QSize(total.cx, total.cy));
        rig.view->RepaintFromBuffer();
        // The blank result holds stored value 0: black in a grey table.
        QCOMPARE(rig.Buffer(x0, 0), qRgb(0, 0, 0));
        QCOMPARE(rig.Buffer(x0 + w - 1, 59), qRgb(0, 0, 0));
        // Together with the corner checks, these white neighbours pin the image to its exact
        // columns; an offset of one pixel would show.
        QCOMPARE(rig.Buffer(x0 - 1, 0), kWhite);
        QCOMPARE(rig.Buffer(x0 + w, 0), kWhite);
        // The original at the picture's origin, pixel for pixel.
        QCOMPARE(rig.Buffer(0, 0), qRgb(20, 20, 20));
        QCOMPARE(rig.Buffer(1, 0), qRgb(230, 230, 230));
        QCOMPARE(rig.Buffer(w - 1, 59), qRgb(230, 230, 230));
        QCOMPARE(rig.Buffer(w, 0), kWhite);
    }

    void withoutImageOnlyTheOpeningMessage() {
        ViewRig rig(0, 0, false);
        QCOMPARE(rig.view->m_sizeBuffer, CSize(250, 30));
        // The small message area fits the window, so there is nothing to scroll.
        QCOMPARE(rig.view->horizontalScrollBar()->maximum(), 0);
        // Points kept from an earlier analysis are not drawn without an image.
        rig.doc.m_ptOrigin = CPoint(5, 5);
        rig.view->RepaintFromBuffer();
        const QImage& b = rig.view->m_pMemBitmap;
        QVERIFY(Inked(b, QRect(10, 10, 200, 14)));
        QVERIFY(!Inked(b, QRect(0, 0, 250, 10)));
        QVERIFY(!Inked(b, QRect(0, 25, 250, 5)));
        // (4, 5) is where the left arm of the origin marker would be for the point (5, 5).
        QCOMPARE(rig.Buffer(4, 5), kWhite);
    }

    void statusLineByState() {
        ViewRig rig(120, 90);
        const int y = rig.H() + 90;
        // A reference to the member, not a copy, so it shows the buffer as it is after each
        // repaint below.
        const QImage& b = rig.view->m_pMemBitmap;
        for (int state : {STATE_LOADED, STATE_ORIGIN}) {
            rig.doc.m_nState = state;
            rig.view->RepaintFromBuffer();
            QVERIFY2(!Inked(b, QRect(0, y, b.width(), 16)), "no status text in states 0 and 1");
        }
        // Each text is 18 full-width cells, so every one covers the one before completely.
        QImage fresh[5];
        for (int state : {STATE_AXIS, STATE_RUNNING, STATE_FINISHED}) {
            // A new rig for each state gives a text painted on a clean background, the standard
            // for the repaints over older texts further down.
            ViewRig one(120, 90);
            one.doc.m_nState = state;
            one.view->RepaintFromBuffer();
            fresh[state] = Band(one.view->m_pMemBitmap, y, 16);
            QVERIFY(Inked(fresh[state], QRect(10, 0, 18 * 14, 16)));
            // 18 cells of 14 pixels end at 10 + 252 = 262, and the 40 columns after that must be
            // blank.
            QVERIFY(!Inked(fresh[state], QRect(10 + 18 * 14, 0, 40, 16)));
        }
        QVERIFY(fresh[STATE_AXIS] != fresh[STATE_RUNNING]);
        QVERIFY(fresh[STATE_RUNNING] != fresh[STATE_FINISHED]);
        // STATE_AXIS comes again at the end to cover the way back from a finished result. Any
        // remains of an earlier text would make the band differ from the fresh one.
        for (int state : {STATE_AXIS, STATE_RUNNING, STATE_FINISHED, STATE_AXIS}) {
            rig.doc.m_nState = state;
            rig.view->RepaintFromBuffer();
            QCOMPARE(Band(b, y, 16), fresh[state]);
        }
    }

    void profileStripsOnlyWhenFinished() {
        ViewRig rig(120, 90);
        // The strips exist from here on, so the first check shows that the state alone keeps them
        // from being drawn.
        QVERIFY(rig.doc.CreateProfiles());
        const int x0 = rig.X0(), w = rig.W(), h = rig.H();
        rig.doc.m_nState = STATE_AXIS;
        rig.view->RepaintFromBuffer();
        QCOMPARE(rig.Buffer(x0, h + 5), kWhite);
        rig.doc.m_nState = STATE_FINISHED;
        rig.view->RepaintFromBuffer();
        // The new strips hold stored value 0: black.
        QCOMPARE(rig.Buffer(x0, h + 5), qRgb(0, 0, 0));
        QCOMPARE(rig.Buffer(x0 + w - 1, h + 5 + 63), qRgb(0, 0, 0));
        QCOMPARE(rig.Buffer(x0 + w + 5, 0), qRgb(0, 0, 0));
        QCOMPARE(rig.Buffer(x0 + w + 5 + 63, h - 1), qRgb(0, 0, 0));
        // The gap of 5 columns between picture and strip stays white up to its last column.
        QCOMPARE(rig.Buffer(x0 + w + 4, 0), kWhite);
        // Wiped in the buffer by ClearProfileStrips, and not drawn again without strips.
        rig.doc.FreeProfiles();
        rig.view->ClearProfileStrips();
        rig.view->RepaintFromBuffer();
        QCOMPARE(rig.Buffer(x0, h + 5), kWhite);
        QCOMPARE(rig.Buffer(x0 + w + 5, 0), kWhite);
    }

    void overlays() {
        ViewRig rig(200, 120);
        COrtaxDoc& doc = rig.doc;
        const int x0 = rig.X0();
        doc.m_ptOrigin = CPoint(50, 60);
        doc.m_ptAxis = CPoint(150, 60);
        doc.m_ptResultOrigin = CPoint(100, 60);
        // The lines are derived from the points, so this must follow the assignments and come
        // before the repaint.
        doc.ComputeAxisLines();
        doc.m_nState = STATE_AXIS;
        rig.view->m_rcRange = CRect(10, 20, 50, 60);
        rig.view->RepaintFromBuffer();
        const QRgb yellow = qRgb(255, 255, 0);
        // The origin marker: a plus of four pixels, the centre left alone.
        QCOMPARE(rig.Buffer(49, 60), yellow);
        QCOMPARE(rig.Buffer(51, 60), yellow);
        QCOMPARE(rig.Buffer(50, 59), yellow);
        QCOMPARE(rig.Buffer(50, 61), yellow);
        // The Y axis passes through the origin vertically, two pixels wide, yellow.
        QCOMPARE(rig.Buffer(50, 10), yellow);
        QCOMPARE(rig.Buffer(50, 100), yellow);
        // The grey cross on the result image: dotted, so look for its colour along the lines.
        int onRow = 0, onColumn = 0;
        // The samples start 20 columns and 10 rows away from the crossing at (100, 60), so neither
        // line is counted for the other. Of 40 dotted pixels at least 15 must be grey.
        for (int i = 0; i < 40; ++i) {
            onRow += rig.Buffer(x0 + 120 + i, 60) == qRgb(100, 100, 100);
            onColumn += rig.Buffer(x0 + 100, 70 + i) == qRgb(100, 100, 100);
        }
        QVERIFY(onRow >= 15);
        QVERIFY(onColumn >= 15);
        // The range frame lies on result columns 10 and 49 and rows 20 and 59.
        const QRgb blue = qRgb(0, 111, 222);
        for (auto [x, y] : {std::pair{10, 20}, {49, 20}, {10, 59}, {49, 59}, {30, 20}, {10, 40}})
            QCOMPARE(rig.Buffer(x0 + x, y), blue);
        // Columns and rows 50 and 60 are the exclusive edges of the range, and (11, 21) is just
        // inside it, so the frame is one pixel thick and does not spill outwards.
        QVERIFY(rig.Buffer(x0 + 50, 40) != blue);
        QVERIFY(rig.Buffer(x0 + 30, 60) != blue);
        QVERIFY(rig.Buffer(x0 + 11, 21) != blue);
    }

    void extremeMarkerLineAndTexts() {
        ViewRig rig(200, 120);
        COrtaxDoc& doc = rig.doc;
        const int x0 = rig.X0(), h = rig.H();
        doc.m_ptOrigin = CPoint(100, 100);
        doc.m_ptAxis = CPoint(180, 100);
        doc.ComputeAxisLines();
        doc.m_nState = STATE_AXIS;
        rig.view->m_ptExtreme = CPoint(150, 80);
        rig.view->ShowExtreme();
        QCOMPARE(QString::fromStdString(doc.m_strExtremePos).trimmed(),
                 QStringLiteral("極点(150, 80)=(45.000 deg, 20.0 px)"));
        rig.view->RepaintFromBuffer();
        const QRgb red = qRgb(255, 0, 0);
        // The circle has a radius of 4 around (150, 80): it crosses the column at rows 76 and 84
        // and leaves the marked pixel itself visible.
        QCOMPARE(rig.Buffer(x0 + 150, 76), red);
        QCOMPARE(rig.Buffer(x0 + 150, 84), red);
        QVERIFY(rig.Buffer(x0 + 150, 80) != red);
        // The line on the original: red dots somewhere along it.
        int reds = 0;
        // The line is slanted, so its red pixels are counted over the whole original instead of
        // being looked up at fixed points.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < rig.W(); ++x)
                reds += rig.Buffer(x, y) == red;
        QVERIFY(reds > 20);
        QVERIFY(Inked(rig.view->m_pMemBitmap, QRect(x0, h + 10, 200, 14)));
        // Removed: the repaint shows neither circle nor line nor texts.
        rig.view->ClearExtreme();
        rig.view->RepaintFromBuffer();
        QVERIFY(rig.Buffer(x0 + 150, 76) != red);
        QVERIFY(!Inked(rig.view->m_pMemBitmap, QRect(x0, h + 10, 200, 34)));
        // Here every pixel is checked, since one leftover dot could be anywhere along the old
        // line.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < rig.W(); ++x)
                QVERIFY(rig.Buffer(x, y) != red);
    }

    void windowShowsTheBufferAfterRepaint() {
        ViewRig rig(120, 90);
        rig.doc.m_ptOrigin = CPoint(30, 40);
        rig.doc.m_nState = STATE_ORIGIN;
        rig.view->UpdateScrollOffset();
        rig.view->RepaintFromBuffer();
        const QImage& b = rig.view->m_pMemBitmap;
        // Nothing is scrolled, so window and buffer share the same origin and can be compared
        // directly.
        QCOMPARE(rig.view->m_screen.copy(0, 0, b.width(), b.height()), b);
    }

    void scrolledWindowShowsThePictureOffset() {
        ViewRig rig(600, 500);
        // The buffer is 610 + 600 + 70 = 1280 wide and 610 high, so a 400 x 300 window has to
        // scroll both ways.
        rig.view->resize(400, 300);
        // Lets the pending resize be handled, so that the scroll bars have their new ranges before
        // they are moved; a value beyond the range would be cut off.
        QCoreApplication::processEvents();
        QVERIFY(rig.view->horizontalScrollBar()->maximum() > 0);
        rig.view->horizontalScrollBar()->setValue(100);
        rig.view->verticalScrollBar()->setValue(50);
        rig.view->UpdateScrollOffset();
        // The offset is the negated scroll position: the value to add to a picture coordinate to
        // get the window coordinate.
        QCOMPARE(rig.view->m_ptBlit, CPoint(-100, -50));
        rig.view->RepaintFromBuffer();
        // Picture point (100, 50) is the window's top left.
        QCOMPARE(rig.Screen(0, 0), rig.Buffer(100, 50));
        QCOMPARE(rig.Screen(10, 20), rig.Buffer(110, 70));
        // The line steps are a hundredth of the picture.
        QCOMPARE(rig.view->horizontalScrollBar()->singleStep(), (rig.X0() + 600 + 70) / 100);
        QCOMPARE(rig.view->verticalScrollBar()->singleStep(), (500 + 110) / 100);
    }

    void printsOnePageToPdf() {
        ViewRig rig(120, 90);
        rig.doc.m_nState = STATE_AXIS;
        const QString pdf = QString::fromStdString(rig.path + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        rig.view->PrintPicture(&printer);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.size() > 1000);
        // The character after "/Page" is part of each pattern so that the "/Type /Pages" node of
        // the page tree is not counted as a page.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                     bytes.count("/Type /Page>") + bytes.count("/Type /Page "),
                 1);
    }

    // Run with QT_SCALE_FACTOR=2 (its own CTest entry): each picture pixel covers a whole
    // block of device pixels, not smoothed into its neighbours.
    void highDpiShowsWholePixels() {
        ViewRig rig(120, 90);
        const qreal dpr = rig.view->viewport()->devicePixelRatioF();
        if (dpr < 1.5) QSKIP("not a high-DPI run");
        rig.doc.m_ptOrigin = CPoint(30, 40);
        rig.doc.m_nState = STATE_ORIGIN;
        rig.view->RepaintFromBuffer();
        const QImage shown = rig.view->viewport()->grab().toImage();
        QCOMPARE(shown.devicePixelRatio(), dpr);
        const int k = int(dpr);
        // Neighbours of strong contrast, where smoothing would show first: the marker's left arm,
        // its centre and its right arm, then a dark and a light pixel of the original.
        for (auto [x, y] : {std::pair{29, 40}, {30, 40}, {0, 0}, {1, 0}, {31, 40}})
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx)
                    QCOMPARE(shown.pixel(x * k + dx, y * k + dy) | 0xFF000000u, rig.Buffer(x, y));
    }

    void dragRectangleUndrawsItself() {
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(qRgb(10, 200, 30));
        const QImage before = img.copy();
        {
            // The inner block ends the painting on img before the whole image is compared.
            CQtDC dc(&img);
            const CRect a(5, 5, 30, 20), b(20, 10, 8, 35);  // b not normalised
            // The frame inverts what lies under it, 10, 200, 30 becoming 245, 55, 225, so drawing
            // the same rectangle again restores it. The null pointer says that there is no earlier
            // rectangle to remove.
            dc.DrawDragRect(a, CSize(1, 1), nullptr, CSize(1, 1));
            QCOMPARE(img.pixel(5, 5), qRgb(255 - 10, 255 - 200, 255 - 30));
            QCOMPARE(img.pixel(29, 19), qRgb(255 - 10, 255 - 200, 255 - 30));
            QCOMPARE(img.pixel(6, 6), qRgb(10, 200, 30));
            // One call takes a away and draws b. The call after it draws b over itself, which
            // leaves nothing; this also has to hold for corners given in reverse order.
            dc.DrawDragRect(b, CSize(1, 1), &a, CSize(1, 1));
            dc.DrawDragRect(b, CSize(1, 1), nullptr, CSize(1, 1));
        }
        QCOMPARE(img, before);
    }
};

QTEST_MAIN(ViewDrawTest)
#include "view_draw_test.moc"
