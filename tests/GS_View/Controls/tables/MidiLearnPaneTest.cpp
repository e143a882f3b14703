// The MIDI learn pane in a headless editor over a fake interface: the learn commands its clicks
// send ("MidiC" receives {parameter, command}), what it lets through to layer selectors, its
// hit testing, the overlay it paints, its revision poll and messages, and the controls it
// forgets when they are destroyed.

#include "GS_View/Controls/knobs_buttons/GS_View_ControlLink.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/knobs_buttons/GS_View_LayerSelector.h"
#include "GS_View/Controls/tables/GS_View_MidiLearnPane.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/Controls/panes/GS_View_Rack.h"
#include "GS_View/GS_Colour.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kAllLayers;
using Command = std::pair<std::int32_t, std::int32_t>;

class MidiLearnPaneTest : public gs::test::ControlFixture<gs::test::FakeView> {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that `view` and `module` exist before the parameters are
        // added to them.
        ControlFixture::SetUp();
        fb = view->addParameter(module, "FB", "Feedback", k_float, 0, 100, 50);
        wet = view->addParameter(module, "Wet", "Wet", k_float, 0, 100, 50);
        page = view->addParameter(module, "Page", "Page", k_int, 0, 3, 0);
        const std::int32_t pcore = view->addModule("PCore");
        // The learn command parameter sits in its own "PCore" module, and commands() recognises
        // the pane's learn commands only by this index.
        midi = view->addParameter(pcore, "MidiC", "MIDI Learn Cmd", k_complex, 0, 8, 0);
    }
    // The learn commands sent since the last call.
    std::vector<Command> commands()
    {
        std::vector<Command> list;
        // Walks the recorded writes in order and skips writes to other parameters and payloads
        // shorter than two 32-bit words.
        for (const auto& [index, bytes] : view->writes) {
            if (index != midi || bytes.size() < 8) continue;
            std::int32_t words[2];
            // The first eight bytes are read as two int32 words: the parameter index, then the
            // command. For example, a click on the background comes back as {-1, 1}.
            std::memcpy(words, bytes.data(), sizeof words);
            list.emplace_back(words[0], words[1]);
        }
        // Clearing the writes makes each call return only what was sent since the previous call.
        // Tests call commands() once to drop earlier commands before the step they check.
        view->writes.clear();
        return list;
    }
    // A learn pane over the editor, shown again once out of edit mode (as a user opens it), with
    // the commands of its making read.
    GS_View_MidiLearnPane* learnPane()
    {
        auto* pane = place<GS_View_MidiLearnPane>("MidiLearnPane", {0, 0, 400, 300});
        // Hiding and then showing the pane outside edit mode runs the same show path a user
        // triggers. That path sends a {-1, 1} and collects the controls below, as the first test
        // checks.
        captureLog([&] {
            pane->setVisible(false, kAllLayers, false);
            pane->setVisible(true, kAllLayers, false);
        });
        // Drops the commands the show just sent, so every test starts with no pending commands.
        commands();
        return pane;
    }
    // One full click, press then release at (x, y), returning what was logged during it.
    std::string down(GS_View_MidiLearnPane* pane, float x, float y)
    {
        vec2 p{x, y};
        return captureLog([&] {
            pane->mouseDown(&p, 0);
            pane->mouseUp(&p, 0);
        });
    }
    // Parameter indices, filled in by SetUp and zero before it runs.
    std::int32_t fb = 0, wet = 0, page = 0, midi = 0;
};

TEST_F(MidiLearnPaneTest, ShowingCancelsLearningHidesOverlaysAndCollectsTheControlsBelow)
{
    auto* overlay = place<GS_View_Pane>("Pane", {300, 250, 50, 40});
    // The name is set after placing. The test shows that a pane named this way is hidden while the
    // learn pane is shown and visible again once the pane is hidden.
    captureLog([&] { overlay->setName("PresetBrowserOVL"); });
    auto* fbKnob = place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
    auto* wetKnob = place<GS_View_Knob>("Knob", {160, 100, 40, 40}, wet);
    GS_View_MidiLearnPane* pane = learnPane();
    ASSERT_NE(pane, nullptr);
    // Hiding first makes the next show a fresh transition, so its command can be read on its own.
    captureLog([&] { pane->setVisible(false, kAllLayers, false); });
    EXPECT_TRUE(overlay->isVisible(true));
    commands();
    captureLog([&] { pane->setVisible(true, kAllLayers, false); });
    // A single show sends exactly one {-1, 1}.
    EXPECT_EQ(commands(), (std::vector<Command>{{-1, 1}}));
    EXPECT_FALSE(overlay->isVisible(true));
    const auto& list = pane->getLearnList();
    EXPECT_NE(std::find(list.begin(), list.end(), fbKnob), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), wetKnob), list.end());
    // The learn list holds the knobs lying under the pane but never the pane itself.
    EXPECT_EQ(std::find(list.begin(), list.end(), pane), list.end());
    captureLog([&] { pane->setVisible(false, kAllLayers, false); });
    EXPECT_TRUE(overlay->isVisible(true));
    // Hiding the pane sends {-1, 1} as well.
    EXPECT_EQ(commands(), (std::vector<Command>{{-1, 1}}));
}

TEST_F(MidiLearnPaneTest, ClicksLearnDoubleClicksUnlearnAndElsewhereCancels)
{
    place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
    place<GS_View_Knob>("Knob", {160, 100, 40, 40}, wet);
    place<GS_ViewControl>("Label", {100, 200, 60, 20});
    GS_View_MidiLearnPane* pane = learnPane();
    commands();
    struct Case {
        const char* what;
        float x, y;
        std::vector<Command> sent;
    };
    // The knobs cover x 100..140 and 160..200 at y 100..140. So (120,120) learns fb with command 1
    // and (180,120) learns wet, while the background point and the plain label each send {-1, 1}
    // instead.
    const Case cases[] = {
        {"FB knob", 120, 120, {{fb, 1}}},
        {"Wet knob", 180, 120, {{wet, 1}}},
        {"background", 350, 20, {{-1, 1}}},
        {"label", 110, 210, {{-1, 1}}},
    };
    for (const Case& c : cases) {
        down(pane, c.x, c.y);
        EXPECT_EQ(commands(), c.sent) << c.what;
    }
    // Double click: the first press learns, the second unlearns and cancels.
    down(pane, 120, 120);
    // This double click follows the plain click just above on the FB knob. The expected list is
    // therefore that click's {fb, 1}, then the double click's {fb, 0} and {-1, 1}.
    vec2 p{120, 120};
    captureLog([&] { pane->mouseDoubleClick(&p, 0); });
    EXPECT_EQ(commands(), (std::vector<Command>{{fb, 1}, {fb, 0}, {-1, 1}}));
    // A double click on something not learnable does nothing.
    vec2 empty{350, 20};
    captureLog([&] { pane->mouseDoubleClick(&empty, 0); });
    EXPECT_TRUE(commands().empty());
}

TEST_F(MidiLearnPaneTest, AControlLinkLearnsEveryParameterOfItsControls)
{
    auto* fbKnob = place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
    auto* wetKnob = place<GS_View_Knob>("Knob", {160, 100, 40, 40}, wet);
    // The link's bounds span both knobs, and its two linked controls are named through the
    // linkedControl1 and linkedControl2 properties.
    place<GS_View_ControlLink>("ControlLink", {100, 100, 100, 40}, -1,
                               {{"linkedControl1", fbKnob->getName()}, {"linkedControl2", wetKnob->getName()}});
    GS_View_MidiLearnPane* pane = learnPane();
    commands();
    // (150,120) lies inside the link but in the gap between the knobs (x 140..160), so the link is
    // the control that gets the click.
    const std::string log = down(pane, 150, 120);
    // The two linked parameters receive different commands, 1 for the first and 3 for the second.
    EXPECT_EQ(commands(), (std::vector<Command>{{fb, 1}, {wet, 3}}));
    EXPECT_NE(log.find("weird control with many learnable params is GS_View_ControlLink..."), std::string::npos);
    vec2 p{150, 120};
    // A double click on the link sends 0 to each linked parameter in turn, then a single {-1, 1}.
    const std::string unlearn = captureLog([&] { pane->mouseDoubleClick(&p, 0); });
    EXPECT_EQ(commands(), (std::vector<Command>{{fb, 0}, {wet, 0}, {-1, 1}}));
    EXPECT_NE(unlearn.find("will unlearn all midi assigns of connected controls"), std::string::npos);
}

TEST_F(MidiLearnPaneTest, LayerSelectorsTakeClicksThroughOnlyWhenMarked)
{
    auto* tabs = place<GS_View_Pane>("Pane", {20, 20, 300, 60});
    captureLog([&] {
        tabs->setName("Tabs");
        tabs->setProperty("layer", 0, "Osc");
        tabs->setProperty("layer", 2, "Env");
    });
    // The selector drives the "Tabs" pane through its clientpane property. Its bounds (x 20..320,
    // y 200..220) contain the click point (270,210).
    auto* sel = place<GS_View_LayerSelector>("LayerSelector", {20, 200, 300, 20}, -1, {{"clientpane", "Tabs"}});
    GS_View_MidiLearnPane* pane = learnPane();
    commands();
    // Not marked: learning is cancelled, the selector keeps its layer.
    down(pane, 270, 210);
    // Without the mark, the click on the selector only cancels and Tabs stays on layer 0.
    EXPECT_EQ(commands(), (std::vector<Command>{{-1, 1}}));
    EXPECT_EQ(tabs->getCurrentLayer(), 0);

    captureLog([&] { sel->setProperty("throughMidiLearn", 0, "yes"); });
    ASSERT_TRUE(sel->isThroughMidiLearn());
    vec2 p{270, 210};
    bool accepted = false;
    // Only the press is sent here, so the captured control can be checked between press and
    // release.
    captureLog([&] { accepted = pane->mouseDown(&p, 0); });
    // The press reached the selector and moved Tabs to layer 2, and no learn command was sent.
    EXPECT_EQ(tabs->getCurrentLayer(), 2);
    EXPECT_TRUE(commands().empty());
    // A press that goes through to a selector starts the kPassThroughRefreshTicks countdown.
    EXPECT_EQ(pane->getRefreshCountdown(), GS_View_MidiLearnPane::kPassThroughRefreshTicks);
    // The selector is held as the captured control only when mouseDown reports the press as
    // accepted.
    EXPECT_EQ(pane->getCapturedControl(), accepted ? sel : nullptr);
    captureLog([&] { pane->mouseUp(&p, 0); });
    // Releasing the button always clears the capture.
    EXPECT_EQ(pane->getCapturedControl(), nullptr);
}

TEST_F(MidiLearnPaneTest, TheWheelScrollsTheRackUnderThePanesCentreWhereverThePointerIs)
{
    auto* rack = place<GS_View_Rack>("Rack", {100, 50, 200, 200});
    ASSERT_NE(rack, nullptr);
    // The units total 230 in height, which exceeds the rack's 200, so the content cannot fit and
    // the rack can scroll.
    const float heights[] = {100, 50, 80};
    captureLog([&] {
        for (std::int32_t i = 0; i < 3; ++i) {
            GS_Rect unitAt{0, 0, 188, heights[i]};
            GS_ViewControl* unit = viewMan->createControl("Pane", &unitAt);
            // Each unit goes on its own layer bit, 1, 2 and 4.
            rack->addChildControl(unit, 1u << i, false);
            unit->setEditMode(false);
            rack->setProperty("layer", i, (std::string("Unit ") + std::to_string(i)).c_str());
        }
        rack->setVisible(true, kAllLayers, true);
        // One hundred ticks let the rack settle its layout before the fit is checked.
        for (int i = 0; i < 100; ++i) rack->timer();
    });
    ASSERT_FALSE(rack->doesContentFit());
    GS_View_MidiLearnPane* pane = learnPane();
    // mouseWheel takes no position. The pane is 400x300, so its centre (200,150) falls inside the
    // rack at x 100..300, y 50..250.
    const std::string log = captureLog([&] { pane->mouseWheel(-1, 0); });
    EXPECT_NE(log.find("GS_View_MidiLearnPane::mouseWheel( int amount, UInt32 inModifiers )"), std::string::npos);
    // One step of -1 leaves the rack at offset -30.
    EXPECT_EQ(rack->getScrollOffset(), -30);
    EXPECT_EQ(pane->getRefreshCountdown(), GS_View_MidiLearnPane::kPassThroughRefreshTicks);

    // Without a rack under the centre nothing scrolls.
    captureLog([&] { rack->setVisible(false, kAllLayers, true); });
    // With the rack hidden, nothing lies under the centre, so the offset stays at -30.
    captureLog([&] { pane->mouseWheel(3, 0); });
    EXPECT_EQ(rack->getScrollOffset(), -30);
}

TEST_F(MidiLearnPaneTest, HitTestsPassThroughThePaneOutsideEditMode)
{
    auto* knob = place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
    GS_View_MidiLearnPane* pane = learnPane();
    GS_ViewControl* root = viewMan->getRootControl();
    vec2 p{120, 120};
    GS_ViewControl* plain = nullptr;
    GS_ViewControl* learning = nullptr;
    captureLog([&] {
        // Outside edit mode and before learning starts, the hit test stops at the pane.
        plain = root->getControlInPoint(&p, false, nullptr);
        // Once learning is active, the pane lets the hit test through to the knob below it.
        pane->setLearnActive(true);
        learning = root->getControlInPoint(&p, false, nullptr);
    });
    EXPECT_EQ(plain, pane);
    EXPECT_EQ(learning, knob);
    // In edit mode the pane stays selectable.
    captureLog([&] {
        // In edit mode the pane is hit again, even while learning is active.
        pane->setEditMode(true);
        learning = root->getControlInPoint(&p, false, nullptr);
        pane->setLearnActive(false);
    });
    EXPECT_EQ(learning, pane);
}

TEST_F(MidiLearnPaneTest, TheOverlayCoversTheEditorAndClickThroughSelectorsShowThrough)
{
    auto* sel = place<GS_View_LayerSelector>("LayerSelector", {100, 100, 100, 40}, -1, {{"throughMidiLearn", "yes"}});
    ASSERT_NE(sel, nullptr);
    GS_View_MidiLearnPane* pane = learnPane();
    // The colour is registered with the view manager before it is used as the pane's background.
    auto* blue = new GS_Colour(viewMan.get(), "LearnBlue", 0x0000FFFFu);
    captureLog([&] {
        viewMan->addColour(blue);
        pane->setColour(blue, GS_View_Pane::kBackground);
    });
    struct Case {
        const char* alpha;
        int insideAlpha;  // the overlay's alpha in the middle of the selector
    };
    // clickThroughAlpha scales the overlay's alpha over click-through selectors. For example,
    // "0.5" gives 0.5 × 255 = 127.5, which is expected as 127 within a tolerance of 2.
    const Case cases[] = {{"1", 255}, {"0", 0}, {"0.5", 127}};
    for (const Case& c : cases) {
        captureLog([&] { pane->setProperty("clickThroughAlpha", 0, c.alpha); });
        // A fresh context per case keeps an earlier draw from showing through.
        auto context = gs::test::makeContext(400, 300);
        captureLog([&] { pane->draw(context.get()); });
        ASSERT_NE(pane->getOverlayContext(), nullptr);
        // (20,20) lies far from the selector, so the overlay there keeps full blue and full alpha
        // whatever clickThroughAlpha is.
        const gs::test::Pixel far = gs::test::probe(*context, 20, 20);
        EXPECT_EQ(far[2], 255) << c.alpha;
        EXPECT_EQ(far[3], 255) << c.alpha;
        EXPECT_NEAR(gs::test::probe(*context, 150, 120)[3], c.insideAlpha, 2) << c.alpha;
    }
}

TEST_F(MidiLearnPaneTest, TheFirstRevisionPollComesAfterOneToTwentyFiveTicks)
{
    for (std::uint32_t seed : {1u, 7u, 12345u, 0xDEADBEEFu, 424242u}) {
        GS_View_MidiLearnPane::seedPollCounter(seed);
        // Reads the start value that the next pane will take from the seeded counter.
        const std::int32_t start = GS_View_MidiLearnPane::peekPollCounterStart();
        ASSERT_GE(start, 0);
        ASSERT_LT(start, 50);
        auto* pane = learnPane();
        ASSERT_EQ(pane->getPollCounter(), start);
        // For example, a start of 30 gives 25 − 5 = 20 ticks, 0 gives 25 and 24 gives 1, so the
        // first poll always lands within 1..25 ticks.
        const std::int32_t expected = 25 - start % 25;
        std::int32_t ticks = 0;
        captureLog([&] {
            // The loop ends at the first revision read, or after 60 ticks as a guard against a
            // pane that never polls.
            while (pane->getLastSeenRevision() == -1 && ticks < 60) {
                pane->timer();
                ++ticks;
            }
        });
        EXPECT_EQ(ticks, expected) << "seed " << seed;
        EXPECT_GE(ticks, 1);
        EXPECT_LE(ticks, 25);
        // The poll reads the assignment map's write counter.
        EXPECT_EQ(pane->getLastSeenRevision(), MidiAssignMap::writeCounter());
        // stop() is called before the next seed places a new pane.
        stop();
    }
}

TEST_F(MidiLearnPaneTest, RevisionMessagesReloadCancelAndRefreshTheLearnList)
{
    GS_View_MidiLearnPane* pane = learnPane();
    commands();
    // Text that is not a number is logged as a format error and starts no countdown.
    std::string log = captureLog([&] { pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "abc"); });
    EXPECT_NE(log.find("format error.. will not do anything"), std::string::npos);
    EXPECT_EQ(pane->getRefreshCountdown(), 0);
    // A new revision number is stored, starts the kRevisionRefreshTicks countdown and sends one
    // {-1, 1}.
    captureLog([&] { pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "77"); });
    EXPECT_EQ(pane->getLastSeenRevision(), 77);
    EXPECT_EQ(pane->getRefreshCountdown(), GS_View_MidiLearnPane::kRevisionRefreshTicks);
    EXPECT_EQ(commands(), (std::vector<Command>{{-1, 1}}));
    captureLog([&] { pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "77"); });
    // A repeated revision sends nothing.
    EXPECT_TRUE(commands().empty()) << "the same revision again cancels nothing";
    // The countdown runs down on the ticks.
    captureLog([&] {
        for (int i = 0; i < 5; ++i) pane->timer();
    });
    EXPECT_EQ(pane->getRefreshCountdown(), 0);
    // The engine's numbered message sets it too.
    log = captureLog([&] { pane->receiveMessage(nullptr, GS_Message::kPreferencesChanged, 0, nullptr); });
    EXPECT_EQ(pane->getRefreshCountdown(), GS_View_MidiLearnPane::kRevisionRefreshTicks);
    EXPECT_NE(log.find("GS_View_MidiLearnPane::receiveMessage GS_Message_MidiAssignChanged will redraw"), std::string::npos);
}

TEST_F(MidiLearnPaneTest, ANewPaneWritesItsClickThroughAlpha)
{
    GS_View_MidiLearnPane* pane = learnPane();
    EXPECT_FLOAT_EQ(pane->getClickThroughAlpha(), 0.5f);
    EXPECT_EQ(pane->getZLayer(), GS_View_MidiLearnPane::kZLayer);
    // The pane's written properties already include clickThroughAlpha at its default of 0.5.
    EXPECT_NE(gs::test::written(pane).find("name='clickThroughAlpha' id='0' value='0.5"), std::string::npos);
}

TEST_F(MidiLearnPaneTest, ADestroyedControlLeavesTheLearnList)
{
    auto* knob = place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
    GS_View_MidiLearnPane* pane = learnPane();
    ASSERT_EQ(std::count(pane->getLearnList().begin(), pane->getLearnList().end(), knob), 1);
    captureLog([&] {
        // Detaching and deleting the knob removes it from the pane's learn list.
        knob->detach();
        delete knob;
    });
    EXPECT_EQ(std::count(pane->getLearnList().begin(), pane->getLearnList().end(), knob), 0);
    auto context = gs::test::makeContext(400, 300);
    // Drawing and ticking after the deletion exercise the learn list without the knob.
    captureLog([&] {
        pane->draw(context.get());
        pane->timer();
    });
}

TEST_F(MidiLearnPaneTest, RepaintsWithoutAllocating)
{
    place<GS_View_Knob>("Knob", {100, 100, 40, 40}, fb);
    place<GS_View_LayerSelector>("LayerSelector", {100, 200, 100, 40}, -1, {{"throughMidiLearn", "yes"}});
    GS_View_MidiLearnPane* pane = learnPane();
    auto* blue = new GS_Colour(viewMan.get(), "LearnBlue", 0x0000FFFFu);
    captureLog([&] {
        viewMan->addColour(blue);
        pane->setColour(blue, GS_View_Pane::kBackground);
    });
    auto context = gs::test::makeContext(400, 300);
    // The first draw runs uncounted, so any setup the first paint does stays outside the count.
    captureLog([&] { pane->draw(context.get()); });
    // Only the second draw happens while allocations are counted, and it must make none.
    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    pane->draw(context.get());
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load(), 0);
}

}  // namespace
