// Cost of saving and restoring the product's whole state: getStateInfo of an engaged product
// engine (the text measured and written, the complex records packed; the target is at most
// 1 ms in a Release build), and setStateInfo of that blob as a project restore and as a preset
// (unpacking, every line, the defaults and the product's reaction to "Params").

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct Product {
    Product() : engine(kQuorivanePluginID)
    {
        engine.setHostName("Bench");
        engine.setPluginAPI("VST3");
        engine.engage();
        paraMan = engine.getParaMan();
    }
    std::string blob()
    {
        std::int32_t size = 0;
        const char* bytes = paraMan->getStateInfo(&size, 0, "#pgm=Bench");
        return std::string(bytes, static_cast<std::size_t>(size));
    }

    Quorivane_AudioMan engine;
    GS_ParaMan* paraMan = nullptr;
};

void BM_State_Write(benchmark::State& state)
{
    Product product;
    std::int32_t size = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(product.paraMan->getStateInfo(&size, 0, "#pgm=Bench"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_State_Write)->Unit(benchmark::kMicrosecond);

void readBlob(benchmark::State& state, std::int32_t level)
{
    Product product;
    const std::string blob = product.blob();
    for (auto _ : state) {
        product.paraMan->setStateInfo(blob.c_str(), static_cast<std::int32_t>(blob.size()), level);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(blob.size()));
}

void BM_State_ReadProject(benchmark::State& state)
{
    readBlob(state, 1);
}
BENCHMARK(BM_State_ReadProject)->Unit(benchmark::kMicrosecond);

void BM_State_ReadPreset(benchmark::State& state)
{
    readBlob(state, 0);
}
BENCHMARK(BM_State_ReadPreset)->Unit(benchmark::kMicrosecond);

}  // namespace
