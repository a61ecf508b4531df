// Takes the README's picture of the program: starts the real main window on a BMP file, places
// the origin and the axis point with mouse events, runs the transform through its command (progress
// dialog included), drags a range, finds its extreme point, and saves a grab of the screen area the
// window covers. Run it under an X server, e.g.
//   xvfb-run -a -s "-screen 0 1100x560x24" window-screenshot samples/lines.bmp docs/screenshot.png
// With "lines" after the language it runs the line finder instead of the range and the extreme
// search, and chooses the second line of the list in its panel. With "photo" it does what a
// photo user does after the transform: a right click on the result, the origin moved (so the
// read-out says it shows the result's own frame), a measuring line drawn with Shift, and the
// cursor resting on the original; optional WxH after it sizes the window.
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/found_lines_panel.h"
#include "app/main_frame.h"
#include "app/ortax_app.h"
#include "document/ortax_doc.h"
#include "view/command_ids.h"
#include "view/ortax_view.h"

namespace {

void Click(QWidget* w, Qt::MouseButton b, QPoint at) {
    QTest::mouseClick(w, b, Qt::NoModifier, at);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 6) {
        std::fprintf(stderr,
                     "usage: window-screenshot IMAGE.bmp OUT.png [ja|en] [lines|photo [WxH]]\n");
        return 2;
    }
    QApplication qapp(argc, argv);
    COrtaxApp app;
    const QString lang = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("ja");
    const bool bLines = argc >= 5 && QString::fromLocal8Bit(argv[4]) == QStringLiteral("lines");
    const bool bPhoto = argc >= 5 && QString::fromLocal8Bit(argv[4]) == QStringLiteral("photo");
    QSize wanted(1080, 540);
    if (argc == 6) {
        const QStringList wh = QString::fromLocal8Bit(argv[5]).split(QLatin1Char('x'));
        if (wh.size() == 2) wanted = QSize(wh[0].toInt(), wh[1].toInt());
    }
    if (!app.InitInstance({QString::fromLocal8Bit(argv[1]), QStringLiteral("--lang"), lang}))
        return 1;
    CMainFrame* frame = app.GetMainFrame();
    COrtaxView* view = app.GetView();
    const QSize screen = frame->screen()->availableGeometry().size();
    frame->resize(std::min(wanted.width(), screen.width() - 20),
                  std::min(wanted.height(), screen.height() - 20));
    frame->move(10, 10);
    if (!QTest::qWaitForWindowExposed(frame)) return 1;
    QTest::qWait(300);

    // A picture larger than the window opens fitted: points go through the view's mapping.
    view->ChooseInitialZoom();
    QWidget* vp = view->viewport();
    const CPictureLayout lay = view->Layout();
    const auto at = [view](int px, int py) {
        const CPoint c = view->Mapping().PictureToClient(CPoint(px, py));
        return QPoint(c.x, c.y);
    };
    const int w = lay.W(), h = lay.H(), x0 = lay.X0();
    Click(vp, Qt::LeftButton, at(w * 2 / 5, h * 3 / 5));
    Click(vp, Qt::RightButton, at(w * 4 / 5, h * 3 / 5 - h / 20));
    frame->OnCmdMsg(ID_TRANSFORM);
    if (bPhoto) {
        view->ZoomFit();
        Click(vp, Qt::RightButton, at(x0 + w / 3, h / 3));
        Click(vp, Qt::LeftButton, at(w / 3, h / 2));
        Click(vp, Qt::RightButton, at(x0 + w / 3, h / 3));
        const auto move = [vp](QPoint to, Qt::MouseButtons held, Qt::KeyboardModifiers mods) {
            QMouseEvent e(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, held, mods);
            QApplication::sendEvent(vp, &e);
        };
        QTest::mousePress(vp, Qt::LeftButton, Qt::ShiftModifier, at(w / 10, h * 9 / 10));
        move(at(w / 2, h * 7 / 10), Qt::LeftButton, Qt::ShiftModifier);
        move(at(w * 8 / 10, h / 2), Qt::LeftButton, Qt::ShiftModifier);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::ShiftModifier, at(w * 8 / 10, h / 2));
        move(at(w / 4, h / 4), Qt::NoButton, Qt::NoModifier);
    } else if (bLines) {
        frame->OnCmdMsg(ID_FIND_LINES);
        QTableWidget* pTable = frame->LinesPanel()->Table();
        if (pTable->rowCount() > 1) {
            pTable->setFocus();
            pTable->selectRow(1);
        }
    } else {
        QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at(x0 + w / 6, h / 12));
        QMouseEvent move(QEvent::MouseMove, at(x0 + w * 3 / 8, h * 5 / 12),
                         vp->mapToGlobal(QPoint()), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at(x0 + w * 3 / 8, h * 5 / 12));
        frame->OnCmdMsg(ID_EXTREME);
    }
    QTest::qWait(500);

    const QRect area = frame->frameGeometry();
    const QPixmap shot =
        frame->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (!shot.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "window-screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
