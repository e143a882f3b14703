// The view manager's tick, its dirty region and the drawing of regions, on the headless test
// view manager.
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;

using gs::test::kOnePort;

// A root control that records the clip rectangles it is painted with, and a control with one
// port that counts its timer calls and the values it receives.
class Recorder : public GS_ViewControl {
public:
    Recorder(GS_ViewMan* viewMan, const GS_Rect& rect) : GS_ViewControl(viewMan, rect)
    {
        initialize(0, 1, kOnePort, 0, nullptr, 0, nullptr, 0, nullptr, true);
    }
    const char* getTypeName() override { return "Recorder"; }
    void paint(GS_Context* context, const GS_Rect& clip, bool d, bool o, bool s) override
    {
        clips.push_back(clip);
        GS_ViewControl::paint(context, clip, d, o, s);
    }
    void timer() override { ++timerCalls; }
    void setParameterValue(std::int32_t i, const void* value) override
    {
        float v;
        std::memcpy(&v, value, sizeof v);
        received.push_back(v);
        GS_ViewControl::setParameterValue(i, value);
    }
    std::vector<GS_Rect> clips;
    std::vector<float> received;
    std::int32_t timerCalls = 0;
};

class ConnectableView : public gs::test::FakeView {
public:
    bool isConnected() override { return connected; }
    void updateModulationDisplay(bool force) override { modulationUpdates.push_back(force); }
    bool connected = true;
    std::vector<bool> modulationUpdates;  // the force flag of each update
};

class TickAndDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::int32_t core = view.addModule("PCore");
        view.addParameter(core, "UI_op", "GUI opens", 0, 0, 100, 0);
        complex = view.addParameter(core, "updCplx", "Complex update", 0, 0, 100000, 0);
        const std::int32_t mod = view.addModule("Mod");
        level = view.addParameter(mod, "Lvl", "Level", 1, 0, 10, 3);
        viewMan = gs::test::makeHeadlessViewMan(&view, 1000, 1000);
        root = new Recorder(viewMan.get(), {0, 0, 1000, 1000});
        viewMan->addControl(root, nullptr);
        root->setVisible(true, 0xFFFFFFFFu, false);
        captureLog([&] { viewMan->drawRect(nullptr); });  // the first draw's timing lines
        root->clips.clear();
    }
    void TearDown() override
    {
        captureLog([&] { viewMan.reset(); });
    }
    std::vector<GS_Rect> slots() const
    {
        std::vector<GS_Rect> out;
        for (std::int32_t i = 0; i < GS_ViewMan::kDirtyRectCount; ++i) out.push_back(viewMan->getDirtyRect(i));
        return out;
    }
    void invalidate(GS_Rect r) { viewMan->invalidateRect(&r); }
    std::string tick()
    {
        return captureLog([&] { viewMan->timerTick(); });
    }

    ConnectableView view;
    std::int32_t complex = 0, level = 0;
    std::unique_ptr<gs::test::HeadlessViewMan> viewMan;
    Recorder* root = nullptr;
};

TEST_F(TickAndDrawTest, DirtyRectanglesMergeWhereItIsCheap)
{
    struct Case {
        const char* what;
        std::vector<GS_Rect> requests;
        std::vector<GS_Rect> expected;  // the first slots; the rest empty
    };
    const Case cases[] = {
        {"outside the root", {{1200, 0, 10, 10}}, {}},
        {"cut to less than a pixel", {{999.5f, 0, 10, 10}}, {}},
        {"sticking out on the left", {{-10, 5, 30, 10}}, {{0, 5, 20, 10}}},
        {"neighbours join", {{0, 0, 10, 10}, {5, 0, 10, 10}}, {{0, 0, 15, 10}}},
        {"far apart stay apart", {{0, 0, 10, 10}, {500, 500, 10, 10}}, {{0, 0, 10, 10}, {500, 500, 10, 10}}},
        {"inside a stored one", {{0, 0, 100, 100}, {10, 10, 10, 10}}, {{0, 0, 100, 100}}},
        {"holding a stored one", {{10, 10, 10, 10}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
        {"one request absorbs two slots",
         {{0, 0, 10, 10}, {500, 0, 10, 10}, {0, 0, 510, 10}},
         {{0, 0, 510, 10}}},
        {"the ninth grows the cheapest in place",
         {{0, 0, 10, 10}, {100, 0, 10, 10}, {200, 0, 10, 10}, {300, 0, 10, 10}, {400, 0, 10, 10},
          {500, 0, 10, 10}, {600, 0, 10, 10}, {700, 0, 10, 10}, {900, 0, 10, 10}},
         {{0, 0, 10, 10}, {100, 0, 10, 10}, {200, 0, 10, 10}, {300, 0, 10, 10}, {400, 0, 10, 10},
          {500, 0, 10, 10}, {600, 0, 10, 10}, {700, 0, 210, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        captureLog([&] { viewMan->drawRect(nullptr); });
        for (const GS_Rect& r : c.requests) invalidate(r);
        std::vector<GS_Rect> expected = c.expected;
        expected.resize(GS_ViewMan::kDirtyRectCount);
        EXPECT_EQ(slots(), expected);
    }
}

TEST_F(TickAndDrawTest, AFlushDrawsEachRegionOnceSnappedAndEmptiesThem)
{
    invalidate({0, 0, 10, 10});
    invalidate({500, 500, 10.5f, 10});
    invalidate({900, 900, 1, 1});  // too small to draw, emptied all the same
    viewMan->drawRect(nullptr);
    EXPECT_EQ(root->clips, (std::vector<GS_Rect>{{0, 0, 11, 11}, {499, 499, 13, 12}}));
    EXPECT_EQ(slots(), std::vector<GS_Rect>(GS_ViewMan::kDirtyRectCount));
    root->clips.clear();
    viewMan->drawRect(nullptr);
    EXPECT_TRUE(root->clips.empty());
}

TEST_F(TickAndDrawTest, RegionsAreDrawnAroundATextField)
{
    const GS_Rect field{100, 100, 80, 20};
    viewMan->setTextInputRect(&field);
    invalidate({90, 90, 100, 40});
    viewMan->drawRect(nullptr);
    EXPECT_EQ(root->clips, (std::vector<GS_Rect>{{90, 90, 100, 10}, {90, 120, 100, 10}, {90, 100, 10, 20},
                                                 {180, 100, 10, 20}}));
    viewMan->setTextInputRect(nullptr);
    root->clips.clear();
    const GS_Rect r{90, 90, 100, 40};
    viewMan->drawRect(&r);
    EXPECT_EQ(root->clips, (std::vector<GS_Rect>{{89, 89, 102, 42}}));
}

TEST_F(TickAndDrawTest, AtGuiScaleTwoRegionsSnapToDevicePixels)
{
    captureLog([&] { viewMan->setGUIScale(2.0f); });
    root->clips.clear();
    const GS_Rect r{10.3f, 5, 20, 10};
    viewMan->drawRect(&r);
    EXPECT_EQ(root->clips, (std::vector<GS_Rect>{{9.5f, 4.5f, 21.5f, 11}}));
}

TEST_F(TickAndDrawTest, TheTickRunsTimersDrawsAndAppliesTheGuiScaleOnTheFifthTick)
{
    root->setEditMode(false);
    viewMan->updateTimerChain();
    view.resizes.clear();
    for (int i = 1; i <= 7; ++i) {
        tick();
        EXPECT_EQ(root->timerCalls, i);
        EXPECT_EQ(view.resizes.size(), i >= 5 ? 1u : 0u) << "tick " << i;
    }
    EXPECT_FALSE(viewMan->isInTick());
}

// A parked control leaves the timer chain until it is woken. A timer client that wakes it has
// it run in the chain of the same tick; a parked control that is deleted leaves the parking,
// and a wake after that reaches nothing.
TEST_F(TickAndDrawTest, AParkedControlLeavesTheChainUntilWokenAndAWakeDuringTheTickRunsItThen)
{
    struct Waker : GS_TimerClient {
        bool timerTick() override
        {
            if (wake) viewMan->wakeParkedTimerControls();
            wake = false;
            return true;
        }
        GS_ViewMan* viewMan = nullptr;
        bool wake = false;
    } waker;
    waker.viewMan = viewMan.get();
    viewMan->addTimerClient(&waker);
    root->setEditMode(false);
    auto* parked = new Recorder(viewMan.get(), {0, 0, 10, 10});
    captureLog([&] { viewMan->addControl(parked, nullptr); });
    parked->setEditMode(false);
    viewMan->updateTimerChain();
    tick();
    ASSERT_EQ(parked->timerCalls, 1);

    viewMan->parkTimerControl(parked);
    viewMan->parkTimerControl(parked);  // once is enough
    tick();
    tick();
    EXPECT_EQ(parked->timerCalls, 1) << "out of the chain";
    EXPECT_EQ(root->timerCalls, 3) << "the others still run";
    waker.wake = true;
    tick();
    EXPECT_EQ(parked->timerCalls, 2) << "woken and run in the same tick";
    tick();
    EXPECT_EQ(parked->timerCalls, 3) << "back in the chain";

    viewMan->parkTimerControl(parked);
    tick();
    captureLog([&] { parked->deleteControl(); });
    waker.wake = true;
    tick();
    EXPECT_EQ(root->timerCalls, 7);
    viewMan->removeTimerClient(&waker);
}

TEST_F(TickAndDrawTest, ADisconnectedInterfaceIsLoggedOnceThenCounted)
{
    view.connected = false;
    std::string log = tick() + tick() + tick();
    EXPECT_EQ(root->timerCalls, 0);
    EXPECT_NE(log.find("Timer call when Interface is disconnected"), std::string::npos);
    EXPECT_EQ(log.find("Timer call when Interface is disconnected", log.find("disconnected") + 1), std::string::npos)
        << log;
    view.connected = true;
    log = tick();
    EXPECT_NE(log.find("Timer call when Interface is disconnected repeated 2 times"), std::string::npos) << log;
    viewMan->setAbsolutelyNoDrawing(true);
    log = tick() + tick();
    viewMan->setAbsolutelyNoDrawing(false);
    log += tick();
    EXPECT_NE(log.find("absolutelyNoDrawing repeated 1 times"), std::string::npos) << log;
}

TEST_F(TickAndDrawTest, HostChangesFromAnotherThreadAndTheComplexUpdateReachControlsAtTheTick)
{
    captureLog([&] { root->connectParameterPort(0, view.getParamInfo(level, false)); });
    root->received.clear();
    std::thread host([&] {
        view.setValue(level, 7);
        const float v = 7;
        view.extern_setParameter(level, &v, 0);
        viewMan->redrawAll();
    });
    host.join();
    EXPECT_TRUE(root->received.empty());
    root->clips.clear();
    tick();
    EXPECT_EQ(root->received, (std::vector<float>{7}));
    EXPECT_EQ(root->clips, (std::vector<GS_Rect>{{0, 0, 1000, 1000}}));  // the redraw asked for

    // The engine names parameter `level` in the complex-update parameter: every tick hands it on.
    std::memcpy(view.getParameterValuePointer(complex), &level, sizeof level);
    root->received.clear();
    tick();
    tick();
    EXPECT_EQ(root->received, (std::vector<float>{7, 7}));
    const std::int32_t none = 0;
    std::memcpy(view.getParameterValuePointer(complex), &none, sizeof none);
    tick();
    EXPECT_EQ(root->received.size(), 2u);
}

TEST_F(TickAndDrawTest, ThePresetRunCountsTowardsZero)
{
    viewMan->setPresetAutoStep(-3);
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(viewMan->getPresetAutoStep(), 0);
    viewMan->setPresetAutoStep(100);
    for (int i = 0; i < 40; ++i) tick();
    EXPECT_EQ(viewMan->getPresetAutoStep(), 60);
}

TEST_F(TickAndDrawTest, TheModulatorActivityIsUpdatedOnceAtTheTickAfterEachRequest)
{
    tick();
    tick();
    EXPECT_EQ(view.modulationUpdates, (std::vector<bool>{false}));  // the request a new editor starts with
    viewMan->scheduleModulatorActivityUpdate(false);
    viewMan->scheduleModulatorActivityUpdate(true);
    viewMan->scheduleModulatorActivityUpdate(false);  // a full update asked for stays asked for
    tick();
    viewMan->scheduleModulatorActivityUpdate(false);
    tick();
    tick();
    EXPECT_EQ(view.modulationUpdates, (std::vector<bool>{false, true, false}));

    view.connected = false;
    viewMan->scheduleModulatorActivityUpdate(true);
    tick();
    EXPECT_EQ(view.modulationUpdates.size(), 3u);  // a disconnected tick stops before it
}

}  // namespace
