#pragma once
// An editor interface that reads parameter values straight from the engine, as the VST
// bridges do; the editor benchmarks run the product engine behind it.

#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gs::bench {

class EngineView : public GS_View_Interface {
public:
    using GS_View_Interface::GS_View_Interface;
    void* getParameterValuePointer(std::int32_t index) override
    {
        void* value = getAudioMan()->getParaMan()->getValuePointer(index);
        // Whole-number kinds are int32 fields in the engine; the editor reads one float.
        const GS_parameter* record = value != nullptr ? getParamInfo(index, false) : nullptr;
        if (record != nullptr && isIntegerKind(record->type)) {
            std::int32_t whole;
            std::memcpy(&whole, value, sizeof whole);
            wholeValue = static_cast<float>(whole);
            return &wholeValue;
        }
        return value;
    }
    void* getNativeHandle() override { return nullptr; }
    void nativePresetChanged(const char*) override {}
    void setStateInfo(const void*, std::size_t, const char*) override {}
    std::vector<std::uint8_t> getStateInfo() override { return {}; }

private:
    float wholeValue = 0;
};

}  // namespace gs::bench
