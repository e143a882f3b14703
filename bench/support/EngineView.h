#pragma once
// An editor interface that reads parameter values straight from the engine, as the VST
// bridges do; the editor benchmarks run the product engine behind it, made by makeBenchEngine.

#include "GS_View/GS_View_Interface.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gs::bench {

class EngineView : public GS_View_Interface {
public:
    using GS_View_Interface::GS_View_Interface;
    void* getParameterValuePointer(std::int32_t index) override { return engineValueAsFloat(index); }
    void* getNativeHandle() override { return nullptr; }
    void nativePresetChanged(const char*) override {}
    void setStateInfo(const void*, std::size_t, const char*) override {}
    std::vector<std::uint8_t> getStateInfo() override { return {}; }
};

// The product engine as the benchmarks run it: host "Bench", the plug-in API `pluginAPI`
// ("VST", "VST3"), engaged.
inline std::unique_ptr<Quorivane_AudioMan> makeBenchEngine(const char* pluginAPI)
{
    auto engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
    engine->setHostName("Bench");
    engine->setPluginAPI(pluginAPI);
    engine->engage();
    return engine;
}

}  // namespace gs::bench
