#pragma once
// An engine whose product adds one pass-through test module, "Test: Test Module", with a
// parameter of every kind the engine's parameter access treats differently. Tests engage it
// for real: the tree, the block, the parameter manager and the timer are the engine's own.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_AudioObject.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace gs::test {

// The test module's parameters, by number within the module.
enum TestParameter : std::int32_t {
    kInt,    // "Int"   integer 0..10, default 1, automatable, tells the module of every change
    kMeter,  // "Meter" meter 0..1
    kRange,  // "Range" continuous -12..12, automatable and learnable
    kFlat,   // "Flat"  continuous 5..5
    kNames,  // "Names" integer -2..2 with five value names "a" to "e"
    kAlias,  // "Alias" (alias "AlsB") continuous 0..1
    kText,   // "Text"  text of at most 63 characters
    kRouting,  // "Routing" a routing grid's structure, complex kind 0x504 of kRoutingBytes
    kTestParameterCount
};

// The bytes of a routing grid's structure, as the grid control reads and writes it.
inline constexpr std::int32_t kRoutingBytes = 780;

// The module's parameter block.
struct TestParameterBlock {
    std::int32_t intValue;
    float meter;
    float range;
    float flat;
    std::int32_t names;
    float alias;
    char text[64];
    unsigned char routing[kRoutingBytes];
};

class TestModule : public GS_AudioObject {
public:
    explicit TestModule(GS_AudioMan* engine);

    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return sizeof(TestParameterBlock); }
    GS_parameter* getParameterInfo(std::int32_t n) override;
    std::int32_t getParameterArray(std::int32_t n, const void** data) override;
    void* getParameterValuePointer(std::int32_t n) override;
    void parameterChanged(std::int32_t* number, float* value, float* sampleRate) override;
    void sampleRateChanged() noexcept override { ++sampleRateChanges; }
    std::int32_t getLatency() override
    {
        ++latencyReads;
        return GS_AudioObject::getLatency();
    }
    // "Pressure" and "ADSR3".
    void getModulationSourceName(std::int32_t n, GS_ModSourceName* out) override;

    TestParameterBlock* block() const { return static_cast<TestParameterBlock*>(parameterBlock); }

    GS_parameter records[kTestParameterCount];
    std::int32_t changes = 0;            // parameterChanged calls
    std::int32_t sampleRateChanges = 0;  // sampleRateChanged calls
    std::int32_t latencyReads = 0;       // getLatency calls: the walks of the tree that reach it
};

// The patch-wire module "Mod: Wire Module": the wire parameters of six Wire Ins and the wire
// boss's two texts, as a product with patch wires declares them.
enum WirePatchParameter : std::int32_t {
    kDest1,  // "Dest1" … "Dest6": integers 0..4 named "none", "LFO", "Env", "Osc", "Seq"
    kDest2,
    kDest3,
    kDest4,
    kDest5,
    kDest6,
    kWireSequence,  // "WireSequence": text of at most 1999 characters
    kWireColorMap,  // "WireColorMap": text of at most 1999 characters
    kWirePatchParameterCount
};

inline constexpr std::int32_t kWireTextBytes = 2000;

struct WirePatchBlock {
    std::int32_t dest[6];
    char sequence[kWireTextBytes];
    char colours[kWireTextBytes];
};

class WirePatchModule : public GS_AudioObject {
public:
    explicit WirePatchModule(GS_AudioMan* engine);

    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return sizeof(WirePatchBlock); }
    GS_parameter* getParameterInfo(std::int32_t n) override;
    std::int32_t getParameterArray(std::int32_t n, const void** data) override;
    void* getParameterValuePointer(std::int32_t n) override;

    WirePatchBlock* block() const { return static_cast<WirePatchBlock*>(parameterBlock); }

    GS_parameter records[kWirePatchParameterCount];
};

class TestEngine : public GS_AudioMan {
public:
    TestEngine() : GS_AudioMan(nullptr, 10) {}

    void createModules() override;
    void modulesPrepared() override
    {
        if (onModulesPrepared) onModulesPrepared(*this);
    }
    void idleElapsed(float milliseconds) override { ticks.push_back(milliseconds); }

    // The internal index of a test module parameter. [after engage]
    std::int32_t indexOf(TestParameter parameter);

    // The internal index of a wire module parameter. [after engage, with the wire module]
    std::int32_t indexOf(WirePatchParameter parameter);

    TestModule* module = nullptr;
    WirePatchModule* wires = nullptr;
    bool withModule = true;               // false: the product adds nothing
    bool withWires = false;               // true: the wire module follows the test module
    std::function<void(TestEngine&)> onModulesPrepared;
    std::vector<float> ticks;             // idleElapsed, one per idle step
};

// What an engine's host callback (setHostCallback) received: code and value of every call.
struct HostNotifications {
    std::vector<std::pair<std::int32_t, std::int32_t>> calls;
    static void record(std::int32_t code, std::int32_t value, void* userData)
    {
        static_cast<HostNotifications*>(userData)->calls.emplace_back(code, value);
    }
};

// A copy of the engine's whole state, as a host saves it between sessions (empty when the
// engine gives none).
std::vector<char> savedState(GS_AudioMan& engine);

}  // namespace gs::test
