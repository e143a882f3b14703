// Editor drawing through the host view, the way a host shows the editor: the view manager's
// tick turns dirty rectangles into invalidations of the host view, and the window's display
// pass paints them through the view into the window's surface. Each row is one tick plus the
// window's displayIfNeeded, reported in floors beside one full-surface source-over pass
// (bench/SurfaceFloor.h):
// - one 48 × 48 region of the fallback screen (the editor without its GUI Script);
// - the fallback screen repainted whole;
// - the product's skin repainted whole at backing scale 1 and 2, its decor taken from the main
//   pane's kept buffer, and at scale 1 with that buffer painted anew every frame (the whole
//   repaint without a cache);
// - one knob following the host on the product's skin (the host's parameter change, the
//   tick, the paint of its region), also as a share of the whole repaint at scale 1
//   ("of_full_redraw") and of the whole repaint without a cache ("of_uncached_redraw"), which
//   it is to stay under 5 % of;
// - one knob moved from the editor: the same, and the information display at the bottom of
//   the editor showing the new value, so that the window paints the box around both regions
//   as the desktop does (also "of_full_redraw");
// - the product's skin with nothing changing: one tick and display pass with nothing to do, and
//   what that costs per second at the default 30 frames per second ("cpu_ms_per_s").
// The small rows are timed in batches of kSmallBatch calls, so that reading the clock does
// not count.

#include "GS_View/GS_ViewControl.h"
#include "bench/support/HostedEditor.h"
#include "bench/support/SurfaceFloor.h"

#include <benchmark/benchmark.h>

namespace {

using gs::bench::HostedEditor;

constexpr int kSmallBatch = 16;

void BM_Host_TickAndRegion48(benchmark::State& state)
{
    HostedEditor editor(1.0, false);
    const GS_Rect region{100, 320, 48, 48};
    gs::bench::runAgainstFloor(
        state,
        [&] {
            editor.viewMan->invalidateRect(&region);
            editor.frame();
        },
        kSmallBatch);
}
BENCHMARK(BM_Host_TickAndRegion48)->Unit(benchmark::kMillisecond);

void BM_Host_FullRepaintFallback(benchmark::State& state)
{
    HostedEditor editor(1.0, false);
    gs::bench::runAgainstFloor(state, [&] {
        editor.viewMan->redrawAll();
        editor.frame();
    });
}
BENCHMARK(BM_Host_FullRepaintFallback)->Unit(benchmark::kMillisecond);

double productRedrawSeconds = 0;
double uncachedProductRedrawSeconds = 0;

double productRedraw(benchmark::State& state, double backingScale, bool keepCache = true)
{
    HostedEditor editor(backingScale, true);
    if (!keepCache) editor.viewMan->getEditRootControl()->firstChildControl()->setProperty("keepOffscreenCached", 0, "NO");
    return gs::bench::runAgainstFloor(state, [&] {
        editor.viewMan->redrawAll();
        editor.frame();
    });
}

void BM_Host_FullRedrawProductSkin_1x(benchmark::State& state) { productRedrawSeconds = productRedraw(state, 1.0); }
BENCHMARK(BM_Host_FullRedrawProductSkin_1x)->Unit(benchmark::kMillisecond);

void BM_Host_FullRedrawProductSkin_2x(benchmark::State& state) { productRedraw(state, 2.0); }
BENCHMARK(BM_Host_FullRedrawProductSkin_2x)->Unit(benchmark::kMillisecond);

// The main pane (the first control of the product's script) painting its decor anew each frame.
void BM_Host_FullRedrawProductSkinUncached_1x(benchmark::State& state)
{
    uncachedProductRedrawSeconds = productRedraw(state, 1.0, false);
}
BENCHMARK(BM_Host_FullRedrawProductSkinUncached_1x)->Unit(benchmark::kMillisecond);

// The FB knob set to a new value per call through `change` (editor, value), then one frame;
// also as a share of the whole repaint at scale 1, with and without the main pane's cache.
template <typename Change>
void knobRow(benchmark::State& state, Change change)
{
    HostedEditor editor(1.0, true);
    editor.settle();
    int i = 0;
    const double perCall = gs::bench::runAgainstFloor(
        state,
        [&] {
            const float value = static_cast<float>(++i % 100);
            change(editor, value);
            editor.frame();
        },
        kSmallBatch);
    if (perCall > 0 && productRedrawSeconds > 0) state.counters["of_full_redraw"] = perCall / productRedrawSeconds;
    if (perCall > 0 && uncachedProductRedrawSeconds > 0)
        state.counters["of_uncached_redraw"] = perCall / uncachedProductRedrawSeconds;
}

void BM_Host_KnobFollowsHost(benchmark::State& state)
{
    knobRow(state, [](HostedEditor& editor, float value) { editor.editorInterface->extern_setParameter(editor.fb, &value, 0); });
}
BENCHMARK(BM_Host_KnobFollowsHost)->Unit(benchmark::kMillisecond);

void BM_Host_OneKnobMoved(benchmark::State& state)
{
    knobRow(state, [](HostedEditor& editor, float value) { editor.editorInterface->view_setParameter(editor.fb, &value); });
}
BENCHMARK(BM_Host_OneKnobMoved)->Unit(benchmark::kMillisecond);

constexpr double kDefaultFramesPerSecond = 30;

void BM_Host_IdleFrame(benchmark::State& state)
{
    HostedEditor editor(1.0, true);
    editor.settle();
    const double perCall = gs::bench::runAgainstFloor(state, [&] { editor.frame(); }, kSmallBatch);
    state.counters["cpu_ms_per_s"] = perCall * kDefaultFramesPerSecond * 1000;
}
BENCHMARK(BM_Host_IdleFrame)->Unit(benchmark::kMillisecond);

}  // namespace
