#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "GlimmersetFrame/GS_MainLoopCircuit.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_StopWatch.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/GlimmersetFrame/ExitReport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HostNotifications;
using gs::test::TestEngine;
namespace ManualClock = gs::plat::ManualClock;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kStart = 1000 * kMs;

using Calls = std::vector<std::pair<std::int32_t, std::int32_t>>;

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::vector<std::string> childNames(GS_AudioObject* parent)
{
    std::vector<std::string> names;
    for (GS_AudioObject* child = parent->firstChildModule(); child != nullptr; child = child->nextSiblingModule()) {
        names.emplace_back(child->getName());
    }
    return names;
}

class EngageTest : public testing::Test {
protected:
    void SetUp() override { ManualClock::install(kStart); }
    void TearDown() override
    {
        captureLog([&] { engine.reset(); });
        ManualClock::uninstall();
    }

    // Engages a new engine and answers the log of engage.
    std::string engage(bool withModule = true, const char* api = nullptr, void* standAlone = nullptr)
    {
        return captureLog([&] {
            engine = std::make_unique<TestEngine>();
            engine->withModule = withModule;
            if (api != nullptr) engine->setPluginAPI(api);
            if (standAlone != nullptr) engine->setStandAloneHost(standAlone);
            engine->setHostCallback(&HostNotifications::record, &notifications);
            engine->engage();
        });
    }

    // Runs this thread's loop for `milliseconds` of loop time.
    std::int32_t run(std::uint64_t milliseconds)
    {
        return gs::plat::RunLoop::current()->runUntil(ManualClock::now() + milliseconds * kMs);
    }

    std::unique_ptr<TestEngine> engine;
    HostNotifications notifications;
};

TEST_F(EngageTest, AnEngineWithoutProductModulesHasTheFixedParts)
{
    const std::string log = engage(false);
    EXPECT_EQ(log.find("ALERT"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("void GS_AudioMan::createModules()"), std::string::npos);

    ASSERT_NE(GS_EngineParts::record(*engine).mainLoop, nullptr);
    EXPECT_STREQ(GS_EngineParts::record(*engine).mainLoop->getName(), "main: Main Output");
    EXPECT_EQ(childNames(GS_EngineParts::record(*engine).mainLoop), (std::vector<std::string>{"PCore: Core"}));
    EXPECT_EQ(childNames(engine->getParaMan()), (std::vector<std::string>{"iCom"}));
    EXPECT_EQ(GS_EngineParts::record(*engine).stateHandler, engine->getParaMan());
    EXPECT_EQ(engine->getNumModules(), 3);
    EXPECT_EQ(GS_EngineParts::record(*engine).runState, 2);
    EXPECT_NE(engine->getHostSyncInfo(), nullptr);
    EXPECT_TRUE(GS_EngineParts::record(*engine).engineTimerLoop->contains(GS_EngineParts::record(*engine).engineTimer));
    EXPECT_EQ(GS_EngineParts::record(*engine).engineTimerLoop, gs::plat::RunLoop::current());
    ASSERT_NE(GS_EngineParts::record(*engine).stopWatch, nullptr);
    EXPECT_STREQ(GS_EngineParts::record(*engine).stopWatch->getName(), "watch: watch");
    EXPECT_EQ(GS_EngineParts::record(*engine).stopWatch->parent, nullptr);

    // A second engage would build a second tree over the first.
    const std::string again = captureLog([&] { engine->engage(); });
    EXPECT_NE(again.find("ALERT! GS_AudioMan::engage called again, run state 2"), std::string::npos);
    EXPECT_EQ(engine->getNumModules(), 3);
}

TEST_F(EngageTest, ModulesAreNumberedInRegistrationOrder)
{
    int context = 0;
    const std::string log = engage(true, nullptr, &context);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(childNames(GS_EngineParts::record(*engine).mainLoop), (std::vector<std::string>{"PCore: Core", "Test: Test Module"}));
    EXPECT_EQ(childNames(engine->getParaMan()), (std::vector<std::string>{"iCom", "StdAlne: StandAloneParams"}));
    EXPECT_EQ(engine->getNumModules(), 5);
    const char* shortIDs[] = {"main", "PCore", "iCom", "StdAlne", "Test"};
    for (std::int32_t id = 0; id < 5; ++id) {
        ASSERT_NE(engine->getModuleInfo(id), nullptr);
        EXPECT_STREQ(engine->getModuleInfo(id)->shortID, shortIDs[id]);
        EXPECT_EQ(engine->getModuleInfo(id)->moduleID, id);
        EXPECT_EQ(engine->getHostSyncInfo()->modulesById[id], engine->findModule(shortIDs[id]));
    }
    EXPECT_EQ(engine->getHostSyncInfo()->moduleIdCount, 5);
    // The main loop takes MIDI: it heads the chain.
    EXPECT_EQ(engine->getHostSyncInfo()->midiChainHead, GS_EngineParts::record(*engine).mainLoop);
}

TEST_F(EngageTest, AModuleTheMainLoopRefusesIsFreed)
{
    // A module needing more channels than the main loop has stays out of the tree; the engine
    // frees it instead of losing it (the leak check of the sanitizer build would catch that).
    class WideEngine : public TestEngine {
    public:
        void createModules() override
        {
            auto* wide = new gs::test::TestModule(this);
            wide->channels = 99;
            addModule(wide);
        }
    };
    auto wide = std::make_unique<WideEngine>();
    const std::string log = captureLog([&] { wide->engage(); });
    EXPECT_NE(log.find("needs more Channels than available! 99 vs 10"), std::string::npos) << log;
    EXPECT_EQ(childNames(GS_EngineParts::record(*wide).mainLoop), (std::vector<std::string>{"PCore: Core"}));
    EXPECT_EQ(wide->getNumModules(), 3);
    captureLog([&] { wide.reset(); });
}

TEST_F(EngageTest, TheProcessBlockHoldsTheRecordAndEveryArea)
{
    const std::string log = engage();
    EXPECT_EQ(log.find("ALERT"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const GS_HostSyncInfo* record = engine->getHostSyncInfo();
    const std::int64_t hostChannels = GS_EngineParts::record(*engine).description.channelsPerBus;
    const std::int64_t expected = 1344 + 768 * hostChannels + 68 * GS_EngineParts::record(*engine).modulationSectionCounter +
                                  256 * (8 * hostChannels + GS_EngineParts::record(*engine).channelCount) + 12 * GS_EngineParts::record(*engine).containerCount +
                                  GS_EngineParts::record(*engine).mainLoop->sumParameterBlockSizes() + GS_EngineParts::record(*engine).mainLoop->sumStateSizes() + 256;
    EXPECT_EQ(GS_EngineParts::record(*engine).processBlockSize, expected);

    const auto* block = static_cast<const std::uint8_t*>(GS_EngineParts::record(*engine).processBlock);
    const auto* start = reinterpret_cast<const std::uint8_t*>(record);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(record) % 16, 0u);
    EXPECT_LT(start - block, 16);
    // The areas follow each other in their order and end inside the block.
    auto at = [](const void* area) { return reinterpret_cast<std::uintptr_t>(area); };
    EXPECT_EQ(at(record->extraArea), at(start + 1344));
    EXPECT_LT(at(record->extraArea), at(GS_EngineParts::record(*engine).latencyBuffer));
    EXPECT_LT(at(GS_EngineParts::record(*engine).latencyBuffer), at(record->circuitBuffers));
    EXPECT_LT(at(record->circuitBuffers), at(record->dryBuffers));
    EXPECT_LT(at(record->dryBuffers), at(record->workArray));
    const std::uintptr_t lastState = at(engine->module->stateBlock) + engine->module->stateSize * 4;
    EXPECT_LE(lastState, at(block + GS_EngineParts::record(*engine).processBlockSize));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GS_EngineParts::record(*engine).mainLoop->getParameterBlock()) % 16, 0u);

    EXPECT_EQ(record->tempo, 120.0);
    EXPECT_EQ(record->quartersPerBar, 4.0f);
    EXPECT_EQ(record->controllerSmoothing, 2);
    EXPECT_EQ(record->version, static_cast<std::int32_t>(GS_EngineParts::record(*engine).description.Version));
    EXPECT_EQ(record->modulationSourceCount, GS_EngineParts::record(*engine).modulationSourceCounter);
    EXPECT_EQ(record->modulationSectionCount, GS_EngineParts::record(*engine).modulationSectionCounter);
    EXPECT_EQ(record->circuitChannelCount, 10);
    EXPECT_EQ(GS_EngineParts::record(*engine).containerCount, 1);
    EXPECT_EQ(record->workArray[0], GS_EngineParts::record(*engine).mainLoop->getModuleID());
}

TEST_F(EngageTest, TheParameterManagerGetsTheInterfaceItRunsUnder)
{
    // Guards the format name: any API text containing "AU" is "AU", others pass unchanged.
    struct Case {
        const char* api;
        const char* format;
    } cases[] = {{"AU MIDIEffect", "AU"}, {"AU MusicDevice", "AU"}, {"VST2", "VST2"}, {"VST3", "VST3"}};
    for (const Case& c : cases) {
        engage(false, c.api);
        EXPECT_STREQ(engine->getParaMan()->interfaceName.c_str(), c.format) << c.api;
        EXPECT_STREQ(engine->getParaMan()->architectureName.c_str(), "Mac x64");
        ASSERT_FALSE(engine->getParaMan()->controllerNames.empty());
        EXPECT_STREQ(engine->getParaMan()->controllerNames[0].c_str(), "None");
        EXPECT_EQ(engine->getParaMan()->controllerNames.size(), makeMidiControllerNameList().size());
        captureLog([&] { engine.reset(); });
    }
}

TEST_F(EngageTest, TheDefinitionRowSetsTheInstrumentFlags)
{
    // The product's row is an effect: isSynth is cleared, hasModSources left as it was.
    for (bool modSources : {false, true}) {
        captureLog([&] {
            engine = std::make_unique<TestEngine>();
            std::strcpy(GS_EngineParts::record(*engine).description.sub, "Quorivane");
            GS_EngineParts::record(*engine).description.isSynth = true;
            GS_EngineParts::record(*engine).description.hasModSources = modSources;
            engine->engage();
        });
        EXPECT_FALSE(GS_EngineParts::record(*engine).description.isSynth);
        EXPECT_EQ(GS_EngineParts::record(*engine).description.hasModSources, modSources);
        captureLog([&] { engine.reset(); });
    }
}

TEST_F(EngageTest, TheTimerTicksEvery50MillisecondsTheFirstAtOnce)
{
    engage();
    EXPECT_EQ(run(0), 1);
    EXPECT_EQ(run(1000), 20);
    ASSERT_EQ(engine->ticks.size(), 21u);
    EXPECT_EQ(engine->ticks[0], 0.0f);
    for (std::size_t i = 1; i < engine->ticks.size(); ++i) EXPECT_FLOAT_EQ(engine->ticks[i], 50.0f);
}

TEST_F(EngageTest, PagesReachTheHostDirectlyEvenWhileEngaging)
{
    Calls duringEngage;
    captureLog([&] {
        engine = std::make_unique<TestEngine>();
        engine->setHostCallback(&HostNotifications::record, &notifications);
        engine->onModulesPrepared = [&](TestEngine& e) {
            e.setCurrentPage(3);
            e.notifyHost(2, 0);  // through notifyHost: held back while engaging
            duringEngage = notifications.calls;
        };
        engine->engage();
    });
    const std::int32_t page = engine->getParameterIndex("PCore", "PAGE");
    ASSERT_GE(page, 0);
    EXPECT_EQ(duringEngage, (Calls{{1, page}, {0, 3}}));
    EXPECT_EQ(engine->getParameterValue(page, false), 3.0f);

    notifications.calls.clear();
    engine->setCurrentPage(3);
    EXPECT_TRUE(notifications.calls.empty());
    engine->setCurrentPage(4);
    EXPECT_EQ(notifications.calls, (Calls{{1, page}, {0, 4}}));
}

TEST_F(EngageTest, LatencyIsReportedAtTheTimesOfTheReportMode)
{
    engage();
    run(0);  // the first tick
    notifications.calls.clear();

    engine->setEngineOption(1, 1);
    engine->setLatency(100);
    EXPECT_EQ(GS_EngineParts::record(*engine).description.latencySamples, 116u);
    run(50);
    run(200);
    EXPECT_EQ(notifications.calls, (Calls{{3, 116}}));
}

TEST_F(EngageTest, SafeReportingWaitsForAResetOrATransportChange)
{
    captureLog([&] {
        engine = std::make_unique<TestEngine>();
        engine->setHostName("Cuba");
        engine->setHostCallback(&HostNotifications::record, &notifications);
        engine->engage();
    });
    EXPECT_EQ(GS_EngineParts::record(*engine).latencyReportMode, 24);
    run(0);
    engine->setLatency(32);
    run(2000);
    EXPECT_TRUE(notifications.calls.empty());

    captureLog([&] { engine->reset(); });
    EXPECT_TRUE(notifications.calls.empty());  // not at once: at the next tick
    run(50);
    EXPECT_EQ(notifications.calls, (Calls{{3, 32}}));

    engine->setLatency(48);
    run(500);
    engine->markTransportChanged();
    run(50);
    EXPECT_EQ(notifications.calls, (Calls{{3, 32}, {3, 48}}));
}

TEST_F(EngageTest, ReportModesTable)
{
    // Guards when a change made right after the first tick reaches the host, per mode.
    struct Case {
        std::int32_t mode;
        std::uint64_t runFor;   // milliseconds after the first tick
        std::size_t reports;
    } cases[] = {
        {0, 3000, 0},   // never
        {1, 50, 1},     // at the next tick
        {2, 900, 0},    // not before the 20th tick
        {2, 1000, 1},   // at it
        {8, 1000, 0},   // only after a reset
        {16, 1000, 0},  // only after a transport change
    };
    for (const Case& c : cases) {
        engage();
        GS_EngineParts::record(*engine).latencyReportMode = c.mode;
        run(0);
        engine->setLatency(20);
        run(c.runFor);
        EXPECT_EQ(notifications.calls.size(), c.reports) << "mode " << c.mode << " after " << c.runFor;
        notifications.calls.clear();
        captureLog([&] { engine.reset(); });
    }
}

TEST_F(EngageTest, Mode2ReportsAtTheFirstTickAndEvery20th)
{
    engage();
    GS_EngineParts::record(*engine).latencyReportMode = 2;
    engine->setLatency(20);
    run(0);
    EXPECT_EQ(notifications.calls, (Calls{{3, 20}}));
    engine->setLatency(21);
    run(950);  // ticks 2 to 20
    EXPECT_EQ(notifications.calls.size(), 1u);
    run(50);   // tick 21
    EXPECT_EQ(notifications.calls, (Calls{{3, 20}, {3, 21}}));
}

TEST_F(EngageTest, Mode4ReportsAtOnceFromReset)
{
    engage();
    GS_EngineParts::record(*engine).latencyReportMode = 4;
    engine->setLatency(7);
    captureLog([&] { engine->reset(); });
    EXPECT_EQ(notifications.calls, (Calls{{3, 7}}));
}

TEST_F(EngageTest, TheModuleTreesLatencyIsTakenAtTheTick)
{
    engage();
    run(0);
    engine->module->setLatency(64);
    run(50);
    EXPECT_EQ(GS_EngineParts::record(*engine).baseLatency, GS_EngineParts::record(*engine).mainLoop->getLatency());
    EXPECT_EQ(GS_EngineParts::record(*engine).description.latencySamples, static_cast<std::uint32_t>(GS_EngineParts::record(*engine).mainLoop->getLatency()));
    run(50);
    if (GS_EngineParts::record(*engine).mainLoop->getLatency() != 0) {
        EXPECT_EQ(notifications.calls, (Calls{{3, GS_EngineParts::record(*engine).mainLoop->getLatency()}}));
    }
}

// The idle step walks the module tree only after something that can move the tree's latency
// was counted: a module's own latency (set on any thread), a parameter value (the values
// switch modules on and off), a reset. A tick after none of them leaves the tree alone.
TEST_F(EngageTest, TheTreeIsWalkedOnlyAfterAChangeThatCanMoveItsLatency)
{
    engage();
    run(0);
    gs::test::TestModule& module = *engine->module;
    const std::int32_t page = engine->getParameterIndex("PCore", "PAGE");
    struct Case {
        const char* change;
        std::function<void()> make;
        bool walked;
    } cases[] = {
        {"nothing", [] {}, false},
        {"the module's latency, on another thread", [&] { std::thread([&] { module.setLatency(32); }).join(); }, true},
        {"nothing after it", [] {}, false},
        {"a parameter value", [&] { captureLog([&] { engine->setParameterValue(page, false, 1.0f); }); }, true},
        {"a reset", [&] { captureLog([&] { engine->reset(); }); }, true},
        {"nothing after the reset", [] {}, false},
    };
    for (const Case& c : cases) {
        c.make();
        const std::int32_t before = module.latencyReads;
        run(50);  // one tick
        EXPECT_EQ(module.latencyReads > before, c.walked) << c.change;
    }
    EXPECT_EQ(GS_EngineParts::record(*engine).lastModuleLatency, GS_EngineParts::record(*engine).mainLoop->getLatency());
}

TEST_F(EngageTest, ResetRunsInFullOncePerRenderedBlock)
{
    engage();
    const std::int32_t before = engine->module->sampleRateChanges;
    GS_EngineParts::render(*engine).heldOutput = 5;
    GS_EngineParts::render(*engine).heldInput = 11;
    GS_EngineParts::record(*engine).outputGain = 0.0f;
    const std::string log = captureLog([&] {
        engine->reset();
        engine->reset();
    });
    EXPECT_EQ(countOf(log, "GS_AudioMan::reset()"), 2u);
    EXPECT_EQ(engine->module->sampleRateChanges, before + 1);
    EXPECT_EQ(GS_EngineParts::record(*engine).resetFlag.load(), 1);
    EXPECT_EQ(GS_EngineParts::render(*engine).heldOutput, 0);
    EXPECT_EQ(GS_EngineParts::render(*engine).heldInput, 16);
    EXPECT_EQ(GS_EngineParts::render(*engine).outLatencyCounter, 16);
    EXPECT_EQ(GS_EngineParts::render(*engine).previousGainTarget, -1.0f);
    EXPECT_EQ(GS_EngineParts::render(*engine).busChannels[0], 2);
    EXPECT_EQ(GS_EngineParts::render(*engine).busChannels[1], 0);
    EXPECT_EQ(GS_EngineParts::record(*engine).outputGain, 1.0f);  // "Output" 100 percent

    // After a rendered block (the renderer clears the counter) the next reset runs again and
    // takes the output level as it stands ("Output" ramps, so it is set here directly).
    static_cast<GS_MainLoopCircuit*>(GS_EngineParts::record(*engine).mainLoop)->outputLevel = 50.0f;
    GS_EngineParts::record(*engine).resetCounter = 0;
    captureLog([&] { engine->reset(); });
    EXPECT_EQ(engine->module->sampleRateChanges, before + 2);
    EXPECT_EQ(GS_EngineParts::record(*engine).outputGain, 0.5f);
}

TEST_F(EngageTest, ResetBeforeEngageIsRefused)
{
    TestEngine early;
    const std::string log = captureLog([&] { early.reset(); });
    EXPECT_NE(log.find("ALERT! GS_AudioMan::reset before engage"), std::string::npos);
    EXPECT_EQ(GS_EngineParts::record(early).resetFlag.load(), 1);
}

TEST_F(EngageTest, ShutDownStopsTheTimer)
{
    engage();
    run(100);
    const std::size_t ticks = engine->ticks.size();
    auto loop = GS_EngineParts::record(*engine).engineTimerLoop;
    engine->shutDown();
    EXPECT_EQ(GS_EngineParts::record(*engine).closing, 1);
    EXPECT_EQ(GS_EngineParts::record(*engine).engineTimer, nullptr);
    EXPECT_EQ(loop->timerCount(), 0);
    run(1000);
    EXPECT_EQ(engine->ticks.size(), ticks);
}

TEST_F(EngageTest, AnEngineDestroyedOnAnotherThreadLeavesNoTimerBehind)
{
    // A host may delete the instance on another thread than the one that engaged it.
    engage();
    run(0);
    auto loop = GS_EngineParts::record(*engine).engineTimerLoop;
    std::thread closer([&] { captureLog([&] { engine.reset(); }); });
    closer.join();
    EXPECT_EQ(loop->timerCount(), 0);
    EXPECT_EQ(run(1000), 0);
}

TEST_F(EngageTest, PublishedParametersAreListedInTheLog)
{
    engage();
    const std::string out = gs::test::captureLog([&] { engine->setEngineOption(2, 1); });
    const std::int32_t range = engine->getParameterOrderIndex(engine->indexOf(gs::test::kRange));
    EXPECT_NE(out.find(std::to_string(range) + ": Test:Range:\"Range\"\t\t//Test: Test Module->Range\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(countOf(out, "\n"), static_cast<std::size_t>(engine->getNumParametersOfKind(1)));
}

TEST_F(EngageTest, MessagesToInterComNeedTheQueue)
{
    TestEngine idle;
    const std::string log = captureLog([&] { idle.messageToInterCom("ViewMan", "S", "T"); });
    EXPECT_NE(log.find("GS_AudioMan::messageToInterCom can't send InterCom is NULL"), std::string::npos);

    engage();
    auto* queue = static_cast<GS_InterComObject*>(GS_EngineParts::record(*engine).interCom);
    engine->messageToInterCom("ViewMan", "COM_TEST", "text");
    std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
    EXPECT_EQ(queue->waitingCount(), 1);
}

// --- once per process ------------------------------------------------------------------------

GS_CHILD_SCENARIO(renderWatchdog)
{
    ManualClock::install(kStart);
    auto first = std::make_unique<TestEngine>();
    first->engage();
    auto second = std::make_unique<TestEngine>();
    second->engage();
    auto loop = gs::plat::RunLoop::current();
    loop->runUntil(kStart);

    // A render that started and never stopped.
    GS_StopWatch::measure(static_cast<GS_StopWatch*>(GS_EngineParts::record(*first).stopWatch), GS_StopWatch::kModeStart, 0, 48000.0);
    GS_StopWatch::measure(static_cast<GS_StopWatch*>(GS_EngineParts::record(*second).stopWatch), GS_StopWatch::kModeStart, 0, 48000.0);
    GS_STD::printf("watchdog: 1.9 s");
    loop->runUntil(kStart + 1900 * kMs);
    GS_STD::printf("watchdog: 2.1 s");
    loop->runUntil(kStart + 2100 * kMs);
    loop->runUntil(kStart + 10000 * kMs);
    first.reset();
    second.reset();
    ManualClock::uninstall();
    return 0;
}

TEST(EngageOncePerProcess, TheRenderWatchdogSpeaksOnce)
{
    const auto child = gs::test::runChild("renderWatchdog");
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_EQ(countOf(child.err, "ALERT: Render longer than 2 sec. Crash?"), 1u) << child.err;
    EXPECT_GT(child.err.find("ALERT: Render longer"), child.err.find("watchdog: 2.1 s"));
}

GS_CHILD_SCENARIO(engineLeavesNothingBehind)
{
    ManualClock::install(kStart);
    {
        TestEngine engine;
        engine.engage();
        gs::plat::RunLoop::current()->runUntil(kStart + 200 * kMs);
        engine.shutDown();
    }
    ManualClock::uninstall();
    return 0;
}

TEST(EngageOncePerProcess, DestroyingAnEngagedEngineFreesEverything)
{
    gs::test::expectNothingLeftBehind(gs::test::runChild("engineLeavesNothingBehind"));
}

}  // namespace
