#include "tests/support/TestProbe.h"

#include "GS_View/GS_Context.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gs::test {

namespace {

constexpr std::int32_t kValueKinds[] = {0, 1, 2, 3};
constexpr GS_ViewControl_PortDescriptor kProbePorts[] = {
    {0, "Value", 4, kValueKinds},
};

}  // namespace

TestProbe::TestProbe(GS_ViewMan* viewMan, const GS_Rect& bounds) : GS_ViewControl(viewMan, bounds)
{
    initialize(0, 1, kProbePorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

GS_ViewControl* TestProbe::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    return new TestProbe(viewMan, bounds != nullptr ? *bounds : GS_Rect{0, 0, 20, 20});
}

void TestProbe::draw(GS_Context* context)
{
    ++paintCount;
    if (context == nullptr) return;
    context->setColourPacked(fill);
    context->fillRect(bounds);
}

bool TestProbe::mouseDown(vec2* where, std::uint32_t modifiers)
{
    note("down", *where, modifiers);
    return takesPresses;
}

void TestProbe::mouseDrag(vec2* where, std::uint32_t modifiers)
{
    note("drag", *where, modifiers);
    const GS_parameter* record = getPortInstance(0) != nullptr ? getPortInstance(0)->ParamInfo : nullptr;
    if (record == nullptr || bounds.width <= 0) return;
    const float place = std::clamp((where->x - bounds.x) / bounds.width, 0.0f, 1.0f);
    const float value = record->minValue + (record->maxValue - record->minValue) * place;
    changeParameterValue(0, &value);
}

void TestProbe::setParameterValue(std::int32_t i, const void* value)
{
    if (i == 0 && value != nullptr) {
        float v = 0;
        std::memcpy(&v, value, sizeof v);
        values.push_back(v);
    }
    GS_ViewControl::setParameterValue(i, value);
}
void TestProbe::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    messages.emplace_back(message, argument);
    if (message == GS_Message::kSelectPage && data != nullptr)
        selectedPages.push_back(std::to_string(argument) + " " +
                                std::string(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), 32)));
    GS_ViewControl::receiveMessage(sender, message, argument, data);
}

void TestProbe::mouseUp(vec2* where, std::uint32_t modifiers) { note("up", *where, modifiers); }
void TestProbe::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { note("double", *where, modifiers); }

void TestProbe::mouseWheel(std::int32_t steps, std::uint32_t modifiers)
{
    std::string line = "wheel " + std::to_string(steps);
    if (modifiers != 0) line += " m" + std::to_string(modifiers);
    events.push_back(line);
}

bool TestProbe::keyPressed(std::int32_t character, std::uint32_t modifiers)
{
    std::string line = "key " + std::to_string(character);
    if (modifiers != 0) line += " m" + std::to_string(modifiers);
    events.push_back(line);
    return takesKeys;
}

void TestProbe::note(const char* what, const vec2& where, std::uint32_t modifiers)
{
    const long x = std::lround(where.x - bounds.x);
    const long y = std::lround(where.y - bounds.y);
    std::string line = std::string(what) + " " + std::to_string(x) + "," + std::to_string(y);
    if (modifiers != 0) line += " m" + std::to_string(modifiers);
    events.push_back(line);
}

void registerTestControlType(const char* typeName, GS_ViewControl::Factory factory, std::int32_t instanceSize)
{
    // Only beside a registry that a view manager made: asking for one would make (and count) it.
    if (!GS_View_ControlsRegistrar::hasInstance()) return;
    GS_View_ControlsRegistrar* registrar = GS_View_ControlsRegistrar::getInstance();
    if (registrar->findType(typeName) != nullptr) return;
    auto* record = new GS_ControlTypeRecord{};
    std::strncpy(record->name, typeName, sizeof record->name - 1);
    record->defaultWidth = 20;
    record->defaultHeight = 20;
    record->factory = factory;
    record->instanceSize = instanceSize;
    GS_ControlTypeRecord** end = &registrar->typeList;
    while (*end != nullptr) end = &(*end)->next;
    *end = record;
}

void registerTestProbeType()
{
    registerTestControlType(TestProbe::kTypeName, &TestProbe::create, static_cast<std::int32_t>(sizeof(TestProbe)));
}

}  // namespace gs::test
