// The main-loop circuit: its own parameters and extra area, controller smoothing in its three
// modes, the run list and the plain variant, randomizing, the output level, and the MIDI
// controller name lists. Driven directly with a hand-made process record and memory block.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "tests/GlimmersetFrame/HandMadeBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::kEngineChannels;
using gs::test::kSections;

constexpr std::int32_t kFirstSection = 2;

// A child that records how it is run and randomized.
class LoopChild : public GS_AudioObject {
public:
    LoopChild(GS_AudioMan* engine, const char* moduleName, std::uint32_t flags = 0) : GS_AudioObject(engine, moduleName)
    {
        typeMask |= flags;
    }
    std::int32_t getVoiceStateSize() override { return 16; }
    std::int32_t getParameterBlockSize() override { return 16; }
    void processBlock(std::int32_t*, std::int32_t*, GS_RenderContext* context, GS_HostSyncInfo*) noexcept override
    {
        ++runs;
        seenInherited = context->inheritedValue;
    }
    void randomize(float amount) override { randomizedBy.push_back(amount); }

    std::int32_t runs = 0;
    std::uint8_t seenInherited = 0;
    std::vector<float> randomizedBy;
};

// A main loop that records the points it marks.
class MarkingLoop : public GS_MainLoopCircuit {
public:
    using GS_MainLoopCircuit::GS_MainLoopCircuit;
    void markProcessPoint(const char* text) noexcept override { marks += text; }
    std::string marks;
};

// A main loop with a hand-made process record (44.1 kHz) and memory block, numbered as
// engage numbers it: first modulation section kFirstSection.
struct LoopRig {
    explicit LoopRig(GS_AudioMan* engine) : loop(new MarkingLoop(engine, kEngineChannels))
    {
        record.sampleRate = 44100.0f;
        record.samplePeriod = 1.0f / 44100.0f;
        record.sampleRateExact = 44100.0;
        record.controllerSmoothing = 2;
        record.extraArea = sections.data();
        record.modulationSectionCount = kSections;
        record.circuitChannelCount = kEngineChannels;
        loop->firstModulationSection = kFirstSection;
    }
    ~LoopRig() { delete loop; }
    LoopRig(const LoopRig&) = delete;
    LoopRig& operator=(const LoopRig&) = delete;

    LoopChild* add(const char* name, std::uint32_t flags = 0)
    {
        auto* child = new LoopChild(loop->audioManager, name, flags);
        EXPECT_TRUE(loop->add(child));
        return child;
    }

    void setUp() { own = gs::test::handOutMemory(*loop, record, memory); }

    // One run of the circuit's process function.
    void run(std::int32_t first = 0, std::int32_t count = 4)
    {
        loop->getProcessFunction(&record)(&first, &count, &own, &record);
    }

    GS_ControllerRecord& controllers() { return *loop->controllers(); }
    // Value k of controller j's section in the last run.
    float value(std::int32_t j, std::int32_t k) { return sections[(kFirstSection + j) * 16 + k]; }

    MarkingLoop* loop;
    GS_HostSyncInfo record{};
    std::vector<float> sections = std::vector<float>(kSections * 16, -9.0f);
    std::vector<GS_Float4> memory;
    GS_RenderContext own{};
};

class MainLoopCircuitTest : public testing::Test {
protected:
    GS_AudioMan engine{nullptr, kEngineChannels};
};

// --- structure -------------------------------------------------------------------------------

TEST_F(MainLoopCircuitTest, ConstructionGivesTheFieldsOfTheTopCircuit)
{
    LoopRig rig(&engine);
    GS_MainLoopCircuit& loop = *rig.loop;
    EXPECT_STREQ(loop.getName(), "main: Main Output");
    EXPECT_STREQ(loop.shortID, "main");
    EXPECT_EQ(loop.channels, kEngineChannels);
    EXPECT_EQ(loop.channelsAvailable, kEngineChannels);
    EXPECT_EQ(loop.parameterCount, 3);
    EXPECT_EQ(loop.getOwnParameterCount(), 3);
    EXPECT_EQ(loop.modulationSourceCount, 4);
    EXPECT_EQ(loop.modulationSectionCount, 4);
    EXPECT_EQ(loop.typeMask & 0x20004u, 0x20004u);
    EXPECT_EQ(loop.getVoiceStateSize(), 120);
    EXPECT_EQ(loop.processVariant, 1);
    EXPECT_FALSE(loop.outputOverride);
    EXPECT_EQ(loop.extra(), nullptr);
    EXPECT_EQ(loop.controllers(), nullptr);
    EXPECT_EQ(loop.getParameterValuePointer(1), nullptr);
}

TEST_F(MainLoopCircuitTest, OwnParametersComeFirstThenTheCircuits)
{
    LoopRig rig(&engine);
    rig.add("FDN: FDN", GS_AudioObject::kTypeBypassable);
    EXPECT_EQ(rig.loop->parameterCount, 4);  // 3 own and "Active #FDN"

    // The own records, as the parameter manager copies them.
    struct Case {
        std::int32_t n;
        const char* shortName;
        const char* longName;
        std::int32_t type;
        float minimum, maximum, defaultValue;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {0, "CcOp", "Output", 1, 0.0f, 200.0f, 100.0f, 0x7},
        {1, "RnDm", "Random", 1, 0.0f, 100.0f, 10.0f, 0x403},
        {2, "RnDmB", "Randomize", 0, 0.0f, 1.0f, 0.0f, 0x2480},
    };
    for (const Case& c : cases) {
        const GS_parameter* record = rig.loop->getParameterInfo(c.n);
        ASSERT_NE(record, nullptr) << c.n;
        EXPECT_STREQ(record->shortName, c.shortName);
        EXPECT_STREQ(record->longName, c.longName);
        EXPECT_STREQ(record->unitText, "");
        EXPECT_EQ(record->type, c.type) << c.n;
        EXPECT_EQ(record->minValue, c.minimum) << c.n;
        EXPECT_EQ(record->maxValue, c.maximum) << c.n;
        EXPECT_EQ(record->defaultValue, c.defaultValue) << c.n;
        EXPECT_EQ(record->flags, c.flags) << c.n;
        const void* names = &c;
        EXPECT_EQ(rig.loop->getParameterArray(c.n, &names), 0);
        EXPECT_EQ(names, nullptr);
    }
    EXPECT_EQ(rig.loop->getParameterInfo(-1), nullptr);

    rig.setUp();
    EXPECT_STREQ(rig.loop->getParameterInfo(3)->longName, "Active #FDN");
    EXPECT_EQ(rig.loop->getParameterInfo(4), nullptr);
    const void* names = nullptr;
    EXPECT_EQ(rig.loop->getParameterArray(3, &names), 2);

    GS_MainLoopExtra* extra = rig.loop->extra();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(rig.loop->getParameterValuePointer(0), &rig.loop->outputLevel);
    EXPECT_EQ(rig.loop->getParameterValuePointer(1), &extra->randomAmount);
    EXPECT_EQ(rig.loop->getParameterValuePointer(2), &extra->randomizeTrigger);
    EXPECT_EQ(rig.loop->getParameterValuePointer(3), &rig.loop->circuitParameters()->activePairs[0].value);
    EXPECT_EQ(rig.loop->getParameterValuePointer(-1), nullptr);
}

TEST_F(MainLoopCircuitTest, ExtraAreaFollowsTheCircuitBlockAndHoldsTheFirstSection)
{
    LoopRig rig(&engine);
    rig.add("A: a");
    const std::int32_t circuitBytes = rig.loop->GS_CircuitObject::getParameterBlockSize();
    EXPECT_EQ(rig.loop->getParameterBlockSize(), circuitBytes + 32);
    rig.setUp();
    auto* base = static_cast<std::uint8_t*>(rig.loop->getParameterBlock());
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(rig.loop->extra()), base + circuitBytes);
    EXPECT_EQ(rig.loop->extra()->firstSection, kFirstSection);
    // The controller record lies behind the circuit's run fields.
    auto* state = reinterpret_cast<GS_CircuitState*>(rig.loop->getChannelBuffer(0));
    EXPECT_EQ(static_cast<void*>(rig.loop->controllers()), state->extension);
}

TEST_F(MainLoopCircuitTest, ModulationSourcesAreTheFourControllers)
{
    LoopRig rig(&engine);
    // Name and attribute word of each source; beyond the four the generic name.
    struct Case {
        std::int32_t n;
        const char* name;
        std::uint32_t attributes;
    };
    const Case cases[] = {{0, "ModWhl", 0x60002},
                          {1, "PitchW", 0x50003},
                          {2, "CtrlA", 0x70002},
                          {3, "CtrlB", 0x70002},
                          {4, "main: Main Output 4", 0xA0000}};
    for (const Case& c : cases) {
        GS_ModSourceName name{};
        std::memset(&name, 0x5A, sizeof name);
        rig.loop->getModulationSourceName(c.n, &name);
        EXPECT_STREQ(name.name, c.name);
        EXPECT_EQ(name.flags, c.attributes) << c.n;
        EXPECT_EQ(name.width, 1) << c.n;
    }
}

// --- controllers -----------------------------------------------------------------------------

TEST_F(MainLoopCircuitTest, ControllerKindsSetTheirTargetAndRestartTheIncrement)
{
    LoopRig rig(&engine);
    rig.loop->setControllerValue(3, 0.0f, 0.5f);  // before set-up: nothing to write to
    rig.setUp();
    // Which controller each MIDI kind moves (-1: none).
    struct Case {
        std::int32_t kind;
        std::int32_t controller;
    };
    const Case cases[] = {{3, 0}, {2, 1}, {16, 2}, {17, 3}, {0, -1}, {1, -1}, {4, -1}, {15, -1}, {18, -1}};
    for (const Case& c : cases) {
        GS_ControllerRecord& record = rig.controllers();
        for (float& increment : record.increment) increment = 0.25f;
        for (float& target : record.target) target = -1.0f;
        if (c.kind % 2 == 0) {
            rig.loop->setControllerValue(c.kind, 0.9f, 0.75f);
        } else {
            rig.loop->receiveMidiEvent(c.kind, 0, 0.9f, 0.75f, 0);
        }
        for (std::int32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(record.target[j], j == c.controller ? 0.75f : -1.0f) << c.kind << " " << j;
            EXPECT_EQ(record.increment[j], j == c.controller ? 0.0f : 0.25f) << c.kind << " " << j;
        }
    }
}

TEST_F(MainLoopCircuitTest, SmoothingOffReachesTheTargetInOneRun)
{
    LoopRig rig(&engine);
    rig.record.controllerSmoothing = 0;
    rig.setUp();
    rig.loop->setControllerValue(3, 0.0f, 1.0f);
    rig.run(0, 4);
    for (std::int32_t k = 0; k < 16; ++k) EXPECT_EQ(rig.value(0, k), static_cast<float>(k + 1) / 16.0f) << k;
    EXPECT_EQ(rig.controllers().current[0], 1.0f);
    EXPECT_EQ(rig.controllers().increment[0], 0.0f);
    EXPECT_EQ(rig.record.modulationValues[kFirstSection], 1.0f);
    // The controllers that did not move hold their value over the run.
    for (std::int32_t k = 0; k < 16; ++k) EXPECT_EQ(rig.value(1, k), 0.0f) << k;
}

TEST_F(MainLoopCircuitTest, LightSmoothingCoversThreeTenthsOfTheDistancePerRun)
{
    LoopRig rig(&engine);
    rig.record.controllerSmoothing = 1;
    rig.setUp();
    rig.loop->setControllerValue(16, 0.0f, 1.0f);
    // Where controller A stands after each run of 4 frames.
    const float expected[] = {0.3f, 0.51f, 0.657f};
    for (float stand : expected) {
        rig.run(0, 4);
        EXPECT_NEAR(rig.value(2, 15), stand, 1e-6f);
        EXPECT_NEAR(rig.controllers().current[2], stand, 1e-6f);
        EXPECT_NEAR(rig.record.modulationValues[kFirstSection + 2], stand, 1e-6f);
    }
    EXPECT_NEAR(rig.value(2, 0), 0.51f + 0.3f * 0.49f / 16.0f, 1e-6f);
}

TEST_F(MainLoopCircuitTest, SmoothModeRampsByDistance)
{
    LoopRig rig(&engine);
    rig.setUp();

    // A jump of 1.0 moves 0.435 per value and passes the target within the run: all target.
    rig.loop->setControllerValue(2, 0.0f, 1.0f);
    rig.run(0, 4);
    for (std::int32_t k = 0; k < 16; ++k) EXPECT_EQ(rig.value(1, k), 1.0f) << k;
    EXPECT_EQ(rig.controllers().current[1], 1.0f);
    EXPECT_EQ(rig.controllers().increment[1], 0.0f);

    // A jump of 0.1 moves about 1.2e-4 per value and takes about 830 values (75 ms).
    rig.loop->setControllerValue(3, 0.0f, 0.1f);
    rig.run(0, 4);
    const float step = rig.controllers().increment[0];
    EXPECT_NEAR(step, 12.0f / 44100.0f * 0.1f / (0.475f * 0.475f), 1e-9f);
    EXPECT_NEAR(rig.value(0, 0), step, 1e-9f);
    EXPECT_NEAR(rig.value(0, 15), 16.0f * step, 1e-7f);
    std::int32_t values = 16;
    while (rig.controllers().current[0] != 0.1f && values < 4000) {
        rig.run(0, 4);
        values += 16;
    }
    EXPECT_GE(values, 816);
    EXPECT_LE(values, 848);
    EXPECT_EQ(rig.controllers().increment[0], 0.0f);
    EXPECT_EQ(rig.record.modulationValues[kFirstSection], 0.1f);
}

TEST_F(MainLoopCircuitTest, SmoothModeKeepsItsSpeedAndRestartsItForANewTarget)
{
    LoopRig rig(&engine);
    rig.setUp();
    rig.loop->setControllerValue(17, 0.0f, 0.5f);
    rig.run(0, 4);
    const float first = rig.controllers().increment[3];
    rig.run(0, 4);
    // The distance shrank, the larger stored speed stays.
    EXPECT_EQ(rig.controllers().increment[3], first);

    rig.loop->setControllerValue(17, 0.0f, 0.0f);
    EXPECT_EQ(rig.controllers().increment[3], 0.0f);
    const float current = rig.controllers().current[3];
    rig.run(0, 4);
    const float distance = 0.0f - current;
    const float width = (1.05f - std::fabs(distance)) * 0.5f;
    EXPECT_NEAR(rig.controllers().increment[3], 12.0f / 44100.0f * distance / (width * width), 1e-9f);
    EXPECT_LT(rig.controllers().increment[3], 0.0f);
}

TEST_F(MainLoopCircuitTest, ATargetWithinTheSettleDistanceIsTakenAtOnce)
{
    LoopRig rig(&engine);
    rig.record.controllerSmoothing = 1;
    rig.setUp();
    rig.loop->setControllerValue(3, 0.0f, 5e-5f);
    rig.run(0, 2);
    for (std::int32_t k = 0; k < 8; ++k) EXPECT_EQ(rig.value(0, k), 5e-5f) << k;
    EXPECT_EQ(rig.value(0, 8), -9.0f);  // beyond the run nothing is written
    EXPECT_EQ(rig.controllers().current[0], 5e-5f);
}

TEST_F(MainLoopCircuitTest, ARunWritesFromFourTimesItsFirstFrame)
{
    LoopRig rig(&engine);
    rig.record.controllerSmoothing = 0;
    rig.setUp();
    rig.loop->setControllerValue(3, 0.0f, 1.0f);
    rig.run(2, 2);
    for (std::int32_t k = 0; k < 8; ++k) EXPECT_EQ(rig.value(0, k), -9.0f) << k;
    for (std::int32_t k = 8; k < 16; ++k) EXPECT_EQ(rig.value(0, k), static_cast<float>(k - 7) / 8.0f) << k;
    auto* state = reinterpret_cast<GS_CircuitState*>(rig.loop->getChannelBuffer(0));
    EXPECT_EQ(state->firstFrame, 2);
    EXPECT_EQ(state->frameCount, 2);
}

// --- running modules -------------------------------------------------------------------------

TEST_F(MainLoopCircuitTest, ProcessRunsTheRunListOnceItIsBuilt)
{
    LoopRig rig(&engine);
    LoopChild* first = rig.add("A: a");
    LoopChild* second = rig.add("B: b");
    rig.setUp();
    rig.run();
    EXPECT_EQ(first->runs, 0);  // no list yet
    rig.loop->buildRunList(&rig.own, &rig.record);
    rig.run();
    EXPECT_EQ(first->runs, 1);
    EXPECT_EQ(second->runs, 1);
    EXPECT_EQ(first->seenInherited, 2);
    EXPECT_EQ(rig.loop->marks, "");
}

TEST_F(MainLoopCircuitTest, PlainVariantRunsTheRunOrderAndOnlyMovesTheControllers)
{
    LoopRig rig(&engine);
    LoopChild* child = rig.add("A: a");
    rig.loop->setProcessVariant(0);
    EXPECT_EQ(rig.loop->getProcessFunction(&rig.record), &GS_MainLoopCircuit::processPlain);
    rig.setUp();
    rig.loop->setControllerValue(3, 0.0f, 0.1f);
    rig.run();
    EXPECT_EQ(rig.loop->marks, "inout");
    EXPECT_EQ(child->runs, 1);
    const float step = 12.0f / 44100.0f * 0.1f / (0.475f * 0.475f);
    EXPECT_NEAR(rig.controllers().increment[0], step, 1e-9f);
    EXPECT_NEAR(rig.controllers().current[0], 16.0f * step, 1e-7f);
    EXPECT_EQ(rig.value(0, 0), -9.0f);
    EXPECT_EQ(rig.record.modulationValues[kFirstSection], 0.0f);

    // A jump that passes the target in one run takes the target.
    rig.loop->setControllerValue(2, 0.0f, -1.0f);
    rig.run();
    EXPECT_EQ(rig.controllers().current[1], -1.0f);
    EXPECT_EQ(rig.controllers().increment[1], 0.0f);

    rig.loop->setProcessVariant(1);
    EXPECT_EQ(rig.loop->getProcessFunction(&rig.record), &GS_MainLoopCircuit::process);
}

// --- parameters ------------------------------------------------------------------------------

TEST_F(MainLoopCircuitTest, RandomizeTriggerRandomizesTheTreeByTheRandomAmount)
{
    LoopRig rig(&engine);
    LoopChild* first = rig.add("A: a");
    LoopChild* second = rig.add("B: b", GS_AudioObject::kTypeBypassable);
    rig.setUp();
    GS_MainLoopExtra& extra = *rig.loop->extra();
    extra.randomAmount = 25.0f;

    std::int32_t n = 2;
    rig.loop->parameterChanged(&n, nullptr, nullptr);  // trigger 0: nothing
    extra.randomizeTrigger = 1;
    rig.loop->parameterChanged(&n, nullptr, nullptr);
    n = 1;
    rig.loop->parameterChanged(&n, nullptr, nullptr);  // the amount itself does nothing
    EXPECT_EQ(first->randomizedBy, std::vector<float>{25.0f});
    EXPECT_EQ(second->randomizedBy, std::vector<float>{25.0f});

    // Numbers from 3 on are the circuit's: "Active #B" switches B's record off.
    n = 3;
    *static_cast<std::int32_t*>(rig.loop->getParameterValuePointer(3)) = 0;
    rig.loop->parameterChanged(&n, nullptr, nullptr);
    EXPECT_EQ(rig.loop->circuitParameters()->records[1].flags & 1, 0);
}

TEST_F(MainLoopCircuitTest, OutputLevelFollowsOutputUnlessOverridden)
{
    LoopRig rig(&engine);
    rig.loop->outputLevel = 37.5f;
    EXPECT_EQ(rig.loop->getOutputLevel(), 37.5f);
    rig.loop->setOutputOverride(true);
    EXPECT_EQ(rig.loop->getOutputLevel(), 100.0f);
    rig.loop->outputLevel = 0.0f;
    EXPECT_EQ(rig.loop->getOutputLevel(), 100.0f);
    rig.loop->setOutputOverride(false);
    EXPECT_EQ(rig.loop->getOutputLevel(), 0.0f);
}

// --- controller names ------------------------------------------------------------------------

TEST(MidiControllerNames, NamesOfControllersOneTo119)
{
    const std::vector<GS_MidiControllerName>& names = midiControllerNames();
    ASSERT_EQ(names.size(), 119u);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i].controller, static_cast<std::int32_t>(i) + 1);

    // The named controllers, the ends of every named range, and plain numbers around them.
    struct Case {
        std::int32_t controller;
        const char* name;
    };
    const Case cases[] = {
        {1, "CC 1 Mod Wheel"},    {2, "CC 2 Breath"},       {3, "CC 3"},              {4, "CC 4 Foot Ctrl"},
        {5, "CC 5 Portamento"},   {6, "CC 6"},              {7, "CC 7 Volume"},       {8, "CC 8 Balance"},
        {9, "CC 9 "},             {10, "CC 10 Pan"},        {11, "CC 11 Expression"}, {12, "CC 12 Effects 1"},
        {13, "CC 13 Effects 2"},  {14, "CC 14"},            {16, "CC 16 General 1"},  {19, "CC 19 General 4"},
        {20, "CC 20"},            {63, "CC 63"},            {64, "CC 64 Sustain"},    {65, "CC 65 Portamento"},
        {66, "CC 66 Sostenuto"},  {67, "CC 67 Soft Pedal"}, {68, "CC 68 Legato"},     {69, "CC 69 Hold 2"},
        {70, "CC 70 Sound 1"},    {79, "CC 79 Sound 10"},   {80, "CC 80 General 5"},  {83, "CC 83 General 8"},
        {84, "CC 84 Portamento"}, {85, "CC 85"},            {90, "CC 90"},            {91, "CC 91 FX1 Depth"},
        {95, "CC 95 FX5 Depth"},  {96, "CC 96"},            {119, "CC 119"},
    };
    for (const Case& c : cases) EXPECT_STREQ(names[static_cast<std::size_t>(c.controller - 1)].name.c_str(), c.name);
}

TEST(MidiControllerNames, ListStartsWithNone)
{
    const std::vector<FixedString32> list = makeMidiControllerNameList();
    ASSERT_EQ(list.size(), 120u);
    EXPECT_STREQ(list[0].c_str(), "None");
    EXPECT_STREQ(list[1].c_str(), "CC 1 Mod Wheel");
    EXPECT_STREQ(list[119].c_str(), "CC 119");
}

}  // namespace
