// The product skin's push-only "Random Model" button in the VST 2 editor, driven by window
// events through the editor harness: the press sends 1 and the engine draws a new model, the
// button stays lit for three editor ticks and until the release, then sends 0; the model-code
// label shows the new code at the next tick. Ticks follow the frame rate, so the push lasts
// 3 / rate seconds: checked at the slowest and the fastest rate.

#include "tests/GS_VST/common/VstTestRig.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_VST/common/GS_VST_View_Interface.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModelCodeUndo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace gs::test;

namespace {

constexpr std::uint32_t kPanel = 0x2A3038;   // "qvPanel": the button off
constexpr std::uint32_t kLit = 0x7B5421;  // "qvLit": the button lit

class VstRandomModel : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        rigOptions() = RigOptions{};
        rigDefinitions() = nullptr;
        harness = std::make_unique<EditorHarness>();
        harness->sandbox().writeScript("Quorivane.txt",
                                       gs::test::productScript());
        EditorHarness::writePreferences({{"AllViews", "Editor Frame Rate", std::to_string(GetParam()).c_str()}});
        earlierLists = GS_PresetManager::instance().setListFactory(
            [](GS_ViewMan* viewMan, const char* name, const char*, std::int32_t kind, std::uint64_t) {
                return new ModulePresetList(viewMan, name, kind);
            });
        host = std::make_unique<TestHost>();
        bool created = false;
        captureLog([&] { created = host->create(&VSTPluginMain); });
        ASSERT_TRUE(created);
        std::int64_t answer = 0;
        const std::string log = harness->openVST2(host->effect(), &answer);
        ASSERT_EQ(answer, 1) << log;
        engine = effectOf(*host)->getEngine();
        rnd = engine->getParameterIndex("FDN", "Rnd");
        params = engine->getParameterIndex("FDN", "Params");
        button = dynamic_cast<GS_View_Button*>(harness->control("Random Model"));
        label = dynamic_cast<GS_View_Label*>(harness->control("Model Code"));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(button->isPushOnly());
        centre = harness->controlCentre("Random Model");
        captureLog([&] {
            harness->advance(0.5);
            harness->displayIfNeeded();
        });
    }

    void TearDown() override
    {
        if (harness) harness->closeVST2();
        captureLog([&] { host.reset(); });
        GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
        GS_PresetManager::instance().setListFactory(std::move(earlierLists));
        harness.reset();
    }

    // One frame of the editor's timer.
    void frame()
    {
        captureLog([&] {
            harness->advance(1.0 / GetParam());
            harness->displayIfNeeded();
        });
    }
    float rndValue() const { return engine->getParameterValue(rnd, false); }
    std::string engineCode() const { return static_cast<const char*>(engine->getParameterValueComplex(params)); }
    // The button's fill beside its caption.
    std::uint32_t buttonFill() const { return harness->probe(centre.x - 60, centre.y); }

    std::unique_ptr<EditorHarness> harness;
    std::unique_ptr<TestHost> host;
    GS_PresetManager::ListFactory earlierLists;
    GS_AudioMan* engine = nullptr;
    std::int32_t rnd = -1;
    std::int32_t params = -1;
    GS_View_Button* button = nullptr;
    GS_View_Label* label = nullptr;
    vec2 centre{};
};

TEST_P(VstRandomModel, AHeldPressDrawsAModelAndStaysLitUntilTheRelease)
{
    const std::string before = engineCode();
    EXPECT_STREQ(label->getText(), before.c_str());
    EXPECT_EQ(buttonFill(), kPanel);

    std::string log = captureLog([&] { harness->press(centre); });
    EXPECT_NE(log.find("GS_DelayNetWorks random Model"), std::string::npos) << log;
    EXPECT_EQ(button->getPushCountdown(), GS_View_Button::kPushTicks);
    EXPECT_EQ(rndValue(), 1);
    EXPECT_NE(engineCode(), before);

    // The next tick shows the new code; the held button stays lit well past its three ticks.
    frame();
    EXPECT_STREQ(label->getText(), engineCode().c_str());
    for (int t = 0; t < 10; ++t) frame();
    EXPECT_EQ(rndValue(), 1);
    EXPECT_EQ(buttonFill(), kLit);

    captureLog([&] { harness->release(centre); });
    EXPECT_EQ(rndValue(), 0);
    frame();
    EXPECT_EQ(buttonFill(), kPanel);
}

TEST_P(VstRandomModel, AQuickClickIsOnForThreeTicks)
{
    captureLog([&] { harness->click(centre); });
    EXPECT_EQ(rndValue(), 1);
    frame();
    frame();
    EXPECT_EQ(rndValue(), 1);
    EXPECT_EQ(buttonFill(), kLit);
    frame();
    EXPECT_EQ(rndValue(), 0);
    frame();
    EXPECT_EQ(buttonFill(), kPanel);
}

TEST_P(VstRandomModel, ADoubleClickPressesAndReleasesAtOnce)
{
    const std::string before = engineCode();
    captureLog([&] { harness->doubleClick(centre); });
    EXPECT_NE(engineCode(), before);
    EXPECT_EQ(button->getPushCountdown(), -GS_View_Button::kPushTicks);
    for (int t = 0; t < GS_View_Button::kPushTicks; ++t) frame();
    EXPECT_EQ(button->getPushCountdown(), 0);
    EXPECT_EQ(rndValue(), 0);
}

// A typed code and a drawn one are undo steps of their own (the frame rate does not matter
// here: one rate is enough).
TEST_P(VstRandomModel, TypedAndDrawnCodesAreUndoneAndRedoneStepByStep)
{
    if (GetParam() != 12) GTEST_SKIP() << "played at one frame rate";
    playModelCodeUndo(*harness, *engine);
}

INSTANTIATE_TEST_SUITE_P(FrameRates, VstRandomModel, ::testing::Values(12, 120),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "fps"; });

}  // namespace
