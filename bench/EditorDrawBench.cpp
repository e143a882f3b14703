// Editor drawing through the view manager's tick on an offscreen context (headless):
// B1, the full redraw of a synthetic skin of 60 controls (redrawAll and one tick) at 1× and
// 2×, and of the product's own skin once its editor has started at 1×; B2, one knob moved (view_setParameter on the parameter bound to it, then a tick that
// merges, snaps and paints its region). Reported in floors beside one full-surface
// source-over pass (bench/SurfaceFloor.h); B2 also as a share of B1 at 1× ("of_full_redraw"),
// both in the thread's CPU time like the floors. B7, the editor's start (initialize) with the
// product's GUI Script: cold, as the first editor of the process (the controls registrar and
// the font list made anew), and warm, beside an editor already open; in CPU milliseconds
// against their budgets (300 cold, 50 warm). BP1 and BP2, the skin of B1 inside a pane that
// paints through its offscreen buffer, kept between frames and not. The start reads and writes its folders in a
// temporary home, never the user's.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/panes/GS_View_Rack.h"
#include "GS_View/GS_CG_Context.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/EngineView.h"
#include "bench/FullRedraw.h"
#include "bench/support/StartFolders.h"
#include "bench/support/SurfaceFloor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

double gs::bench::fullRedrawSeconds = 0;

namespace {

using gs::bench::EngineView;
using gs::bench::StartFolders;

// A view manager drawing into an offscreen context of the skin's size times `scale`.
class OffscreenViewMan : public GS_ViewMan {
public:
    OffscreenViewMan(GS_View_Interface* view, float scale)
        : GS_ViewMan(view, nullptr, nullptr),
          context(std::make_unique<GS_CG_Context>(static_cast<std::int32_t>(1200 * scale),
                                                  static_cast<std::int32_t>(600 * scale)))
    {
        context->setScale(scale);
    }
    GS_Context* getContext() override { return context.get(); }

private:
    std::unique_ptr<GS_CG_Context> context;
};

// How the synthetic skin's root pane paints: straight into the view, or through its offscreen
// buffer, kept between frames or painted anew every frame.
enum class RootPainting { direct, cached, uncached };

// The product engine with a skin of 60 controls: 20 coloured panes, each holding a knob and a
// label; the first knob shows FDN/FB.
struct Editor {
    explicit Editor(float scale, RootPainting painting = RootPainting::direct)
    {
        installEditor();
        engine = gs::bench::makeBenchEngine("VST");
        view = std::make_unique<EngineView>(engine.get());
        viewMan = std::make_unique<OffscreenViewMan>(view.get(), scale);
        viewMan->registerControlTypes();
        GS_Rect all{0, 0, 1200, 600};
        GS_ViewControl* root = viewMan->createControl("Pane", &all);
        viewMan->addControl(root, nullptr);
        root->setColour(viewMan->findColour("grey20"), 0);
        if (painting != RootPainting::direct) root->setProperty("useOffscreen", 0, "YES");
        if (painting == RootPainting::uncached) root->setProperty("keepOffscreenCached", 0, "NO");
        rootPane = root;
        for (int i = 0; i < 20; ++i) {
            GS_Rect cell{static_cast<float>(20 + (i % 5) * 236), static_cast<float>(20 + (i / 5) * 145), 216, 125};
            GS_ViewControl* pane = viewMan->createControl("Pane", &cell);
            root->addChildControl(pane, 0xFFFFFFFFu, false);
            pane->setColour(viewMan->findColour("grey40"), 0);
            pane->setColour(viewMan->findColour("greyA0"), 1);
            GS_Rect knobRect{cell.x + 84, cell.y + 20, 48, 48};
            GS_ViewControl* knob = viewMan->createControl("Knob", &knobRect);
            pane->addChildControl(knob, 0xFFFFFFFFu, false);
            GS_Rect labelRect{cell.x + 20, cell.y + 90, 176, 16};
            GS_ViewControl* label = viewMan->createControl("Label", &labelRect);
            pane->addChildControl(label, 0xFFFFFFFFu, false);
            label->setText("Feedback amount");
            if (i == 0) {
                knob->connectParameter("Knob Value", "FDN", "FB", "percent");
                boundKnob = knob;
            }
        }
        root->setVisible(true, 0xFFFFFFFFu, false);
        root->setEditMode(false);
        viewMan->setGUIScale(scale);
        fb = engine->getParameterIndex("FDN", "FB");
        viewMan->timerTick();  // the first draw and its timing lines
    }
    ~Editor()
    {
        viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<EngineView> view;
    std::unique_ptr<OffscreenViewMan> viewMan;
    GS_ViewControl* boundKnob = nullptr;
    GS_ViewControl* rootPane = nullptr;
    std::int32_t fb = -1;
};

// Seconds per full redraw.
double fullRedraw(benchmark::State& state, float scale)
{
    Editor editor(scale);
    return gs::bench::runAgainstFloor(state, [&] {
        editor.viewMan->redrawAll();
        editor.viewMan->timerTick();
    });
}

void BM_B1_FullRedraw60Controls_1x(benchmark::State& state) { gs::bench::fullRedrawSeconds = fullRedraw(state, 1.0f); }
BENCHMARK(BM_B1_FullRedraw60Controls_1x)->Unit(benchmark::kMillisecond);

void BM_B1_FullRedraw60Controls_2x(benchmark::State& state) { fullRedraw(state, 2.0f); }
BENCHMARK(BM_B1_FullRedraw60Controls_2x)->Unit(benchmark::kMillisecond);

void BM_B2_OneKnobMoved(benchmark::State& state)
{
    Editor editor(1.0f);
    int i = 0;
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        const float value = static_cast<float>(++i % 100);
        editor.view->view_setParameter(editor.fb, &value);
        editor.viewMan->timerTick();
    });
    if (perCall > 0 && gs::bench::fullRedrawSeconds > 0)
        state.counters["of_full_redraw"] = perCall / gs::bench::fullRedrawSeconds;
}
BENCHMARK(BM_B2_OneKnobMoved)->Unit(benchmark::kMillisecond);

// BP2 and BP1: the same skin inside a root pane that paints through its offscreen buffer; a
// steady frame is the pane invalidated and a tick. Without keeping the buffer (BP2) every
// frame paints the 60 controls into it and composites it; kept (BP1), a frame is the composite
// alone: at most 1.5 floors and a quarter of BP2 ("of_uncached"). That no child is painted
// again is checked by the pane's tests, not here.
double uncachedFrameSeconds = 0;

double steadyFrame(benchmark::State& state, RootPainting painting)
{
    Editor editor(1.0f, painting);
    return gs::bench::runAgainstFloor(state, [&] {
        editor.rootPane->invalidate();
        editor.viewMan->timerTick();
    });
}

void BM_BP2_UncachedOffscreenPane(benchmark::State& state)
{
    uncachedFrameSeconds = steadyFrame(state, RootPainting::uncached);
}
BENCHMARK(BM_BP2_UncachedOffscreenPane)->Unit(benchmark::kMillisecond);

void BM_BP1_CachedOffscreenPane(benchmark::State& state)
{
    const double perCall = steadyFrame(state, RootPainting::cached);
    if (perCall > 0 && uncachedFrameSeconds > 0) state.counters["of_uncached"] = perCall / uncachedFrameSeconds;
}
BENCHMARK(BM_BP1_CachedOffscreenPane)->Unit(benchmark::kMillisecond);

// BR1: one layout step of a rack with 32 units (panes 40 high in a rack 300 high, so that the
// stack overflows and the units below the view are hidden), settled: what every tick costs a
// visible rack at rest. Budget 0.02 floors.
void BM_BR1_RackLayoutStep32Units(benchmark::State& state)
{
    Editor editor(1.0f);
    GS_Rect rackBounds{900, 20, 200, 300};
    auto* rack = dynamic_cast<GS_View_Rack*>(editor.viewMan->createControl("Rack", &rackBounds));
    editor.rootPane->addChildControl(rack, 0xFFFFFFFFu, false);
    for (int i = 0; i < GS_View_Rack::kMaxUnits; ++i) {
        GS_Rect unitBounds{0, 0, 188, 40};
        GS_ViewControl* unit = editor.viewMan->createControl("Pane", &unitBounds);
        rack->addChildControl(unit, 0xFFFFFFFFu, true);
    }
    rack->setVisible(true, 0xFFFFFFFFu, false);
    for (int settle = 0; settle < 200; ++settle) rack->layoutUnits();
    gs::bench::runAgainstFloor(state, [&] { rack->layoutUnits(); }, 64);
}
BENCHMARK(BM_BR1_RackLayoutStep32Units)->Unit(benchmark::kMicrosecond);

// --- B7: the editor's start ----------------------------------------------------------------------

// The product engine and its editor interface, without a view manager.
struct StartRig {
    StartRig()
    {
        installEditor();
        engine = gs::bench::makeBenchEngine("VST");
    }
    // A view manager as the bridge makes it, started; over an interface of its own.
    std::unique_ptr<OffscreenViewMan> open(std::unique_ptr<EngineView>& view, const StartFolders& folders)
    {
        view = std::make_unique<EngineView>(engine.get());
        auto viewMan = std::make_unique<OffscreenViewMan>(view.get(), 1.0f);
        viewMan->setProcessDescription(*engine->getProcessDescription());
        viewMan->setPath(3, folders.scripts);
        GS_Rect rect{0, 0, 1200, 600};
        viewMan->initialize(&rect);
        return viewMan;
    }
    static void close(std::unique_ptr<OffscreenViewMan>& viewMan)
    {
        viewMan->beforeDelete();
        viewMan.reset();
    }
    std::unique_ptr<Quorivane_AudioMan> engine;
};

// Opens and closes a further editor per iteration; the thread's CPU time of the openings is
// reported beside the budget.
void measureStarts(benchmark::State& state, StartRig& rig, const StartFolders& folders, double budgetMs)
{
    double total = 0;
    for (auto _ : state) {
        std::unique_ptr<EngineView> view;
        const double start = gs::bench::threadSeconds();
        std::unique_ptr<OffscreenViewMan> viewMan = rig.open(view, folders);
        total += gs::bench::threadSeconds() - start;
        state.PauseTiming();
        StartRig::close(viewMan);
        state.ResumeTiming();
    }
    if (state.iterations() > 0) state.counters["cpu_ms"] = total / static_cast<double>(state.iterations()) * 1000;
    state.counters["budget_ms"] = budgetMs;
}

// The only editor of the process: its teardown deletes the registrar and the font list again.
void BM_B7_EditorStartCold(benchmark::State& state)
{
    StartFolders folders;
    StartRig rig;
    measureStarts(state, rig, folders, 300);
}
BENCHMARK(BM_B7_EditorStartCold)->Unit(benchmark::kMillisecond)->Iterations(10);

// Beside an editor that stays open.
void BM_B7_EditorStartWarm(benchmark::State& state)
{
    StartFolders folders;
    StartRig rig;
    std::unique_ptr<EngineView> firstView;
    std::unique_ptr<OffscreenViewMan> first = rig.open(firstView, folders);
    measureStarts(state, rig, folders, 50);
    StartRig::close(first);
}
BENCHMARK(BM_B7_EditorStartWarm)->Unit(benchmark::kMillisecond)->Iterations(30);

// B1 on the product's own skin at 1x: the started editor redrawn whole, in floors.
void BM_B1_FullRedrawProductSkin_1x(benchmark::State& state)
{
    StartFolders folders;
    StartRig rig;
    std::unique_ptr<EngineView> view;
    std::unique_ptr<OffscreenViewMan> viewMan = rig.open(view, folders);
    gs::bench::runAgainstFloor(state, [&] {
        viewMan->redrawAll();
        viewMan->timerTick();
    });
    StartRig::close(viewMan);
}
BENCHMARK(BM_B1_FullRedrawProductSkin_1x)->Unit(benchmark::kMillisecond);

}  // namespace
