// The curve and envelope editors' drawing, into the software context, reported in floors.
//
// Multi-stage envelope: a 32-segment envelope with curved segments and seven other envelopes
// in use drawn as shadows, at 400 × 200, every colour slot set (loop strip, grid with numbers,
// area fill, points).

#include "GS_View/Controls/curves/GS_View_MultiStage.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// The editor with its envelope ports bound to plain records, as a connection leaves them,
// without an engine behind them.
class BenchMultiStage : public GS_View_MultiStage {
public:
    using GS_View_MultiStage::GS_View_MultiStage;
    void bind(std::array<GS_parameter, kEnvelopes>& records)
    {
        for (std::int32_t e = 0; e < kEnvelopes; ++e) ports[envelopePort(e)].ParamInfo = &records[static_cast<std::size_t>(e)];
    }
};

MSEGEnvelope curvedEnvelope(std::int32_t seed)
{
    MSEGEnvelope env = MSEGEnvelope::makeDefault();
    env.numSegments = MSEGEnvelope::kMaxSegments;
    env.loopStart = 6;
    env.loopEnd = 24;
    for (std::int32_t k = 0; k < MSEGEnvelope::kPointSlots; ++k) {
        const float wobble = static_cast<float>((k * 7 + seed * 3) % 11) / 10.0f;
        env.points[k] = {static_cast<float>(k) * 0.5f, wobble, (k % 3 == 0) ? wobble - 0.5f : 0.0f,
                         (k % 3 == 1) ? 0.5f - wobble : -0.2f};
    }
    return env;
}

void BM_MultiStage_Draw32SegmentsWith7Shadows(benchmark::State& state)
{
    gs::test::TestViewInterface view(nullptr);
    auto viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
    std::array<GS_parameter, GS_View_MultiStage::kEnvelopes> records{};
    for (GS_parameter& r : records) {
        r.type = k_multiStageEnvelope;
        r.maxValue = sizeof(MSEGEnvelope);
    }
    std::vector<std::unique_ptr<GS_Colour>> colours;
    {
        BenchMultiStage editor(viewMan.get(), GS_Rect{0, 0, 400, 200});
        editor.bind(records);
        std::uint32_t rgba = 0x20406080u;
        for (std::int32_t s = 0; s < editor.getNumColours(); ++s, rgba += 0x0B0D0F00u) {
            colours.push_back(std::make_unique<GS_Colour>(nullptr, editor.getColourSlotName(s), rgba | 0xFFu));
            editor.setColour(colours.back().get(), s);
        }
        char name[] = "MSEG1";
        for (std::int32_t e = 0; e < GS_View_MultiStage::kEnvelopes; ++e, ++name[4]) {
            const MSEGEnvelope env = curvedEnvelope(e);
            editor.setParameterValue(GS_View_MultiStage::envelopePort(e), &env);
            editor.receiveMessage(nullptr, GS_Message::kModSourceUsage, 1, name);
        }
        GS_PixelContext context;
        context.setSize(400, 200);
        editor.draw(&context);
        gs::bench::runAgainstFloor(state, [&] {
            editor.draw(&context);
            benchmark::DoNotOptimize(context.getBuffer());
        });
    }
    viewMan->beforeDelete();
}
BENCHMARK(BM_MultiStage_Draw32SegmentsWith7Shadows)->Unit(benchmark::kMillisecond);

}  // namespace
