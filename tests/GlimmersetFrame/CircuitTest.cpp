// Circuits: adding children, routing and "Active" parameters, set-up of the run records, running
// children with bypass crossfades, modulation values and the modulation matrix, chunks and
// parameter snapshots, run order and run list. Driven directly with a hand-made process record
// and memory block, on hand-built test modules.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "tests/GlimmersetFrame/HandMadeBlock.h"
#include "tests/support/GS_RecordingEngine.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kEngineChannels;
using gs::test::kSections;

// The rig's dry area holds exactly this many 64-float channels, which is 2048 bytes.
// kEngineChannels is larger, so a child as wide as the engine is warned about, and only 8 of its
// channels are mixed in a bypass fade.
constexpr std::int32_t kDryChannels = 8;  // 1024 bytes per host channel, 2 host channels
// This is the change of the crossfade position per sample. A fade of 8899 samples spans ceil(8899
// / 64) = 140 runs of 64 samples, because 139 runs reach only 8896.
constexpr float kFadeStep = 1.0f / 8899.0f;  // int(48000 * 0.1854) samples per fade

// Each Child stamps this counter when it runs, so tests compare run order through runStamp. It is
// never reset, so only comparisons within one test mean anything.
std::int32_t gRunSequence = 0;

// An engine that records the routing changes its circuits report.
struct RoutingEngine : gs::test::RecordingEngine<GS_AudioMan> {
    // The fixture builds a fresh engine for every test, so the routingCalls it collects belong to
    // that test alone.
    RoutingEngine() : gs::test::RecordingEngine<GS_AudioMan>(nullptr, kEngineChannels) {}
};

// A chunk object that records what the circuit asks of it.
class TestChunk : public GS_ChunkObject {
public:
    // This counts calls, keeps the modulation index and the parameter block pointer it was handed,
    // and returns `answer`. runChunks uses that answer to decide whether this chunk is the one it
    // hands back.
    bool applyChunk(std::uint8_t, std::int32_t lastModulationIndex, GS_HostSyncInfo*, void* parameters) noexcept override
    {
        ++applyCalls;
        lastIndex = lastModulationIndex;
        seenParameters = parameters;
        return answer;
    }
    // Only counted. The snapshot test expects exactly one call when the module runs on its live
    // parameter block and none when it runs on a snapshot.
    void takeModule(GS_AudioObject*) noexcept override { ++takeCalls; }
    // Chunks live on the test's stack: the tree must not delete a linked one.
    ~TestChunk() override { nextSibling = nullptr; }

    // `answer` is what applyChunk returns. The counters start at 0, and the last-seen values start
    // at -1 and nullptr, so a test can tell whether any call happened.
    bool answer = true;
    std::int32_t applyCalls = 0;
    std::int32_t takeCalls = 0;
    std::int32_t lastIndex = -1;
    void* seenParameters = nullptr;
};

// This does nothing. Its address is only compared, to see that a circuit fetched a child's process
// function again after processVariant was set to 2.
void alternativeProcess(std::int32_t*, std::int32_t*, GS_RenderContext*, GS_HostSyncInfo*) noexcept {}

// A module that writes a constant to its output channels and records how it was run.
class Child : public GS_AudioObject {
public:
    // The extra flags are OR-ed into typeMask. Passing kTypeBypassable or kTypeMultichannel is how
    // tests make the circuit add an "Active" parameter or one record per channel group.
    Child(GS_AudioMan* engine, const char* moduleName, std::int32_t channelCount = 1, std::uint32_t flags = 0)
        : GS_AudioObject(engine, moduleName)
    {
        channels = channelCount;
        typeMask |= flags;
    }

    // This is a fixed 32 bytes. In the multichannel test each of a child's instances gets half of
    // its stateSize.
    std::int32_t getVoiceStateSize() override { return 32; }
    std::int32_t getParameterBlockSize() override { return parameterBytes; }
    bool wantsParameterSnapshot() noexcept override { return wantsSnapshot; }
    // Variant 1 returns no function, which leaves the record out of the run list. Variant 2
    // returns alternativeProcess. Any other value falls back to the base class.
    GS_ProcessFunction getProcessFunction(GS_HostSyncInfo* record) override
    {
        if (processVariant == 1) return nullptr;
        if (processVariant == 2) return &alternativeProcess;
        return GS_AudioObject::getProcessFunction(record);
    }
    // Each call records how the circuit ran the module, then writes `output` into each of its
    // channels for the sub-blocks asked for.
    void processBlock(std::int32_t* first, std::int32_t* count, GS_RenderContext* context,
                      GS_HostSyncInfo* record) noexcept override
    {
        ++runs;
        runStamp = ++gRunSequence;
        seenParameters = context->parameters;
        seenInherited = context->inheritedValue;
        // The bytes are compared only when the circuit passed something other than the live block,
        // that is, a snapshot. The 8192 bound is the largest size the snapshot test expects to be
        // copied.
        if (parameterBytes > 0 && parameterBytes <= 8192 && context->parameters != parameterBlock) {
            snapshotMatched = std::memcmp(context->parameters, parameterBlock, static_cast<std::size_t>(parameterBytes)) == 0;
        }
        // The matrix test points `watched` at a modulation target to read the value applied during
        // the run. With overwriteWatched set, it writes 7 to check that the circuit keeps a value
        // written during the run instead of undoing it.
        if (watched != nullptr) {
            seenWatched = *watched;
            if (overwriteWatched) *watched = 7.0f;
        }
        for (std::int32_t c = 0; c < channels; ++c) {
            // Each circuit channel has 64 floats, and each sub-block has 16 samples. With
            // outputChannel 1, first 1 and count 2, channel 1 gets samples 16 to 47, starting at
            // float 64 + 16.
            float* out = record->circuitBuffers + (context->outputChannel + c) * 64 + 16 * *first;
            for (std::int32_t i = 0; i < 16 * *count; ++i) out[i] = output;
        }
    }
    // The circuit calls this as a restart when a bypass fade turns back on, and
    // propagateSampleRateChanged calls it while the module's record is active. Tests count both
    // kinds of call.
    void sampleRateChanged() noexcept override { ++sampleRateChanges; }
    // The data of `linked` is handed out, or nullptr when it is empty, along with the count.
    // LinkedModulesFollowTheBypassState fills it on the bypassable child.
    std::int32_t getLinkedModules(GS_AudioObject**& list) override
    {
        list = linked.empty() ? nullptr : linked.data();
        return static_cast<std::int32_t>(linked.size());
    }

    // Tests set these before setUp or before a run: parameterBytes and wantsSnapshot steer the
    // snapshot choice, processVariant steers the process function, and output is what processBlock
    // writes.
    std::int32_t parameterBytes = 16;
    bool wantsSnapshot = true;
    std::int32_t processVariant = 0;  // 0 own, 1 none, 2 alternative
    float output = 0.0f;
    float* watched = nullptr;
    bool overwriteWatched = false;
    std::vector<GS_AudioObject*> linked;

    // These are observations filled in by processBlock and sampleRateChanged. They are read back
    // by the assertions.
    std::int32_t runs = 0;
    std::int32_t runStamp = 0;
    std::int32_t sampleRateChanges = 0;
    void* seenParameters = nullptr;
    std::uint8_t seenInherited = 0;
    bool snapshotMatched = false;
    float seenWatched = 0.0f;
};

// A circuit with a hand-made process record (48 kHz) and memory block.
struct CircuitRig {
    // The circuit is created here and deleted by the destructor. The record gets 48 kHz, which
    // makes one bypass fade int(48000 * 0.1854) = 8899 samples, and it points at the three float
    // areas held below.
    explicit CircuitRig(GS_AudioMan* engine, std::int32_t channels = 2, const char* name = "Crc: Test")
        : engine(engine), circuit(new GS_CircuitObject(engine, name, channels))
    {
        record.sampleRate = 48000.0f;
        record.circuitBuffers = buffers.data();
        record.dryBuffers = dry.data();
        record.extraArea = sections.data();
        record.modulationSectionCount = kSections;
        record.circuitChannelCount = kEngineChannels;
    }
    // Copying is deleted because a copy would delete the same circuit a second time.
    ~CircuitRig() { delete circuit; }
    CircuitRig(const CircuitRig&) = delete;
    CircuitRig& operator=(const CircuitRig&) = delete;

    // The add must succeed, but the child is returned either way. A refused child is then owned by
    // nobody, which is why the refusal test creates its own child and deletes it.
    Child* add(const char* name, std::int32_t channels = 1, std::uint32_t flags = 0)
    {
        auto* child = new Child(engine, name, channels, flags);
        EXPECT_TRUE(circuit->add(child));
        return child;
    }

    // Sizes and hands out the memory, which runs every set-up.
    void setUp()
    {
        // Until this runs the circuit has no records. setModule, for example, fails before it. The
        // circuit's own process function is fetched only after the memory is handed out.
        own = gs::test::handOutMemory(*circuit, record, memory);
        own.processFunction = circuit->getProcessFunction(&record);
    }

    // One run of the circuit, then the sub-block count advances as the render does it.
    void run(std::int32_t first = 0, std::int32_t count = 4)
    {
        // With count 4 a run covers 4 sub-blocks of 16, that is 64 samples. subBlocksRendered
        // advances only after the run, so a parameter change made between runs stamps
        // activityChangedAt with the value the next run sees. CrossfadeEndpoints calls such a
        // change "fresh".
        own.processFunction(&first, &count, &own, &record);
        record.subBlocksRendered += static_cast<std::uint64_t>(count);
    }

    // These are shortcuts into the circuit's parameter block, its record array, and the 64 floats
    // of circuit channel c.
    GS_CircuitParameters& block() { return *circuit->circuitParameters(); }
    GS_RenderContext& entry(std::int32_t i) { return block().records[i]; }
    float* channel(std::int32_t c) { return buffers.data() + c * 64; }
    void fill(std::int32_t c, float value) { std::fill(channel(c), channel(c) + 64, value); }

    // Sets the value of own parameter n and tells the circuit, as the parameter manager does.
    void setParameter(std::int32_t n, std::int32_t value)
    {
        *static_cast<std::int32_t*>(circuit->getParameterValuePointer(n)) = value;
        // Writing through the value pointer and then calling parameterChanged is the order used
        // everywhere here. A routing index reaches the engine, and an "Active" index starts or
        // reverses a bypass fade.
        circuit->parameterChanged(&n, nullptr, nullptr);
    }

    // `buffers` holds kEngineChannels circuit channels of 64 floats. `sections` holds kSections
    // modulation sections of 16 values each. `own` is the circuit's own render context, filled by
    // setUp.
    GS_AudioMan* engine;
    GS_CircuitObject* circuit;
    GS_HostSyncInfo record{};
    std::vector<float> buffers = std::vector<float>(kEngineChannels * 64, 0.0f);
    std::vector<float> dry = std::vector<float>(kDryChannels * 64, 0.0f);  // exactly the area
    std::vector<float> sections = std::vector<float>(kSections * 16, 0.0f);
    std::vector<GS_Float4> memory;
    GS_RenderContext own{};
};

// Each test gets its own RoutingEngine, so recorded routing calls never carry over between tests.
class CircuitTest : public testing::Test {
protected:
    RoutingEngine engine;
};

// --- adding children and set-up --------------------------------------------------------------

TEST_F(CircuitTest, ChildNeedingMoreChannelsThanTheCircuitHasIsRefused)
{
    // A 4-channel child is offered to a 2-channel circuit, so it must be refused.
    CircuitRig rig(&engine, 2);
    auto* wide = new Child(&engine, "Wide: wide", 4);
    bool added = true;
    const std::string log = captureLog([&] { added = rig.circuit->add(wide); });
    EXPECT_FALSE(added);
    EXPECT_EQ(log, "CIRCUIT ERROR: AudioObject Wide: wide needs more Channels than available! 4 vs 2\n");
    // The refused child is not linked in and gets no record.
    EXPECT_EQ(rig.circuit->firstChild, nullptr);
    EXPECT_EQ(rig.circuit->entryCount, 0);
    // The circuit did not take the child, so the test deletes it itself.
    delete wide;
}

TEST_F(CircuitTest, MultichannelChildGetsOneRecordPerGroupOfItsChannels)
{
    // In multichannel mode the mono child with kTypeMultichannel is instanced once per circuit
    // channel, giving 2 instances. The stereo child fills both channels with 1 record, so the
    // total is 3.
    CircuitRig rig(&engine, 2);
    rig.circuit->setMultichannel(1);
    Child* mono = rig.add("Mono: mono", 1, GS_AudioObject::kTypeMultichannel);
    Child* stereo = rig.add("Stereo: stereo", 2, GS_AudioObject::kTypeBypassable);
    EXPECT_EQ(mono->channelInstances, 2);
    EXPECT_EQ(rig.circuit->entryCount, 3);
    rig.setUp();

    ASSERT_EQ(rig.block().entryCount, 3);
    // The two mono instances share the child's state block, split in halves. Record 1 starts
    // perInstance floats into it and works on channel 1.
    const std::int32_t perInstance = mono->stateSize / 2;
    struct Expected {
        GS_AudioObject* module;
        float* state;
        std::uint8_t channel;
    };
    const Expected expected[] = {{mono, mono->stateBlock, 0}, {mono, mono->stateBlock + perInstance, 1},
                                 {stereo, stereo->stateBlock, 0}};
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.entry(i).module, expected[i].module) << i;
        EXPECT_EQ(rig.entry(i).state, expected[i].state) << i;
        EXPECT_EQ(rig.entry(i).inputChannel, expected[i].channel) << i;
        EXPECT_EQ(rig.entry(i).outputChannel, expected[i].channel) << i;
    }
    // No "Active" parameter in this mode, although the bypassable child was counted.
    EXPECT_EQ(rig.block().activeCount, 0);
}

TEST_F(CircuitTest, MultichannelSetUpThatBuildsFewerRecordsThanCountedSaysSoAndRunsOnlyThose)
{
    // The child was counted as 2 instances while the circuit had 2 channels. Lowering
    // channelsAvailable afterwards makes set-up build only 1 record. The circuit logs the
    // shortfall and keeps both the record count and the run order at 1, so nothing runs on an
    // unbuilt record.
    CircuitRig rig(&engine, 2);
    rig.circuit->setMultichannel(1);
    rig.add("Mono: mono", 1, GS_AudioObject::kTypeMultichannel);
    rig.circuit->channelsAvailable = 1;  // the layout shrank after the child was counted
    EXPECT_NE(gs::test::captureLog([&] { rig.setUp(); }).find("ERROR: 1 CircuitModules set up, 2 expected\n"),
              std::string::npos);
    EXPECT_EQ(rig.block().entryCount, 1);
    EXPECT_EQ(rig.block().runOrderLength, 1);
}

TEST_F(CircuitTest, SetUpBuildsRecordsAndLaysOutTheParameterBlock)
{
    // Channel base 2 is added to every child's channel offsets. The first child reads from offset
    // 1 and writes to offset 0.
    CircuitRig rig(&engine, 4);
    rig.circuit->setChannelBase(2);
    Child* first = rig.add("A: first");
    first->setChannelOffsets(1, 0);
    Child* second = rig.add("FDN: FDN", 2, GS_AudioObject::kTypeBypassable);
    EXPECT_EQ(rig.circuit->parameterCount, 1);
    // 232 fixed bytes, 8 per active pair, 72 + 4 per record, rounded up to 16.
    EXPECT_EQ(rig.circuit->getParameterBlockSize(), 400);
    EXPECT_EQ(rig.circuit->getVoiceStateSize(), 24);
    rig.setUp();

    auto* base = static_cast<std::uint8_t*>(rig.circuit->getParameterBlock());
    GS_CircuitParameters& block = rig.block();
    EXPECT_EQ(block.entryCount, 2);
    EXPECT_EQ(block.runOrderLength, 2);
    // The same numbers place the parts. Active pairs start at 232, records at 232 + 8 = 240, the
    // run order after two 72-byte records at 384, and the extra area at the rounded end, 400.
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(block.activePairs), base + 232);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(block.records), base + 240);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(block.runOrder), base + 240 + 2 * 72);
    EXPECT_EQ(block.extraArea, base + 400);
    EXPECT_EQ(block.runOrder[0], 0);
    EXPECT_EQ(block.runOrder[1], 1);
    // Only the second child is bypassable, so it has the one active pair. The pair's record field
    // points at record 1, and its value starts at 0 here.
    EXPECT_EQ(block.activeCount, 1);
    EXPECT_EQ(block.activePairs[0].value, 0);
    EXPECT_EQ(block.activePairs[0].record, 1);

    const GS_RenderContext& record = rig.entry(0);
    EXPECT_EQ(record.module, first);
    EXPECT_EQ(record.state, first->stateBlock);
    EXPECT_EQ(record.parameters, first->parameterBlock);
    EXPECT_NE(record.processFunction, nullptr);
    EXPECT_EQ(record.inputChannel, 3);   // offset 1 + base 2
    EXPECT_EQ(record.outputChannel, 2);  // offset 0 + base 2
    // Records start with flags 3. Tests write 2 to make a record sleep, and bit 0 follows the
    // "Active" state.
    EXPECT_EQ(record.flags, 3);
    EXPECT_EQ(record.setUpMark, 1);
    EXPECT_FLOAT_EQ(record.crossfadeTime, 0.1854f);
    EXPECT_EQ(record.crossfadeRunning, 0);
    EXPECT_EQ(rig.entry(1).module, second);

    auto* state = reinterpret_cast<GS_CircuitState*>(rig.circuit->getChannelBuffer(0));
    // The circuit's per-voice state keeps an extension pointer 16 bytes past its own start.
    EXPECT_EQ(state->extension, reinterpret_cast<std::uint8_t*>(state) + 16);
}

TEST_F(CircuitTest, BypassableChildGetsAnActiveParameterNamedAfterItsShortName)
{
    // What the "Active" parameter of a child is called, from the child's full name.
    struct Case {
        const char* moduleName;
        const char* shortName;
        const char* longName;
    };
    // The short name is "#" plus at most six characters of the name before the colon. A name
    // without a colon uses the whole name, so "untitled" gives "#untitl". The long name is "Active
    // " plus the short name.
    const Case cases[] = {
        {"FDN: FDN", "#FDN", "Active #FDN"},
        {"ABCDEFGH: x", "#ABCDEF", "Active #ABCDEF"},
        {"untitled", "#untitl", "Active #untitl"},
    };
    for (const Case& c : cases) {
        // A plain child takes record 0, so each bypassable child sits in record 1. That is why
        // ParamID and number are 1.
        CircuitRig rig(&engine, 2);
        rig.add("Plain: plain");
        rig.add(c.moduleName, 2, GS_AudioObject::kTypeBypassable);
        rig.setUp();
        const GS_parameter* parameter = rig.circuit->getParameterInfo(0);
        ASSERT_NE(parameter, nullptr) << c.moduleName;
        EXPECT_STREQ(parameter->shortName, c.shortName);
        EXPECT_STREQ(parameter->longName, c.longName);
        EXPECT_EQ(parameter->ParamID, 1) << c.moduleName;  // its record's index
        EXPECT_EQ(parameter->number, 1u) << c.moduleName;
        EXPECT_EQ(parameter->type, 0);
        EXPECT_EQ(parameter->minValue, 0.0f);
        EXPECT_EQ(parameter->maxValue, 1.0f);
        EXPECT_EQ(parameter->defaultValue, 1.0f);
        EXPECT_EQ(parameter->flags, 0x84u);
    }
}

// --- routing and the circuit's own parameters --------------------------------------------------

TEST_F(CircuitTest, RoutingParametersAreNumberedAndNamed)
{
    CircuitRig rig(&engine);
    // Routing parameters are numbered from 0 in the order they are added. The return value is that
    // number.
    EXPECT_EQ(rig.circuit->addRoutingParameter(3, "Mode", 1.0f), 0);
    EXPECT_EQ(rig.circuit->addRoutingParameter(2, "", 0.0f), 1);
    EXPECT_EQ(rig.circuit->parameterCount, 2);
    EXPECT_EQ(rig.circuit->ownParameterCount, 2);

    // What each routing record holds.
    struct Case {
        std::int32_t n;
        const char* shortName;
        const char* longName;
        float maximum;
        float defaultValue;
    };
    // Short names count from 1, as CrcR1 and CrcR2. An empty name becomes "Circuit Routing n". The
    // maximum is one less than the option count, so 3 options give 2 and 2 options give 1.
    const Case cases[] = {{0, "CrcR1", "Mode", 2.0f, 1.0f}, {1, "CrcR2", "Circuit Routing 2", 1.0f, 0.0f}};
    for (const Case& c : cases) {
        const GS_parameter* parameter = rig.circuit->getParameterInfo(c.n);
        ASSERT_NE(parameter, nullptr);
        EXPECT_STREQ(parameter->shortName, c.shortName);
        EXPECT_STREQ(parameter->longName, c.longName);
        EXPECT_EQ(parameter->type, 0);
        EXPECT_EQ(parameter->minValue, 0.0f);
        EXPECT_EQ(parameter->maxValue, c.maximum);
        EXPECT_EQ(parameter->defaultValue, c.defaultValue);
        EXPECT_EQ(parameter->flags, 0x84u);
    }

    // Option names: their own when given, else "Off" and "On".
    static const FixedString32 modes[3] = {"Plate", "Hall", "Room"};
    // The given array itself is handed back, with the option count 3. Parameter 1 has no names of
    // its own and gets the two names "Off" and "On".
    rig.circuit->setRoutingOptionNames(0, modes);
    const void* names = nullptr;
    EXPECT_EQ(rig.circuit->getParameterArray(0, &names), 3);
    EXPECT_EQ(names, modes);
    EXPECT_EQ(rig.circuit->getParameterArray(1, &names), 2);
    EXPECT_STREQ(static_cast<const FixedString32*>(names)[0].c_str(), "Off");
    EXPECT_STREQ(static_cast<const FixedString32*>(names)[1].c_str(), "On");
}

TEST_F(CircuitTest, RoutingChangesGoToTheEngineWithTheirValues)
{
    // The engine gets one call per change, carrying the circuit, the routing index and the new
    // value, in the order the changes were made.
    CircuitRig rig(&engine);
    rig.circuit->addRoutingParameter(3, "Mode", 0.0f);
    rig.circuit->addRoutingParameter(2, "Split", 0.0f);
    rig.add("A: a");
    rig.setUp();
    rig.setParameter(1, 1);
    rig.setParameter(0, 2);
    ASSERT_EQ(engine.routingCalls.size(), 2u);
    EXPECT_EQ(engine.routingCalls[0].circuit, rig.circuit);
    EXPECT_EQ(engine.routingCalls[0].index, 1);
    EXPECT_EQ(engine.routingCalls[0].value, 1);
    EXPECT_EQ(engine.routingCalls[1].index, 0);
    EXPECT_EQ(engine.routingCalls[1].value, 2);
    // The same value can be read through getRoutingValue and through routingValues in the
    // parameter block.
    EXPECT_EQ(rig.circuit->getRoutingValue(0), 2);
    EXPECT_EQ(rig.block().routingValues[1], 1);
}

TEST_F(CircuitTest, NinthRoutingParameterIsRefusedAndTheBlockBehindTheValuesIsUntouched)
{
    CircuitRig rig(&engine);
    // Eight routing parameters are allowed. The ninth returns -1, logs, and leaves the counts at
    // 8.
    for (std::int32_t r = 0; r < 8; ++r) EXPECT_EQ(rig.circuit->addRoutingParameter(2, "", 0.0f), r);
    std::int32_t ninth = 0;
    const std::string log = captureLog([&] { ninth = rig.circuit->addRoutingParameter(2, "Extra", 0.0f); });
    EXPECT_EQ(ninth, -1);
    EXPECT_EQ(log, "ALERT! GS_CircuitObject::addRoutingParameter( 'Extra' ) refused: Crc: Test has 8 routing "
                   "parameters already\n");
    EXPECT_EQ(rig.circuit->parameterCount, 8);
    EXPECT_EQ(rig.circuit->routing.size(), 8u);

    Child* child = rig.add("FDN: FDN", 2, GS_AudioObject::kTypeBypassable);
    rig.setUp();
    // Eight routing values are filled with a byte pattern after set-up. The checks below show that
    // the active count, the active pair and the run list placed after them still hold their set-up
    // values.
    for (std::int32_t r = 0; r < 8; ++r) {
        *static_cast<std::int32_t*>(rig.circuit->getParameterValuePointer(r)) = 0x7F7F7F7F;
    }
    EXPECT_EQ(rig.block().activeCount, 1);
    // The one record is active and has a process function, so the run list is record 0.
    EXPECT_EQ(rig.circuit->buildRunList(&rig.own, &rig.record), 1);
    EXPECT_EQ(rig.block().runList[0], 0);
    // The "Active" parameter follows the routing parameters.
    EXPECT_STREQ(rig.circuit->getParameterInfo(8)->shortName, "#FDN");
    // The "Active" parameter of the bypassable child is number 8, right after the eight routing
    // parameters. Its value lives in the first active pair.
    EXPECT_EQ(rig.circuit->getParameterValuePointer(8), &rig.block().activePairs[0].value);
    (void)child;
}

TEST_F(CircuitTest, ParameterRecordsBeforeAndAfterSetUpAndTheSyncTrigger)
{
    CircuitRig rig(&engine);
    // Routing, the child's "Active" parameter and the sync trigger make 3 parameters. Setting the
    // trigger twice adds it only once.
    rig.circuit->addRoutingParameter(2, "Split", 0.0f);
    rig.add("FDN: FDN", 2, GS_AudioObject::kTypeBypassable);
    rig.circuit->setSyncTrigger(true);
    rig.circuit->setSyncTrigger(true);  // no change, no count
    EXPECT_EQ(rig.circuit->parameterCount, 3);

    // Before set-up the templates answer.
    EXPECT_STREQ(rig.circuit->getParameterInfo(1)->shortName, "#short");
    EXPECT_STREQ(rig.circuit->getParameterInfo(1)->longName, "Active %s");
    const GS_parameter* sync = rig.circuit->getParameterInfo(2);
    ASSERT_NE(sync, nullptr);
    EXPECT_STREQ(sync->shortName, "CiTr");
    EXPECT_STREQ(sync->longName, "Sync Trigger");
    EXPECT_EQ(sync->defaultValue, 1.0f);
    // The sync trigger carries its own flags value, unlike the 0x84 of the routing and "Active"
    // parameters.
    EXPECT_EQ(sync->flags, 0x104u);
    EXPECT_EQ(rig.circuit->getParameterInfo(3), nullptr);

    rig.setUp();
    EXPECT_STREQ(rig.circuit->getParameterInfo(0)->shortName, "CrcR1");
    EXPECT_STREQ(rig.circuit->getParameterInfo(1)->longName, "Active #FDN");
    EXPECT_STREQ(rig.circuit->getParameterInfo(2)->shortName, "CiTr");
    const void* names = nullptr;
    EXPECT_EQ(rig.circuit->getParameterArray(1, &names), 2);
    // The sync trigger has no option names and no value pointer.
    EXPECT_EQ(rig.circuit->getParameterArray(2, &names), 0);
    EXPECT_EQ(rig.circuit->getParameterValuePointer(2), nullptr);

    // A change of the sync trigger is no bypass change; without it such an index is logged.
    std::int32_t n = 2;
    // A change of the sync trigger's index is passed over silently.
    EXPECT_EQ(captureLog([&] { rig.circuit->parameterChanged(&n, nullptr, nullptr); }), "");
    rig.circuit->setSyncTrigger(false);
    // Once the trigger is removed, index 2 lies past the last parameter, and a change reported for
    // it is logged as bypass info for a module that does not exist.
    EXPECT_EQ(rig.circuit->parameterCount, 2);
    EXPECT_EQ(captureLog([&] { rig.circuit->parameterChanged(&n, nullptr, nullptr); }),
              "ALERT: GS_CircuitObject got bypass info for non-existing Module\n");
}

// --- running ---------------------------------------------------------------------------------

TEST_F(CircuitTest, ProcessRunsRecordsInRunOrderAndSkipsSleepingOnes)
{
    // Three records are set up, and record 1 is put to sleep.
    CircuitRig rig(&engine, 2);
    Child* a = rig.add("A: a");
    Child* b = rig.add("B: b");
    Child* c = rig.add("C: c");
    rig.setUp();
    rig.own.inheritedValue = 6;
    rig.entry(1).flags = 2;  // inactive, no fade
    // The run order is emptied and rebuilt by name, so C runs first and then A. B is listed but
    // sleeps. The two numbers given to setModule for C end up in its record, whose outputChannel
    // becomes 1.
    rig.circuit->setRunOrderLength(0);
    rig.circuit->setModule("C: c", 1, 1);
    rig.circuit->setModule("A: a", 0, 0);
    rig.circuit->setModule("B: b", 0, 0);
    rig.run(1, 2);

    EXPECT_EQ(c->runs, 1);
    EXPECT_EQ(a->runs, 1);
    EXPECT_EQ(b->runs, 0);
    EXPECT_LT(c->runStamp, a->runStamp);
    EXPECT_EQ(a->seenInherited, 6);
    // The circuit's inheritedValue reaches every record listed in the run order, whether or not
    // its module runs.
    EXPECT_EQ(rig.entry(1).inheritedValue, 6);  // copied even though it did not run
    EXPECT_EQ(rig.entry(2).outputChannel, 1);
    auto* state = reinterpret_cast<GS_CircuitState*>(rig.circuit->getChannelBuffer(0));
    // The circuit's per-voice state keeps the first sub-block and the count of the last run.
    EXPECT_EQ(state->firstFrame, 1);
    EXPECT_EQ(state->frameCount, 2);
}

TEST_F(CircuitTest, SetModuleRefusesUnknownNamesAndAFullRunOrder)
{
    // setModule fails in three ways: before set-up, when there are no records; on a name no record
    // has; and when the run order already lists every record.
    CircuitRig rig(&engine, 2);
    rig.add("A: a");
    rig.add("B: b");
    EXPECT_EQ(captureLog([&] { rig.circuit->setModule("A: a", 0, 0); }),
              "GS_CircuitObject::setModule( 'A: a' ) failed\n");  // no records before set-up
    rig.setUp();
    EXPECT_EQ(captureLog([&] { rig.circuit->setModule("X: x", 0, 0); }),
              "GS_CircuitObject::setModule( 'X: x' ) failed\n");
    EXPECT_EQ(captureLog([&] { rig.circuit->setModule("A: a", 0, 0); }),
              "GS_CircuitObject::setModule( 'A: a' ) failed\n");  // the order holds both already
    EXPECT_EQ(rig.block().runOrderLength, 2);
    // A length beyond the record count is not taken, so the order stays at 2.
    rig.circuit->setRunOrderLength(5);
    EXPECT_EQ(rig.block().runOrderLength, 2);
}

TEST_F(CircuitTest, RunListHoldsActiveOrFadingRecordsWithAProcessFunction)
{
    // The records in the outer circuit are: 0 a, 1 chunky, 2 sleeping with no process function, 3
    // the inner circuit, 4 bypassed, and 5 fading.
    CircuitRig outer(&engine, 2, "Out: outer");
    Child* a = outer.add("A: a");
    Child* chunky = outer.add("Ch: chunky");
    chunky->addChunkUser(true);
    outer.add("Zz: sleeping")->processVariant = 1;
    auto* inner = new GS_CircuitObject(&engine, "In: inner", 2);
    ASSERT_TRUE(outer.circuit->add(inner));
    auto* innerChild = new Child(&engine, "IC: inner child");
    ASSERT_TRUE(inner->add(innerChild));
    Child* bypassed = outer.add("By: bypassed");
    Child* fading = outer.add("Fa: fading");
    outer.setUp();
    // Records 4 and 5 are both inactive, but record 5 is still fading.
    outer.entry(4).flags = 2;
    outer.entry(5).flags = 2;
    outer.entry(5).crossfadeRunning = 1;

    // The list holds 0, 1, 3 and 5, ended by 0xFF. Record 2 is left out for lack of a process
    // function, and record 4 for being inactive without a fade. runListChunks marks list position
    // 1, chunky, as a chunk user. Building the outer list also builds the inner circuit's list,
    // which is {0, 0xFF}.
    EXPECT_EQ(outer.circuit->buildRunList(&outer.own, &outer.record), 4);
    const std::uint8_t list[] = {0, 1, 3, 5, 0xFF};
    const std::uint8_t chunks[] = {0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(outer.block().runList, list, sizeof list), 0);
    EXPECT_EQ(std::memcmp(outer.block().runListChunks, chunks, sizeof chunks), 0);
    EXPECT_EQ(inner->circuitParameters()->runList[0], 0);
    EXPECT_EQ(inner->circuitParameters()->runList[1], 0xFF);
    (void)a, (void)bypassed, (void)fading;
}

TEST_F(CircuitTest, RunListOfManyRecordsKeepsItsEndMarkInside)
{
    CircuitRig rig(&engine, 2);
    // Seventy children are more records than the run list has room for.
    for (std::int32_t i = 0; i < 70; ++i) rig.add(fmt::format("M{}: m", i).c_str());
    rig.setUp();
    // The list takes 63 records, 0 to 62, and puts 0xFF in slot 63, so records 63 to 69 are not
    // listed.
    EXPECT_EQ(rig.circuit->buildRunList(&rig.own, &rig.record), 63);
    EXPECT_EQ(rig.block().runList[62], 62);
    EXPECT_EQ(rig.block().runList[63], 0xFF);
    EXPECT_EQ(rig.block().runListChunks[0], 0);  // the end mark stays inside the list
}

TEST_F(CircuitTest, Message16FetchesProcessFunctionsAgain)
{
    CircuitRig rig(&engine, 2);
    Child* a = rig.add("A: a");
    Child* b = rig.add("B: b");
    rig.setUp();
    // This is the process function fetched at set-up, which the alternative is compared against.
    const GS_ProcessFunction original = rig.entry(0).processFunction;
    a->processVariant = 2;
    b->processVariant = 2;
    // The message carries child a's parameter block, so only a's record fetches its process
    // function again.
    rig.circuit->receiveMessage(nullptr, GS_Message::kParameterBlock, 0, a->getParameterBlock());
    EXPECT_EQ(rig.entry(0).processFunction, &alternativeProcess);
    EXPECT_EQ(rig.entry(1).processFunction, original);
    b->processVariant = 1;
    // With no block given, every record fetches again, and b's record is left without a function
    // because b now returns none.
    rig.circuit->receiveMessage(nullptr, GS_Message::kParameterBlock, 0, nullptr);
    EXPECT_EQ(rig.entry(1).processFunction, nullptr);

    // prepare fills in only the missing ones.
    b->processVariant = 0;
    a->processVariant = 0;
    // Only the record without a function fetches again. Record 0 keeps the alternative even though
    // a would now return its own.
    EXPECT_EQ(rig.circuit->prepare(), 2);
    EXPECT_EQ(rig.entry(0).processFunction, &alternativeProcess);
    EXPECT_EQ(rig.entry(1).processFunction, original);
}

// --- activity --------------------------------------------------------------------------------

TEST_F(CircuitTest, ActivityOfChildrenAndOfNestedCircuits)
{
    CircuitRig outer(&engine, 2, "Out: outer");
    // The ids are outer 1, inner 2, deep 3 inside inner, and sibling 4.
    outer.circuit->moduleID = 1;
    auto* inner = new GS_CircuitObject(&engine, "In: inner", 2);
    inner->moduleID = 2;
    ASSERT_TRUE(outer.circuit->add(inner));
    auto* deep = new Child(&engine, "Deep: deep");
    deep->moduleID = 3;
    ASSERT_TRUE(inner->add(deep));
    Child* sibling = outer.add("Sib: sibling");
    sibling->moduleID = 4;
    outer.setUp();

    // Who is active while the inner circuit's record is active, then while it sleeps.
    struct Case {
        GS_AudioObject* asked;
        std::int32_t id;
        bool whileActive;
        bool whileInnerSleeps;
    };
    const Case cases[] = {
        {outer.circuit, 0, true, true},  {outer.circuit, 1, true, true},  {outer.circuit, 2, true, false},
        {outer.circuit, 4, true, true},  {outer.circuit, 9, false, false}, {inner, 2, true, false},
        {inner, 3, true, false},         {deep, 3, true, false},
    };
    // Record 0 of the outer circuit is the inner circuit, and its flags are switched between 3
    // (active) and 2 (sleeping). While it sleeps, ids 2 and 3 count as inactive wherever they are
    // asked, including by deep about itself. Id 0 and the outer circuit's own ids stay active, and
    // an unknown id 9 is never active.
    for (bool sleeping : {false, true}) {
        outer.entry(0).flags = sleeping ? 2 : 3;
        for (const Case& c : cases) {
            EXPECT_EQ(c.asked->isActive(c.id), sleeping ? c.whileInnerSleeps : c.whileActive)
                << c.asked->getName() << " id " << c.id << (sleeping ? " sleeping" : "");
        }
    }

    // A nested circuit counts as active itself, so its children hear of the sample rate.
    outer.entry(0).flags = 3;
    // The sample-rate change reaches deep only through an active inner record. With the record
    // sleeping the count stays at 1.
    outer.circuit->propagateSampleRateChanged();
    EXPECT_EQ(deep->sampleRateChanges, 1);
    outer.entry(0).flags = 2;
    outer.circuit->propagateSampleRateChanged();
    EXPECT_EQ(deep->sampleRateChanges, 1);
}

// --- bypass crossfades -----------------------------------------------------------------------

// A stereo bypassable child that outputs 0 on a dry input of 1: the output is the dry share p.
struct FadeRig : CircuitRig {
    // Set-up runs here, so the child's "Active" parameter is parameter 0 and its record is record
    // 0.
    explicit FadeRig(GS_AudioMan* engine) : CircuitRig(engine, 2)
    {
        child = add("FDN: FDN", 2, GS_AudioObject::kTypeBypassable);
        setUp();
    }
    // Runs 64 samples on a fresh dry input and appends channel 0's output.
    void runAndCollect()
    {
        // The child overwrites its channels with 0, so the dry input of 1 is written again before
        // every run. What comes out is the share the fade gives the dry signal.
        fill(0, 1.0f);
        fill(1, 1.0f);
        run();
        out.insert(out.end(), channel(0), channel(0) + 64);
        // Both channels must hold the same mix, or the fade treated them differently.
        EXPECT_EQ(std::memcmp(channel(0), channel(1), 64 * sizeof(float)), 0) << "channels differ";
    }
    Child* child = nullptr;
    std::vector<float> out;
};

TEST_F(CircuitTest, BypassFadesOverFadeTimeOfSamples)
{
    FadeRig rig(&engine);
    // Before any fade the child runs, and its 0 is the output.
    rig.runAndCollect();
    EXPECT_EQ(rig.out[5], 0.0f);  // processed
    rig.out.clear();

    // Turning the child off starts a fade towards dry (direction 1). It clears bit 0 of the flags
    // and stamps the change with the current sub-block count.
    rig.setParameter(0, 0);
    EXPECT_EQ(rig.entry(0).crossfadeRunning, 1);
    EXPECT_EQ(rig.entry(0).crossfadeDirection, 1);
    EXPECT_EQ(rig.entry(0).flags & 1, 0);
    EXPECT_EQ(rig.entry(0).activityChangedAt, rig.record.subBlocksRendered);
    while (rig.entry(0).crossfadeRunning != 0 && rig.out.size() < 20000) rig.runAndCollect();

    // The cap of 20000 samples only ends a fade that never finishes.
    ASSERT_EQ(rig.out.size(), 140u * 64);  // 8899 samples need 140 runs
    EXPECT_EQ(rig.out[0], 0.0f);
    // The ramp reaches exactly 1 around sample 8898 or 8899, which is 8899 * kFadeStep ≈ 1. Each
    // sample before that equals its index times the step.
    std::size_t firstDry = 0;
    while (firstDry < rig.out.size() && rig.out[firstDry] != 1.0f) ++firstDry;
    EXPECT_GE(firstDry, 8898u);
    EXPECT_LE(firstDry, 8899u);
    for (std::size_t i = 0; i < rig.out.size(); ++i) {
        const float p = std::min(1.0f, static_cast<float>(i) * kFadeStep);
        ASSERT_NEAR(rig.out[i], i >= firstDry ? 1.0f : p, 1e-5f) << "sample " << i;
    }
    EXPECT_EQ(rig.entry(0).crossfadePosition, 1.0f);
    // The child ran once before the fade and in each of the 140 fade runs.
    EXPECT_EQ(rig.child->runs, 1 + 140);

    // Fully bypassed: the child sleeps and its channels keep the dry input.
    rig.out.clear();
    // Once fully dry, the child no longer runs.
    rig.runAndCollect();
    EXPECT_EQ(rig.child->runs, 1 + 140);
    EXPECT_EQ(rig.out[17], 1.0f);
}

TEST_F(CircuitTest, SwitchingBackDuringAFadeReversesItFromWhereItIs)
{
    FadeRig rig(&engine);
    // After 40 runs, 2560 samples, the position is 2560 * kFadeStep ≈ 0.288.
    rig.setParameter(0, 0);
    for (int i = 0; i < 40; ++i) rig.runAndCollect();
    const float position = rig.entry(0).crossfadePosition;
    EXPECT_NEAR(position, 2560.0f * kFadeStep, 1e-5f);
    EXPECT_EQ(rig.child->sampleRateChanges, 0);

    // Turning it back on restarts the module once through sampleRateChanged. The fade turns round
    // (direction 0) from the same position and sets bit 0 again.
    rig.setParameter(0, 1);
    EXPECT_EQ(rig.child->sampleRateChanges, 1);
    EXPECT_EQ(rig.entry(0).crossfadeRunning, 1);
    EXPECT_EQ(rig.entry(0).crossfadeDirection, 0);
    EXPECT_EQ(rig.entry(0).crossfadePosition, position);
    EXPECT_EQ(rig.entry(0).flags & 1, 1);

    rig.out.clear();
    while (rig.entry(0).crossfadeRunning != 0 && rig.out.size() < 20000) rig.runAndCollect();
    // The reversed fade starts at the position it had and falls by one step per sample. It reaches
    // 0, processed only, after about the same 2560 samples.
    EXPECT_EQ(rig.out[0], position);
    EXPECT_NEAR(rig.out[100], position - 100.0f * kFadeStep, 1e-5f);
    std::size_t firstProcessed = 0;
    while (firstProcessed < rig.out.size() && rig.out[firstProcessed] != 0.0f) ++firstProcessed;
    EXPECT_NEAR(static_cast<double>(firstProcessed), 2560.0, 2.0);
    EXPECT_EQ(rig.entry(0).crossfadePosition, 0.0f);
    EXPECT_EQ(rig.child->sampleRateChanges, 1);  // the fade never reached full bypass
}

TEST_F(CircuitTest, ComingBackFromFullBypassRestartsTheModule)
{
    FadeRig rig(&engine);
    // This fades all the way to dry and then turns the child back on.
    rig.setParameter(0, 0);
    while (rig.entry(0).crossfadeRunning != 0 && rig.out.size() < 20000) rig.runAndCollect();
    rig.setParameter(0, 1);
    EXPECT_EQ(rig.child->sampleRateChanges, 1);
    rig.out.clear();
    rig.runAndCollect();
    // The first run of the return fade starts at position 1, so its first sample is fully dry and
    // the ramp has fallen below 1 by sample 63.
    EXPECT_EQ(rig.child->sampleRateChanges, 2);  // once more as the fade leaves full bypass
    EXPECT_EQ(rig.out[0], 1.0f);
    EXPECT_LT(rig.out[63], 1.0f);
}

TEST_F(CircuitTest, CrossfadeEndpoints)
{
    // One run of 64 samples from position c in direction d; the change was asked for in this
    // sub-block (fresh) or before it (stale). Output p for `faded` samples, then `tail`.
    struct Case {
        const char* what;
        float position;
        std::uint8_t direction;
        bool stale;
        std::int32_t faded;
        float tail;
        float endPosition;  // negative: c + 64 steps in the direction
        bool running;
        std::int32_t restarts;
    };
    // A stale change, with activityChangedAt 5 before the current count of 6, makes the fade jump
    // to its end in a single run. A fresh one ramps for all 64 samples. A fade from 0.999 has
    // about 8.9 steps to 1 (0.001 / kFadeStep), and the table expects 8 ramp samples before the
    // end value. A fade that starts at 1 towards 0 restarts the module whether fresh or stale.
    const Case cases[] = {
        {"fresh start towards dry", 0.0f, 1, false, 64, 0.0f, -1.0f, true, 0},
        {"stale start towards dry completes", 0.0f, 1, true, 0, 1.0f, 1.0f, false, 0},
        {"fresh start back from bypass", 1.0f, 0, false, 64, 0.0f, -1.0f, true, 1},
        {"stale start back from bypass completes", 1.0f, 0, true, 0, 0.0f, 0.0f, false, 1},
        {"end above 1", 0.999f, 1, false, 8, 1.0f, 1.0f, false, 0},
        {"end below 0", 0.001f, 0, false, 8, 0.0f, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        FadeRig rig(&engine);
        GS_RenderContext& record = rig.entry(0);
        // The render is at sub-block 6, so activityChangedAt 6 means the change came in this
        // sub-block.
        rig.record.subBlocksRendered = 6;
        record.crossfadeRunning = 1;
        record.crossfadePosition = c.position;
        record.crossfadeDirection = c.direction;
        record.activityChangedAt = c.stale ? 5 : 6;
        rig.fill(0, 1.0f);
        rig.fill(1, 1.0f);
        std::int32_t first = 0;
        std::int32_t count = 4;
        // This calls the fade path directly with the record, so no "Active" parameter change is
        // involved. The module runs once in every case, as runs == 1 shows.
        rig.circuit->processWithCrossfade(&first, &count, &record, &rig.record);

        const float step = c.direction != 0 ? kFadeStep : -kFadeStep;
        for (std::int32_t i = 0; i < 64; ++i) {
            const float expected = i < c.faded ? c.position + static_cast<float>(i) * step : c.tail;
            ASSERT_NEAR(rig.channel(0)[i], expected, 4e-6f) << c.what << " sample " << i;
        }
        if (c.faded < 64) {
            EXPECT_EQ(rig.channel(0)[c.faded], c.tail) << c.what;
            EXPECT_EQ(rig.channel(1)[63], c.tail) << c.what;
        }
        // A negative endPosition in the table stands for a ramp that did not finish, which ends 64
        // steps from its start.
        const float endPosition = c.endPosition >= 0.0f ? c.endPosition : c.position + 64.0f * step;
        EXPECT_NEAR(record.crossfadePosition, endPosition, 1e-6f) << c.what;
        EXPECT_EQ(record.crossfadeRunning != 0, c.running) << c.what;
        EXPECT_EQ(rig.child->sampleRateChanges, c.restarts) << c.what;
        EXPECT_EQ(rig.child->runs, 1) << c.what;
    }
}

TEST_F(CircuitTest, FadeOfAChildWiderThanTheDryAreaMixesOnlyWhatTheAreaHolds)
{
    // A child as wide as the engine is wider than the 8-channel dry area. Set-up warns that only 8
    // of its 10 channels are mixed.
    CircuitRig rig(&engine, kEngineChannels);
    Child* wide = nullptr;
    const std::string log = captureLog([&] {
        wide = rig.add("Wide: wide", kEngineChannels, GS_AudioObject::kTypeBypassable);
        rig.setUp();
    });
    EXPECT_EQ(log, "WARNING: bypass fade of Wide: wide in Crc: Test mixes 8 of its 10 channels\n");
    EXPECT_EQ(rig.circuit->dryChannels, kDryChannels);

    rig.setParameter(0, 0);
    for (std::int32_t c = 0; c < kEngineChannels; ++c) rig.fill(c, 1.0f);
    // At position 0.5, each of channels 0 to 7 holds half of the dry 1. Channels 8 and 9 have no
    // dry copy and keep the child's 0.
    rig.entry(0).crossfadePosition = 0.5f;
    rig.run();
    EXPECT_NEAR(rig.channel(7)[0], 0.5f, 1e-6f);
    EXPECT_EQ(rig.channel(8)[0], 0.0f);  // processed only
    EXPECT_EQ(rig.channel(9)[63], 0.0f);
    EXPECT_EQ(wide->runs, 1);
}

TEST_F(CircuitTest, FadeOnHighCircuitChannelsUsesTheDryAreaByTheModulesOwnChannels)
{
    // Circuit channels 8 and 9 lie beyond the 8 channels of the dry area.
    CircuitRig rig(&engine, kEngineChannels);
    // Offsets 8 and 8 put the child on circuit channels 8 and 9. The dry area is indexed by the
    // module's own channels 0 and 1, which is why dry[0] and dry[64] hold the input 1.
    Child* high = rig.add("High: high", 2, GS_AudioObject::kTypeBypassable);
    high->setChannelOffsets(8, 8);
    rig.setUp();
    rig.setParameter(0, 0);
    rig.entry(0).crossfadePosition = 0.25f;
    rig.fill(8, 1.0f);
    rig.fill(9, 1.0f);
    rig.run();
    EXPECT_NEAR(rig.channel(8)[0], 0.25f, 1e-6f);
    EXPECT_NEAR(rig.channel(9)[0], 0.25f, 1e-6f);
    EXPECT_EQ(rig.dry[0], 1.0f);
    EXPECT_EQ(rig.dry[64], 1.0f);
}

TEST_F(CircuitTest, LinkedModulesFollowTheBypassState)
{
    CircuitRig rig(&engine, 2);
    // The records are: 0 first, 1 the bypassable master, 2 follower, and 3 settled. All three
    // other children are listed as linked to the master.
    Child* first = rig.add("First: first");  // record 0 never follows
    Child* master = rig.add("FDN: FDN", 2, GS_AudioObject::kTypeBypassable);
    Child* follower = rig.add("Fol: follower");
    Child* settled = rig.add("Set: settled");
    master->linked = {first, follower, settled};
    rig.setUp();
    rig.entry(3).flags = 2;  // already bypassed

    // Turning the master off also fades the follower towards dry and clears its bit 0. Record 0 is
    // not changed. Record 3 is already inactive, so it does not start a fade.
    rig.setParameter(0, 0);
    EXPECT_EQ(rig.entry(1).crossfadeRunning, 1);
    EXPECT_EQ(rig.entry(2).crossfadeRunning, 1);
    EXPECT_EQ(rig.entry(2).crossfadeDirection, 1);
    EXPECT_EQ(rig.entry(2).flags & 1, 0);
    EXPECT_EQ(rig.entry(0).flags & 1, 1);
    EXPECT_EQ(rig.entry(0).crossfadeRunning, 0);
    EXPECT_EQ(rig.entry(3).crossfadeRunning, 0);  // already in the new state: no fade

    // Turning it back on restarts only the master. Records 2 and 3 both become active, and record
    // 3 now fades.
    rig.setParameter(0, 1);
    EXPECT_EQ(master->sampleRateChanges, 1);
    EXPECT_EQ(follower->sampleRateChanges, 0);
    EXPECT_EQ(rig.entry(2).flags & 1, 1);
    EXPECT_EQ(rig.entry(3).flags & 1, 1);
    EXPECT_EQ(rig.entry(3).crossfadeRunning, 1);
    (void)settled;
}

// --- modulation ------------------------------------------------------------------------------

TEST_F(CircuitTest, ModulationValuesAreCopiedAfterEveryRunEvenOfASleepingModule)
{
    CircuitRig rig(&engine, 2);
    // The LFO owns modulation values 3 and 4.
    Child* lfo = rig.add("Lfo: Lfo");
    lfo->modulationSourceCount = 2;
    lfo->firstModulationSource = 3;
    Child* all = rig.add("All: all");
    rig.setUp();
    rig.entry(0).flags = 2;  // sleeping
    rig.entry(1).flags = 2;
    // Value 11 of section s is 0.125 * s, except section 4, which holds -5.
    for (std::int32_t s = 0; s < kSections; ++s) rig.sections[s * 16 + 11] = 0.125f * static_cast<float>(s);
    rig.sections[4 * 16 + 11] = -5.0f;

    // Both modules sleep, yet the LFO's values are copied. Value 3 gets 0.375 from section 3.
    // Source 4 is reported as a mismatch and stays 0.
    const std::string log = captureLog([&] { rig.run(1, 2); });  // the run ends at value 11
    EXPECT_EQ(log, "ALERT! ModSource value <-> buffer section mismatch Lfo: Lfo 4\n");
    EXPECT_EQ(lfo->runs, 0);
    EXPECT_EQ(rig.record.modulationValues[3], 0.375f);
    EXPECT_EQ(rig.record.modulationValues[4], 0.0f);
    EXPECT_EQ(rig.record.modulationValues[5], 0.0f);

    // A module with kTypeCopyAllModulation (run after the other) copies every section.
    all->typeMask |= GS_AudioObject::kTypeCopyAllModulation;
    // After "all" runs, every section is copied, so value 4 becomes -5 and value 7 becomes 7 *
    // 0.125 = 0.875.
    captureLog([&] { rig.run(1, 2); });
    EXPECT_EQ(rig.record.modulationValues[4], -5.0f);
    EXPECT_EQ(rig.record.modulationValues[7], 0.875f);
    EXPECT_EQ(rig.record.modulationValues[8], 0.0f);
}

TEST_F(CircuitTest, MatrixEntriesAreAppliedAroundTheChildrenAndUndone)
{
    // Target value during the run from the current value, the two sources and the entry.
    struct Case {
        const char* what;
        float current;
        float amount;
        float depth;
        std::int32_t source2;
        float source2Depth;
        float maximum;
        float during;
    };
    const Case cases[] = {
        {"one source", 1.0f, 2.0f, 0.5f, 0, 0.0f, 10.0f, 1.5f},       // 1 + 0.5 * 2 * 0.5
        {"second source", 1.0f, 1.0f, 1.0f, 3, 50.0f, 10.0f, 1.3f},   // 1 + (0.5 * 0.2 + 0.5) * 0.5
        {"clamped", 9.9f, 1.0f, 1.0f, 0, 0.0f, 10.0f, 10.0f},
    };
    for (const Case& c : cases) {
        CircuitRig rig(&engine, 2);
        // Container index 1 selects row 1 of the apply and undo tables, both of which have a row
        // length of 2.
        rig.circuit->containerIndex = 1;
        Child* child = rig.add("A: a");
        rig.setUp();
        // Value 15 of sections 2 and 3 gives the two sources 0.5 and 0.2. The clamped case would
        // reach 9.9 + 0.5 = 10.4 and is held at the maximum of 10.
        rig.sections[2 * 16 + 15] = 0.5f;
        rig.sections[3 * 16 + 15] = 0.2f;

        float target = c.current;
        GS_ModMatrixEntry entry{};
        entry.source = 2;
        entry.amount = c.amount;
        entry.source2 = c.source2;
        entry.source2Depth = c.source2Depth;
        entry.target = &target;
        entry.depth = c.depth;
        entry.minimum = 0.0f;
        entry.maximum = c.maximum;
        // counts[1] = 1 and rows[2..3] = {0, -1} make container 1 apply entry 0 before its
        // children and undo it after them. The same tables serve both steps.
        std::int32_t counts[2] = {0, 1};
        std::int32_t rows[4] = {-1, -1, 0, -1};  // row length 2, container 1 lists entry 0
        rig.record.matrixRowLength = 2;
        rig.record.matrixEntryCount = 1;
        rig.record.matrixEntries = &entry;
        rig.record.matrixApplyCounts = counts;
        rig.record.matrixApplyRows = rows;
        rig.record.matrixUndoCounts = counts;
        rig.record.matrixUndoRows = rows;
        child->watched = &target;

        // During the run the child sees the modulated value. Afterwards the target is back at its
        // value from before, which is also kept in savedValue, and applied is 0 again.
        rig.run();
        EXPECT_FLOAT_EQ(child->seenWatched, c.during) << c.what;
        EXPECT_EQ(target, c.current) << c.what;
        EXPECT_EQ(entry.savedValue, c.current) << c.what;
        EXPECT_EQ(entry.applied, 0) << c.what;

        // A target written during the run keeps the new value.
        child->overwriteWatched = true;
        rig.run();
        EXPECT_EQ(target, 7.0f) << c.what;
        EXPECT_EQ(entry.applied, 0) << c.what;
    }
}

// --- chunks and parameter snapshots ----------------------------------------------------------

TEST_F(CircuitTest, ChunkedModulesRunOnASnapshotThatFits)
{
    // Which parameter block a chunked module runs on, and what is logged.
    struct Case {
        const char* what;
        std::int32_t bytes;
        bool wantsSnapshot;
        bool usesChunks;
        bool snapshot;
        const char* log;
    };
    // A module runs on a snapshot only when it uses chunks, wants a snapshot, and its block fits
    // in 8192 bytes. One byte more logs an alert and runs it on the live block.
    const Case cases[] = {
        {"largest snapshot", 8192, true, true, true, ""},
        {"one byte too big", 8193, true, true, false,
         "ALERT! GS_CircuitObject::runModule param size of Ch: chunky larger than sizeof tmpParams: 8193\n"},
        {"no snapshot wanted", 64, false, true, false, ""},
        {"no chunks", 64, true, false, false, ""},
    };
    for (const Case& c : cases) {
        CircuitRig rig(&engine, 2);
        Child* child = rig.add("Ch: chunky");
        child->parameterBytes = c.bytes;
        child->wantsSnapshot = c.wantsSnapshot;
        if (c.usesChunks) child->addChunkUser(true);
        TestChunk chunk;
        // The chunk is handed to the child before set-up, so the circuit finds it when the child
        // runs.
        child->exchangeChunk(&chunk, 1);
        rig.setUp();
        auto* live = static_cast<std::uint8_t*>(child->getParameterBlock());
        // The live block gets the pattern i * 7, so a snapshot that matches it byte for byte was
        // copied from it.
        for (std::int32_t i = 0; i < c.bytes; ++i) live[i] = static_cast<std::uint8_t>(i * 7);

        const std::string log = captureLog([&] { rig.run(1, 2); });
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_EQ(child->seenParameters != live, c.snapshot) << c.what;
        if (c.snapshot) {
            EXPECT_TRUE(child->snapshotMatched) << c.what;
        }
        // The record itself keeps pointing at the live block after the run.
        EXPECT_EQ(rig.entry(0).parameters, live) << c.what;
        if (c.usesChunks) {
            // The chunk is applied once per run, with modulation index 11 and the same block the
            // module ran on.
            EXPECT_EQ(chunk.applyCalls, 1) << c.what;
            EXPECT_EQ(chunk.lastIndex, 11) << c.what;
            EXPECT_EQ(chunk.seenParameters, child->seenParameters) << c.what;
            EXPECT_EQ(chunk.takeCalls, c.snapshot ? 0 : 1) << c.what;  // only a live block takes chunks
        } else {
            EXPECT_EQ(chunk.applyCalls, 0) << c.what;
        }
    }
}

TEST_F(CircuitTest, RunChunksNeedsARunningCircuitAndAnAnsweringChunk)
{
    CircuitRig rig(&engine, 2);
    Child* child = rig.add("Ch: chunky");
    // Two chunks are handed over. The second becomes current, and the first is linked to it by
    // hand.
    child->addChunkUser(true);
    TestChunk first;
    TestChunk second;
    first.answer = false;
    second.answer = false;
    child->exchangeChunk(&first, 1);
    child->exchangeChunk(&second, 1);  // second is now current
    first.nextSibling = &second;
    rig.setUp();

    GS_ChunkObject* result = &first;
    // Before any run the circuit reports that the module has no chunks and returns nullptr.
    EXPECT_EQ(captureLog([&] { result = rig.circuit->runChunks(child, nullptr, 0, &rig.record); }),
              "Crc: Test has inObject Ch: chunky with 0 chunks\n");
    EXPECT_EQ(result, nullptr);

    // One run applies both chunks, each once.
    rig.run();
    EXPECT_EQ(first.applyCalls, 1);
    EXPECT_EQ(second.applyCalls, 1);
    // When no chunk answers true the result is nullptr. Once the second chunk answers true,
    // runChunks returns that chunk.
    EXPECT_EQ(rig.circuit->runChunks(child, nullptr, 0, &rig.record), nullptr);
    second.answer = true;
    EXPECT_EQ(rig.circuit->runChunks(child, nullptr, 0, &rig.record), &second);
}

}  // namespace
