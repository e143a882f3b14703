// The free-point spline editor's drawing: 256 points on a curve rectangle 2000 pixels wide,
// once over the whole curve and once after 40 wheel steps towards the middle, each into a
// software context of the control's size. Zoomed in, each segment is thousands of pixels
// wide, but the drawing visits only the columns inside the rectangle, so the zoomed row costs
// no more than the whole curve. Budget: at most 1 floor each (bench/SurfaceFloor.h). A third row takes the
// editor's own steps alone, without rasterising its 255 strokes and 256 dots.
// The log goes where scripts/demo.sh sends it; the editor's construction self-test lands there.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/curves/GS_UnorderedSplineEditor.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 2020;
constexpr int kHeight = 120;

struct SplineEditorScene {
    SplineEditorScene()
    {
        installEditor();
        viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
        viewMan->registerControlTypes();
        GS_Rect all{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)};
        editor = dynamic_cast<GS_UnorderedSplineEditor*>(viewMan->createControl("UnoSplineWave", &all));
        if (editor == nullptr) std::abort();
        viewMan->addControl(editor, nullptr);
        // 253 inner points added in an order that is not x order, as a user would add them.
        for (int i = 1; i <= 253; ++i) {
            UnoSplinePoint p;
            p.x = static_cast<float>((i * 97) % 254) / 254.0f;
            p.y = 0.5f + 0.4f * static_cast<float>((i * 31) % 17 - 8) / 8.0f;
            p.inX = p.outX = 0.3f;
            p.inY = p.outY = 0.6f;
            addPoint(editor->editPoints(), p);
        }
        if (editor->getPoints().count != 256) std::abort();
        target.setSize(kWidth, kHeight);
    }
    ~SplineEditorScene()
    {
        viewMan->beforeDelete();
        viewMan.reset();
    }
    void zoomIn(int steps)
    {
        // The wheel's event leaves the pointer's place with the view manager, where the
        // editor reads its zoom centre.
        vec2 middle{kWidth / 2.0f, kHeight / 2.0f};
        viewMan->handleMouseWheel(middle, 0, 0);
        for (int i = 0; i < steps; ++i) editor->mouseWheel(1, 0);
    }

    gs::test::TestViewInterface view{nullptr};
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_UnorderedSplineEditor* editor = nullptr;
    GS_PixelContext target;
};

void BM_UnoSpline_Draw(benchmark::State& state)
{
    SplineEditorScene scene;
    scene.zoomIn(static_cast<int>(state.range(0)));
    gs::bench::runAgainstFloor(state, [&] {
        scene.editor->draw(&scene.target);
        benchmark::DoNotOptimize(scene.target.getBuffer());
    });
    state.counters["zoom_span"] = scene.editor->getZoomHigh() - scene.editor->getZoomLow();
}
// Takes the strokes and dots without rasterising them: what is left is the editor's own work
// (copies, sorts, one solve per column).
struct UnrasterisedContext : GS_PixelContext {
    void strokePath(vec2*, std::int32_t, bool, float) override {}
    void fillCircle(const vec2&, float) override {}
    void strokeCircle(const vec2&, float, float) override {}
};

void BM_UnoSpline_DrawSteps(benchmark::State& state)
{
    SplineEditorScene scene;
    UnrasterisedContext context;
    context.setSize(kWidth, kHeight);
    gs::bench::runAgainstFloor(state, [&] { scene.editor->draw(&context); });
}
BENCHMARK(BM_UnoSpline_DrawSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnoSpline_Draw)->Arg(0)->Arg(40)->ArgName("wheel_steps")->Unit(benchmark::kMillisecond);

}  // namespace
