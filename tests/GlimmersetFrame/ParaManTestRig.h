#pragma once
// A hand-built engine for the parameter manager's tests: a circuit at the root with "PCore"
// as its first child, then test modules whose parameters live in their own storage. engage()
// numbers and sizes the tree, hands out one working block and runs setupParameters, as the
// engine's engage does.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_ParaMan.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gs::test {

// An engine that answers the module and source lookups from its own fields and records what
// the manager asks of it.
class RigEngine : public GS_AudioMan {
public:
    RigEngine() : GS_AudioMan(nullptr, 2) {}

    std::int32_t getNumModulationSources() override { return modulationSourceCounter; }
    std::int32_t getNumModules() override { return moduleCount; }
    GS_parameterModuleInfo* getModuleInfo(std::int32_t index) override
    {
        return index >= 0 && index < moduleCount ? &moduleInfoTable[index] : nullptr;
    }
    void notifyHost(std::int32_t code, std::int32_t value) override { notifications.push_back({code, value}); }
    void requestAutomationMapUpdate() override { ++automationRequests; }
    void removeMidiAssign(std::int32_t index) override { midiCalls.push_back("remove " + std::to_string(index)); }
    void setSelectedParameter(std::int32_t index) override { midiCalls.push_back("select " + std::to_string(index)); }
    void addSelectedParameter(std::int32_t index) override { midiCalls.push_back("add " + std::to_string(index)); }
    void clearMidiAssigns() override { midiCalls.push_back("clear"); }

    struct Notification {
        std::int32_t code;
        std::int32_t value;
        bool operator==(const Notification&) const = default;
    };
    std::vector<Notification> notifications;
    std::int32_t automationRequests = 0;
    std::vector<std::string> midiCalls;
};

// A module whose parameters are described by the test. Every parameter has its own storage
// (4 bytes, or its capacity for complex kinds) unless it is declared without a value place.
class RigModule : public GS_AudioObject {
public:
    RigModule(GS_AudioMan* engine, const char* moduleName) : GS_AudioObject(engine, moduleName) {}

    // Declares the next parameter and answers its number within the module (beside the audio
    // object's add of a child module, which stays callable).
    using GS_AudioObject::add;
    std::int32_t add(const char* shortName, const char* longName, std::int32_t type, float minimum, float maximum,
                     float defaultValue, std::uint32_t flags = 0, bool withPointer = true);
    // Value names of parameter n.
    void names(std::int32_t n, std::vector<FixedString32> list) { parameters[n].names = std::move(list); }

    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return 0; }
    GS_parameter* getParameterInfo(std::int32_t n) override;
    void* getParameterValuePointer(std::int32_t n) override;
    std::int32_t getParameterArray(std::int32_t n, const void** data) override;
    void parameterChanged(std::int32_t* number, float* value, float* sampleRate) override;
    void setParameterComplex(std::int32_t* number, const void* data, std::int32_t size) override;
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    void getModulationSourceName(std::int32_t n, GS_ModSourceName* out) override;

    float floatValue(std::int32_t n) const;
    std::int32_t intValue(std::int32_t n) const;
    void setFloat(std::int32_t n, float value);
    std::uint8_t* bytes(std::int32_t n) { return parameters[n].storage.data(); }

    struct Parameter {
        GS_parameter record{};
        std::vector<std::uint8_t> storage;
        bool withPointer = true;
        std::int32_t sharedWith = -1;  // answers the value place of that parameter instead
        std::vector<FixedString32> names;
    };
    std::vector<Parameter> parameters;

    // Calls seen, as "changed <n> <value>" and "complex <n> <size>", in order.
    std::vector<std::string> calls;
    std::vector<std::int32_t> versionMessages;  // arguments of message kStateVersion
    std::int32_t parameterBlockMessages = 0;    // message kParameterBlock
    // parameterChanged of parameter `rewriteNumber` writes `rewriteValue` into the value.
    std::int32_t rewriteNumber = -1;
    float rewriteValue = 0.0f;
    // The names and flags of this module's sources (modulationSourceCount of them).
    std::vector<std::pair<std::string, std::uint32_t>> sources;
};

struct RigOptions {
    std::int32_t matrixSlots = 0;
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::uint32_t channelsPerBus = 2;
    const char* hostName = nullptr;
    const char* pluginAPI = nullptr;
    bool hasModSources = true;
    // A routing parameter on the root circuit puts "PCore" behind one parameter.
    bool rootParameter = true;
};

class ParaManRig {
public:
    explicit ParaManRig(const RigOptions& options = {});
    ~ParaManRig();
    ParaManRig(const ParaManRig&) = delete;
    ParaManRig& operator=(const ParaManRig&) = delete;

    // A test module with these type-mask bits, added as the last child of the root. Before
    // engage.
    RigModule* addModule(const char* moduleName, std::uint32_t typeBits = 0);
    // Numbers, sizes and hands out the tree, then runs setupParameters.
    void engage();
    // Runs the manager's block process `count` times.
    void blocks(std::int32_t count = 1);

    // Internal index of parameter n of `module`.
    std::int32_t index(GS_AudioObject* module, std::int32_t n) const { return module->getParameterBase() + n; }
    // Internal index of the manager's parameter with this short name (-1 when none).
    std::int32_t core(const char* shortName) const;
    const GS_parameter& record(std::int32_t index) const { return paraMan->getParameterRecords()[index]; }
    float value(std::int32_t index) const { return paraMan->getParameterValue(index, false); }
    void set(std::int32_t index, float value, bool immediate = false)
    {
        paraMan->setParameter(index, value, immediate, 44100.0f);
    }

    std::unique_ptr<RigEngine> engine;
    GS_CircuitObject* root = nullptr;
    GS_ParaMan* paraMan = nullptr;
    GS_HostSyncInfo* sync = nullptr;
};

}  // namespace gs::test
