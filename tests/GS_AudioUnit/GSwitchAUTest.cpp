// The appearance switch in the Audio Unit editor, pressed by window events: its "200%" keeps 10
// in "GScale" and doubles the view's frame.

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_AudioUnit/GlimmersetAU.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/appkit/Menu.h"
#include "tests/GS_AudioUnit/AUTestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/EditorHarnessAU.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <cstring>
#include <memory>
#include <string>

namespace gs::test {
namespace {

namespace ak = gs::plat::appkit;

// The skin is a 400 by 300 main pane with a 16-pixel switch near its top-right corner. The 400
// width checked below comes from this pane.
constexpr const char* kSwitchSkin =
    "CONTROL type='Pane' name='Main' bounds='0 0 400 300' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='GSwitch' name='Skin Switch' bounds='370 8 16 16' parent='Main' layerMask='ffffffff'\n";

class GSwitchAU : public AUTest {
protected:
    // The skin script is written before the editor host is made, so opening the editor can read
    // it.
    void SetUp() override
    {
        AUTest::SetUp();
        harness = std::make_unique<EditorHarness>();
        ASSERT_TRUE(harness->sandbox().ready());
        harness->sandbox().writeScript("Quorivane.txt", kSwitchSkin);
        host = std::make_unique<AUEditorHost>(*harness);
    }
    void TearDown() override
    {
        // Clears the menu presenter in case a test failed before clearing it, so no later test
        // inherits it. The host is reset before the harness because it was built over the harness.
        ak::setMenuPresenter({});
        host.reset();
        harness.reset();
        AUTest::TearDown();
    }
    std::unique_ptr<EditorHarness> harness;
    std::unique_ptr<AUEditorHost> host;
};

TEST_F(GSwitchAU, TwoHundredPercentDoublesTheViewFrame)
{
    const std::string log = host->open(gs::auhost::effectDescription(), &GlimmersetAUFactory);
    ASSERT_TRUE(host->isOpen()) << log;
    ASSERT_NE(host->control("Skin Switch"), nullptr);
    captureLog([&] {
        // Advances the clock half a second and displays once, so the view is laid out before its
        // frame is read.
        harness->advance(0.5);
        harness->displayIfNeeded();
    });
    ASSERT_EQ(host->view()->frame().width, 400.0);

    // Answers the switch's menu with the "200% - 800 x 600" item. The presenter is cleared
    // straight after the click.
    ak::setMenuPresenter([](ak::MenuTracking& t) { return t.itemAtPath({"200% - 800 x 600"}); });
    const vec2 centre = host->controlCentre("Skin Switch");
    captureLog([&] { harness->click(centre); });
    ak::setMenuPresenter({});

    // A scale of 2.0 turns the 400 by 300 pane into the 800 by 600 frame checked next.
    EXPECT_EQ(host->viewMan()->getGUIScale(), 2.0f);
    EXPECT_EQ(host->view()->frame().width, 800.0);
    EXPECT_EQ(host->view()->frame().height, 600.0);
    GS_View_Interface* bridge = host->bridge();
    ASSERT_NE(bridge, nullptr);
    const GS_parameter* scale = bridge->findParameter("PCore", "GScale");
    ASSERT_NE(scale, nullptr);
    // GScale in PCore holds 10 for this choice, read through the view bridge.
    EXPECT_FLOAT_EQ(bridge->getParameterValue(scale->ParamID, false), 10);
}

}  // namespace
}  // namespace gs::test
