#include "tests/GlimmersetFrame/EngineTestRig.h"

#include <cstring>

namespace gs::test {

namespace {

const FixedString32 kNameList[5] = {"a", "b", "c", "d", "e"};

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

void TestEngine::createModules()
{
    if (!withModule) {
        GS_AudioMan::createModules();
        return;
    }
    module = new TestModule(this);
    addModule(module);
}

std::int32_t TestEngine::indexOf(TestParameter parameter)
{
    return module->getParameterBase() + parameter;
}

}  // namespace gs::test
