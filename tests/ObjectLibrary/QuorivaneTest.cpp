/*
 * Checks what the engine sets up on construction: the product description, a per-plugin instance
 * record shared between instances, and a logged fallback for an unknown plugin ID. It also covers
 * how createModules builds the reverb module and, for that module alone, its parameter table, its
 * parameter-block layout and its pass through the engine's tree check. CapturingEngine replaces
 * addModule and keeps each handed-over module in a vector it owns. createModules can then be
 * inspected without engaging or building a tree, and the modules are freed with the engine.
 */
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_NksStateReader.h"
#include "GlimmersetFrame/GS_STD.h"
#include "ObjectLibrary/GS_DelayNetWorks.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "nks/NKS_PresetState.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// An engine that builds no module tree of its own: it keeps what createModules hands over.
class CapturingEngine : public Quorivane_AudioMan {
public:
    using Quorivane_AudioMan::Quorivane_AudioMan;
    // The base addModule is not called, so nothing is linked into a tree; ownership passes to
    // added.
    void addModule(GS_AudioObject* module) override { added.emplace_back(module); }

    std::vector<std::unique_ptr<GS_AudioObject>> added;
};

TEST(QuorivaneEngine, DescribesTheProduct)
{
    std::unique_ptr<Quorivane_AudioMan> engine;
    // Construction alone logs the system information checked at the end of this test.
    const std::string log = captureLog([&] { engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID); });

    EXPECT_STREQ(engine->getName(), "AudioMan");
    EXPECT_EQ(engine->getPluginID(), kQuorivanePluginID);
    // Hosts and the engine's loadPreset hand it NKS presets too.
    EXPECT_EQ(GS_getNksStateReader(), &readNksPresetState);
    EXPECT_EQ(GS_EngineParts::record(*engine).channelCount, 10);
    const GS_ProcessDescription* description = engine->getProcessDescription();
    EXPECT_STREQ(description->name, "Quorivane 1.0.1");
    EXPECT_STREQ(description->manufacturer, "nolt");
    EXPECT_STREQ(description->main, "Quorivane");
    EXPECT_STREQ(description->sub, "Quorivane");
    EXPECT_EQ(std::strlen(description->user), 16u);
    EXPECT_NE(std::strstr(description->user, "nolt"), nullptr);
    EXPECT_FALSE(description->editorEnabled);
    EXPECT_EQ(description->Version, 65537u);
    EXPECT_EQ(description->inputBusses, 1u);
    EXPECT_EQ(description->outputBusses, 1u);
    EXPECT_EQ(description->channelsPerBus, 2u);
    // This is the base latency before any setLatency; the engage tests expect 116 after asking for
    // 100.
    EXPECT_EQ(description->latencySamples, 16u);
    EXPECT_STREQ(Quorivane_AudioMan::versionText(), "1.0.1");

    // The host record exists with its own default name even before setHostName is called.
    ASSERT_NE(engine->host, nullptr);
    EXPECT_STREQ(engine->host->name.c_str(), "AudioHost");
    // The count is 1 because no other instance is alive in this test.
    EXPECT_EQ(engine->getInstanceCount(), 1);

    EXPECT_NE(log.find("MacOS: "), std::string::npos);
    EXPECT_NE(log.find("CPU Vendor: '"), std::string::npos);
    EXPECT_NE(log.find("Logical Cores: "), std::string::npos);
    EXPECT_EQ(log.find("ALERT!"), std::string::npos) << log;
}

TEST(QuorivaneEngine, InstancesShareTheRecordAndCountThemselves)
{
    auto first = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
    {
        Quorivane_AudioMan second(kQuorivanePluginID);
        // Both instances see the same record, and the count covers every live instance.
        EXPECT_EQ(second.getInstanceRec(), first->getInstanceRec());
        EXPECT_EQ(first->getInstanceCount(), 2);
    }
    // Destroying an instance decrements the shared count.
    EXPECT_EQ(first->getInstanceCount(), 1);
    first.reset();

    Quorivane_AudioMan third(kQuorivanePluginID);
    // With all earlier instances gone, the count starts from 1 again.
    EXPECT_EQ(third.getInstanceCount(), 1);
}

TEST(QuorivaneEngine, AnotherIdKeepsTheBaseDescriptionAndBuildsNothing)
{
    std::unique_ptr<CapturingEngine> engine;
    const std::string log = captureLog([&] { engine = std::make_unique<CapturingEngine>(0x12345678u); });
    // The unknown ID is reported as eight hex digits.
    EXPECT_NE(log.find("ALERT! No plug-in definition for Plug-In ID 12345678\n"), std::string::npos) << log;
    const GS_ProcessDescription* description = engine->getProcessDescription();
    EXPECT_STREQ(description->name, "GS_Plugin");
    EXPECT_STREQ(description->sub, "GS_Plugin");
    EXPECT_STREQ(description->manufacturer, "nolt");
    EXPECT_STREQ(description->main, "Quorivane");
    EXPECT_TRUE(description->editorEnabled);
    // Name, sub-name, editor flag and version keep their base values, while manufacturer and main
    // are still set.
    EXPECT_EQ(description->Version, 0u);

    // For an unknown ID, createModules logs nothing and hands over no module.
    EXPECT_EQ(captureLog([&] { engine->createModules(); }), "");
    EXPECT_TRUE(engine->added.empty());
}

TEST(QuorivaneEngine, CreatesTheReverbAfterSteppingTheRandomState)
{
    CapturingEngine engine(kQuorivanePluginID);
    // createModules is called without engage, so the reverb is the only module added.
    const std::string log = captureLog([&] { engine.createModules(); });
    ASSERT_EQ(engine.added.size(), 1u);
    GS_AudioObject* module = engine.added[0].get();
    ASSERT_NE(dynamic_cast<GS_DelayNetWorks*>(module), nullptr);
    EXPECT_STREQ(module->getName(), "FDN: FDN");
    EXPECT_STREQ(module->shortID, "FDN");
    EXPECT_EQ(module->audioManager, &engine);
    EXPECT_EQ(module->parameterCount, 9);
    EXPECT_EQ(module->channels, 2);
    EXPECT_EQ(module->modulationSourceCount, 0);
    EXPECT_EQ(module->typeMask, 0x2u | 0x10u | 0x1000000u);

    // The number of rounds comes from the module's address; the engine's state has taken
    // exactly that many steps.
    const auto rounds = static_cast<std::int32_t>((reinterpret_cast<std::uintptr_t>(module) / 32) % 56381);
    GS_RandomState reference;
    for (std::int32_t i = 0; i < rounds; ++i) reference.draw();
    EXPECT_EQ(GS_EngineParts::record(engine).randomState.low, reference.low);
    EXPECT_EQ(GS_EngineParts::record(engine).randomState.high, reference.high);
    char expected[96];
    // With zero rounds the log shows 0.0; otherwise it shows the last drawn unit value times 1000.
    const double value = rounds == 0 ? 0.0 : static_cast<double>(reference.currentUnit()) * 1000.0;
    // The expected text goes through GS_STD::sprintf with the same format as the engine's log
    // line.
    GS_STD::sprintf(expected, "DelayNetWorks random %f after %d rounds\n", value, rounds);
    EXPECT_EQ(log, expected);
}

TEST(DelayNetWorks, ParameterTable)
{
    // Guards the reverb's nine parameter records that hosts, presets and the editor name.
    struct Row {
        const char* shortName;
        const char* longName;
        std::int32_t type;
        float minimum;
        float maximum;
        float defaultValue;
        std::uint32_t flags;
    } rows[] = {
        {"Mode", "Mode", 0, 0, 2, 0, 0x100},
        {"FB", "Feedback", 1, 0, 100, 50, 0x7},
        {"Dry", "Dry", 1, 0, 100, 100, 0x7},
        {"Wet", "Wet", 1, 0, 100, 30, 0x7},
        {"Ord", "Rand Delay", 0, 0, 1, 0, 0x40000080},
        {"Rnd", "Random Model", 0, 0, 1, 0, 0x40000080},
        {"Matrix", "Matrix", 0, 0, 1, 0, 0x100},
        {"Freq", "Frequency kHz", 1, 1, 20, 20, 0x100},
        {"Params", "Params", 0x604, 0, 32, 0, 0x4080},
    };
    // Built without an audio manager, since only the module's static tables are read.
    GS_DelayNetWorks module(nullptr, "FDN: FDN");
    for (std::int32_t n = 0; n < 9; ++n) {
        const GS_parameter* record = module.getParameterInfo(n);
        ASSERT_NE(record, nullptr) << n;
        EXPECT_STREQ(record->shortName, rows[n].shortName);
        EXPECT_STREQ(record->longName, rows[n].longName);
        EXPECT_STREQ(record->unitText, "");
        EXPECT_EQ(record->type, rows[n].type) << n;
        EXPECT_EQ(record->minValue, rows[n].minimum) << n;
        EXPECT_EQ(record->maxValue, rows[n].maximum) << n;
        EXPECT_EQ(record->defaultValue, rows[n].defaultValue) << n;
        EXPECT_EQ(record->flags, rows[n].flags) << n;
    }
    // Indexes just outside 0..8 return null on both sides.
    EXPECT_EQ(module.getParameterInfo(-1), nullptr);
    EXPECT_EQ(module.getParameterInfo(9), nullptr);
}

TEST(DelayNetWorks, ParameterBlockLayout)
{
    GS_DelayNetWorks module(nullptr, "FDN: FDN");
    // 68 bytes; the tree-check test passes this to parameterBlockSize as 68 / 4 = 17.
    EXPECT_EQ(module.getParameterBlockSize(), 68);
    EXPECT_EQ(module.getVoiceStateSize(), 0);  // the network state is the module's own
    // Without a parameterBlock every value pointer is null.
    EXPECT_EQ(module.getParameterValuePointer(1), nullptr);  // no block yet

    GS_DelayNetWorksParameters block{};
    module.parameterBlock = &block;
    EXPECT_EQ(module.getParameterValuePointer(0), &block.Mode);
    EXPECT_EQ(module.getParameterValuePointer(3), &block.Wet);
    EXPECT_EQ(module.getParameterValuePointer(7), &block.Freq);
    // Params maps to the paramString array itself rather than to a float field.
    EXPECT_EQ(module.getParameterValuePointer(8), block.paramString);
    EXPECT_EQ(module.getParameterValuePointer(9), nullptr);
    block.FB = 42.0f;
    EXPECT_EQ(module.readParameterValue(1), 42.0f);
    // The pointer is cleared before the local block goes out of scope.
    module.parameterBlock = nullptr;
}

TEST(DelayNetWorks, PassesTheEngineTreeCheck)
{
    GS_CircuitObject circuit(nullptr, "main: Main Output", 10);
    auto* module = new GS_DelayNetWorks(nullptr, "FDN: FDN");
    circuit.add(module);
    GS_DelayNetWorksParameters block{};
    module->parameterBlock = &block;
    // Given in four-byte units: 68 / 4 = 17, matching the 68 bytes getParameterBlockSize reports.
    module->parameterBlockSize = 68 / 4;
    GS_AudioMan engine(nullptr, 10);
    // An empty log means the check found nothing to report.
    EXPECT_EQ(captureLog([&] { engine.checkModuleTree(module); }), "");
    module->parameterBlock = nullptr;
}

}  // namespace
