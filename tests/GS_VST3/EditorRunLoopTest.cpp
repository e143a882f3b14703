// The VST 3 plug view in a Linux host's X11 window (on a virtual X server of the test's own):
// the view asks the host's frame for the loop, refuses without one, shows the editor in a
// child of the host's window, runs the editor's frames from the timer it registers there and
// reads the display connection when the loop finds it readable, and gives every registration
// and reference back on removal.

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_VST3/GS_VST3_ViewInterface.h"
#include "platform/appkit/Window.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/runloop/ManualClock.h"
#include "platform/vst3/LinuxRunLoop.h"
#include "platform/vst3/PlugView.h"
#include "tests/GS_VST3/VST3TestRig.h"
#include "tests/support/EditorHarness.h"
#include "tests/support/GS_ScopedEnv.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/XvfbDisplay.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/HostRunLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace gs::vst3;
using gs::test::captureLog;
using gs::test::EditorHarness;
using gs::test::Vst3Rig;
using gs::vst3host::HostPlugFrame;
using gs::vst3host::HostRunLoop;
using gs::vst3host::Owned;

// The host's loop reads the same manual clock as the editor's RunLoop.
std::uint64_t hostMilliseconds()
{
    return gs::plat::monotonicNanoseconds() / 1'000'000u;
}

class Vst3HostWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        GS_SKIP_WITHOUT_XVFB(display);
        displayName = std::make_unique<gs::test::ScopedEnv>("DISPLAY", display.name());
        xhost = std::make_unique<gs::test::X11TestHost>(display.name());
        ASSERT_TRUE(xhost->ok());
        hostWindow = reinterpret_cast<void*>(std::uintptr_t{xhost->makeParent(1200, 600)});
        ASSERT_TRUE(harness.sandbox().ready());
        std::filesystem::copy_file(gs::test::productScriptPath(),
                                   harness.sandbox().scriptsFolder() / "Quorivane.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        rig = std::make_unique<Vst3Rig>();
        captureLog([&] { plugView = rig->controller()->createView("editor"); });
        ASSERT_NE(plugView, nullptr);
        view = rig->processor().getView();
    }

    void TearDown() override
    {
        if (plugView != nullptr) {
            captureLog([&] {
                plugView->removed();
                plugView->setFrame(nullptr);
                plugView->release();
            });
        }
        rig.reset();
    }

    tresult attach()
    {
        tresult result = kResultOk;
        log = captureLog([&] { result = plugView->attached(hostWindow, kPlatformTypeX11EmbedWindowID); });
        return result;
    }

    // Runs the host's loop for `seconds` of clock time in steps of a millisecond, as a host's
    // GUI thread would; answers the host timer's calls.
    int runHost(double seconds)
    {
        int calls = 0;
        const auto steps = static_cast<int>(seconds * 1000);
        for (int i = 0; i < steps; ++i) {
            gs::plat::ManualClock::advanceBy(1'000'000u);
            calls += loop->runOnce(0);
        }
        return calls;
    }

    gs::test::XvfbDisplay display{{"1600x1000x24", {}}};
    std::unique_ptr<gs::test::ScopedEnv> displayName;
    std::unique_ptr<gs::test::X11TestHost> xhost;
    void* hostWindow = nullptr;  // the host's window id
    EditorHarness harness;
    std::unique_ptr<Vst3Rig> rig;
    Owned<HostRunLoop> loop{new HostRunLoop(hostMilliseconds)};
    Owned<HostPlugFrame> frame{new HostPlugFrame(loop.get())};
    IPlugView* plugView = nullptr;
    GS_VST3_ViewInterface* view = nullptr;
    std::string log;
};

TEST_F(Vst3HostWindow, TakesTheX11TypeOnlyWithAHostLoop)
{
    EXPECT_EQ(plugView->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    EXPECT_EQ(plugView->isPlatformTypeSupported("NSView"), kResultTrue);
    EXPECT_EQ(plugView->isPlatformTypeSupported("X11EmbedWindowId"), kResultFalse);

    Owned<PlugFrameRecorder> recorder(new PlugFrameRecorder());
    Owned<HostPlugFrame> bare(new HostPlugFrame(nullptr));
    struct Case {
        const char* what;
        IPlugFrame* frame;
        void* parent;
        const char* logged;
    };
    const Case cases[] = {
        {"no frame", nullptr, hostWindow, "the host's frame offers no run loop"},
        {"a frame without a loop", recorder.get(), hostWindow, "the host's frame offers no run loop"},
        {"the test host's frame without its loop", bare.get(), hostWindow, "the host's frame offers no run loop"},
        {"window id 0", frame.get(), nullptr, "no X11 window id"},
        {"a window that does not exist", frame.get(), reinterpret_cast<void*>(std::uintptr_t{0x3a00007}),
         "the X11 window 0x3a00007 refused"},
        {"a handle wider than a window id", frame.get(), reinterpret_cast<void*>(~std::uintptr_t{0}), "is no X11 window id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plugView->setFrame(c.frame);
        tresult result = kResultOk;
        log = captureLog([&] { result = plugView->attached(c.parent, kPlatformTypeX11EmbedWindowID); });
        EXPECT_EQ(result, kResultFalse);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_FALSE(view->isAttached());
        EXPECT_EQ(view->getCocoaView(), nullptr);
        EXPECT_EQ(view->getEmbedWindow(), nullptr);
        EXPECT_EQ(view->getHostRunLoop(), nullptr);
        EXPECT_EQ(view->getCocoaViewMan(), nullptr);
    }
    EXPECT_EQ(loop->timerCount(), 0u);
    EXPECT_EQ(loop->getRefCount(), 2) << "the test's and the frame's";
    EXPECT_TRUE(recorder->resizes.empty());
}

TEST_F(Vst3HostWindow, HostTicksRunTheEditorsFrames)
{
    plugView->setFrame(frame.get());
    ASSERT_EQ(attach(), kResultOk) << log;
    EXPECT_TRUE(view->isAttached());
    ASSERT_NE(view->getCocoaView(), nullptr);
    ASSERT_NE(view->getEmbedWindow(), nullptr);
    EXPECT_EQ(view->getCocoaView()->window(), view->getEmbedWindow());
    EXPECT_EQ(view->getEmbedWindow()->contentRect().width, 1200);
    EXPECT_EQ(view->getEmbedWindow()->contentRect().height, 600);
    ASSERT_EQ(frame->resizes.size(), 1u) << "the host's window is sized to the editor";
    EXPECT_EQ(frame->resizes[0].size.getWidth(), 1200);
    EXPECT_EQ(frame->resizes[0].size.getHeight(), 600);

    // One timer at the editor's frame rate (30 frames a second unless the preferences say
    // otherwise), and the display connection's descriptor.
    ASSERT_EQ(loop->timerCount(), 1u);
    EXPECT_EQ(loop->eventHandlerCount(), 1u);
    EXPECT_EQ(loop->millisecondsToNextTimer(), 33);

    // A change from the audio thread waits for the editor's tick, which only the host's loop
    // brings: the editor's own frame timer first runs 0.3 s after the set-up.
    const auto feedback = static_cast<ParamID>(rig->publishedIndexOf("Feedback"));
    std::thread audio([&] {
        rig->changes->add(feedback, 0, 0.7);
        rig->block();
    });
    audio.join();
    EXPECT_TRUE(view->hasPendingParameterChanges());
    gs::plat::ManualClock::advanceBy(500'000'000u);
    EXPECT_TRUE(view->hasPendingParameterChanges()) << "time alone runs nothing";
    captureLog([&] { EXPECT_GE(loop->runOnce(0), 1); });
    EXPECT_FALSE(view->hasPendingParameterChanges()) << "the host tick ran the editor's frame";
    EXPECT_EQ(view->getEmbedWindow()->displayIfNeeded(), 0) << "the tick drew and showed the frame itself";

    int calls = 0;
    captureLog([&] { calls = runHost(1.0); });
    // The timer's 30 calls, and a few more for what the display sent.
    EXPECT_GE(calls, 29);
    EXPECT_LE(calls, 40);
}

// The window the editor goes into is made at the size the editor chose, the GUI scale
// included, and the host's frame is asked for the same size.
TEST_F(Vst3HostWindow, WindowTakesTheEditorsScaledSize)
{
    EditorHarness::writePreferences({{"AllViews", "DefaultUISize", "150%"}});
    plugView->setFrame(frame.get());
    ASSERT_EQ(attach(), kResultOk) << log;
    ASSERT_NE(view->getEmbedWindow(), nullptr);
    EXPECT_EQ(view->getEmbedWindow()->contentRect().width, 1800);
    EXPECT_EQ(view->getEmbedWindow()->contentRect().height, 900);
    ASSERT_EQ(frame->resizes.size(), 1u);
    EXPECT_EQ(frame->resizes[0].size.getWidth(), 1800);
    EXPECT_EQ(frame->resizes[0].size.getHeight(), 900);
}

// Removal unregisters the timer and lets go of the loop and the window; the next attach
// registers afresh, and many rounds leave nothing behind (the sanitizer checks the memory).
TEST_F(Vst3HostWindow, RemovedGivesEverythingBack)
{
    plugView->setFrame(frame.get());
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(attach(), kResultOk) << log;
        ASSERT_EQ(loop->timerCount(), 1u);
        EXPECT_EQ(loop->eventHandlerCount(), 1u);
        EXPECT_EQ(loop->getRefCount(), 3) << "the test's, the frame's and the view's";
        if (round % 10 == 0) captureLog([&] { runHost(0.4); });
        log = captureLog([&] { EXPECT_EQ(plugView->removed(), kResultOk); });
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
        EXPECT_EQ(loop->getRefCount(), 2);
        EXPECT_FALSE(view->isAttached());
        EXPECT_EQ(view->getCocoaView(), nullptr);
        EXPECT_EQ(view->getEmbedWindow(), nullptr);
        EXPECT_EQ(view->getHostRunLoop(), nullptr);
    }
    EXPECT_EQ(loop->runOnce(0), 0);

    // The instance going while its view is attached (the host never called removed) takes
    // the timer out of the host's loop too.
    ASSERT_EQ(attach(), kResultOk) << log;
    ASSERT_EQ(loop->timerCount(), 1u);
    captureLog([&] {
        plugView->setFrame(nullptr);
        plugView->release();
        plugView = nullptr;
    });
    rig.reset();  // the rig keeps its own log
    EXPECT_EQ(loop->timerCount(), 0u);
    EXPECT_EQ(loop->eventHandlerCount(), 0u);
    EXPECT_EQ(loop->getRefCount(), 2);
}

// A loop that refuses the timer: the editor would never get a frame, so the attach is
// refused and what was built is taken down again.
class RefusingLoop : public FObject, public IRunLoop {
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (object == nullptr) return kInvalidArgument;
        if (answerInterface<IRunLoop>(iid, object, this)) return kResultOk;
        return FObject::queryInterface(iid, object);
    }
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }
    tresult registerEventHandler(IEventHandler*, int) override { return kResultFalse; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultFalse; }
    tresult registerTimer(ITimerHandler*, uint64) override { return kResultFalse; }
    tresult unregisterTimer(ITimerHandler*) override { return kResultFalse; }
};

class RefusingFrame : public PlugFrameRecorder {
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (object != nullptr && IRunLoop::iid.matches(iid)) return refusing->queryInterface(iid, object);
        return PlugFrameRecorder::queryInterface(iid, object);
    }
    Owned<RefusingLoop> refusing{new RefusingLoop()};
};

TEST_F(Vst3HostWindow, LoopThatRefusesTheTimerRefusesTheAttach)
{
    Owned<RefusingFrame> refusingFrame(new RefusingFrame());
    plugView->setFrame(refusingFrame.get());
    EXPECT_EQ(attach(), kResultFalse);
    EXPECT_NE(log.find("refused the editor's timer"), std::string::npos) << log;
    EXPECT_FALSE(view->isAttached());
    EXPECT_EQ(view->getCocoaView(), nullptr);
    EXPECT_EQ(view->getEmbedWindow(), nullptr);
    EXPECT_EQ(view->getHostRunLoop(), nullptr);
    EXPECT_EQ(refusingFrame->refusing->getRefCount(), 1);

    // The same view then attaches to a host that has a loop.
    plugView->setFrame(frame.get());
    EXPECT_EQ(attach(), kResultOk) << log;
    EXPECT_EQ(loop->timerCount(), 1u);
}

}  // namespace
