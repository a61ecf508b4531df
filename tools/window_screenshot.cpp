// Takes the README's picture of the program: starts the real main window on a BMP file, places
// the origin and the axis point with mouse events, runs the transform through its command (progress
// dialog included), drags a range, finds its extreme point, and saves a grab of the screen area the
// window covers. Run it under an X server, e.g.
//   xvfb-run -a -s "-screen 0 1100x560x24" window-screenshot samples/lines.bmp docs/screenshot.png
#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/main_frame.h"
#include "app/ortax_app.h"
#include "document/ortax_doc.h"
#include "platform/command_ids.h"
#include "view/ortax_view.h"

namespace {

void Click(QWidget* w, Qt::MouseButton b, QPoint at) {
    QTest::mouseClick(w, b, Qt::NoModifier, at);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: window-screenshot IMAGE.bmp OUT.png [ja|en]\n");
        return 2;
    }
    QApplication qapp(argc, argv);
    COrtaxApp app;
    const QString lang = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("ja");
    if (!app.InitInstance({QString::fromLocal8Bit(argv[1]), QStringLiteral("--lang"), lang}))
        return 1;
    CMainFrame* frame = app.GetMainFrame();
    COrtaxView* view = app.GetView();
    frame->resize(1080, 540);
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
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, at(x0 + w / 6, h / 12));
    QMouseEvent move(QEvent::MouseMove, at(x0 + w * 3 / 8, h * 5 / 12), vp->mapToGlobal(QPoint()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, at(x0 + w * 3 / 8, h * 5 / 12));
    frame->OnCmdMsg(ID_EXTREME);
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
