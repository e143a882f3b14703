// The multipoint wave editor's drawing, into the software context, reported in floors.
//
// Points: 32 points with smooth shapes in every wave, the morph curve halfway between two
// waves, at 400 × 200 with every colour slot set (fill, morph curve, point curve, dots, text).
// Drawn waves: 127 morph lines and 128 sample stems at the same size.

#include "GS_View/Controls/curves/GS_View_Multipoint.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The editor with its record and "Select" ports bound to plain records, as a connection leaves
// them, without an engine behind them.
class BenchMultipoint : public GS_View_Multipoint {
public:
    using GS_View_Multipoint::GS_View_Multipoint;
    void bind(GS_parameter& curves, GS_parameter& waves, GS_parameter& select)
    {
        ports[kCurvePort].ParamInfo = &curves;
        ports[kWavetablesPort].ParamInfo = &waves;
        ports[kSelectPort].ParamInfo = &select;
    }
};

void drawMultipoint(benchmark::State& state, float mode)
{
    gs::test::TestViewInterface view(nullptr);
    auto viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
    GS_parameter curveRecord{};
    curveRecord.type = k_multipointCurves;
    curveRecord.maxValue = sizeof(MultipointCurves);
    GS_parameter waveRecord{};
    waveRecord.type = k_multipointWaves;
    waveRecord.maxValue = sizeof(MultipointWaveTable);
    GS_parameter selectRecord{};
    selectRecord.type = k_float;
    selectRecord.maxValue = 16;
    std::vector<std::unique_ptr<GS_Colour>> colours;
    {
        BenchMultipoint editor(viewMan.get(), GS_Rect{0, 0, 400, 200});
        editor.bind(curveRecord, waveRecord, selectRecord);
        std::uint32_t rgba = 0x20406080u;
        for (std::int32_t s = 0; s < editor.getNumColours(); ++s, rgba += 0x0B0D0F00u) {
            colours.push_back(std::make_unique<GS_Colour>(nullptr, editor.getColourSlotName(s), rgba | 0xFFu));
            editor.setColour(colours.back().get(), s);
        }
        auto curves = std::make_unique<MultipointCurves>(MultipointCurves::makeDefault());
        auto waves = std::make_unique<MultipointWaveTable>();
        curves->pointCount = MultipointCurves::kPoints;
        for (std::int32_t w = 0; w < MultipointCurves::kWaves; ++w) {
            for (std::int32_t p = 0; p < MultipointCurves::kPoints; ++p) {
                curves->pointX[w][p] = static_cast<float>(p) / MultipointCurves::kPoints;
                curves->pointY[w][p] = std::sin(static_cast<float>(p * (w + 1)) * 0.2f) * 0.8f;
                curves->shapeIn[w][p] = curves->shapeOut[w][p] = 1.0f / 3;
            }
            for (std::int32_t k = 0; k < MultipointWaveTable::kSamples; ++k)
                waves->samples[w][k] = std::sin(static_cast<float>(k * (w + 1)) * 0.05f);
        }
        editor.setParameterValue(GS_View_Multipoint::kCurvePort, curves.get());
        editor.setParameterValue(GS_View_Multipoint::kWavetablesPort, waves.get());
        const float select = 6.5f;
        editor.setParameterValue(GS_View_Multipoint::kSelectPort, &select);
        editor.setParameterValue(GS_View_Multipoint::kModePort, &mode);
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

void BM_Multipoint_Draw32SmoothPoints(benchmark::State& state) { drawMultipoint(state, 0); }
BENCHMARK(BM_Multipoint_Draw32SmoothPoints)->Unit(benchmark::kMillisecond);

void BM_Multipoint_DrawWaves(benchmark::State& state) { drawMultipoint(state, 2); }
BENCHMARK(BM_Multipoint_DrawWaves)->Unit(benchmark::kMillisecond);

}  // namespace
