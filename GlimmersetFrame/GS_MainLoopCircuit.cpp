#include "GlimmersetFrame/GS_MainLoopCircuit.h"

#include "GlimmersetFrame/GS_SharedValue.h"

#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {



// Controller smoothing modes of the process record; any other mode is OFF.
constexpr std::int32_t kSmoothingLight = 1;
constexpr std::int32_t kSmoothingSmooth = 2;

GS_parameter mainLoopRecord(const char* shortName, const char* longName, std::int32_t kind, float minimum, float maximum,
                            float defaultValue, std::uint32_t flags)
{
    GS_parameter record{};
    initParamInfo(&record, shortName, longName, kind, "", minimum, maximum, defaultValue);
    record.flags |= flags;
    return record;
}

// The main loop's own parameters, shared by every engine of the process.
GS_parameter* ownRecords()
{
    static GS_parameter records[GS_MainLoopCircuit::kOwnParameterCount] = {
        mainLoopRecord("CcOp", "Output", k_float, 0.0f, 200.0f, 100.0f, GS_ParamFlags::continuousControl),
        mainLoopRecord("RnDm", "Random", k_float, 0.0f, 100.0f, 10.0f,
                       GS_ParamFlags::noSnapshot | GS_ParamFlags::smoothed | GS_ParamFlags::performance),
        mainLoopRecord("RnDmB", "Randomize", k_int, 0.0f, 1.0f, 0.0f,
                       GS_ParamFlags::trigger | GS_ParamFlags::noSnapshot | GS_ParamFlags::notifyModule),
    };
    return records;
}

struct SourceName {
    const char* name;
    std::uint32_t attributes;
};
constexpr SourceName kSourceNames[GS_MainLoopCircuit::kControllers] = {
    {"ModWhl", 0x60002}, {"PitchW", 0x50003}, {"CtrlA", 0x70002}, {"CtrlB", 0x70002}};

// True when `value` lies beyond `target` as seen from `from`.
bool passes(float from, float value, float target) noexcept
{
    return target > from ? value > target : value < target;
}

// The run's values of one controller go to its section from index 4 x first frame; a run or
// section outside the process record's area writes nothing.
float* sectionValues(GS_HostSyncInfo* record, std::int32_t section, std::int32_t firstFrame,
                     std::int32_t valueCount) noexcept
{
    if (record->extraArea == nullptr || section < 0 || section >= record->modulationSectionCount) return nullptr;
    const std::int32_t start = GS_HostSyncInfo::kValuesPerFrame * firstFrame;
    if (start < 0 || start + valueCount > GS_HostSyncInfo::kSectionFloats) return nullptr;
    return record->extraArea + section * GS_HostSyncInfo::kSectionFloats + start;
}

// One run of controller j (Algorithms of the default process).
void smoothController(GS_ControllerRecord& controllers, std::int32_t j, std::int32_t section,
                      std::int32_t firstFrame, std::int32_t frameCount, GS_HostSyncInfo* record) noexcept
{
    const float target = controllers.target[j];
    float current = controllers.current[j];
    float increment = controllers.increment[j];
    const std::int32_t valueCount = GS_HostSyncInfo::kValuesPerFrame * frameCount;
    float* values = sectionValues(record, section, firstFrame, valueCount);
    const float distance = target - current;

    auto fill = [&](float value) {
        if (values != nullptr) {
            for (std::int32_t k = 0; k < valueCount; ++k) values[k] = value;
        }
    };

    if (std::fabs(distance) < GS_MainLoopCircuit::kSettleDistance) {
        current = target;
        increment = 0.0f;
        fill(target);
    } else {
        bool settled = false;
        switch (record->controllerSmoothing) {
        case kSmoothingSmooth: {
            const float period = 12.0f * record->samplePeriod;
            const float width = (1.05f - std::fabs(distance)) * 0.5f;
            const float speed = period * distance / (width * width);
            increment = std::fabs(increment) > std::fabs(speed) ? increment : speed;
            if (passes(current, current + increment * static_cast<float>(valueCount), target)) {
                current = target;
                increment = 0.0f;
                fill(target);
                settled = true;
            }
            break;
        }
        case kSmoothingLight:
            increment = 0.3f * distance / static_cast<float>(valueCount);
            break;
        default:
            increment = distance / static_cast<float>(valueCount);
            break;
        }
        if (!settled) {
            if (increment == 0.0f) {
                fill(current);
            } else {
                float last = current;
                for (std::int32_t k = 0; k < valueCount; ++k) {
                    last = current + increment * static_cast<float>(k + 1);
                    if (values != nullptr) values[k] = last;
                }
                if (std::fabs(target - last) < GS_MainLoopCircuit::kSettleDistance) {
                    current = target;
                    increment = 0.0f;
                } else {
                    current = last;
                }
            }
        }
    }

    if (section >= 0 && section < GS_HostSyncInfo::kModulationValueSlots) record->modulationValues[section] = current;
    controllers.current[j] = current;
    controllers.increment[j] = increment;
}

}  // namespace

GS_MainLoopCircuit::GS_MainLoopCircuit(GS_AudioMan* audioManager, std::int32_t channelCount)
    : GS_CircuitObject(audioManager, "main: Main Output", channelCount)
{
    parameterCount = kOwnParameterCount;
    modulationSourceCount = kControllers;
    modulationSectionCount = kControllers;
    typeMask |= kTypeMidi | kTypeContainer;
}

std::int32_t GS_MainLoopCircuit::getVoiceStateSize() { return kStateBytes; }

std::int32_t GS_MainLoopCircuit::getParameterBlockSize()
{
    // The circuit's size is a multiple of 16, so the extra area starts right behind it.
    return GS_CircuitObject::getParameterBlockSize() + kExtraBytes;
}

GS_parameter* GS_MainLoopCircuit::getParameterInfo(std::int32_t n)
{
    if (n < 0) return nullptr;
    if (n < kOwnParameterCount) return &ownRecords()[n];
    return GS_CircuitObject::getParameterInfo(n - kOwnParameterCount);
}

std::int32_t GS_MainLoopCircuit::getParameterArray(std::int32_t n, const void** data)
{
    if (n < kOwnParameterCount) {
        if (data != nullptr) *data = nullptr;
        return 0;
    }
    return GS_CircuitObject::getParameterArray(n - kOwnParameterCount, data);
}

void* GS_MainLoopCircuit::getParameterValuePointer(std::int32_t n)
{
    GS_MainLoopExtra* area = extra();
    switch (n) {
    case 0:
        return &outputLevel;
    case 1:
        return area != nullptr ? &area->randomAmount : nullptr;
    case 2:
        return area != nullptr ? &area->randomizeTrigger : nullptr;
    default:
        return n < 0 ? nullptr : GS_CircuitObject::getParameterValuePointer(n - kOwnParameterCount);
    }
}

void GS_MainLoopCircuit::parameterChanged(std::int32_t* number, float* value, float* sampleRate)
{
    if (number == nullptr) return;
    if (*number >= kOwnParameterCount) {
        std::int32_t circuitNumber = *number - kOwnParameterCount;
        GS_CircuitObject::parameterChanged(&circuitNumber, value, sampleRate);
        return;
    }
    GS_MainLoopExtra* area = extra();
    if (*number == 2 && area != nullptr && area->randomizeTrigger != 0) {
        randomizeTree(area->randomAmount);
    }
}

GS_ProcessFunction GS_MainLoopCircuit::getProcessFunction(GS_HostSyncInfo*)
{
    return processVariant == 0 ? &GS_MainLoopCircuit::processPlain : &GS_MainLoopCircuit::process;
}

void GS_MainLoopCircuit::getModulationSourceName(std::int32_t n, GS_ModSourceName* out)
{
    if (out == nullptr) return;
    std::memset(out, 0, sizeof *out);
    if (n >= 0 && n < kControllers) {
        GS_STD::sprintf(out->name, "%s", kSourceNames[n].name);
        out->flags = kSourceNames[n].attributes;
    } else {
        GS_STD::sprintf(out->name, "%s %d", name, n);
        out->flags = 0xA0000;
    }
    out->width = 1;
}

std::int32_t GS_MainLoopCircuit::setUpProcessing(GS_HostSyncInfo* record)
{
    const std::int32_t result = GS_CircuitObject::setUpProcessing(record);
    if (GS_MainLoopExtra* area = extra()) area->firstSection = firstModulationSection;
    // Until the render loop builds the run list, nothing is listed: an unbuilt list would
    // otherwise read as 64 places of record 0.
    if (GS_CircuitParameters* block = circuitParameters()) block->runList[0] = GS_CircuitParameters::kRunListEnd;
    return result;
}

void GS_MainLoopCircuit::receiveMidiEvent(std::int32_t type, std::int32_t, float field1, float field2,
                                          std::int32_t) noexcept
{
    setControllerValue(type, field1, field2);
}

void GS_MainLoopCircuit::setControllerValue(std::int32_t kind, float, float secondValue) noexcept
{
    std::int32_t j = -1;
    switch (kind) {
    case kMidiModWheel:
        j = kModWheel;
        break;
    case kMidiPitchBend:
        j = kPitchBend;
        break;
    case kMidiControlA:
        j = kControlA;
        break;
    case kMidiControlB:
        j = kControlB;
        break;
    default:
        return;
    }
    GS_ControllerRecord* record = controllers();
    if (record == nullptr) return;
    record->target[j] = secondValue;
    record->increment[j] = 0.0f;
}

std::int32_t GS_MainLoopCircuit::getOwnParameterCount() { return kOwnParameterCount; }

void GS_MainLoopCircuit::setProcessVariant(std::int32_t variant) { processVariant = variant; }

float GS_MainLoopCircuit::getOutputLevel() noexcept { return outputOverride ? 100.0f : gs::readShared(outputLevel); }

void GS_MainLoopCircuit::setOutputOverride(bool on) { outputOverride = on; }

GS_MainLoopExtra* GS_MainLoopCircuit::extra() const noexcept
{
    const GS_CircuitParameters* block = circuitParameters();
    return block != nullptr ? static_cast<GS_MainLoopExtra*>(block->extraArea) : nullptr;
}

GS_ControllerRecord* GS_MainLoopCircuit::controllers() const noexcept
{
    if (stateBlock == nullptr) return nullptr;
    return reinterpret_cast<GS_ControllerRecord*>(reinterpret_cast<std::uint8_t*>(stateBlock) + sizeof(GS_CircuitState));
}

// --- running ---------------------------------------------------------------------------------

void GS_MainLoopCircuit::process(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                                 GS_HostSyncInfo* record) noexcept
{
    auto* loop = static_cast<GS_MainLoopCircuit*>(context->module);
    if (auto* state = reinterpret_cast<GS_CircuitState*>(context->state)) {
        state->frameCount = *frameCount;
        state->firstFrame = *firstFrame;
    }
    auto* block = static_cast<GS_CircuitParameters*>(context->parameters);
    if (block == nullptr) return;

    GS_ControllerRecord* controllers = loop->controllers();
    const GS_MainLoopExtra* area = loop->extra();
    if (controllers != nullptr && area != nullptr) {
        for (std::int32_t j = 0; j < kControllers; ++j) {
            smoothController(*controllers, j, area->firstSection + j, *firstFrame, *frameCount, record);
        }
    }

    applyMatrix(block->containerIndex, *firstFrame, *frameCount, record);
    if (block->runOrderLength > 0) {
        for (std::int32_t i = 0; i < GS_CircuitParameters::kRunListSize; ++i) {
            const std::uint8_t index = block->runList[i];
            if (index == GS_CircuitParameters::kRunListEnd) break;
            if (index >= block->entryCount) continue;
            GS_RenderContext* entry = &block->records[index];
            entry->inheritedValue = context->inheritedValue;
            runModule(loop, firstFrame, frameCount, entry, record);
        }
    }
    undoMatrix(block->containerIndex, record);
}

void GS_MainLoopCircuit::processPlain(std::int32_t* firstFrame, std::int32_t* frameCount, GS_RenderContext* context,
                                      GS_HostSyncInfo* record) noexcept
{
    auto* loop = static_cast<GS_MainLoopCircuit*>(context->module);
    loop->markProcessPoint("in");
    if (auto* state = reinterpret_cast<GS_CircuitState*>(context->state)) {
        state->frameCount = *frameCount;
        state->firstFrame = *firstFrame;
    }
    auto* block = static_cast<GS_CircuitParameters*>(context->parameters);
    if (block != nullptr) {
        if (GS_ControllerRecord* controllers = loop->controllers()) {
            const float values = static_cast<float>(GS_HostSyncInfo::kValuesPerFrame * *frameCount);
            for (std::int32_t j = 0; j < kControllers; ++j) {
                const float target = controllers->target[j];
                const float current = controllers->current[j];
                if (target == current) continue;
                float& increment = controllers->increment[j];
                if (increment == 0.0f) {
                    // The speed is taken once per ramp, for the distance at its start.
                    const float distance = target - current;
                    const float width = (1.05f - std::fabs(distance)) * 0.5f;
                    increment = 12.0f * record->samplePeriod * distance / (width * width);
                }
                const float next = current + increment * values;
                if (next == target || passes(current, next, target)) {
                    controllers->current[j] = target;
                    increment = 0.0f;
                } else {
                    controllers->current[j] = next;
                }
            }
        }

        applyMatrix(block->containerIndex, *firstFrame, *frameCount, record);
        for (std::int32_t i = 0; i < block->runOrderLength; ++i) {
            GS_RenderContext* entry = &block->records[block->runOrder[i]];
            entry->inheritedValue = context->inheritedValue;
            runModule(loop, firstFrame, frameCount, entry, record);
        }
        undoMatrix(block->containerIndex, record);
    }
    loop->markProcessPoint("out");
}

// --- controller names ------------------------------------------------------------------------

namespace {

std::vector<GS_MidiControllerName> buildControllerNames()
{
    struct Named {
        std::int32_t controller;
        const char* name;
    };
    static constexpr Named kNamed[] = {
        {1, "CC 1 Mod Wheel"},   {2, "CC 2 Breath"},        {4, "CC 4 Foot Ctrl"},     {5, "CC 5 Portamento"},
        {7, "CC 7 Volume"},      {8, "CC 8 Balance"},       {9, "CC 9 "},              {10, "CC 10 Pan"},
        {11, "CC 11 Expression"}, {12, "CC 12 Effects 1"},  {13, "CC 13 Effects 2"},   {64, "CC 64 Sustain"},
        {65, "CC 65 Portamento"}, {66, "CC 66 Sostenuto"},  {67, "CC 67 Soft Pedal"},  {68, "CC 68 Legato"},
        {69, "CC 69 Hold 2"},    {84, "CC 84 Portamento"},
    };

    std::vector<GS_MidiControllerName> names;
    names.reserve(119);
    for (std::int32_t controller = 1; controller <= 119; ++controller) {
        char text[32];
        if (controller >= 16 && controller <= 19) {
            GS_STD::sprintf(text, "CC %d General %d", controller, controller - 15);
        } else if (controller >= 70 && controller <= 79) {
            GS_STD::sprintf(text, "CC %d Sound %d", controller, controller - 69);
        } else if (controller >= 80 && controller <= 83) {
            GS_STD::sprintf(text, "CC %d General %d", controller, controller - 75);
        } else if (controller >= 91 && controller <= 95) {
            GS_STD::sprintf(text, "CC %d FX%d Depth", controller, controller - 90);
        } else {
            GS_STD::sprintf(text, "CC %d", controller);
            for (const Named& named : kNamed) {
                if (named.controller == controller) GS_STD::sprintf(text, "%s", named.name);
            }
        }
        names.push_back({controller, FixedString32(text)});
    }
    return names;
}

}  // namespace

const std::vector<GS_MidiControllerName>& midiControllerNames()
{
    static const std::vector<GS_MidiControllerName> names = buildControllerNames();
    return names;
}

std::vector<FixedString32> makeMidiControllerNameList()
{
    const std::vector<GS_MidiControllerName>& named = midiControllerNames();
    std::vector<FixedString32> list;
    list.reserve(named.size() + 1);
    list.emplace_back("None");
    for (const GS_MidiControllerName& entry : named) list.push_back(entry.name);
    return list;
}
