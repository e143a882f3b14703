#include "tests/GlimmersetFrame/EngineTestRig.h"

#include <cstring>

namespace gs::test {

namespace {

const FixedString32 kNameList[5] = {"a", "b", "c", "d", "e"};
const FixedString32 kWireSourceNames[5] = {"none", "LFO", "Env", "Osc", "Seq"};

}  // namespace

TestModule::TestModule(GS_AudioMan* engine) : GS_AudioObject(engine, "Test: Test Module")
{
    parameterCount = kTestParameterCount;
    modulationSourceCount = 2;
    initParamInfo(&records[kInt], "Int", "Integer", 0, "", 0.0f, 10.0f, 1.0f);
    records[kInt].flags = 0x4 | 0x80;
    initParamInfo(&records[kMeter], "Meter", "Meter", 3, "", 0.0f, 1.0f, 0.0f);
    initParamInfo(&records[kRange], "Range", "Range", 1, "dB", -12.0f, 12.0f, 0.0f);
    records[kRange].flags = 0x4 | 0x8;
    initParamInfo(&records[kFlat], "Flat", "Flat", 1, "", 5.0f, 5.0f, 5.0f);
    records[kFlat].flags = 0x4;
    initParamInfo(&records[kNames], "Names", "Names", 0, "", -2.0f, 2.0f, 0.0f);
    initParamInfo(&records[kAlias], "Alias", "Alias", 1, "", 0.0f, 1.0f, 0.0f);
    std::memcpy(records[kAlias].shortName, "Alias\0AlsB\0", 12);
    records[kAlias].hasAliases = true;
    initParamInfo(&records[kText], "Text", "Text", 1540, "", 0.0f, 64.0f, 0.0f);
    initParamInfo(&records[kRouting], "Routing", "Routing", 0x504, "", 0.0f, static_cast<float>(kRoutingBytes), 0.0f);
}

GS_parameter* TestModule::getParameterInfo(std::int32_t n)
{
    return n >= 0 && n < kTestParameterCount ? &records[n] : nullptr;
}

std::int32_t TestModule::getParameterArray(std::int32_t n, const void** data)
{
    if (n != kNames) return GS_AudioObject::getParameterArray(n, data);
    *data = kNameList;
    return 5;
}

void* TestModule::getParameterValuePointer(std::int32_t n)
{
    TestParameterBlock* values = block();
    if (values == nullptr) return nullptr;
    switch (n) {
    case kInt: return &values->intValue;
    case kMeter: return &values->meter;
    case kRange: return &values->range;
    case kFlat: return &values->flat;
    case kNames: return &values->names;
    case kAlias: return &values->alias;
    case kText: return values->text;
    case kRouting: return values->routing;
    default: return nullptr;
    }
}

void TestModule::parameterChanged(std::int32_t*, float*, float*)
{
    ++changes;
}

void TestModule::getModulationSourceName(std::int32_t n, GS_ModSourceName* out)
{
    std::memset(out, 0, sizeof *out);
    std::strcpy(out->name, n == 0 ? "Pressure" : "ADSR3");
    out->flags = 0xA0000;
    out->width = 1;
}

WirePatchModule::WirePatchModule(GS_AudioMan* engine) : GS_AudioObject(engine, "Mod: Wire Module")
{
    parameterCount = kWirePatchParameterCount;
    for (std::int32_t k = 0; k < 6; ++k) {
        char name[8] = "Dest1";
        name[4] = static_cast<char>('1' + k);
        initParamInfo(&records[kDest1 + k], name, name, 0, "", 0.0f, 4.0f, 0.0f);
    }
    initParamInfo(&records[kWireSequence], "WireSeq", "WireSequence", 1540, "", 0.0f, kWireTextBytes, 0.0f);
    initParamInfo(&records[kWireColorMap], "WireCol", "WireColorMap", 1540, "", 0.0f, kWireTextBytes, 0.0f);
}

GS_parameter* WirePatchModule::getParameterInfo(std::int32_t n)
{
    return n >= 0 && n < kWirePatchParameterCount ? &records[n] : nullptr;
}

std::int32_t WirePatchModule::getParameterArray(std::int32_t n, const void** data)
{
    if (n < kDest1 || n > kDest6) return GS_AudioObject::getParameterArray(n, data);
    *data = kWireSourceNames;
    return 5;
}

void* WirePatchModule::getParameterValuePointer(std::int32_t n)
{
    WirePatchBlock* values = block();
    if (values == nullptr) return nullptr;
    if (n >= kDest1 && n <= kDest6) return &values->dest[n - kDest1];
    if (n == kWireSequence) return values->sequence;
    if (n == kWireColorMap) return values->colours;
    return nullptr;
}

void TestEngine::createModules()
{
    if (!withModule) {
        GS_AudioMan::createModules();
        return;
    }
    module = new TestModule(this);
    addModule(module);
    if (withWires) {
        wires = new WirePatchModule(this);
        addModule(wires);
    }
}

std::int32_t TestEngine::indexOf(WirePatchParameter parameter)
{
    return wires->getParameterBase() + parameter;
}

std::int32_t TestEngine::indexOf(TestParameter parameter)
{
    return module->getParameterBase() + parameter;
}

std::vector<char> savedState(GS_AudioMan& engine)
{
    std::int32_t length = 0;
    const char* blob = engine.getStateInfo(&length, 1, nullptr);
    if (blob == nullptr || length <= 0) return {};
    return {blob, blob + length};
}

}  // namespace gs::test
