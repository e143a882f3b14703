// Graphic filters, lights and shaded primitives, each over a pane's offscreen buffer
// (bench/SurfaceFloor.h). The budgets are CPU milliseconds of one core; the floor is about
// 0.25 ms on this build, so they read as floors at about four per millisecond:
//   BF1 noise, first paint (the field computed): 1200 × 600 at most 45 ms, 400 × 200 at most 6;
//   BF2 noise repainted with its field kept, 1200 × 600: at most 3 ms;
//   BF3 bump shading, 1200 × 600: at most 60 ms;
//   BF4 shadow with highlight and shade, 400 × 200: at most 5 ms;
//   BF5 standard filter with every step (blur 10), 400 × 200: at most 10 ms;
//   BF6 a shaded scene of four primitives and two soft lights, 400 × 200: at most 40 ms;
//   BF7 one knob moved inside a 400 × 200 pane that a standard filter reworks, against the same
//   pane without it ("of_unfiltered"): a filter reworks the whole buffer whenever the region
//   it paints meets it, so a small change costs the whole pane.
// The log goes where scripts/demo.sh sends it; the filters' per-paint lines are counted there.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A pane of `w` × `h` with an offscreen buffer that it paints its children into on every
// frame, over a plain view manager.
struct FilteredPane {
    FilteredPane(int w, int h) : width(static_cast<float>(w)), height(static_cast<float>(h))
    {
        installEditor();
        viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
        viewMan->registerControlTypes();
        GS_Rect all{0, 0, width, height};
        pane = viewMan->createControl("Pane", &all);
        viewMan->addControl(pane, nullptr);
        pane->setProperty("useOffscreen", 0, "YES");
        pane->setProperty("keepOffscreenCached", 0, "NO");
        target.setSize(w, h);
    }
    ~FilteredPane()
    {
        viewMan->beforeDelete();
        viewMan.reset();
    }
    // A child of `type` over the whole pane with `settings` (name, value).
    GS_ViewControl* add(const char* type, const std::vector<std::pair<const char*, const char*>>& settings = {},
                        GS_Rect at = {0, 0, 0, 0})
    {
        if (at.width == 0) at = {0, 0, width, height};
        GS_ViewControl* child = viewMan->createControl(type, &at);
        pane->addChildControl(child, 0xFFFFFFFFu, false);
        for (const auto& [name, value] : settings) child->setProperty(name, 0, value);
        return child;
    }
    void show()
    {
        pane->setVisible(true, 0xFFFFFFFFu, false);
        pane->setEditMode(false);
        frame();
    }
    void frame(GS_Rect region = {0, 0, 0, 0})
    {
        if (region.width == 0) region = {0, 0, width, height};
        pane->paint(&target, region, true, true, false);
        benchmark::DoNotOptimize(target.getBuffer());
    }
    GS_Context* buffer() { return pane->getOffscreenContext(); }

    float width, height;
    gs::test::TestViewInterface view{nullptr};
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_ViewControl* pane = nullptr;
    GS_PixelContext target;
};

// A filter's own paint over the pane's buffer, the buffer holding a shape from the first frame.
void filterOnly(benchmark::State& state, FilteredPane& scene, GS_ViewControl* filter)
{
    scene.show();
    const GS_Rect all{0, 0, scene.width, scene.height};
    gs::bench::runAgainstFloor(state, [&] { filter->paint(scene.buffer(), all, true, false, false); });
}

void noiseFirstPaint(benchmark::State& state, int w, int h)
{
    FilteredPane scene(w, h);
    scene.add("Knob");
    GS_ViewControl* noise = scene.add("PNoise");
    scene.show();
    const GS_Rect all{0, 0, scene.width, scene.height};
    int i = 0;
    // A setting that changes every call makes every paint compute the field anew.
    gs::bench::runAgainstFloor(state, [&] {
        noise->setProperty("zoomX", 0, ++i % 2 == 0 ? "1.0" : "1.01");
        noise->paint(scene.buffer(), all, true, false, false);
    });
}

void BM_BF1_NoiseFirstPaint_1200x600(benchmark::State& state) { noiseFirstPaint(state, 1200, 600); }
BENCHMARK(BM_BF1_NoiseFirstPaint_1200x600)->Unit(benchmark::kMillisecond);

void BM_BF1_NoiseFirstPaint_400x200(benchmark::State& state) { noiseFirstPaint(state, 400, 200); }
BENCHMARK(BM_BF1_NoiseFirstPaint_400x200)->Unit(benchmark::kMillisecond);

void BM_BF2_NoiseRepaint_1200x600(benchmark::State& state)
{
    FilteredPane scene(1200, 600);
    scene.add("Knob");
    filterOnly(state, scene, scene.add("PNoise"));
}
BENCHMARK(BM_BF2_NoiseRepaint_1200x600)->Unit(benchmark::kMillisecond);

void BM_BF3_Bump_1200x600(benchmark::State& state)
{
    FilteredPane scene(1200, 600);
    scene.pane->setColour(scene.viewMan->findColour("grey40"), 0);
    scene.pane->setProperty("filtersOnBackground", 0, "YES");
    filterOnly(state, scene, scene.add("BumpFilter"));
}
BENCHMARK(BM_BF3_Bump_1200x600)->Unit(benchmark::kMillisecond);

void BM_BF4_Shadow_400x200(benchmark::State& state)
{
    FilteredPane scene(400, 200);
    for (int i = 0; i < 6; ++i) scene.add("Knob", {}, {static_cast<float>(20 + 60 * i), 60, 48, 48});
    filterOnly(state, scene, scene.add("Shadow", {{"highLight", "1"}, {"shade", "1"}, {"depth", "0.5"}, {"softness", "0.3"}}));
}
BENCHMARK(BM_BF4_Shadow_400x200)->Unit(benchmark::kMillisecond);

void BM_BF5_StandardEveryStep_400x200(benchmark::State& state)
{
    FilteredPane scene(400, 200);
    for (int i = 0; i < 6; ++i) scene.add("Knob", {}, {static_cast<float>(20 + 60 * i), 60, 48, 48});
    GS_ViewControl* filter = scene.add("StandardFilter", {{"brightness", "0.1"}, {"contrast", "0.2"}, {"gamma", "1.2"}, {"gauss", "10"},
                                                          {"noise", "0.1"}, {"hue", "0.1"}, {"saturation", "0.1"}, {"value", "0.1"},
                                                          {"alpha", "0.9"}});
    filter->setColour(scene.viewMan->findColour("grey40"), 0);
    filterOnly(state, scene, filter);
}
BENCHMARK(BM_BF5_StandardEveryStep_400x200)->Unit(benchmark::kMillisecond);

void BM_BF6_ShadedScene_400x200(benchmark::State& state)
{
    FilteredPane scene(400, 200);
    scene.add("ViewPrimitive", {{"baseShape", "0"}, {"radius", "0.4"}}, {20, 20, 160, 160});
    scene.add("ViewPrimitive", {{"baseShape", "1"}, {"capStyle", "0"}}, {200, 20, 80, 80});
    scene.add("ViewPrimitive", {{"baseShape", "2"}, {"bevel", "0.5"}}, {200, 110, 180, 80});
    scene.add("ViewPrimitive", {{"baseShape", "0"}, {"radius", "0.5"}, {"extrusion", "60"}}, {300, 20, 60, 60});
    scene.add("ViewLight", {{"x", "-8"}, {"y", "-6"}, {"z", "9"}, {"size", "4"}});
    scene.add("ViewLight", {{"x", "7"}, {"z", "6"}, {"size", "2"}, {"brightness", "0.5"}});
    scene.show();
    gs::bench::runAgainstFloor(state, [&] { scene.frame(); });
}
BENCHMARK(BM_BF6_ShadedScene_400x200)->Unit(benchmark::kMillisecond);

double unfilteredKnobSeconds = 0;

// One knob's value changed and its region painted, in a pane that paints its children into its
// buffer on every frame (a kept picture would hide the change and the filter alike).
double knobMoved(benchmark::State& state, bool filtered)
{
    FilteredPane scene(400, 200);
    scene.pane->setColour(scene.viewMan->findColour("grey40"), 0);
    std::vector<GS_ViewControl*> knobs;
    for (int i = 0; i < 6; ++i) knobs.push_back(scene.add("Knob", {}, {static_cast<float>(20 + 60 * i), 60, 48, 48}));
    if (filtered) scene.add("StandardFilter", {{"brightness", "0.1"}, {"hue", "0.05"}});
    scene.show();
    int i = 0;
    return gs::bench::runAgainstFloor(state, [&] {
        const float value = static_cast<float>(++i % 100) / 100.0f;
        knobs[0]->setParameterValue(0, &value);
        scene.frame(*knobs[0]->getBounds());
    });
}

void BM_BF7_KnobInUnfilteredPane(benchmark::State& state) { unfilteredKnobSeconds = knobMoved(state, false); }
BENCHMARK(BM_BF7_KnobInUnfilteredPane)->Unit(benchmark::kMillisecond);

void BM_BF7_KnobInFilteredPane(benchmark::State& state)
{
    const double perCall = knobMoved(state, true);
    if (perCall > 0 && unfilteredKnobSeconds > 0) state.counters["of_unfiltered"] = perCall / unfilteredKnobSeconds;
}
BENCHMARK(BM_BF7_KnobInFilteredPane)->Unit(benchmark::kMillisecond);

}  // namespace
