#pragma once
// An editor interface that reads parameter values straight from the engine, as the VST
// bridges do; the editor benchmarks run the product engine behind it.

#include "GS_View/GS_View_Interface.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"

#include <cstddef>
#include <cstdint>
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

}  // namespace gs::bench
