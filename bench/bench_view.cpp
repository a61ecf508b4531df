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
    explicit Rig(int side) {
        std::vector<PALETTEENTRY> e(256);
        for (int i = 0; i < 256; ++i)
            e[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        CPalette pal(e);
        CDibPtr dib = CDib::CreateDib({side, side}, 8, &pal);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                dib->SetPixelDirect({x, y}, (x * 7 + y * 3) & 255);
        path = dir.filePath(QStringLiteral("big.bmp")).toStdString();
        dib->Save(path.c_str());
        doc.OnOpenDocument(path);
        doc.m_ptOrigin = CPoint(side / 2, side / 2);
        doc.m_ptAxis = CPoint(side - 1, side / 2);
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
