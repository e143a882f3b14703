// The Audio Unit editor as a host opens and uses it, end to end: the harness plays the host
// through the kit (component, instance, property 31, view factory, window), a test skin binds
// a probe control to the feedback parameter, and real window events drive the probe. Values
// travel through the kit's listeners on virtual time; closing follows the Audio Unit order,
// in which the view owns its view manager and its bridge.

#include "GS_AudioUnit/GS_AU_EngineLink.h"
#include "GS_AudioUnit/GS_AU_View_Interface.h"
#include "GS_View/Host/GS_CocoaView.h"
#include "GS_AudioUnit/GlimmersetAU.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_ViewControl.h"
#include "platform/au/AUHosting.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_AudioUnit/AUTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/EditorHarnessAU.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace gs::test {
namespace {

// The feedback parameter on a probe 100 points wide: the probe's horizontal place is the
// parameter's value (range 0 to 100).
constexpr const char* kProbeSkin =
    "COLOUR name='dark' rgba='202020ff'\n"
    "CONTROL type='Pane' name='Main' bounds='0 0 400 300' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='Main' name='colours' id='0' value='dark'\n"
    "CONTROL type='TestProbe' name='FB' bounds='100 100 100 20' parent='Main' layerMask='ffffffff'\n"
    "PARAMETER control='FB' port='Value' module='FDN' parameter='FB'\n";

class AUEditorView : public AUTest {
protected:
    void SetUp() override
    {
        AUTest::SetUp();
        harness = std::make_unique<EditorHarness>();
        ASSERT_TRUE(harness->sandbox().ready());
        harness->sandbox().writeScript("Quorivane.txt", kProbeSkin);
        host = std::make_unique<AUEditorHost>(*harness);
        timersBefore = gs::plat::RunLoop::current()->timerCount();
    }

    void TearDown() override
    {
        if (hostListener != nullptr) AUListenerDispose(hostListener);
        if (hostEvents != nullptr) AUListenerDispose(hostEvents);
        host.reset();
        harness.reset();
        AUTest::TearDown();
    }

    std::string open() { return host->open(gs::auhost::effectDescription(), &GlimmersetAUFactory); }

    // The editor point `fraction` of the way across the probe, halfway down.
    vec2 acrossProbe(float fraction) const
    {
        const vec2 centre = host->controlCentre("FB");
        GS_ViewControl* fb = host->control("FB");
        const float width = fb != nullptr ? fb->getBounds()->width * host->viewMan()->getGUIScale() : 0;
        return {centre.x + (fraction - 0.5f) * width, centre.y};
    }

    GS_AU_View_Interface* bridge() const { return dynamic_cast<GS_AU_View_Interface*>(host->bridge()); }
    TestProbe* probe() const { return dynamic_cast<TestProbe*>(host->control("FB")); }

    // The feedback parameter's published id, from the editor's own table.
    std::int32_t feedbackId() const
    {
        const GS_parameter* record = bridge() != nullptr ? bridge()->findParameter("FDN", "FB") : nullptr;
        return record != nullptr ? record->publishedIndex : -1;
    }
    AudioUnitParameter feedback() const
    {
        return {host->unit(), static_cast<AudioUnitParameterID>(feedbackId()), kAudioUnitScope_Global, 0};
    }
    float unitValue()
    {
        AudioUnitParameterValue value = -1;
        EXPECT_EQ(AudioUnitGetParameter(host->unit(), static_cast<AudioUnitParameterID>(feedbackId()),
                                        kAudioUnitScope_Global, 0, &value),
                  noErr);
        return value;
    }

    // The host listens to the feedback parameter's values and gestures.
    void hostListens()
    {
        const AudioUnitParameter parameter = feedback();
        const auto loop = gs::plat::RunLoop::current();
        ASSERT_EQ(AUListenerCreate(&Heard::value, &heard, loop.get(), nullptr, 0.1f, &hostListener), noErr);
        ASSERT_EQ(AUListenerAddParameter(hostListener, nullptr, &parameter), noErr);
        ASSERT_EQ(AUEventListenerCreate(&Heard::event, &heard, loop.get(), nullptr, 0.1f, 0.1f, &hostEvents), noErr);
        for (const UInt32 type : {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_EndParameterChangeGesture}) {
            AudioUnitEvent event{};
            event.mEventType = static_cast<AudioUnitEventType>(type);
            event.mArgument.mParameter = parameter;
            ASSERT_EQ(AUEventListenerAddEventType(hostEvents, nullptr, &event), noErr);
        }
    }

    std::unique_ptr<EditorHarness> harness;
    std::unique_ptr<AUEditorHost> host;
    std::int32_t timersBefore = 0;
    Heard heard;
    AUParameterListenerRef hostListener = nullptr;
    AUEventListenerRef hostEvents = nullptr;
};

TEST_F(AUEditorView, TheHostOpensTheEditorThroughTheViewFactoryOfProperty31)
{
    const std::string log = open();
    ASSERT_TRUE(host->isOpen()) << log;
    EXPECT_EQ(host->factory().className, GS_AU_EngineLink::kCocoaViewFactory);
    EXPECT_EQ(host->factory().interfaceVersion, 0u);
    EXPECT_EQ(host->factory().description, "nolt Cocoa View");

    GS_Quorivane_Coco2View* view = host->view();
    ASSERT_NE(bridge(), nullptr);
    EXPECT_STREQ(bridge()->getPresetFileExtension(), "aupreset");
    EXPECT_EQ(bridge()->getNativeHandle(), static_cast<void*>(view));
    // The skin's size, not the one the host asked for.
    EXPECT_EQ(view->frame().width, 400.0);
    EXPECT_EQ(view->frame().height, 300.0);
    EXPECT_EQ(view->getWindowHeight(), 300.0f);
    // In the window: the bridge listens.
    EXPECT_EQ(view->window(), harness->window());
    EXPECT_TRUE(bridge()->isConnected());
    EXPECT_NE(bridge()->getParameterListener(), nullptr);

    // The probe is bound to the unit's feedback and shows it.
    ASSERT_NE(probe(), nullptr);
    ASSERT_FALSE(probe()->values.empty());
    EXPECT_FLOAT_EQ(probe()->values.back(), unitValue());
    harness->displayIfNeeded();
    const vec2 centre = host->controlCentre("FB");
    EXPECT_EQ(harness->probe(centre.x, centre.y), TestProbe::kFill);
}

TEST_F(AUEditorView, AMoveOfTheProbeReachesTheHostBetweenItsGestures)
{
    open();
    ASSERT_TRUE(host->isOpen());
    ASSERT_GE(feedbackId(), 0);
    hostListens();
    TestProbe* fb = probe();
    ASSERT_NE(fb, nullptr);
    const auto id = static_cast<AudioUnitParameterID>(feedbackId());
    using Event = std::pair<UInt32, AudioUnitParameterID>;

    harness->press(acrossProbe(0.5f));
    harness->advance(0.1);
    EXPECT_EQ(heard.events, (std::vector<Event>{{kAudioUnitEvent_BeginParameterChangeGesture, id}}));

    // 60 % of the way across: the unit has 60 at once, the host hears it one interval later.
    harness->drag(acrossProbe(0.6f));
    EXPECT_FLOAT_EQ(unitValue(), 60.0f);
    ASSERT_FALSE(fb->values.empty());
    EXPECT_FLOAT_EQ(fb->values.back(), 60.0f);
    const std::size_t shown = fb->values.size();
    EXPECT_TRUE(heard.values.empty()) << "heard before the notification interval";
    harness->advance(0.1);
    EXPECT_EQ(heard.values, (std::vector<std::pair<AudioUnitParameterID, float>>{{id, 60.0f}}));
    // The bridge set it through its own listener: nothing came back to the editor.
    EXPECT_EQ(fb->values.size(), shown) << "the editor heard its own change";

    harness->release(acrossProbe(0.6f));
    harness->advance(0.1);
    EXPECT_EQ(heard.events, (std::vector<Event>{{kAudioUnitEvent_BeginParameterChangeGesture, id},
                                                {kAudioUnitEvent_EndParameterChangeGesture, id}}));
    EXPECT_EQ(heard.values.size(), 1u);
}

TEST_F(AUEditorView, AHostChangeReachesTheProbeAfterTheNotificationInterval)
{
    open();
    ASSERT_TRUE(host->isOpen());
    TestProbe* fb = probe();
    ASSERT_NE(fb, nullptr);
    const std::size_t shown = fb->values.size();
    const AudioUnitParameter parameter = feedback();
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 20.0f, 0), noErr);
    harness->advance(0.05);
    EXPECT_EQ(fb->values.size(), shown) << "delivered before its interval";
    harness->advance(0.05);
    ASSERT_EQ(fb->values.size(), shown + 1);
    EXPECT_FLOAT_EQ(fb->values.back(), 20.0f);
}

TEST_F(AUEditorView, TheBridgeListensOnlyWhileTheViewIsInAWindow)
{
    open();
    ASSERT_TRUE(host->isOpen());
    GS_Quorivane_Coco2View* view = host->view();
    GS_AU_View_Interface* live = bridge();
    TestProbe* fb = probe();
    ASSERT_NE(fb, nullptr);
    const AudioUnitParameter parameter = feedback();

    // Out of the window: the listeners go, a queued change is dropped, a late call refused.
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 30.0f, 0), noErr);
    view->removeFromSuperview();
    EXPECT_FALSE(live->isConnected());
    EXPECT_FALSE(live->isLive());
    EXPECT_EQ(live->getParameterListener(), nullptr);
    const std::size_t shown = fb->values.size();
    harness->advance(0.2);
    EXPECT_EQ(fb->values.size(), shown) << "a queued delivery outlived the listener";
    const std::string out = captureLog([&] { GS_AUParameterListenerProc(live, nullptr, &parameter, 5.0f); });
    EXPECT_EQ(out, "dead end call!\n");
    EXPECT_EQ(fb->values.size(), shown);

    // Back in a window, it listens again.
    harness->window()->contentView()->addSubview(view);
    EXPECT_TRUE(live->isConnected());
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 40.0f, 0), noErr);
    harness->advance(0.1);
    ASSERT_EQ(fb->values.size(), shown + 1);
    EXPECT_FLOAT_EQ(fb->values.back(), 40.0f);
}

TEST_F(AUEditorView, ClosingTakesTheViewManagerDownBeforeTheBridgeAndLeavesNoTimer)
{
    open();
    ASSERT_TRUE(host->isOpen());
    EXPECT_GT(gs::plat::RunLoop::current()->timerCount(), timersBefore) << "the editor runs no frame timer";
    const std::string log = host->close();
    EXPECT_FALSE(host->isOpen());

    // The whole editor went before the host disposed of the unit it reads.
    const char* const order[] = {"deleting AU MIDIEffect", "deleted AU MIDIEffect"};
    std::size_t last = 0;
    for (const char* line : order) {
        const std::size_t at = log.find(line, last);
        ASSERT_NE(at, std::string::npos) << line << " missing or out of order in\n" << log;
        last = at;
    }
    EXPECT_EQ(gs::plat::RunLoop::current()->timerCount(), timersBefore);
    EXPECT_FALSE(GS_View_ControlsRegistrar::hasInstance()) << "the last editor keeps the control registry";
}

TEST_F(AUEditorView, OpeningAndClosingFiftyTimesLeaksNothingAndLeavesNoTimer)
{
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const std::string log = open();
        ASSERT_TRUE(host->isOpen()) << log;
        ASSERT_NE(probe(), nullptr);
        harness->advance(0.1);
        host->close();
        ASSERT_EQ(gs::plat::RunLoop::current()->timerCount(), timersBefore);
        ASSERT_FALSE(GS_View_ControlsRegistrar::hasInstance());
    }
#if defined(__SANITIZE_ADDRESS__)
    // Nothing the fifty editors made is left unreachable (the check at exit says so again).
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST_F(AUEditorView, AViewThatShowsAnEditorRefusesASecondUnit)
{
    open();
    ASSERT_TRUE(host->isOpen());
    GS_Cocoa_ViewMan* shown = host->viewMan();
    GS_View_Interface* bound = host->bridge();
    const std::string log = captureLog([&] { host->view()->setAU(host->unit()); });
    EXPECT_NE(log.find("setAU: the view already shows an editor; the unit is refused"), std::string::npos) << log;
    EXPECT_EQ(host->viewMan(), shown);
    EXPECT_EQ(host->bridge(), bound);
    // Nothing of a second editor outlives the view.
    host->close();
    EXPECT_EQ(gs::plat::RunLoop::current()->timerCount(), timersBefore);
}

TEST_F(AUEditorView, TheFactoryRefusesAViewForNoUnit)
{
    open();
    ASSERT_TRUE(host->isOpen());
    AUCocoaUIBase* factory = AUViewFactoryFind(GS_AU_EngineLink::kCocoaViewFactory);
    ASSERT_NE(factory, nullptr);
    gs::plat::appkit::View* made = nullptr;
    const std::string log = captureLog([&] { made = factory->uiViewForAudioUnit(nullptr, {100, 100}); });
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(log.find("uiViewForAudioUnit: no unit, no view"), std::string::npos) << log;
    if (made != nullptr) made->release();
}

// A component whose factory makes no unit.
AudioComponentPlugInInterface* noUnit(const AudioComponentDescription*) { return nullptr; }

TEST_F(AUEditorView, AComponentThatMakesNoInstanceOpensNothing)
{
    AudioComponentDescription broken = gs::auhost::effectDescription();
    broken.componentSubType = 0x7a7a7a7a;
    const std::string log = host->open(broken, &noUnit);
    EXPECT_NE(log.find("AU editor host: AudioComponentInstanceNew says"), std::string::npos) << log;
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(host->unit(), nullptr);
    EXPECT_EQ(gs::plat::RunLoop::current()->timerCount(), timersBefore);
}

// The product skin's push-only "Random Model" button through the Audio Unit's view: the click
// draws a new model in the engine, the model-code label shows the new code at the next tick,
// and the button falls back to 0 after its three ticks.
TEST_F(AUEditorView, RandomModelDrawsANewCodeThatTheLabelShows)
{
    harness->sandbox().writeScript("Quorivane.txt", gs::test::productScript());
    const std::string log = open();
    ASSERT_TRUE(host->isOpen()) << log;
    captureLog([&] { harness->displayIfNeeded(); });
    auto* label = dynamic_cast<GS_View_Label*>(host->control("Model Code"));
    ASSERT_NE(label, nullptr);
    const GS_parameter* params = bridge()->findParameter("FDN", "Params");
    const GS_parameter* rnd = bridge()->findParameter("FDN", "Rnd");
    ASSERT_NE(params, nullptr);
    ASSERT_NE(rnd, nullptr);
    const auto code = [&] { return std::string(static_cast<const char*>(bridge()->getParameterValuePointer(params->ParamID))); };
    const std::string before = code();
    EXPECT_STREQ(label->getText(), before.c_str());

    const vec2 centre = host->controlCentre("Random Model");
    ASSERT_GE(centre.x, 0);
    const std::string clickLog = captureLog([&] { harness->click(centre); });
    EXPECT_NE(clickLog.find("GS_DelayNetWorks random Model"), std::string::npos) << clickLog;
    EXPECT_EQ(bridge()->getParameterValue(rnd->ParamID, false), 1);
    const std::string after = code();
    EXPECT_NE(after, before);

    captureLog([&] {
        harness->advance(0.05);
        harness->displayIfNeeded();
    });
    EXPECT_STREQ(label->getText(), after.c_str());
    captureLog([&] { harness->advance(0.5); });
    EXPECT_EQ(bridge()->getParameterValue(rnd->ParamID, false), 0);
}

// A host that opens only the Audio Unit view, in a process where nothing installed anything
// for an editor before: the view installs what its editor needs itself, and the product
// skin's knobs are there as knobs.
GS_CHILD_SCENARIO(auViewInAProcessThatInstalledNothing)
{
    if (GS_View_ControlsRegistrar::installedFactory("Knob") != nullptr) return 1;
    const std::string skin = productScript();
    std::vector<std::string> knobs;
    const std::regex knobRecord("CONTROL type='Knob' name='([^']*)'");
    for (auto it = std::sregex_iterator(skin.begin(), skin.end(), knobRecord); it != std::sregex_iterator(); ++it)
        knobs.push_back((*it)[1]);
    if (knobs.empty()) return 2;

    EditorHarness harness;
    if (!harness.sandbox().ready()) return 3;
    harness.sandbox().writeScript("Quorivane.txt", skin);
    AUEditorHost host(harness);
    const std::string log = host.open(gs::auhost::effectDescription(), &GlimmersetAUFactory);
    if (!host.isOpen()) {
        std::fprintf(stderr, "not open:\n%s", log.c_str());
        return 4;
    }
    int result = 0;
    for (const std::string& name : knobs) {
        GS_ViewControl* knob = host.control(name.c_str());
        if (knob == nullptr || std::string(knob->getTypeName()) != "Knob") {
            std::fprintf(stderr, "no knob %s\n%s", name.c_str(), log.c_str());
            result = 5;
        }
    }
    host.close();
    return result;
}

TEST(AUEditorViewAlone, OpensWithTheSkinsKnobsInAProcessThatInstalledNothing)
{
    const ChildResult result = runChild("auViewInAProcessThatInstalledNothing");
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
}  // namespace gs::test
