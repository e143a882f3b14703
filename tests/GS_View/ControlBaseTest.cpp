/*
 * Tests the base control class through a small Probe subclass on the shared view fixture: the
 * defaults a new control gets, attaching children under a pane, building and walking the timer
 * chain, what deleting a disposed control unhooks from the view manager, a host message that
 * totals object sizes, tree walks, and message-driven colour and scale changes. Each test attaches
 * its controls with addControl and addChildControl, drives the view manager or the controls
 * directly, and compares the resulting pointers, counters and captured log text.
 */
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gs::test::captureLog;

// Names for the probe's two colour slots; the construction test expects slot 0 to pick up the
// colour registered just before the probe is made, and slot 1 to stay empty.
const FixedString32 kProbeColours[] = {"Probe", "Missing"};

// A control of a class without a label of its own, optionally wanting the timer.
class Probe : public GS_ViewControl {
public:
    // When log is given, each timer call appends the control's name to it; the vector is not
    // owned, so it has to outlive any timer call on the probe.
    Probe(GS_ViewMan* viewMan, const GS_Rect& rect, bool wantsTimerCalls = false, std::vector<std::string>* log = nullptr)
        : GS_ViewControl(viewMan, rect), calls(log)
    {
        // No ports, two named colour slots and no graphic slots; the final argument decides
        // whether updateTimerChain may link this control.
        initialize(0, 0, nullptr, 0, nullptr, 2, kProbeColours, 0, nullptr, wantsTimerCalls);
    }
    const char* getTypeName() override { return "Probe"; }
    void timer() override
    {
        if (calls != nullptr) calls->push_back(getName());
    }
    // Counted so the scale test can check that setGUIScale reaches boundsChanged exactly once.
    void boundsChanged() override { ++boundsChanges; }
    std::vector<std::string>* calls;
    std::int32_t boundsChanges = 0;
};

using ControlBaseTest = gs::test::ViewFixture;

TEST_F(ControlBaseTest, ConstructionNamesStatesAndSlotDefaults)
{
    gs::test::FakeView quiet;
    std::unique_ptr<GS_ViewMan> fresh;
    captureLog([&] { fresh = std::make_unique<GS_ViewMan>(&quiet, nullptr, nullptr); });
    auto* colour = new GS_Colour(fresh.get(), "defaultProbe", 0x102030ffu);
    fresh->addColour(colour);
    // Draws ids until the counter returns 11, so the probe built next takes 12 and its default
    // name becomes "Control 12".
    while (fresh->nextUniqueId() < 11) {
    }
    Probe probe(fresh.get(), {1, 2, 3, 4});
    EXPECT_EQ(probe.getUniqueId(), 12);
    EXPECT_STREQ(probe.getName(), "Control 12");
    EXPECT_FALSE(probe.isVisible(false));
    EXPECT_EQ(probe.getEditState(), 0x10000u);
    EXPECT_TRUE(probe.isEnabled());
    EXPECT_EQ(probe.getObjectFlags() & 0x100C00u, 0x100C00u);
    EXPECT_EQ(probe.getColour(0), colour);
    EXPECT_EQ(probe.getColour(1), nullptr);
    EXPECT_EQ(probe.getColour(2), nullptr);

    // A pane's default name is built the same way, from its type word and its unique id.
    GS_View_Pane pane(viewMan.get(), {0, 0, 10, 10});
    EXPECT_EQ(std::string(pane.getName()), "Pane " + std::to_string(pane.getUniqueId()));
    EXPECT_TRUE(pane.isContainer());
    GS_View_Knob knob(viewMan.get(), {0, 0, 48, 48});
    EXPECT_EQ(knob.getNumGraphics(), 3);
    for (std::int32_t s = 0; s < 3; ++s) EXPECT_EQ(knob.getGraphic(s), nullptr);  // editor mode is off
}

TEST_F(ControlBaseTest, AddChildControlOffsetsRegistersAndShows)
{
    auto* pane = static_cast<GS_ViewControl*>(viewMan->createControl("Pane", nullptr));
    GS_Rect paneBounds{100, 200, 300, 300};
    delete pane;
    // The pane is made directly so its bounds are known; as the first parentless control added, it
    // becomes the root.
    pane = new GS_View_Pane(viewMan.get(), paneBounds);
    viewMan->addControl(pane, nullptr);
    pane->setVisible(true, 0xFFFFFFFFu, false);
    auto* child = new Probe(viewMan.get(), {10, 20, 5, 5});
    // Child bounds are relative to the parent: (10, 20) inside a pane at (100, 200) lands at (110,
    // 220). The child also takes the 0x3 layer mask and the parent and host links, and is expected
    // to be visible after being added with the last argument true to a shown pane.
    pane->addChildControl(child, 0x3u, true);
    EXPECT_FLOAT_EQ(child->getBounds()->x, 110);
    EXPECT_FLOAT_EQ(child->getBounds()->y, 220);
    EXPECT_EQ(child->getLayerMask(), 0x3u);
    EXPECT_EQ(child->parent, pane);
    EXPECT_EQ(child->host, viewMan->getObjectHost());
    EXPECT_TRUE(child->isVisible(false));
    EXPECT_EQ(viewMan->getRootControl(), pane);

    auto* second = new Probe(viewMan.get(), {0, 0, 1, 1});
    viewMan->addControl(second, nullptr);
    EXPECT_EQ(pane->nextSibling, second);  // a second parentless control follows the root
}

TEST_F(ControlBaseTest, TimerChainSkipsEditModeAndStopsAtALoop)
{
    std::vector<std::string> calls;
    auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
    viewMan->addControl(root, nullptr);
    // Both probes want timer calls but start in edit mode, so the first rebuild leaves the chain
    // empty.
    auto* a = new Probe(viewMan.get(), {}, true, &calls);
    auto* b = new Probe(viewMan.get(), {}, true, &calls);
    root->addChildControl(a, 0xFFFFFFFFu, false);
    root->addChildControl(b, 0xFFFFFFFFu, false);
    viewMan->updateTimerChain();
    EXPECT_EQ(viewMan->getTimerChain(), nullptr);  // both are in edit mode

    // Clearing edit mode on the root is expected to reach its children, after which the rebuild
    // links a and then b, in child order.
    root->setEditMode(false);
    viewMan->updateTimerChain();
    ASSERT_EQ(viewMan->getTimerChain(), a);
    EXPECT_EQ(a->getNextTimer(), b);
    // runTimerChain follows the nextTimer links from the head and calls timer on each control, so
    // the names arrive in chain order.
    GS_ViewControl::runTimerChain(viewMan->getTimerChain());
    EXPECT_EQ(calls, (std::vector<std::string>{a->getName(), b->getName()}));

    // A chain that loops back: the repeated control is refused once.
    struct Loop : Probe {
        using Probe::Probe;
        // Sets the protected link directly to build a chain that updateTimerChain itself would not
        // produce.
        void link(GS_ViewControl* next) { nextTimer = next; }
    };
    auto* x = new Loop(viewMan.get(), {}, true, &calls);
    auto* y = new Loop(viewMan.get(), {}, true, &calls);
    root->addChildControl(x, 0xFFFFFFFFu, false);
    root->addChildControl(y, 0xFFFFFFFFu, false);
    x->link(y);
    y->link(x);
    calls.clear();
    // With x linked to y and y back to x, the walk calls x and y, meets x a second time, logs the
    // message once and stops, so exactly two names are recorded.
    const std::string log = captureLog([&] { GS_ViewControl::runTimerChain(x); });
    EXPECT_EQ(log, "circular timer!\n");
    EXPECT_EQ(calls.size(), 2u);
    calls.clear();
    // The same two calls on a second run show that a loop found in one walk leaves nothing set
    // that would cut the next walk short.
    captureLog([&] { GS_ViewControl::runTimerChain(x); });  // the guards were released
    EXPECT_EQ(calls.size(), 2u);
    x->link(nullptr);
    y->link(nullptr);
}

TEST_F(ControlBaseTest, DisposedControlLeavesChainsSelectionListenersAndViewManager)
{
    auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
    viewMan->addControl(root, nullptr);
    auto* timed = new Probe(viewMan.get(), {}, true);
    auto* other = new Probe(viewMan.get(), {});
    root->addChildControl(timed, 0xFFFFFFFFu, false);
    root->addChildControl(other, 0xFFFFFFFFu, false);
    root->setEditMode(false);
    viewMan->updateTimerChain();
    ASSERT_EQ(viewMan->getTimerChain(), timed);
    // timed is now other's prototype, the selection head with other next, the active control and a
    // top-level control, so each of these references can be checked after the deletion.
    other->setPrototype(timed);
    viewMan->setSelection(timed);
    timed->setNextSelected(other);
    viewMan->setActiveControlPointer(timed);
    viewMan->setTopLevelControl(timed, true, false);

    // Detach it as a delete record would, then destroy it with the dispose flag.
    root->firstChild = other;
    other->previousSibling = nullptr;
    timed->nextSibling = nullptr;
    timed->parent = nullptr;
    // With the dispose flag set, deletion is expected to drop timed from the timer chain, move the
    // selection head to its next selected control, clear the active control, and leave other off
    // the top-level list.
    timed->setDisposeFlag(true, false);
    captureLog([&] { delete timed; });
    EXPECT_EQ(viewMan->getTimerChain(), nullptr);
    EXPECT_EQ(viewMan->getSelection(), other);
    EXPECT_EQ(viewMan->getActiveControl(), nullptr);
    EXPECT_EQ(viewMan->indexOfTopLevelControl(other), -1);
    EXPECT_EQ(other->getPrototype(), nullptr);  // took the deleted prototype's own prototype
}

TEST_F(ControlBaseTest, Message103SumsTheObjectSizesOfRegisteredTypes)
{
    auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
    viewMan->addControl(root, nullptr);
    root->addChildControl(viewMan->createControl("Knob", nullptr), 0xFFFFFFFFu, false);
    root->addChildControl(viewMan->createControl("Label", nullptr), 0xFFFFFFFFu, false);
    root->addChildControl(new Probe(viewMan.get(), {}), 0xFFFFFFFFu, false);  // no registered factory
    std::int32_t sum = 0;
    // The host message adds into sum, so sum starts at zero. Three of the four controls are of
    // registered types (the root pane, the knob and the label), so the expected total is the sum
    // of those three class sizes; the Probe adds nothing.
    viewMan->sendToHost(GS_GuiObject::kControlBit, GS_Message::kEditorStarted, 0, &sum);
    EXPECT_EQ(sum, static_cast<std::int32_t>(sizeof(GS_View_Pane) + sizeof(GS_View_Knob) + sizeof(GS_View_Label)));
}

TEST_F(ControlBaseTest, ForEachVisitsFromTheGivenSiblingOn)
{
    auto* first = new Probe(viewMan.get(), {});
    auto* second = new Probe(viewMan.get(), {});
    auto* third = new Probe(viewMan.get(), {});
    auto* grandchild = new Probe(viewMan.get(), {});
    viewMan->addControl(first, nullptr);
    viewMan->addControl(second, nullptr);
    viewMan->addControl(third, nullptr);
    second->addChildControl(grandchild, 0xFFFFFFFFu, false);
    std::vector<GS_ViewControl*> seen;
    // The walk starts at second, goes into its child before moving on to third, and never visits
    // first, which comes before the start.
    forEachViewControl(second, [&](GS_ViewControl* c) { seen.push_back(c); });
    EXPECT_EQ(seen, (std::vector<GS_ViewControl*>{second, grandchild, third}));

    std::vector<GS_ViewControl*> probes;
    // Starting from first, the collection covers first, its later siblings and grandchild, which
    // makes four Probes.
    first->collectControlsOfType("Probe", probes);
    EXPECT_EQ(probes.size(), 4u);
}

TEST_F(ControlBaseTest, MessagesReachOnlyTheirConditions)
{
    auto* root = new GS_View_Pane(viewMan.get(), {0, 0, 100, 100});
    viewMan->addControl(root, nullptr);
    auto* probe = new Probe(viewMan.get(), {10, 10, 10, 10});
    root->addChildControl(probe, 0xFFFFFFFFu, false);
    root->setVisible(true, 0xFFFFFFFFu, false);
    root->setEditMode(false);  // redraw requests are counted outside edit mode
    auto* red = new GS_Colour(viewMan.get(), "probe red", 0xff0000ffu);
    viewMan->addColour(red);

    const std::int32_t before = probe->getInvalidateCount();
    // kColourChosen with argument 1 is expected to put red into the probe's colour slot 1, which
    // is the first of the two counted redraws.
    captureLog([&] { viewMan->sendToHost(0, GS_Message::kColourChosen, 1, red); });
    EXPECT_EQ(probe->getColour(1), red);
    captureLog([&] { viewMan->sendToHost(0, GS_Message::kColourChanged, 0, red); });
    EXPECT_EQ(probe->getInvalidateCount(), before + 2);  // set, then the colour-changed redraw

    captureLog([&] { viewMan->setGUIScale(2.0f); });
    EXPECT_EQ(probe->boundsChanges, 1);
}

}  // namespace
