// Patch cables. BW1: one shaded paint job of a 64-point, about 670-pixel cable, the worker's
// job body run on the benchmark's own thread so that its CPU time counts (budget 2 floors).
// BW2: a full redraw with 16 settled "thick" band cables (budget 8 floors, and at most twice
// the B1 full redraw of the same run, "of_full_redraw"). BW3: the partial repaint of a 40 × 40
// rectangle over the middle of a long cable, only its span painted, into a context clipped to
// the rectangle as a repaint's is (budget 0.3 floors). All in
// floors (bench/SurfaceFloor.h).

#include "GS_View/Controls/GS_WirePaintWorker.h"
#include "GS_View/Controls/GS_WirePainting.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewCompressedImage.h"
#include "bench/FullRedraw.h"
#include "bench/SurfaceFloor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Cable {
    vec2 points[kMaxWirePoints] = {};
    std::int32_t count = 0;
};

Cable cableBetween(vec2 from, vec2 to)
{
    Cable cable;
    computeWireCurve(cable.points, from, to, cable.count);
    return cable;
}

// The process-wide style for one benchmark, put back afterwards.
struct WireStyle {
    WireStyle(std::int32_t weight, std::int32_t transparency)
        : weight(currentWireWeight), transparency(currentWireTransparency)
    {
        currentWireWeight = weight;
        currentWireTransparency = transparency;
    }
    ~WireStyle()
    {
        currentWireWeight = weight;
        currentWireTransparency = transparency;
    }
    std::int32_t weight, transparency;
};

void BM_BW1_ShadedWireJob(benchmark::State& state)
{
    const Cable cable = cableBetween({100, 100}, {700, 400});
    PaintWireJob job;
    job.pointCount = cable.count;
    std::copy(std::begin(cable.points), std::end(cable.points), job.points);
    job.rectangle = wirePointsBox(cable.points, cable.count, 8);
    job.colour[0] = 1.0f;
    job.colour[1] = 0.53f;
    job.colour[2] = 0.0f;
    job.colour[3] = 1.0f;
    job.width = wireWidthOfWeight(kWireWeightNatural);
    GS_ViewCompressedImageData runs;
    gs::bench::runAgainstFloor(state, [&] {
        renderPaintWireJob(job, runs);
        benchmark::DoNotOptimize(runs.runs.data());
    });
}
BENCHMARK(BM_BW1_ShadedWireJob)->Unit(benchmark::kMillisecond);

void BM_BW2_SixteenThickCables(benchmark::State& state)
{
    const WireStyle style(0, 1);
    std::vector<Cable> cables;
    for (int i = 0; i < 16; ++i) {
        const float x = 60.0f + 70.0f * static_cast<float>(i);
        cables.push_back(cableBetween({x, 80}, {1140.0f - x * 0.8f, 520}));
    }
    GS_PixelContext context;
    context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    GS_Colour colour(nullptr, "bench wire", 0xFF8800FFu);
    const GS_Rect everything{0, 0, gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight};
    const double perCall = gs::bench::runAgainstFloor(state, [&] {
        context.clear();
        for (const Cable& cable : cables) paintWire(everything, &context, cable.points, cable.count, &colour);
    });
    if (perCall > 0 && gs::bench::fullRedrawSeconds > 0)
        state.counters["of_full_redraw"] = perCall / gs::bench::fullRedrawSeconds;
}
BENCHMARK(BM_BW2_SixteenThickCables)->Unit(benchmark::kMillisecond);

void BM_BW3_PartialRepaintOfACableMiddle(benchmark::State& state)
{
    const WireStyle style(0, 1);
    const Cable cable = cableBetween({50, 100}, {1150, 300});
    const vec2 middle = cable.points[cable.count / 2];
    const GS_Rect dirty{middle.x - 20, middle.y - 20, 40, 40};
    GS_PixelContext context;
    context.setSize(gs::bench::kSurfaceWidth, gs::bench::kSurfaceHeight);
    // Clipped to the rectangle, as the view manager clips each region it repaints.
    context.setClipRect(dirty);
    GS_Colour colour(nullptr, "bench wire", 0xFF8800FFu);
    gs::bench::runAgainstFloor(
        state, [&] { paintWire(dirty, &context, cable.points, cable.count, &colour); }, 20);
}
BENCHMARK(BM_BW3_PartialRepaintOfACableMiddle)->Unit(benchmark::kMillisecond);

}  // namespace
