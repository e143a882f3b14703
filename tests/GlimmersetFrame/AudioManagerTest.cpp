/*
 * Checks the audio engine GS_AudioMan from the outside: its defaults and the machine log written
 * at construction, whether it creates or joins an object host, its FFT setups, the plug-in
 * definition table, the shared random generator, and the per-id instance records that engines
 * share through setPluginID. Instance records live in the process-wide GS_InstanceRecs array, so
 * tests that need a fresh table run as child scenarios through runChild, and the others use ids no
 * other test uses. The second half builds ProbeModule trees and compares the exact log of
 * checkModuleTree over them.
 */
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Circuit.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"
#include "platform/accelerate/FFTSetup.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// The product id that has a row in GS_PluginDefinitions; the child scenario below uses it to claim
// record 0 in a fresh process.
constexpr std::uint32_t kProductID = 0x6E6C5156u;  // 'nlQV'

TEST(AudioManager, ConstructionGivesTheDefaults)
{
    std::unique_ptr<GS_AudioMan> engine;
    // Construction runs inside captureLog because the constructor logs the machine description
    // that the end of this test searches for.
    const std::string log = captureLog([&] { engine = std::make_unique<GS_AudioMan>(nullptr, 10); });

    EXPECT_STREQ(engine->getName(), "AudioMan");
    EXPECT_EQ(engine->typeMask, 1u);
    // The channel count passed to the constructor, 10, is stored unchanged in the engine record.
    EXPECT_EQ(GS_EngineParts::record(*engine).channelCount, 10);
    // Before setPluginID the id reads as all ones and no instance record is attached, so the
    // instance count is 0.
    EXPECT_EQ(engine->getPluginID(), 0xFFFFFFFFu);
    EXPECT_EQ(engine->getInstanceRec(), nullptr);
    EXPECT_EQ(engine->getInstanceCount(), 0);
    EXPECT_EQ(engine->getHostSyncInfo(), nullptr);
    EXPECT_FALSE(engine->isFadeReset());
    // ASSERT rather than EXPECT because the next line dereferences the render context.
    ASSERT_NE(engine->getRenderContext(), nullptr);
    EXPECT_EQ(engine->getRenderContext()->module, nullptr);
    EXPECT_STREQ(GS_EngineParts::record(*engine).hostName, "unknown");
    EXPECT_STREQ(GS_EngineParts::record(*engine).pluginAPI, "unknown");
    EXPECT_EQ(GS_EngineParts::record(*engine).runState, 0);
    EXPECT_EQ(GS_EngineParts::record(*engine).currentPage, -1);
    EXPECT_EQ(GS_EngineParts::record(*engine).renderMode.load(), -1);
    EXPECT_EQ(GS_EngineParts::record(*engine).latencyReportMode, 1);
    EXPECT_EQ(GS_EngineParts::record(*engine).modulationSectionCounter, 1);
    EXPECT_EQ(GS_EngineParts::record(*engine).modulationSourceCounter, 1);
    EXPECT_EQ(GS_EngineParts::record(*engine).modulationSourceFlag, 1);
    // Only checked to be nonzero, because the idle time depends on when the engine was built.
    EXPECT_GT(GS_EngineParts::record(*engine).lastIdleTime, 0u);

    // These are the defaults that a definition row can replace;
    // UnknownPluginIdKeepsTheDefaultBusses checks that an unknown id leaves the bus fields as they
    // are here.
    const GS_ProcessDescription* description = engine->getProcessDescription();
    EXPECT_STREQ(description->name, "GS_Plugin");
    EXPECT_STREQ(description->manufacturer, "nolt");
    EXPECT_STREQ(description->main, "GS_PluginComponent");
    EXPECT_STREQ(description->sub, "GS_Plugin");
    EXPECT_STREQ(description->user, "");
    EXPECT_EQ(description->inputBusses, 1u);
    EXPECT_EQ(description->outputBusses, 1u);
    EXPECT_EQ(description->channelsPerBus, 2u);
    EXPECT_EQ(description->latencySamples, 16u);
    EXPECT_TRUE(description->editorEnabled);
    EXPECT_FALSE(description->stored || description->skipEmptyChannels || description->isSynth ||
                 description->hasModSources || description->prefixParameterNames);
    EXPECT_EQ(description->Version, 0u);
    // Every reserved byte must be zero, so the fixed-layout record checked in LayoutIsFixed
    // carries no stray data.
    for (std::uint8_t byte : description->reserved) ASSERT_EQ(byte, 0);

    // The machine is logged in three messages, whatever this machine offers.
    EXPECT_NE(log.find("MacOS: Linux "), std::string::npos) << log;
    // Only the prefix is matched, because the vendor text differs between machines.
    EXPECT_NE(log.find("CPU Vendor: '"), std::string::npos) << log;
    // The binary and model lines are fixed text on this platform, so they are matched exactly,
    // including the surrounding newlines.
    EXPECT_NE(log.find("\nBinary: 'x86 64 bit'\nMachine Model: ''\n"), std::string::npos) << log;
    // The expected core text is built from the same sysconf queries at run time; on a machine with
    // 8 online and 8 configured CPUs it reads "Logical Cores: 8/8 Physical Cores: ".
    const std::string cores = "Logical Cores: " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + "/" +
                              std::to_string(sysconf(_SC_NPROCESSORS_CONF)) + " Physical Cores: ";
    EXPECT_NE(log.find(cores), std::string::npos) << log;
    // The memory line ends in a GB figure whose size varies, so only the unit and newline are
    // matched.
    EXPECT_NE(log.find("GB\n"), std::string::npos) << log;
}

TEST(AudioManager, MakesItsOwnHostOrJoinsTheGivenOne)
{
    // With no host given, the engine creates one and registers itself as its only entry.
    GS_AudioMan own(nullptr, 2);
    ASSERT_NE(own.host, nullptr);
    // ownHost is set only when the engine created the host itself; the guest below shows it stays
    // null when a host is passed in.
    EXPECT_EQ(own.host, GS_EngineParts::record(own).ownHost);
    EXPECT_STREQ(own.host->name.c_str(), "AudioHost");
    ASSERT_EQ(own.host->count, 1);
    EXPECT_EQ(own.host->entries[0].object, &own);
    EXPECT_EQ(own.host->entries[0].typeMask, 1u);
    // A host the engine creates has room for 256 entries, where the host passed in below is built
    // with 16.
    EXPECT_EQ(own.host->capacity, 256);

    GS_ObjectHost given(16);
    {
        // The guest lives in an inner scope so that its removal from the borrowed host can be
        // checked once it is destroyed.
        GS_AudioMan guest(&given, 2);
        EXPECT_EQ(GS_EngineParts::record(guest).ownHost, nullptr);
        EXPECT_EQ(guest.host, &given);
        ASSERT_EQ(given.count, 1);
        EXPECT_EQ(given.entries[0].typeMask, 0u);  // registered before the engine took its kind
    }
    // Destroying the guest unregisters it, while the borrowed host itself stays alive for the rest
    // of the test.
    EXPECT_EQ(given.count, 0);
}

TEST(AudioManager, FFTPart)
{
    GS_AudioMan engine(nullptr, 2);
    // The impulse buffer holds a unit impulse: 1 at index 0 and zeros at indexes 1 to 2047.
    EXPECT_EQ(engine.impulse[0], 1.0f);
    for (int i = 1; i < 2048; ++i) ASSERT_EQ(engine.impulse[i], 0.0f) << i;
    // The expected log2 lengths of the five setups: 2048, 4096, 8192 and 16384 points, then a
    // second 2048-point setup.
    const std::int32_t sizes[5] = {11, 12, 13, 14, 11};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(engine.setups[i], nullptr);
        EXPECT_EQ(engine.setups[i]->log2n, sizes[i]);
    }
    EXPECT_EQ(engine.work, engine.workBlock);
    // The work area starts at the engine's own workBlock and spans 4096 bytes up to workEnd.
    EXPECT_EQ(reinterpret_cast<char*>(engine.workEnd) - reinterpret_cast<char*>(engine.work), 4096);
    EXPECT_EQ(engine.fftWord, 0);
    EXPECT_EQ(engine.fftByte, 0);
}

TEST(AudioManager, PluginDefinitionTable)
{
    // Id 0 and an unlisted id both miss the table.
    EXPECT_EQ(findPluginDefinition(0), nullptr);
    EXPECT_EQ(findPluginDefinition(0x12345678u), nullptr);
    const GS_PluginDefinition* row = findPluginDefinition(kProductID);
    ASSERT_NE(row, nullptr);
    // The product's row is the first row of the table, not a copy of it.
    EXPECT_EQ(row, &GS_PluginDefinitions[0]);
    EXPECT_EQ(row->kind, 3);
    EXPECT_EQ(row->firstInteger, 1);
    EXPECT_EQ(row->secondInteger, 0);
    EXPECT_STREQ(row->productName, "Quorivane");
    EXPECT_EQ(row->auManufacturer, 0x4E4F6658u);  // 'NOfX'
    EXPECT_STREQ(row->makerName, "nolt");
    EXPECT_EQ(row->inputBusses, 1);
    EXPECT_EQ(row->channelsPerBus, 2);
    EXPECT_EQ(row->outputBusses, 1);
    EXPECT_EQ(row->editorWidth, 1200);
    EXPECT_EQ(row->editorHeight, 600);
    // Row 1 carries id 0, and since looking up 0 finds nothing, that row never serves as a
    // definition.
    EXPECT_EQ(GS_PluginDefinitions[1].pluginID, 0u);
}

TEST(AudioManager, UnknownPluginIdKeepsTheDefaultBusses)
{
    GS_AudioMan engine(nullptr, 2);
    // An unknown id makes setPluginID return 0 and log an alert with the id in hex, yet the id is
    // still stored.
    const std::string log = captureLog([&] { EXPECT_EQ(engine.setPluginID(0x12345678u), 0); });
    EXPECT_EQ(log, "ALERT! No plug-in definition for Plug-In ID 12345678\n");
    EXPECT_EQ(engine.getPluginID(), 0x12345678u);
    EXPECT_EQ(GS_EngineParts::record(engine).description.inputBusses, 1u);
    EXPECT_EQ(GS_EngineParts::record(engine).description.outputBusses, 1u);
    EXPECT_EQ(GS_EngineParts::record(engine).description.channelsPerBus, 2u);
    EXPECT_EQ(engine.getInstanceCount(), 1);  // an id without a definition still has a record
}

TEST(AudioManager, RandomState)
{
    // Guards the shared generator: the known start state and its first draws.
    GS_RandomState state;
    EXPECT_EQ(state.low, 5687865);
    EXPECT_EQ(state.high, 65107134);
    // The draws are exact values, so any change to the seeds or the update rule fails here; the
    // second draw checks the state carried over from the first.
    EXPECT_EQ(state.draw(), 566719297u);
    EXPECT_EQ(state.low, 1913848247);
    EXPECT_EQ(state.high, 537948993);
    EXPECT_EQ(state.draw(), 902425184u);

    GS_RandomState units;
    const float first = units.drawUnit();
    EXPECT_EQ(units.currentUnit(), first);
    float expected = 0.0f;
    // The expected unit value puts the low 23 bits of the first draw, 566719297, into the mantissa
    // of a float with 1.0's exponent, which gives a value in [1, 2); subtracting 1 gives [0, 1).
    const std::uint32_t pattern = 0x3F800000u | (566719297u & 0x7FFFFFu);
    std::memcpy(&expected, &pattern, sizeof expected);
    EXPECT_EQ(first, expected - 1.0f);
    // 1000 further draws all stay in [0, 1), the range that the mantissa construction allows.
    for (int i = 0; i < 1000; ++i) {
        const float u = units.drawUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }

    GS_AudioMan engine(nullptr, 2);
    // A new engine's record starts from the same seeds, so its first draw equals the first draw
    // above.
    EXPECT_EQ(GS_EngineParts::record(engine).randomState.draw(), 566719297u);
}

// A custom table that reports its own deletion.
class ProbeTable : public GS_Object {
public:
    explicit ProbeTable(bool* deleted) : deleted_(deleted) {}
    // The destructor writes through the stored flag pointer, so the flag must outlive the table.
    ~ProbeTable() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST(AudioManager, InstancesOfOneIdShareARecord)
{
    constexpr std::uint32_t id = 0x74537431u;  // an id no other test uses
    auto first = std::make_unique<GS_AudioMan>(nullptr, 2);
    first->setPluginID(id);
    auto second = std::make_unique<GS_AudioMan>(nullptr, 2);
    // Both engines of one id attach to the same record, and the record's count tracks how many of
    // them are alive.
    second->setPluginID(id);

    GS_InstanceRec* record = first->getInstanceRec();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(second->getInstanceRec(), record);
    EXPECT_EQ(record->pluginID, id);
    EXPECT_EQ(first->getInstanceCount(), 2);

    // Dropping one of the two engines only lowers the shared count.
    first.reset();
    EXPECT_EQ(second->getInstanceCount(), 1);

    // What the last engine of the id drops, and what it keeps.
    bool tableDeleted = false;
    // These are filled in after the first engine is gone, so the destructor of the last engine is
    // the one that has to release them.
    record->customParamTable = new ProbeTable(&tableDeleted);
    record->bankFolders = {"/banks/a", "/banks/b"};
    record->programs = new std::vector<MidiProgram>(2);
    (*record->programs)[0].snapshot = GS_MemoryRecord::allocate(64, "tests/AudioManagerTest", 1);
    auto* preferences = reinterpret_cast<GS_PreferencesAudio*>(&tableDeleted);  // never dereferenced
    // A non-null preferences value makes the last engine log 0, and as checked below the value
    // survives the release.
    record->preferences = preferences;

    const std::string log = captureLog([&] { second.reset(); });
    // The last engine logs whether the record's preferences are null, here 0, and logs nothing
    // else.
    EXPECT_EQ(log, "GS_InstanceRecs[ i ].preferences == NULL: 0\n");
    EXPECT_TRUE(tableDeleted);
    EXPECT_EQ(record->customParamTable, nullptr);
    EXPECT_EQ(record->programs, nullptr);
    EXPECT_TRUE(record->bankFolders.empty());
    // The id and the preferences stay in place, so the record remains claimed by this id for the
    // next engine.
    EXPECT_EQ(record->pluginID, id);
    EXPECT_EQ(record->instanceCount, 0);
    EXPECT_EQ(record->preferences, preferences);

    GS_AudioMan third(nullptr, 2);
    third.setPluginID(id);
    // A new engine of the same id finds the kept record again instead of taking a free one.
    EXPECT_EQ(third.getInstanceRec(), record);
    EXPECT_EQ(third.getInstanceCount(), 1);
    EXPECT_EQ(record->preferences, preferences);
    // The fake pointer is cleared so that it does not stay in the process-wide record after this
    // test.
    record->preferences = nullptr;
}

TEST(AudioManager, LastEngineWithoutPreferencesSaysSo)
{
    constexpr std::uint32_t id = 0x74537432u;
    auto engine = std::make_unique<GS_AudioMan>(nullptr, 2);
    engine->setPluginID(id);
    // Without preferences, the line logged by the last engine ends in 1.
    EXPECT_EQ(captureLog([&] { engine.reset(); }), "GS_InstanceRecs[ i ].preferences == NULL: 1\n");
}

TEST(AudioManager, NeverEngagedEngineOnlyLowersTheCountAndLeaves)
{
    constexpr std::uint32_t id = 0x74537433u;
    GS_AudioMan keeper(nullptr, 2);
    keeper.setPluginID(id);
    auto engine = std::make_unique<GS_AudioMan>(nullptr, 2);
    engine->setPluginID(id);
    // The engine being dropped is not the last one of its id, so its destructor only lowers the
    // count and logs nothing; keeper remains the holder.
    const std::string log = captureLog([&] { engine.reset(); });
    EXPECT_EQ(log, "");  // no "Object still alive", no report of the record
    EXPECT_EQ(keeper.getInstanceCount(), 1);
}

TEST(AudioManager, IdZeroNeverTakesTheFreeRecord)
{
    // A free record is one whose id is 0: an engine identified as 0 must not count in it, or
    // the next id would claim a record that an engine still counts on.
    GS_AudioMan engine(nullptr, 2);
    // The log is captured only to keep the output for the unlisted id out of the test output.
    captureLog([&] { engine.setPluginID(0); });
    EXPECT_EQ(engine.getInstanceRec(), nullptr);
    EXPECT_EQ(engine.getInstanceCount(), 0);
    // After id 0 has been set, no free record, that is no record whose id is 0, may show a count.
    for (const GS_InstanceRec& record : GS_InstanceRecs) {
        if (record.pluginID == 0) {
            EXPECT_EQ(record.instanceCount, 0);
        }
    }
}

// Fills every record with ids of its own, then asks for a 33rd id.
GS_CHILD_SCENARIO(thirtyThirdPluginId)
{
    // 32 distinct ids claim every record; each engine is destroyed at the end of its iteration,
    // which leaves its record claimed by the id with a count of 0.
    for (std::uint32_t i = 0; i < 32; ++i) {
        GS_AudioMan engine(nullptr, 2);
        engine.setPluginID(0x41000000u + i);
        if (engine.getInstanceCount() != 1) return 10;
    }
    // With no record left whose id is 0, a 33rd id gets no record and a count of 0.
    GS_AudioMan extra(nullptr, 2);
    extra.setPluginID(0x42000000u);
    if (extra.getInstanceRec() != nullptr || extra.getInstanceCount() != 0) return 11;
    GS_AudioMan again(nullptr, 2);
    // An id already in the table is found again: 0x41000005 was set in iteration 5, so it owns
    // record 5.
    again.setPluginID(0x41000005u);
    if (again.getInstanceRec() != &GS_InstanceRecs[5] || again.getInstanceCount() != 1) return 12;
    // The parent compares stdout with "ok\n", so this line proves the scenario ran to its end.
    std::printf("ok\n");
    return 0;
}

TEST(AudioManager, ThirtyThirdPluginIdGetsNoRecord)
{
    // Runs in a child process so that the 32 records the scenario fills do not affect other tests.
    const auto child = gs::test::runChild("thirtyThirdPluginId");
    EXPECT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(child.out, "ok\n");
}

// The first engine of the product's id in a fresh process claims the first record.
GS_CHILD_SCENARIO(firstEngineClaimsTheFirstRecord)
{
    GS_AudioMan engine(nullptr, 10);
    engine.setPluginID(kProductID);
    // In a fresh process every record is free, so the product id takes record 0.
    if (engine.getInstanceRec() != &GS_InstanceRecs[0]) return 10;
    if (engine.getInstanceCount() != 1) return 11;
    // The product row's bus layout, 2 channels per bus and 1 output bus, reaches the description.
    if (GS_EngineParts::record(engine).description.channelsPerBus != 2 || GS_EngineParts::record(engine).description.outputBusses != 1) return 12;
    return 0;
}

TEST(AudioManager, FirstEngineClaimsTheFirstRecord)
{
    const auto child = gs::test::runChild("firstEngineClaimsTheFirstRecord");
    EXPECT_EQ(child.exitCode, 0) << child.err;
}

TEST(AudioManager, HooksDoNothing)
{
    GS_AudioMan engine(nullptr, 2);
    // Every hook and routingChanged return without logging anything, and the query hook answers 0.
    const std::string log = captureLog([&] {
        engine.extensionHookA(&engine);
        engine.extensionHookB();
        engine.extensionHookD(nullptr);
        engine.extensionHookF(nullptr);
        engine.extensionHookG();
        engine.extensionHookH();
        engine.routingChanged(nullptr, 0, 1);
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(engine.extensionQueryC(), 0);
}

// --- checkModuleTree ----------------------------------------------------------------------------

// A module with hand-made parameter records whose values lie at given byte offsets of a
// parameter block.
class ProbeModule : public GS_AudioObject {
public:
    struct Parameter {
        const char* shortName;
        const char* longName;
        std::int32_t kind;
        std::uint32_t flags;
        std::int64_t offset;  // of the value from the owner's block start
    };

    // Builds one record per entry with initParamInfo over the range 0 to 1, then ORs in the
    // entry's flags, so the tests choose bits such as 0x8 themselves.
    ProbeModule(const char* name, std::vector<Parameter> parameters, std::uint32_t extraType = 0)
        : GS_AudioObject(nullptr, name), parameters_(std::move(parameters))
    {
        // parameterCount matches the records, so getParameterInfo never returns null for a
        // declared index.
        parameterCount = static_cast<std::int32_t>(parameters_.size());
        // extraType adds type bits, such as 0x4 for circuit roots in makeCircuit or 0x100 for the
        // proxy bit.
        typeMask |= extraType;
        for (const Parameter& p : parameters_) {
            GS_parameter record{};
            initParamInfo(&record, p.shortName, p.longName, p.kind, "", 0.0f, 1.0f, 0.0f);
            record.flags |= p.flags;
            records_.push_back(record);
        }
    }

    std::int32_t getVoiceStateSize() override { return 0; }
    // The fixed 32-byte block size is what the address check measures the value offsets against.
    std::int32_t getParameterBlockSize() override { return 32; }
    GS_parameter* getParameterInfo(std::int32_t n) override
    {
        return n >= 0 && n < parameterCount ? &records_[n] : nullptr;
    }
    void* getParameterValuePointer(std::int32_t n) override
    {
        // Returns null until a test sets valueBase.
        if (valueBase == nullptr || n < 0 || n >= parameterCount) return nullptr;
        // The value address is valueBase plus the entry's offset, which tests make negative or
        // past the block on purpose.
        return valueBase + parameters_[n].offset;
    }

    std::uint8_t* valueBase = nullptr;  // the block the offsets count from

private:
    std::vector<Parameter> parameters_;
    std::vector<GS_parameter> records_;
};

// A container root, as circuits are.
std::unique_ptr<ProbeModule> makeCircuit(const char* name)
{
    // An empty parameter list and type bit 0x4 make a circuit root, which checkModuleTree accepts
    // without a parent.
    return std::make_unique<ProbeModule>(name, std::vector<ProbeModule::Parameter>{}, 0x4);
}

TEST(CheckModuleTree, RepeatedNamesAreReportedPerRepeat)
{
    auto circuit = makeCircuit("main: Main Output");
    // Entry 2 repeats both names of entry 0, and entry 3 repeats only the long name.
    circuit->add(new ProbeModule("FDN: FDN", {{"A", "Alpha", 0, 0, 0},
                                              {"B", "Beta", 0, 0, 0},
                                              {"A", "Alpha", 0, 0, 0},
                                              {"C", "Alpha", 0, 0, 0}}));
    GS_AudioMan engine(nullptr, 2);
    const std::string log = captureLog([&] { engine.checkModuleTree(circuit.get()); });
    // Each repeat is reported once per clash: entry 2 gives a long-name error and a short-name
    // error, and entry 3 gives another long-name error.
    EXPECT_EQ(log,
              "ERROR! parameter name Alpha in module FDN: FDN is not unique \n"
              "ERROR! parameter short name A in module FDN: FDN is not unique\n"
              "ERROR! parameter name Alpha in module FDN: FDN is not unique \n");
}

TEST(CheckModuleTree, LearnableValuesMustLieInTheOwnersBlock)
{
    // Guards the address check of learnable continuous parameters against a 32-byte block;
    // other kinds and unlearnable parameters are not checked.
    struct Case {
        std::int32_t kind;
        std::uint32_t flags;
        std::int64_t offset;
        const char* message;
    } cases[] = {
        {1, 0x8, 0, ""},
        {1, 0x8, 28, ""},  // the last 4 bytes of the block
        {1, 0x8, 29, "ALERT! Parameter FDN: FDN:Value points beyond Param Struct\n"},
        {1, 0x8, 64, "ALERT! Parameter FDN: FDN:Value points beyond Param Struct\n"},
        {1, 0x8, -1, "ALERT! Parameter FDN: FDN:Value points below Param Struct\n"},
        {1, 0x4, 64, ""},
        {0, 0x8, 64, ""},
        {2, 0x8, 64, ""},
    };
    // The block starts 32 bytes into a larger buffer, so negative offsets and offsets past the
    // block still point into the array.
    alignas(16) std::uint8_t memory[128] = {};
    std::uint8_t* block = memory + 32;
    // Offset 28 is the last start at which a 4-byte value fits in the block (28 + 4 = 32), 29
    // overruns it by one byte, and -1 starts below it.
    for (const Case& c : cases) {
        auto circuit = makeCircuit("main: Main Output");
        auto* module = new ProbeModule("FDN: FDN", {{"Val", "Value", c.kind, c.flags, c.offset}});
        circuit->add(module);
        module->parameterBlock = block;
        // Counted in 4-byte units, as in the nested test below, so 8 stands for the same 32 bytes.
        module->parameterBlockSize = 8;
        module->valueBase = block;
        // A fresh circuit and engine for each case keeps the logs of the cases apart.
        GS_AudioMan engine(nullptr, 2);
        EXPECT_EQ(captureLog([&] { engine.checkModuleTree(circuit.get()); }), c.message)
            << "kind " << c.kind << " offset " << c.offset;
    }
}

TEST(CheckModuleTree, ModulesBelowAModuleNeedTheProxyBit)
{
    alignas(16) std::uint8_t memory[64] = {};
    GS_AudioMan engine(nullptr, 2);

    // A lone module that is no circuit.
    ProbeModule lone("Lone: Lone", {});
    // A module with neither the circuit bit nor a parent is reported, whatever its parameters are.
    EXPECT_EQ(captureLog([&] { engine.checkModuleTree(&lone); }),
              "ALERT! Object Lone: Lone is not a circuit and has no parent\n");

    // circuit > outer > inner: inner's parameters live in outer's block.
    for (std::uint32_t proxy : {0u, 0x100u}) {
        auto circuit = makeCircuit("main: Main Output");
        auto* outer = new ProbeModule("Out: Outer", {});
        // Offset 8 lies inside outer's 16-byte block, so the missing proxy bit is the only thing
        // that can be reported.
        auto* inner = new ProbeModule("In: Inner", {{"Val", "Value", 1, 0x8, 8}}, proxy);
        circuit->add(outer);
        outer->add(inner);
        outer->parameterBlock = memory;
        outer->parameterBlockSize = 4;  // 16 bytes
        inner->valueBase = memory;
        const std::string log = captureLog([&] { engine.checkModuleTree(circuit.get()); });
        if (proxy == 0) {
            EXPECT_EQ(log, "ALERT! Object In: Inner has parameter struct in Out: Outer but isn't a GS_TYPE_AudioProxy\n");
        } else {
            EXPECT_EQ(log, "");
        }
    }

    // The same value beyond the owner's block is found through the owner, for siblings too.
    auto circuit = makeCircuit("main: Main Output");
    auto* outer = new ProbeModule("Out: Outer", {});
    auto* first = new ProbeModule("A1: First", {}, 0x100);
    // Offset 16 is exactly the end of outer's 16-byte block, so a 4-byte value there overruns it;
    // being the second child shows that siblings are measured against the same owner's block.
    auto* second = new ProbeModule("A2: Second", {{"Val", "Value", 1, 0x8, 16}}, 0x100);
    circuit->add(outer);
    outer->add(first);
    outer->add(second);
    outer->parameterBlock = memory;
    outer->parameterBlockSize = 4;
    second->valueBase = memory;
    EXPECT_EQ(captureLog([&] { engine.checkModuleTree(circuit.get()); }),
              "ALERT! Parameter A2: Second:Value points beyond Param Struct\n");
}

TEST(ProcessDescription, LayoutIsFixed)
{
    // The size and the offset of Version pin the binary layout of the description record.
    EXPECT_EQ(sizeof(GS_ProcessDescription), 1240u);
    EXPECT_EQ(offsetof(GS_ProcessDescription, Version), 408u);
}

}  // namespace
