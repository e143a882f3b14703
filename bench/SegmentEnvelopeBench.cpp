// The segment envelope's drawing (bench/SurfaceFloor.h): 512 × 128, eight segments with
// ratchet 4 and the hexagon clip at 20 %, so every curve is laid out, joined and clipped on
// every paint, into a software context with line, separator and background colours set.
// Budget: at most 0.5 floors (one small control costs well under the whole editor's redraw).
// The segment selector's paint of 32 fading cells rides along for scale.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/curves/GS_View_SegmentEnvelope.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct SegmentScene {
    explicit SegmentScene(const char* type)
    {
        installEditor();
        viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
        viewMan->registerControlTypes();
        GS_Rect at{0, 0, 512, 128};
        control = viewMan->createControl(type, &at);
        viewMan->addControl(control, nullptr);
        control->setVisible(true, 0xFFFFFFFFu, false);
        control->setEditMode(false);
        for (std::int32_t slot = 0; slot < control->getNumColours(); ++slot) {
            auto* colour = new GS_Colour(viewMan.get(), "bench", 0x80A0C0FFu - 0x10000u * static_cast<std::uint32_t>(slot));
            viewMan->addColour(colour);
            control->setColour(colour, slot);
        }
        target.setSize(512, 128);
    }
    ~SegmentScene()
    {
        viewMan->beforeDelete();
        viewMan.reset();
    }

    gs::test::TestViewInterface view{nullptr};
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_ViewControl* control = nullptr;
    GS_PixelContext target;
};

void BM_SegmentEnvelope_DrawRatchetClipped(benchmark::State& state)
{
    SegmentScene scene("SegmentEnvelope");
    auto* envelope = dynamic_cast<GS_View_SegmentEnvelope*>(scene.control);
    if (envelope == nullptr) {
        state.SkipWithError("no segment envelope");
        return;
    }
    envelope->setProperty("hexagonClip", 0, "20");
    SegmentEnvelopeRecord& record = envelope->ownRecord();
    for (std::int32_t i = 0; i < SegmentEnvelopeRecord::kSteps; ++i) {
        record.ratchet[i] = 4;
        record.shape[i] = (i / 4) % 3;
    }
    gs::bench::runAgainstFloor(state, [&] {
        envelope->draw(&scene.target);
        benchmark::DoNotOptimize(scene.target.getBuffer());
    });
}
BENCHMARK(BM_SegmentEnvelope_DrawRatchetClipped)->Unit(benchmark::kMillisecond);

void BM_SegmentSelector_Draw(benchmark::State& state)
{
    SegmentScene scene("SegmentSelector");
    scene.control->setProperty("handle shape", 0, "circle");
    gs::bench::runAgainstFloor(state, [&] {
        scene.control->timer();
        scene.control->draw(&scene.target);
        benchmark::DoNotOptimize(scene.target.getBuffer());
    });
}
BENCHMARK(BM_SegmentSelector_Draw)->Unit(benchmark::kMillisecond);

}  // namespace
