// The appearance switch in the VST 2 editor, pressed by window events: its "200%" keeps 10 in
// "GScale" and tells the host the doubled size of the product skin.

#include "tests/GS_VST/common/VstTestRig.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "platform/appkit/Menu.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace gs::vst2;
using namespace gs::test;

namespace {

namespace ak = gs::plat::appkit;

TEST(GSwitchVst2, TwoHundredPercentTellsTheHostTheDoubledSize)
{
    // Resets the rig's options and definitions so that values left by an earlier test do not shape
    // this editor.
    rigOptions() = RigOptions{};
    rigDefinitions() = nullptr;
    auto harness = std::make_unique<EditorHarness>();
    harness->sandbox().writeScript("Quorivane.txt", gs::test::productScript());
    // The preset manager is one instance for the whole process, so the earlier list factory is
    // kept and put back before the test ends.
    GS_PresetManager::ListFactory earlierLists = GS_PresetManager::instance().setListFactory(
        [](GS_ViewMan* viewMan, const char* name, const char*, std::int32_t kind, std::uint64_t) {
            return new ModulePresetList(viewMan, name, kind);
        });
    auto host = std::make_unique<TestHost>();
    bool created = false;
    captureLog([&] { created = host->create(&VSTPluginMain); });
    ASSERT_TRUE(created);
    std::int64_t answer = 0;
    const std::string log = harness->openVST2(host->effect(), &answer);
    // An answer of 1 from the editor open means it opened; the log shows why it did not.
    ASSERT_EQ(answer, 1) << log;
    ASSERT_NE(harness->control("Skin Switch"), nullptr);
    captureLog([&] {
        harness->advance(0.5);
        harness->displayIfNeeded();
    });
    // Clearing the calls recorded while opening and settling means callsOf below sees only what
    // the click caused.
    host->clearCalls();

    // The presenter picks the "200%" item instead of showing a menu, so the click finishes on its
    // own; it is cleared straight after so later menus show normally.
    ak::setMenuPresenter([](ak::MenuTracking& t) { return t.itemAtPath({"200% - 2400 x 1200"}); });
    const vec2 centre = harness->controlCentre("Skin Switch");
    captureLog([&] { harness->click(centre); });
    ak::setMenuPresenter({});

    GS_AudioMan* engine = effectOf(*host)->getEngine();
    EXPECT_FLOAT_EQ(engine->getParameterValue(engine->getParameterIndex("PCore", "GScale"), false), 10);
    const auto sizes = host->callsOf(kHostSizeWindow);
    ASSERT_FALSE(sizes.empty());
    // The size call carries width in index and height in value: 2400 x 1200, the product skin's
    // 1200 x 600 doubled.
    EXPECT_EQ(sizes.back().index, 2400);
    EXPECT_EQ(sizes.back().value, 1200);

    // The editor closes before the host is destroyed.
    harness->closeVST2();
    captureLog([&] { host.reset(); });
    GS_Cocoa_ViewMan::resetViewUpdateModeForTesting();
    GS_PresetManager::instance().setListFactory(std::move(earlierLists));
    harness.reset();
}

}  // namespace
