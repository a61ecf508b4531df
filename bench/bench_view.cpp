// The view's refresh after an interaction, on large originals: the picture painted into the
// off-screen buffer and copied onto the window (RepaintFromBuffer), and the window drawn afresh
// as after scrolling. Argument: the original's side in pixels (8-bit grey).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>

#include "document/ortax_doc.h"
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
