// The preferences pane over the product engine and the view manager's own preference store.
//
// - One draw of the shown pane (the product script's three headers and about twenty rows, the
//   base latency hint's row among them) into a 1200 × 600 context, in floors. It must stay a
//   small part of one full-surface pass: the pane is drawn whole when a value changes.
// - Showing the pane: the rows rebuilt from the store, sorted under their headers.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/tables/GS_View_PreferencesMenu.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/EngineView.h"
#include "bench/support/SurfaceFloor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using gs::bench::EngineView;

struct PreferencesPaneRig {
    PreferencesPaneRig()
    {
        installEditor();
        engine = gs::bench::makeBenchEngine("VST");
        view = std::make_unique<EngineView>(engine.get());
        viewMan = std::make_unique<GS_ViewMan>(view.get(), nullptr, nullptr);
        viewMan->registerControlTypes();
        GS_ProcessDescription description{};
        std::strcpy(description.manufacturer, "nolt");
        std::strcpy(description.main, "PreferencesBench");
        std::strcpy(description.sub, "PreferencesBench");
        viewMan->setProcessDescription(description);
        viewMan->acquireInstanceRecord();
        viewMan->setupPreferences();
        GS_Rect at{16, 16, 541, 448};
        pane = dynamic_cast<GS_View_PreferencesMenu*>(viewMan->createControl("PreferencesMenu", &at));
        pane->setEditMode(false);
        // The product script's records that decide what is drawn.
        const char* records[][2] = {
            {"FontSize", "12"},
            {"headerWidth", "520"},
            {"propertyNameWidth", "260"},
            {"valueWidth", "200"},
            {"rowHeightFactor", "1.6"},
            {"AddToGroup", "AudioPrefs->Audio"},
            {"AddToGroup", "AllViews->Display"},
            {"AddToGroup", "All->Display"},
            {"AddToGroup", "PresetBrowser->Presets"},
            {"PreferenceDisplayName", "BaseLatencyBuffer16->Base Latency"},
            {"ValueDisplayName", "BaseLatencyBuffer16:YES->16 samples"},
            {"ValueDisplayName", "All:YES->on"},
            {"ValueDisplayName", "All:NO->off"},
            {"AddToGroupIgnoreList", "Font"},
        };
        for (const auto& r : records) pane->setProperty(r[0], 0, r[1]);
        pane->setVisible(true, GS_ViewControl::kAllLayers, false);
    }
    ~PreferencesPaneRig()
    {
        delete pane;
        viewMan->releaseInstanceRecord();
        viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<EngineView> view;
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_View_PreferencesMenu* pane = nullptr;
};

std::int32_t shownRows(const GS_View_PreferencesMenu& pane)
{
    std::size_t n = 0;
    for (const auto& group : pane.getDisplayGroups()) n += group->rows.size();
    return static_cast<std::int32_t>(n);
}

void BM_PreferencesPaneDraw(benchmark::State& state)
{
    PreferencesPaneRig bench;
    GS_PixelContext context;
    context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    bench.pane->draw(&context);
    gs::bench::runAgainstFloor(state, [&] {
        bench.pane->draw(&context);
        benchmark::DoNotOptimize(context.getBuffer());
    });
    state.counters["rows"] = shownRows(*bench.pane);
}
BENCHMARK(BM_PreferencesPaneDraw)->Unit(benchmark::kMillisecond);

void BM_PreferencesPaneShow(benchmark::State& state)
{
    PreferencesPaneRig bench;
    gs::bench::runAgainstFloor(state, [&] { bench.pane->rebuildRows(); });
    state.counters["rows"] = shownRows(*bench.pane);
}
BENCHMARK(BM_PreferencesPaneShow)->Unit(benchmark::kMicrosecond);

}  // namespace
