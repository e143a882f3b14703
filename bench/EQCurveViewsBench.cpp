// The EQ curve views' drawing (bench/SurfaceFloor.h). Budgets in floors:
//   EQ1 the spline EQ's curve computation (four band responses, their splines resampled per
//   column, the mixed curve) into a context that draws nothing: at most 0.25 at 221 × 117 and
//   0.5 at 884 × 468;
//   EQ2 the generic view drawn whole, six bands with fills, outlines, handles and both curves,
//   into a software context of its size: at most 0.3 at 221 × 117 and 1 at 884 × 468.
// The log goes where scripts/demo.sh sends it.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct EQScene {
    EQScene(const char* type, float w, float h)
    {
        installEditor();
        viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
        viewMan->registerControlTypes();
        GS_Rect at{0, 0, w, h};
        control = viewMan->createControl(type, &at);
        viewMan->addControl(control, nullptr);
        control->setVisible(true, 0xFFFFFFFFu, false);
        control->setEditMode(false);
    }
    ~EQScene()
    {
        viewMan->beforeDelete();
        viewMan.reset();
    }
    void colour(const char* slot, std::uint32_t packed)
    {
        auto* c = new GS_Colour(viewMan.get(), nullptr, packed);
        viewMan->addColour(c);
        control->setColourForSlotName(c, slot);
    }
    void set(std::int32_t port, float v) { control->setParameterValue(port, &v); }

    gs::test::TestViewInterface view{nullptr};
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_ViewControl* control = nullptr;
};

// A context that takes the drawing calls and draws nothing, so that only the curves' own
// computation is timed.
class ComputeOnlyContext : public GS_PixelContext {
public:
    void strokePolylines(const std::vector<vec2>&, bool, float) override {}
    void fillPolylines(const std::vector<vec2>&) override {}
    void strokeCircle(const vec2&, float, float) override {}
    void fillCircle(const vec2&, float) override {}
    void drawLine(const vec2&, const vec2&, float) override {}
};

void splineCompute(benchmark::State& state, float w, float h)
{
    EQScene scene("SplineEQ_View", w, h);
    const float gains[] = {6, -4, 3, -6};
    for (std::int32_t b = 0; b < 4; ++b) scene.set(8 + b, gains[b]);
    ComputeOnlyContext computeOnly;
    scene.control->draw(&computeOnly);
    gs::bench::runAgainstFloor(state, [&] { scene.control->draw(&computeOnly); }, 20);
}

void BM_EQ1_SplineCompute_221x117(benchmark::State& state) { splineCompute(state, 221, 117); }
BENCHMARK(BM_EQ1_SplineCompute_221x117)->Unit(benchmark::kMillisecond);
void BM_EQ1_SplineCompute_884x468(benchmark::State& state) { splineCompute(state, 884, 468); }
BENCHMARK(BM_EQ1_SplineCompute_884x468)->Unit(benchmark::kMillisecond);

void genericDraw(benchmark::State& state, float w, float h)
{
    EQScene scene("GenericEQ_View", w, h);
    scene.colour("Value", 0xffffffff);
    scene.colour("Meter", 0x80c0ffff);
    scene.colour("EQ_NeutralLine", 0x808080ff);
    const char* fills[] = {"EQ_Fill1", "EQ_Fill2", "EQ_Fill3", "EQ_Fill4", "EQ_Fill5", "EQ_Fill6"};
    const char* outlines[] = {"EQ_Outline1", "EQ_Outline2", "EQ_Outline3",
                              "EQ_Outline4", "EQ_Outline5", "EQ_Outline6"};
    const char* handles[] = {"EQ_Handle1", "EQ_Handle2", "EQ_Handle3", "EQ_Handle4", "EQ_Handle5", "EQ_Handle6"};
    for (std::int32_t b = 0; b < 6; ++b) {
        scene.colour(fills[b], 0x40608080);
        scene.colour(outlines[b], 0x4080c0ff);
        scene.colour(handles[b], 0xe0e0e0ff);
        scene.set(8 + b, b % 2 == 0 ? 8.0f : -6.0f);
        scene.set(16 + b, 20.0f * static_cast<float>(b));
    }
    GS_PixelContext target;
    target.setSize(static_cast<int>(w), static_cast<int>(h));
    scene.control->draw(&target);
    gs::bench::runAgainstFloor(state, [&] {
        scene.control->draw(&target);
        benchmark::DoNotOptimize(target.getBuffer());
    });
}

void BM_EQ2_GenericDraw_221x117(benchmark::State& state) { genericDraw(state, 221, 117); }
BENCHMARK(BM_EQ2_GenericDraw_221x117)->Unit(benchmark::kMillisecond);
void BM_EQ2_GenericDraw_884x468(benchmark::State& state) { genericDraw(state, 884, 468); }
BENCHMARK(BM_EQ2_GenericDraw_884x468)->Unit(benchmark::kMillisecond);

}  // namespace
