// The Audio Unit editor as a host opens it: property 31 names the view factory, the kit finds
// it, the factory makes the host view with its bridge and view manager, the view builds the
// bridge's listeners when it enters a window and removes them when it leaves, and releasing
// the view takes the editor down.

#include "GS_AudioUnit/GS_AU_EngineLink.h"
#include "GS_AudioUnit/GS_AU_View_Interface.h"
#include "GS_AudioUnit/GS_CocoaView.h"
#include "platform/appkit/Window.h"
#include "platform/au/AUHosting.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/GS_AudioUnit/AUTestRig.h"
#include "tests/support/EditorSandbox.h"
#include "tests/support/LogCapture.h"

#include <memory>
#include <string>

namespace gs::test {
namespace {

using gs::plat::RunLoop;
namespace ManualClock = gs::plat::ManualClock;
namespace ui = gs::plat::appkit;

constexpr std::uint64_t kMs = 1'000'000;
constexpr AudioUnitScope kGlobal = kAudioUnitScope_Global;

class AUEditorViewTest : public AUTest {
protected:
    void SetUp() override
    {
        AUTest::SetUp();
        ManualClock::install(1000 * kMs);
        loop = RunLoop::current();
        host = open();
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override
    {
        host.reset();
        loop.reset();
        ManualClock::uninstall();
        AUTest::TearDown();
    }
    void advance(std::uint64_t nanoseconds) { loop->runUntil(ManualClock::now() + nanoseconds); }

    // The factory the unit names in property 31, found as a host finds it.
    AUCocoaUIBase* factory()
    {
        AudioUnitCocoaViewInfo info{};
        EXPECT_EQ(host->read(kAudioUnitProperty_CocoaUI, kGlobal, 0, info), noErr);
        EXPECT_EQ(textOf(info.mCocoaAUViewClass[0]), GS_AU_EngineLink::kCocoaViewFactory);
        AUCocoaUIBase* found = nullptr;
        EXPECT_EQ(AudioUnitGetViewFactory(host->instance(), info.mCocoaAUViewClass[0], &found), noErr);
        gs::plat::CFRelease(info.mCocoaAUViewClass[0]);
        gs::plat::CFRelease(info.mCocoaAUViewBundleLocation);
        return found;
    }

    EditorSandbox sandbox;
    std::shared_ptr<RunLoop> loop;
    std::unique_ptr<HostUnit> host;
};

TEST_F(AUEditorViewTest, TheHostOpensUsesAndClosesTheEditorThroughTheFactory)
{
    AUCocoaUIBase* found = factory();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->interfaceVersion(), 0u);
    const gs::plat::CFStringRef description = found->description();
    EXPECT_EQ(textOf(description), "nolt Cocoa View");
    gs::plat::CFRelease(description);

    ui::View* made = nullptr;
    const std::string log = captureLog([&] { made = found->uiViewForAudioUnit(host->instance(), {100, 100}); });
    ASSERT_NE(made, nullptr);
    EXPECT_NE(log.find("Fetched AudioMan sucessfully"), std::string::npos) << log;
    auto* view = static_cast<GS_Quorivane_Coco2View*>(made);
    auto* bridge = dynamic_cast<GS_AU_View_Interface*>(view->getViewInterface());
    ASSERT_NE(bridge, nullptr);
    ASSERT_NE(view->getViewMan(), nullptr);
    EXPECT_STREQ(bridge->getPresetFileExtension(), "aupreset");
    EXPECT_EQ(bridge->getNativeHandle(), static_cast<void*>(view));
    // The editor's size, not the one asked for.
    EXPECT_FALSE(view->frame().width == 100 && view->frame().height == 100);
    EXPECT_EQ(view->getWindowHeight(), static_cast<float>(view->frame().height));
    EXPECT_EQ(bridge->getParameterListener(), nullptr) << "listeners before the view is in a window";

    {
        ui::Screen screen({0, 0, 1280, 800}, {0, 0, 1280, 775}, 1, nullptr);
        ui::Window window({0, 0, view->frame().width, view->frame().height}, &screen);
        window.contentView()->addSubview(view);
        EXPECT_NE(bridge->getParameterListener(), nullptr);
        EXPECT_TRUE(bridge->isConnected());

        // A host change reaches the editor's bridge.
        const std::int32_t fb = publishedOf(*host, "FDN", "FB");
        const AudioUnitParameter parameter{host->instance(), static_cast<AudioUnitParameterID>(fb), kGlobal, 0};
        ASSERT_EQ(AUParameterSet(nullptr, nullptr, &parameter, 20.0f, 0), noErr);
        advance(100 * kMs);
        EXPECT_FLOAT_EQ(bridge->getParameterValue(indexOf(*host, "FDN", "FB"), false), 20.0f);

        // Leaving the window removes the listeners; a late callback is refused.
        view->removeFromSuperview();
        EXPECT_FALSE(bridge->isConnected());
        EXPECT_FALSE(bridge->isLive());
        const std::string out =
            captureStdout([&] { GS_AUParameterListenerProc(bridge, nullptr, &parameter, 5.0f); });
        EXPECT_EQ(out, "dead end call!\n");
    }
    // The host lets the view go: the view manager, then the bridge.
    view->release();
}

}  // namespace
}  // namespace gs::test
