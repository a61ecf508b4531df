// The view's refresh after an interaction, on large originals: the picture painted into the
// off-screen buffer and copied onto the window (RepaintFromBuffer), and the window drawn afresh
// as after scrolling. Argument: the original's side in pixels (8-bit grey).
//
// Then what a photo user does on a 4000 x 3000 picture: the cursor's read-out, a pan step, and
// the transform and the line finder through the window's commands beside the headless ones
// ortax-cli runs. ORTAX_BENCH_PHOTO names a picture to use for the last two (a JPEG photo, say);
// without it a 24-bit picture of lines and noise is made.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <random>

#include "document/doc_job_host.h"
#include "document/ortax_doc.h"
#include "import/picture_import.h"
#include "view/ortax_view.h"

namespace {

struct Rig {
    explicit Rig(int side) : Rig(side, side) {}
    Rig(int width, int height) {
        const int side = width;
        std::vector<PALETTEENTRY> e(256);
        for (int i = 0; i < 256; ++i)
            e[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        CPalette pal(e);
        CDibPtr dib = CDib::CreateDib({width, height}, 8, &pal);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                dib->SetPixelDirect({x, y}, (x * 7 + y * 3) & 255);
        path = dir.filePath(QStringLiteral("big.bmp")).toStdString();
        dib->Save(path.c_str());
        doc.OnOpenDocument(path);
        doc.m_ptOrigin = CPoint(side / 2, height / 2);
        doc.m_ptAxis = CPoint(side - 1, height / 2);
        doc.ComputeAxisLines();
        doc.m_nState = STATE_AXIS;
        view = std::make_unique<COrtaxView>(&doc);
        view->resize(1600, 1000);
        view->OnInitialUpdate();
    }
    QTemporaryDir dir;
    std::string path;
    COrtaxDoc doc;
    std::unique_ptr<COrtaxView> view;
};

void BM_RepaintFromBuffer(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rig.view->UpdateScrollOffset();
        rig.view->RepaintFromBuffer();
        benchmark::DoNotOptimize(rig.view->m_screen.constBits());
    }
}
BENCHMARK(BM_RepaintFromBuffer)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_WindowRedrawOnScroll(benchmark::State& state) {
    Rig rig(static_cast<int>(state.range(0)));
    int v = 0;
    for (auto _ : state) {
        // Alternate between two positions so that every step really scrolls.
        rig.view->horizontalScrollBar()->setValue(v ^= 40);
        benchmark::DoNotOptimize(rig.view->m_screen.constBits());
    }
}
BENCHMARK(BM_WindowRedrawOnScroll)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 photo fitted into the window: the refresh after a click (the 1:1 picture
// painted, the reduced window composed from the images' kept colours) and one zoom step.
void BM_RepaintFitted4000x3000(benchmark::State& state) {
    Rig rig(4000, 3000);
    rig.view->ZoomFit();
    for (auto _ : state) {
        rig.view->UpdateScrollOffset();
        rig.view->RepaintFromBuffer();
        benchmark::DoNotOptimize(rig.view->m_screen.constBits());
    }
    state.counters["zoom"] = rig.view->Zoom();
}
BENCHMARK(BM_RepaintFitted4000x3000)->Unit(benchmark::kMillisecond);

// Steps in and out from dStart, one step per iteration.
void ZoomBackAndForth(benchmark::State& state, double dStart) {
    Rig rig(4000, 3000);
    rig.view->SetZoom(dStart);
    bool in = true;
    for (auto _ : state) {
        if (in)
            rig.view->ZoomIn();
        else
            rig.view->ZoomOut();
        in = !in;
        benchmark::DoNotOptimize(rig.view->m_screen.constBits());
    }
}

void BM_ZoomStep4000x3000(benchmark::State& state) {
    // Between 1/4 and 1/2: every step scales both images anew.
    ZoomBackAndForth(state, 0.25);
}
BENCHMARK(BM_ZoomStep4000x3000)->Unit(benchmark::kMillisecond);

void BM_ZoomStepEnlarged4000x3000(benchmark::State& state) {
    // Between 4 and 8: only the part shown is drawn.
    ZoomBackAndForth(state, 4.0);
}
BENCHMARK(BM_ZoomStepEnlarged4000x3000)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 photo or its stand-in, opened in a shown view with the automatic points.
struct PhotoRig {
    PhotoRig() {
        const QByteArray photo = qgetenv("ORTAX_BENCH_PHOTO");
        if (!photo.isEmpty()) {
            path = photo.toStdString();
        } else {
            CDibPtr dib = CDib::CreateDib({4000, 3000}, 24, nullptr);
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> noise(-12, 12);
            for (int y = 0; y < 3000; ++y)
                for (int x = 0; x < 4000; ++x) {
                    const bool line = (x + 2 * y) % 700 < 3 || (3 * x - y) % 900 < 3;
                    const int g = std::clamp((line ? 40 : 200) + noise(rng), 0, 255);
                    dib->SetPixelColorDirect({x, y}, RGB(g, g * 9 / 10, g * 8 / 10));
                }
            path = dir.filePath(QStringLiteral("photo.bmp")).toStdString();
            dib->Save(path.c_str());
        }
        InstallPictureImport();
        doc.m_bAutoAxis = 1;
        doc.OnOpenDocument(path);
        view = std::make_unique<COrtaxView>(&doc);
        doc.m_onUpdateViews = [this] { view->OnUpdate(); };
        view->resize(1600, 1000);
        view->show();
        view->OnInitialUpdate();
        QObject::connect(view.get(), &COrtaxView::cursorChanged, &label, &QLabel::setText);
    }
    void Move(QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)),
                      Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &e);
    }
    QTemporaryDir dir;
    std::string path;
    COrtaxDoc doc;
    std::unique_ptr<COrtaxView> view;
    QLabel label;  // where the status bar shows the read-out
};

double ZoomOf(PhotoRig& rig, int nCase) {
    if (nCase == 0) {
        rig.view->ZoomFit();
        return rig.view->Zoom();
    }
    return nCase == 1 ? 1.0 : 8.0;
}

// The cursor moving over the original and the result: its text made and shown, nothing drawn.
void BM_CursorReadout4000x3000(benchmark::State& state) {
    PhotoRig rig;
    rig.view->OnTransform();
    rig.view->SetZoom(ZoomOf(rig, static_cast<int>(state.range(0))));
    // Over the original and over the result, where the window shows them.
    const CViewMapping map = rig.view->Mapping();
    const CPoint a = map.PictureToClient(CPoint(rig.view->Layout().W() / 2, 1500));
    const CPoint b = map.PictureToClient(CPoint(rig.view->Layout().X0() + 1000, 1000));
    rig.view->horizontalScrollBar()->setValue(0);
    int i = 0;
    for (auto _ : state) {
        const bool onResult = (++i & 1) != 0;
        const QPoint at =
            onResult && b.x < rig.view->viewport()->width()
                ? QPoint(b.x, b.y)
                : QPoint(std::max(0, std::min(a.x, 800)), std::max(0, std::min(a.y, 600)));
        rig.Move(at + QPoint(i & 6, i & 3));
        benchmark::DoNotOptimize(rig.label.text().size());
    }
    state.counters["zoom"] = rig.view->Zoom();
}
BENCHMARK(BM_CursorReadout4000x3000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One step of a pan by the middle button: the scroll position moves and the window is drawn.
void BM_PanStep4000x3000(benchmark::State& state) {
    PhotoRig rig;
    rig.view->OnTransform();
    rig.view->SetZoom(ZoomOf(rig, static_cast<int>(state.range(0))));
    rig.view->horizontalScrollBar()->setValue(rig.view->horizontalScrollBar()->maximum() / 2);
    const QPoint start(600, 400);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(start), Qt::MiddleButton,
                      Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(rig.view->viewport(), &press);
    int i = 0;
    for (auto _ : state) {
        ++i;
        rig.Move(start + QPoint((i & 1) ? 40 : -40, (i & 2) ? 20 : -20), Qt::MiddleButton);
        benchmark::DoNotOptimize(rig.view->m_screen.constBits());
    }
    state.counters["zoom"] = rig.view->Zoom();
}
BENCHMARK(BM_PanStep4000x3000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The transform through the window's command (progress dialog, its worker, the repaints and
// the capture around the job) and through the hooks ortax-cli uses, on the same document.
void BM_TransformWindow(benchmark::State& state) {
    PhotoRig rig;
    rig.view->m_nThreads = static_cast<int>(state.range(0));
    for (auto _ : state)
        rig.view->OnTransform();
}
BENCHMARK(BM_TransformWindow)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TransformHeadless(benchmark::State& state) {
    PhotoRig rig;
    BatchCommandHost headless(&rig.doc);
    headless.m_nThreads = static_cast<int>(state.range(0));
    for (auto _ : state)
        headless.OnTransform();
}
BENCHMARK(BM_TransformHeadless)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_FindLinesWindow(benchmark::State& state) {
    PhotoRig rig;
    for (auto _ : state)
        rig.view->OnFindLines();
    state.counters["lines"] = static_cast<double>(rig.doc.m_foundLines.size());
}
BENCHMARK(BM_FindLinesWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FindLinesHeadless(benchmark::State& state) {
    PhotoRig rig;
    BatchCommandHost headless(&rig.doc);
    for (auto _ : state)
        headless.OnFindLines();
    state.counters["lines"] = static_cast<double>(rig.doc.m_foundLines.size());
}
BENCHMARK(BM_FindLinesHeadless)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
