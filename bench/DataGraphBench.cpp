// The data graph. B3: a render of the graph image in "glow" with an oscilloscope trace, the
// graph 256 × 256 at GUI scale 2 (512 × 512 image pixels): the decay of every pixel, the
// ramped four-way smoothing and the trace's stroke; budget 2 floors. B4: a spectrum read for a
// graph 1024 pixels wide (power of 1023 bins, interpolated and maximum levels, labels and
// points); budget 0.05 floor. Both in floors (bench/SurfaceFloor.h).

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Controls/graphs/GS_View_DataGraph.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "bench/support/SurfaceFloor.h"
#include "tests/support/TestViewInterface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// An interface that answers the blocks of the graph's parameters, by parameter id.
class BlockView : public gs::test::TestViewInterface {
public:
    using TestViewInterface::TestViewInterface;
    void* getParameterValuePointer(std::int32_t index) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= blocks.size()) return nullptr;
        return blocks[static_cast<std::size_t>(index)].data();
    }
    std::vector<std::vector<unsigned char>> blocks;
};

GS_parameter blockParameter(std::int32_t id, std::int32_t type, float bytes)
{
    GS_parameter p{};
    p.ParamID = id;
    std::strcpy(p.longName, "Block");
    p.type = type;
    p.maxValue = bytes;
    return p;
}

struct GraphBench {
    BlockView view{nullptr};
    std::unique_ptr<GS_ViewMan> viewMan;
    GS_parameter parameter;
    GS_View_DataGraph* graph = nullptr;

    GraphBench(std::int32_t port, std::int32_t type, float bytes, GS_Rect bounds)
        : parameter(blockParameter(0, type, bytes))
    {
        installEditor();
        viewMan = std::make_unique<GS_ViewMan>(&view, nullptr, nullptr);
        viewMan->registerControlTypes();
        view.blocks.emplace_back(static_cast<std::size_t>(bytes));
        graph = new GS_View_DataGraph(viewMan.get(), bounds);
        graph->setEditMode(false);
        graph->connectParameterPort(port, &parameter);
    }
    ~GraphBench()
    {
        delete graph;
        viewMan->beforeDelete();
    }
};

void BM_B3_DataGraphGlowOscilloscope(benchmark::State& state)
{
    GraphBench bench(GS_View_DataGraph::kScopePort, k_complexDisplay, 512, {0, 0, 256, 256});
    bench.viewMan->setGUIScale(2);
    std::vector<unsigned char>& samples = bench.view.blocks[0];
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(127.5 + 120 * std::sin(static_cast<double>(i) * 0.05));
    bench.graph->renderGraphImage(true);
    gs::bench::runAgainstFloor(state, [&] {
        bench.graph->renderGraphImage(true);
        benchmark::DoNotOptimize(bench.graph->getGraphImage());
    });
    if (GS_Context* image = bench.graph->getGraphImage()) state.counters["pixels"] = image->getPixelWidth() * image->getPixelHeight();
}
BENCHMARK(BM_B3_DataGraphGlowOscilloscope)->Unit(benchmark::kMillisecond);

void BM_B4_DataGraphSpectrumRead(benchmark::State& state)
{
    GraphBench bench(GS_View_DataGraph::kSpectrumPort, k_complex, 8200, {0, 0, 1024, 200});
    std::vector<unsigned char>& block = bench.view.blocks[0];
    const std::int32_t size = 2048;
    const float rate = 44100;
    std::memcpy(block.data(), &size, 4);
    std::memcpy(block.data() + 4, &rate, 4);
    for (int k = 0; k < 1024; ++k) {
        const float re = 2048.0f / (1.0f + static_cast<float>(k)), im = 300.0f * std::cos(static_cast<float>(k));
        std::memcpy(block.data() + 8 + 4 * k, &re, 4);
        std::memcpy(block.data() + 4104 + 4 * k, &im, 4);
    }
    bench.graph->readGraphData();
    gs::bench::runAgainstFloor(
        state,
        [&] {
            bench.graph->readGraphData();
            benchmark::DoNotOptimize(bench.graph->getPoints());
        },
        20);
}
BENCHMARK(BM_B4_DataGraphSpectrumRead)->Unit(benchmark::kMillisecond);

}  // namespace
