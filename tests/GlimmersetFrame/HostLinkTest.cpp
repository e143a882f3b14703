/*
 * Checks how GS_AudioMan deals with its host: the host-name rules, the plugin API text,
 * notifications through the host callback, latency reporting and its change marker, the six engine
 * options, render-mode broadcasts, the current page, the listener list and the host bypass. The
 * tests reach the engine's internal record through GS_EngineParts::record to set the run state,
 * report mode or flags directly. They read the log through captureLog and collect callback calls
 * in a HostNotifications object. In these tests, notifications pass at run state 2 but not at 0 or
 * 1.
 */
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::HostNotifications;

// An object of the engine's object host that keeps the numbered messages it receives.
class MessageRecorder : public GS_Object {
public:
    // Keeps each message and its argument in arrival order; the sender and data are ignored.
    void receiveMessage(GS_Object*, GS_Message message, std::int32_t argument, void*) override
    {
        received.emplace_back(message, argument);
    }
    std::vector<std::pair<GS_Message, std::int32_t>> received;
};

class NamedListener : public GS_Object {
public:
    // Only the pointer is stored, so the text must outlive the listener.
    explicit NamedListener(const char* text) : text(text) {}
    const char* getName() const override { return text; }
    const char* text;
};

class HostLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The log written while the engine is constructed is captured and discarded.
        captureLog([&] { engine = std::make_unique<GS_AudioMan>(nullptr, 10); });
    }

    std::unique_ptr<GS_AudioMan> engine;
    HostNotifications notifications;
};

TEST_F(HostLinkTest, HostNamesSwitchTheirHostRules)
{
    // Guards the exact-name rules: safe latency reporting and the modulation-source flag.
    const std::string longName(200, 'h');
    // Only the exact names "Cuba" and "Nuen" switch the report mode to 24 and log the
    // safe-reporting line; "Cubase" does not. Only the exact name "Bitwig Studio" clears the
    // modulation-source flag, and a version suffix keeps it at 1. Names are stored cut to 127
    // characters, and null is stored as empty.
    struct Case {
        const char* name;
        std::string stored;
        std::int32_t reportMode;
        std::uint8_t modulationSourceFlag;
        bool safeLine;
    } cases[] = {
        {"Cuba", "Cuba", 24, 1, true},
        {"Nuen", "Nuen", 24, 1, true},
        {"Cubase", "Cubase", 1, 1, false},
        {"Bitwig Studio", "Bitwig Studio", 1, 0, false},
        {"Bitwig Studio 5", "Bitwig Studio 5", 1, 1, false},
        {longName.c_str(), longName.substr(0, 127), 1, 1, false},
        {nullptr, "", 1, 1, false},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh engine, so rules switched by one name cannot carry over into the
        // next case.
        GS_AudioMan fresh(nullptr, 10);
        const std::string log = captureLog([&] { fresh.setHostName(c.name); });
        EXPECT_EQ(fresh.getHostName(), c.stored);
        EXPECT_EQ(GS_EngineParts::record(fresh).latencyReportMode, c.reportMode) << c.stored;
        EXPECT_EQ(GS_EngineParts::record(fresh).modulationSourceFlag, c.modulationSourceFlag) << c.stored;
        EXPECT_EQ(log.find("Cubase/Nuendo safe reporting activated") != std::string::npos, c.safeLine) << log;
        // The name is logged as given; for null, the line shows empty quotes.
        EXPECT_NE(log.find("Hostname: '" + std::string(c.name != nullptr ? c.name : "") + "'"), std::string::npos);
    }
}

TEST_F(HostLinkTest, PluginApiIsLoggedAndKeptWithinItsField)
{
    const std::string log = captureLog([&] { engine->setPluginAPI("AU MusicDevice"); });
    EXPECT_STREQ(engine->getPluginAPI(), "AU MusicDevice");
    EXPECT_NE(log.find("Plugin API: 'AU MusicDevice'"), std::string::npos);

    const std::string longApi(300, 'a');
    captureLog([&] { engine->setPluginAPI(longApi.c_str()); });
    // A 300-character API name is kept as its first 127 characters.
    EXPECT_EQ(engine->getPluginAPI(), longApi.substr(0, 127));
}

TEST_F(HostLinkTest, NotificationsPassOnlyWhileRunningWithACallback)
{
    // Without a callback the notification has nowhere to go, and the call must not fail.
    engine->notifyHost(1, 5);  // no callback yet
    engine->setHostCallback(&HostNotifications::record, &notifications);
    // Run states 0 and 1 block the notification even when a callback is set.
    for (std::int32_t state : {0, 1}) {
        GS_EngineParts::record(*engine).runState = state;
        engine->notifyHost(1, 5);
    }
    EXPECT_TRUE(notifications.calls.empty());

    GS_EngineParts::record(*engine).runState = 2;
    engine->notifyHost(3, 116);
    // Clearing the callback stops the next notification, so only {3, 116} arrives.
    engine->setHostCallback(nullptr, nullptr);
    engine->notifyHost(3, 117);
    EXPECT_EQ(notifications.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 116}}));
}

TEST_F(HostLinkTest, ReportedLatencyFollowsTheBaseLatencyOption)
{
    // Guards the reported latency (base + 16 with option 1) and when the change is marked.
    struct Step {
        std::int32_t option1;  // -1: leave as it is
        std::int32_t samples;  // -1: no setLatency call
        std::uint32_t reported;
        bool marked;
    } steps[] = {
        {-1, 100, 100, true},  // from the default 16
        {-1, 100, 100, false}, // the same again marks nothing
        {1, -1, 116, true},    // option 1 on: the buffer is added at once
        {-1, 0, 16, true},
        {0, -1, 0, true},      // and taken away again
        {-1, 0, 0, false},
    };
    // With option 1 on, the reported latency is samples + 16: 100 gives 116 and 0 gives 16. With
    // option 1 off, the samples are reported alone, and a value equal to the current one marks
    // nothing.
    for (const Step& step : steps) {
        // Clearing the marker before each step lets each step show on its own whether it marked a
        // change.
        GS_EngineParts::record(*engine).latencyChanged = 0;
        if (step.option1 >= 0) engine->setEngineOption(1, step.option1);
        if (step.samples >= 0) engine->setLatency(step.samples);
        EXPECT_EQ(engine->getProcessDescription()->latencySamples, step.reported);
        EXPECT_EQ(GS_EngineParts::record(*engine).latencyChanged != 0, step.marked) << step.reported;
    }
}

TEST_F(HostLinkTest, LatencyIsReportedOnceAndNeverInMode0)
{
    engine->setHostCallback(&HostNotifications::record, &notifications);
    GS_EngineParts::record(*engine).runState = 2;
    // Option 1 is not set here, so 40 samples are reported unchanged.
    engine->setLatency(40);

    GS_EngineParts::record(*engine).latencyReportMode = 0;
    // In mode 0 the change is only marked (latencyChanged stays 1), and the host hears nothing.
    engine->notifyLatencyChange();
    EXPECT_TRUE(notifications.calls.empty());
    EXPECT_EQ(GS_EngineParts::record(*engine).latencyChanged, 1);

    GS_EngineParts::record(*engine).latencyReportMode = 1;
    engine->notifyLatencyChange();
    // The repeated call adds no second report, so the host gets {3, 40} just once.
    engine->notifyLatencyChange();
    EXPECT_EQ(notifications.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 40}}));
}

TEST_F(HostLinkTest, EngineOptionsOutsideTheSixAreRefused)
{
    GS_EngineParts::record(*engine).description.editorEnabled = false;
    // Value 2 for option 0 leaves editorEnabled false, while 1 sets it.
    engine->setEngineOption(0, 2);
    EXPECT_FALSE(GS_EngineParts::record(*engine).description.editorEnabled);
    engine->setEngineOption(0, 1);
    EXPECT_TRUE(GS_EngineParts::record(*engine).description.editorEnabled);
    engine->setEngineOption(4, 1);  // before engage there is no process record to copy it into
    EXPECT_EQ(engine->getEngineOption(4), 1);

    // -1, 6 and 1000 lie outside 0 to 5. Both the setter and the getter log an alert, and the
    // getter answers 0.
    for (std::int32_t option : {-1, 6, 1000}) {
        const std::string log = captureLog([&] {
            engine->setEngineOption(option, 7);
            EXPECT_EQ(engine->getEngineOption(option), 0);
        });
        EXPECT_NE(log.find("ALERT! GS_AudioMan::setEngineOption unknown option " + std::to_string(option)),
                  std::string::npos);
        EXPECT_NE(log.find("ALERT! GS_AudioMan::getEngineOption unknown option " + std::to_string(option)),
                  std::string::npos);
    }
    // None of the refused values may land in any of the six slots.
    for (std::int32_t option = 0; option < 6; ++option) EXPECT_NE(GS_EngineParts::record(*engine).engineOptions[option], 7);
}

TEST_F(HostLinkTest, RenderModeBroadcastsOnlyChanges)
{
    MessageRecorder recorder;
    // Joining the engine's object host lets the recorder receive the broadcasts.
    recorder.setHost(engine->host);
    // -1 means no render mode has been set yet.
    EXPECT_EQ(engine->getRenderMode(), -1);

    // The change may come on the audio thread: it is logged by the next idle step.
    std::string log = captureLog([&] { engine->setRenderMode(0); });
    EXPECT_TRUE(log.empty()) << log;
    log = captureLog([&] { engine->idle(); });
    EXPECT_NE(log.find("GS_Message_RenderModeChanged! 0"), std::string::npos);
    log = captureLog([&] {
        // Setting the same mode again broadcasts nothing and logs nothing, even after idle.
        engine->setRenderMode(0);
        engine->idle();
    });
    EXPECT_EQ(log.find("GS_Message_RenderModeChanged!"), std::string::npos) << log;
    // This change reaches the recorder even without an idle step; only the log line waits for
    // idle.
    engine->setRenderMode(1);

    EXPECT_EQ(recorder.received, (std::vector<std::pair<GS_Message, std::int32_t>>{{GS_Message::kRenderModeChanged, 0}, {GS_Message::kRenderModeChanged, 1}}));
    EXPECT_EQ(engine->getRenderMode(), 1);
    // Detached before the local recorder goes out of scope, so the host keeps no pointer to it.
    recorder.setHost(nullptr);
}

TEST_F(HostLinkTest, APageWithoutPageParameterIsOnlyStored)
{
    engine->setHostCallback(&HostNotifications::record, &notifications);
    EXPECT_EQ(engine->getCurrentPage(), -1);
    // The bare engine has no page parameter, so the page is only stored: there is no host call and
    // no log line.
    const std::string log = captureLog([&] { engine->setCurrentPage(3); });
    EXPECT_EQ(engine->getCurrentPage(), 3);
    EXPECT_TRUE(notifications.calls.empty());
    EXPECT_TRUE(log.empty()) << log;
}

TEST_F(HostLinkTest, SixteenListenersAreKeptAndFoundByExactName)
{
    static const char* const names[16] = {"L0", "L1", "L2", "L3", "L4", "L5", "L6", "L7",
                                          "L8", "L9", "L10", "L11", "L12", "L13", "L14", "L15"};
    // The sixteen listeners are allocated with new, and the engine's record keeps the pointers;
    // the test itself deletes one of them below.
    for (const char* name : names) engine->addListener(new NamedListener(name));
    NamedListener extra("L16");
    // The seventeenth listener is refused and logged. It is a local object that the engine does
    // not keep.
    const std::string log = captureLog([&] { engine->addListener(&extra); });
    EXPECT_NE(log.find("L16 is not kept"), std::string::npos);

    EXPECT_EQ(engine->findListener("L15"), GS_EngineParts::record(*engine).listeners[15]);
    EXPECT_EQ(engine->findListener("L16"), nullptr);
    // Names are compared exactly: "L1 " with a trailing space matches nothing, and null finds
    // nothing.
    EXPECT_EQ(engine->findListener("L1 "), nullptr);
    EXPECT_EQ(engine->findListener(nullptr), nullptr);

    // The walk ends at the first empty place.
    delete GS_EngineParts::record(*engine).listeners[3];
    // L4 is still stored after the empty place but can no longer be reached.
    GS_EngineParts::record(*engine).listeners[3] = nullptr;
    EXPECT_NE(engine->findListener("L2"), nullptr);
    EXPECT_EQ(engine->findListener("L4"), nullptr);
}

// The host's bypass: a bound bypass parameter is switched through its value (0 bypassed) and
// the render stays unbypassed; without one the render's own bypass follows the host.
TEST_F(HostLinkTest, HostBypassSwitchesTheBoundParameterOrTheRender)
{
    struct Case {
        const char* what;
        bool bound;
        bool bypassed;
        float parameterAfter;
        bool renderBypassedAfter;
    };
    const Case cases[] = {
        {"bound, bypassed", true, true, 0.0f, false},
        {"bound, active", true, false, 1.0f, false},
        {"unbound, bypassed", false, true, 0.5f, true},
        {"unbound, active", false, false, 0.5f, false},
    };
    for (const Case& c : cases) {
        float parameter = 0.5f;
        engine->bindBypassParameter(c.bound ? &parameter : nullptr);
        // Switching to the opposite state first makes the second call a real change.
        engine->setHostBypass(!c.bypassed);
        engine->setHostBypass(c.bypassed);
        EXPECT_EQ(parameter, c.parameterAfter) << c.what;
        EXPECT_EQ(engine->isHostBypassed(), c.renderBypassedAfter) << c.what;
        // Unbinding before the next case keeps the engine from holding the address of this
        // iteration's local parameter.
        engine->bindBypassParameter(nullptr);
        engine->setHostBypass(false);
    }
}

TEST_F(HostLinkTest, SmallServices)
{
    // No bypass parameter is bound at the start; binding an address makes hasBypassParameter true.
    EXPECT_FALSE(engine->hasBypassParameter());
    float bypass = 0.0f;
    engine->bindBypassParameter(&bypass);
    EXPECT_TRUE(engine->hasBypassParameter());
    engine->bindBypassParameter(nullptr);

    engine->requestAutomationMapUpdate();
    EXPECT_TRUE(GS_EngineParts::record(*engine).automationMapRequested);

    // importStateInfo only logs its deprecation. getParaMan answers null on this bare engine.
    const std::string log = captureLog([&] { engine->importStateInfo("x", 1); });
    EXPECT_NE(log.find("Call to deprecated method GS_AudioMan::importStateInfo()"), std::string::npos);
    EXPECT_EQ(engine->getParaMan(), nullptr);
}

}  // namespace
