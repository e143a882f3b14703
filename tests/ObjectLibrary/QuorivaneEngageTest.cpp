/*
 * Drives the engine through the same start-up sequence a plugin wrapper uses, then checks what
 * engaging builds: the module tree and its indexes, the host sync record, the process block size,
 * the parameter manager's interface name, and the engine timer. The fixture installs the manual
 * clock before each test. Time therefore moves only when a test advances the run loop, and timer
 * firings can be counted exactly. Host callbacks are collected in a HostNotifications recorder. A
 * child-process scenario builds, runs and shuts down an engine so that the parent test can inspect
 * its exit report.
 */
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/GlimmersetFrame/ExitReport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HostNotifications;
namespace ManualClock = gs::plat::ManualClock;

// Scale for ManualClock times; the timer test below sees ten firings across 500 * kMs.
constexpr std::uint64_t kMs = 1'000'000;

// Follows the sibling chain from the first child, so names come back in tree order; a module
// without children gives an empty vector.
std::vector<std::string> childNames(GS_AudioObject* parent)
{
    std::vector<std::string> names;
    for (GS_AudioObject* child = parent->firstChildModule(); child != nullptr; child = child->nextSiblingModule()) {
        names.emplace_back(child->getName());
    }
    return names;
}

// The wrapper's sequence: construct, describe the host, register the callback, engage.
class QuorivaneEngageTest : public testing::Test {
protected:
    void SetUp() override { ManualClock::install(); }
    // The engine is destroyed while the manual clock is still installed, and inside captureLog so
    // its shutdown logging is collected rather than printed.
    void TearDown() override
    {
        captureLog([&] { engine.reset(); });
        ManualClock::uninstall();
    }

    // Returns everything logged from construction through engage, so tests can search it; a null
    // standAlone skips setStandAloneHost entirely.
    std::string engage(const char* api = "AU MusicDevice", void* standAlone = nullptr)
    {
        return captureLog([&] {
            engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
            engine->setHostName("TestHost");
            engine->setPluginAPI(api);
            // The fixture's recorder is passed as the callback context, so every host notification
            // lands in notifications.
            engine->setHostCallback(&HostNotifications::record, &notifications);
            if (standAlone != nullptr) engine->setStandAloneHost(standAlone);
            engine->engage();
        });
    }

    std::unique_ptr<Quorivane_AudioMan> engine;
    HostNotifications notifications;
};

TEST_F(QuorivaneEngageTest, BuildsTheProductsTree)
{
    const std::string log = engage();
    EXPECT_NE(log.find("Starting REVISION 12001"), std::string::npos);
    EXPECT_NE(log.find("DelayNetWorks random "), std::string::npos);
    // Starts the search just past the word "rounds" (six characters), so only log lines after the
    // reverb's random-rounds message are checked for alerts and errors.
    const auto tail = log.substr(log.find("rounds") + 6);
    EXPECT_EQ(tail.find("ALERT"), std::string::npos) << log;  // checkModuleTree is silent
    EXPECT_EQ(tail.find("ERROR"), std::string::npos) << log;

    // mainLoop must exist before its children can be walked below.
    ASSERT_NE(GS_EngineParts::record(*engine).mainLoop, nullptr);
    EXPECT_STREQ(engine->getModuleName(0), "main: Main Output");
    EXPECT_EQ(childNames(GS_EngineParts::record(*engine).mainLoop), (std::vector<std::string>{"PCore: Core", "FDN: FDN"}));
    EXPECT_EQ(childNames(engine->getParaMan()), (std::vector<std::string>{"iCom"}));

    // iCom hangs under the parameter manager, not the main loop, yet it still takes index 2
    // between PCore and FDN.
    EXPECT_EQ(engine->getNumModules(), 4);
    const char* shortIDs[] = {"main", "PCore", "iCom", "FDN"};
    for (std::int32_t id = 0; id < 4; ++id) {
        EXPECT_EQ(engine->findModuleIndex(shortIDs[id]), id) << shortIDs[id];
    }
    const GS_parameterModuleInfo* fdn = engine->getModuleInfo(3);
    ASSERT_NE(fdn, nullptr);
    EXPECT_STREQ(fdn->shortID, "FDN");
    EXPECT_STREQ(fdn->displayName, "FDN");
    EXPECT_EQ(fdn->moduleID, 3);

    const GS_HostSyncInfo* record = engine->getHostSyncInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tempo, 120.0);
    EXPECT_EQ(record->quartersPerBar, 4.0f);
    EXPECT_EQ(record->controllerSmoothing, 1);  // the preference "SmoothMidiCtrls" LIGHT
    EXPECT_EQ(record->version, 65537);
    // The expected size is rebuilt from the engine's own counters so the check follows tree
    // changes; the fixed part is 1344 + 1536 + 6656 + 256 = 9792, and the rest scales with
    // modulationSectionCounter, containerCount and the tree's block and state sizes.
    const std::int64_t size = 1344 + 768 * 2 + 68 * GS_EngineParts::record(*engine).modulationSectionCounter +
                              256 * (8 * 2 + 10) + 12 * GS_EngineParts::record(*engine).containerCount +
                              GS_EngineParts::record(*engine).mainLoop->sumParameterBlockSizes() + GS_EngineParts::record(*engine).mainLoop->sumStateSizes() + 256;
    EXPECT_EQ(GS_EngineParts::record(*engine).processBlockSize, size);

    // The default API string "AU MusicDevice" yields the interface name "AU".
    EXPECT_STREQ(engine->getParaMan()->interfaceName.c_str(), "AU");
    EXPECT_EQ(GS_EngineParts::record(*engine).runState, 2);
}

TEST_F(QuorivaneEngageTest, PCoreHasItsOwnParameters)
{
    engage("VST3");
    // Here the API string is kept whole, unlike the "AU MusicDevice" case.
    EXPECT_STREQ(engine->getParaMan()->interfaceName.c_str(), "VST3");
    // Guards the PCore parameters the engine core reads and writes by name.
    for (const char* name : {"PAGE", "MidiL", "MidiT", "PFile", "PFold", "DFold", "Levels", "CPU"}) {
        const GS_parameter* record = engine->findParameter("PCore", name);
        ASSERT_NE(record, nullptr) << name;
        // Every PCore parameter carries moduleID 1, which is PCore's module index.
        EXPECT_EQ(record->moduleID, 1) << name;
    }
    EXPECT_EQ(engine->getParameterValue(engine->getParameterIndex("PCore", "MidiL"), false), 1.0f);
    EXPECT_EQ(engine->getParameterValue(engine->getParameterIndex("PCore", "MidiT"), false), 2.0f);
    EXPECT_GT(engine->getNumParametersOfKind(1), 0);
    // The last entry of the flat parameter list belongs to FDN, so FDN's parameters follow
    // PCore's.
    EXPECT_NE(engine->findParameter("FDN", engine->getParamInfo(engine->getNumParameters() - 1, false)->shortName),
              nullptr);
}

TEST_F(QuorivaneEngageTest, AStandAloneHostAddsItsParametersBelowPCore)
{
    int context = 0;
    // Any non-null pointer adds the stand-alone parameters; a local int serves as the context.
    engage("VST2", &context);
    EXPECT_EQ(childNames(engine->getParaMan()), (std::vector<std::string>{"iCom", "StdAlne: StandAloneParams"}));
    // The extra module shifts FDN from index 3 to 4.
    EXPECT_EQ(engine->findModuleIndex("FDN"), 4);
}

TEST_F(QuorivaneEngageTest, TheTimerRunsOnTheEngagingThread)
{
    engage();
    auto loop = gs::plat::RunLoop::current();
    // The timer is bound to the run loop that was current when engage ran.
    EXPECT_EQ(GS_EngineParts::record(*engine).engineTimerLoop, loop);
    EXPECT_EQ(loop->timerCount(), 1);
    // runUntil returns the number of firings: one is due immediately, then ten more follow in the
    // next 500 ms, which gives a 50 ms period.
    EXPECT_EQ(loop->runUntil(ManualClock::now()), 1);
    EXPECT_EQ(loop->runUntil(ManualClock::now() + 500 * kMs), 10);

    engine->setEngineOption(1, 1);
    engine->setLatency(100);
    // 116 is the requested 100 plus the 16 samples a fresh engine reports.
    EXPECT_EQ(engine->getProcessDescription()->latencySamples, 116u);
    loop->runUntil(ManualClock::now() + 50 * kMs);
    loop->runUntil(ManualClock::now() + 500 * kMs);
    // setLatency does not call the host itself; the single {3, 116} notification arrives only
    // after the timer has run.
    EXPECT_EQ(notifications.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 116}}));

    engine->shutDown();
    // shutDown removes the engine's timer from the loop.
    EXPECT_EQ(loop->timerCount(), 0);
}

// Runs in a child process; the engine is scoped so that it is destroyed before the clock is
// uninstalled and the scenario returns 0.
GS_CHILD_SCENARIO(quorivaneEngineLeavesNothingBehind)
{
    ManualClock::install();
    {
        Quorivane_AudioMan engine(kQuorivanePluginID);
        engine.setHostName("TestHost");
        engine.setPluginAPI("AU MusicDevice");
        engine.engage();
        // Lets the timer fire several times before shutDown, so the engine is torn down after
        // running rather than right after engage.
        gs::plat::RunLoop::current()->runUntil(ManualClock::now() + 200 * kMs);
        engine.shutDown();
    }
    ManualClock::uninstall();
    return 0;
}

TEST(QuorivaneEngage, DestroyingTheEngineFreesEverything)
{
    // The parent launches the scenario by name and requires its exit report to show nothing left
    // allocated or registered.
    gs::test::expectNothingLeftBehind(gs::test::runChild("quorivaneEngineLeavesNothingBehind"));
}

}  // namespace
