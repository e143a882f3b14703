// Racks: the glide of the layout step, scrolling by wheel and drag, unit states by message kModSourceUsage
// (by hand and from the editor interface's modulator activity), page selection, the scroll
// handle, the GUI Script and the refusals of unit ids.

#include "GS_View/Controls/panes/GS_View_Rack.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::kAllLayers;
using gs::test::TestProbe;

constexpr std::uint32_t kRackRightPress = 2;

float rackUsageBits(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const std::string kRack =
    "CONTROL type='Rack' name='Rack' bounds='600.00 60.00 200.00 200.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='TestProbe' name='Osc' bounds='0.00 0.00 188.00 100.00' parent='Rack' layerMask='1'\n"
    "CONTROL type='TestProbe' name='Filter' bounds='0.00 0.00 188.00 50.00' parent='Rack' layerMask='2'\n"
    "CONTROL type='TestProbe' name='Env' bounds='0.00 0.00 188.00 80.00' parent='Rack' layerMask='4'\n"
    "PROPERTY control='Rack' name='layer' id='0' value='Osc'\n"
    "PROPERTY control='Rack' name='layer' id='1' value='Filter'\n"
    "PROPERTY control='Rack' name='layer' id='2' value='Env'\n";

class RackTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        // The modulator activity that reaches controls as message kModSourceUsage: row 2 ("Filter") off.
        const std::int32_t core = view.addModule("PCore");
        view.addParameter(core, "Vol", "Volume", 1, 0, 1, 0);  // parameter 0 names no usage mask
        usage = view.addParameter(core, "ModU1", "Usage 1", 1, 0, 1, rackUsageBits(0x8FFFFFFFu));
        view.setModulators({"none", "Osc", "Filter", "Env"});
        start();
    }
    GS_View_Rack* rack(const std::string& extra = "")
    {
        load(kRack + extra);
        GS_View_Rack* r = find<GS_View_Rack>("Rack");
        settle();
        return r;
    }
    // One tick of the rack; answers whether a unit moved.
    bool tick()
    {
        const std::vector<float> before = tops();
        const std::vector<float> lefts = xs();
        captureLog([&] { find<GS_View_Rack>("Rack")->timer(); });
        return tops() != before || xs() != lefts;
    }
    void settle()
    {
        for (int i = 0; i < 100 && tick(); ++i) {
        }
    }
    std::vector<float> tops()
    {
        std::vector<float> t;
        for (const char* n : {"Osc", "Filter", "Env"}) t.push_back(find(n)->getBounds()->y);
        return t;
    }
    std::vector<float> xs()
    {
        std::vector<float> t;
        for (const char* n : {"Osc", "Filter", "Env"}) t.push_back(find(n)->getBounds()->x);
        return t;
    }
    void send35(std::int32_t type, const char* unit)
    {
        char name[32] = {};
        std::strncpy(name, unit, sizeof name - 1);
        captureLog([&] { viewMan->getRootControl()->sendToHost(GS_GuiObject::kControlBit, GS_Message::kModSourceUsage, type, name); });
    }
    std::int32_t usage = 0;
};

// A stack taller than the rack sits at its left edge; the wheel scrolls by 30 within the stack.
TEST_F(RackTest, TheStackSettlesAndTheWheelScrolls)
{
    GS_View_Rack* r = rack();
    EXPECT_EQ(tops(), (std::vector<float>{60, 160, 210}));
    EXPECT_EQ(xs(), (std::vector<float>{600, 600, 600}));
    EXPECT_EQ(r->getContentHeight(), 230);
    EXPECT_FLOAT_EQ(r->getScrollSpeed(), 0.35f);
    EXPECT_FALSE(r->doesContentFit());

    captureLog([&] { r->mouseWheel(-1, 0); });
    EXPECT_EQ(r->getScrollOffset(), -30);
    EXPECT_TRUE(tick());
    EXPECT_EQ(tops(), (std::vector<float>{30, 130, 180}));
    captureLog([&] { r->mouseWheel(-1, 0); });
    EXPECT_EQ(r->getScrollOffset(), -30) << "the stack ends at the rack's bottom";
    captureLog([&] { r->mouseWheel(3, 0); });
    EXPECT_EQ(r->getScrollOffset(), 0);
}

// The handle: (right - 10.5, top + 1.5 - h / content x offset, 10, (h - 3) x h / content).
TEST_F(RackTest, TheScrollHandleFollowsTheStack)
{
    GS_View_Rack* r = rack();
    auto* bar = new GS_Colour(viewMan.get(), "RackBar", 0xFF0000FFu);
    viewMan->addColour(bar);
    r->setColour(bar, GS_View_Rack::kScrollBar);
    auto context = gs::test::makeContext(1200, 600);
    gs::test::fillAll(*context, {0, 0, 0, 255});
    r->draw(context.get());
    r->postDraw(context.get());
    // The handle covers x 789.5..799.5 and y 61.5..232.8.
    EXPECT_PIXEL(*context, 792, 100, 255, 0, 0, 255);
    EXPECT_PIXEL(*context, 792, 231, 255, 0, 0, 255);
    EXPECT_PIXEL(*context, 792, 234, 0, 0, 0, 255);
    EXPECT_PIXEL(*context, 788, 100, 0, 0, 0, 255);
    EXPECT_PIXEL(*context, 801, 100, 0, 0, 0, 255);
}

// Switching a unit off glides the units below it up by the Part's own steps, from a hand-sent
// message kModSourceUsage and from the modulator activity alike.
TEST_F(RackTest, AUnitSwitchedOffLeavesNoGap)
{
    struct Case {
        const char* why;
        bool fromModulation;
    };
    for (const Case& c : {Case{"by hand", false}, Case{"from the modulator activity", true}}) {
        SCOPED_TRACE(c.why);
        retire();
        GS_View_Rack* r = rack();
        ASSERT_EQ(tops(), (std::vector<float>{60, 160, 210}));
        if (c.fromModulation) {
            view.setValue(usage, rackUsageBits(0x8FFFFFFDu));
            captureLog([&] { view.updateModulationDisplay(false); });
        } else {
            send35(0, "Filter");
        }
        EXPECT_EQ(r->getShownUnits() & 2u, 0u);
        EXPECT_FLOAT_EQ(r->getScrollSpeed(), 0.75f);
        const float envTop[] = {173, 164, 160};
        for (int step = 0; step < 3; ++step) {
            EXPECT_TRUE(tick());
            EXPECT_EQ(find("Env")->getBounds()->y, envTop[step]) << "tick " << step;
            EXPECT_FALSE(find("Filter")->isVisible(false));
            EXPECT_EQ(xs()[0], 606) << "the stack fits: a 6-pixel margin from the first tick on";
        }
        EXPECT_TRUE(r->doesContentFit());
        EXPECT_FALSE(tick());
        EXPECT_FLOAT_EQ(r->getScrollSpeed(), 0.35f);
        EXPECT_EQ(r->getContentHeight(), 180);
        if (c.fromModulation) view.setValue(usage, rackUsageBits(0x8FFFFFFFu));
    }
}

// Selecting a unit: message kSelectPage pairs, modes and the names that select nothing.
TEST_F(RackTest, SelectingAUnitBringsItIntoView)
{
    GS_View_Rack* r = rack("CONTROL type='TestProbe' name='Ear' bounds='0 0 10 10' parent='root' layerMask='ffffffff'\n");
    TestProbe* ear = testProbe("Ear");
    auto heard = [&] {
        std::vector<std::string> out;
        for (const auto& m : ear->messages)
            if (m.first == GS_Message::kSelectPage) out.push_back(std::to_string(m.second));
        return out;
    };
    vec2 at{700, 100};
    viewMan->pick = "selected on top";
    captureLog([&] { r->mouseDown(&at, kRackRightPress); });
    EXPECT_EQ(r->getScrollMode(), GS_View_Rack::kSelectedOnTop);

    captureLog([&] { r->setUnitState("Env", 2); });
    EXPECT_EQ(heard(), std::vector<std::string>{"1"});
    EXPECT_EQ(r->firstChildControl(), find("Env"));
    EXPECT_STREQ(r->getSelectedUnit(), "Env");
    captureLog([&] { r->setUnitState("Osc", 2); });
    EXPECT_EQ(heard(), (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_EQ(r->firstChildControl(), find("Osc"));
    captureLog([&] { r->setUnitState("Osc", 2); });
    EXPECT_EQ(heard().size(), 3u) << "the unit already selected sends nothing";
    captureLog([&] { r->setUnitState("Nowhere", 2); });
    EXPECT_STREQ(r->getSelectedUnit(), "Osc");

    // Auto scroll centres a unit below the view; one wholly inside does not move the stack.
    viewMan->pick = "auto scroll";
    captureLog([&] { r->mouseDown(&at, kRackRightPress); });
    EXPECT_EQ(r->getScrollMode(), GS_View_Rack::kAutoScroll);
    settle();
    const float offset = r->getScrollOffset();
    char osc[] = "Osc";
    captureLog([&] { viewMan->getRootControl()->sendToHost(GS_GuiObject::kControlBit, GS_Message::kSelectPage, 1, osc); });
    EXPECT_EQ(r->getScrollOffset(), offset);
    const GS_Rect* last = r->firstChildControl()->getBounds();
    for (GS_ViewControl* c = r->firstChildControl(); c != nullptr; c = c->nextSiblingControl()) last = c->getBounds();
    ASSERT_GT(last->y + last->height, 260.0f) << "the last unit reaches below the rack";
    char lastName[32] = {};
    for (GS_ViewControl* c = r->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
        std::strncpy(lastName, c->getName(), 31);
    captureLog([&] { viewMan->getRootControl()->sendToHost(GS_GuiObject::kControlBit, GS_Message::kSelectPage, 1, lastName); });
    EXPECT_EQ(r->getScrollOffset(), -30) << "centred as far as the stack allows";
}

// A drag in the right strip scrolls by content/h per pixel; elsewhere the press is not taken.
TEST_F(RackTest, DraggingTheStripScrolls)
{
    GS_View_Rack* r = rack();
    vec2 outside{700, 100};
    EXPECT_FALSE(r->mouseDown(&outside, 0));
    vec2 press{795, 100};
    ASSERT_TRUE(r->mouseDown(&press, 0));
    vec2 drag{795, 110};
    captureLog([&] { r->mouseDrag(&drag, 0); });
    EXPECT_EQ(r->getScrollOffset(), -11) << "10 x 230 / 200 = 11.5, cut toward zero";
    vec2 far{795, 400};
    captureLog([&] { r->mouseDrag(&far, 0); });
    EXPECT_EQ(r->getScrollOffset(), -30);
}

// The GUI Script: unit names, ids beyond the units in use, flags written only when set, and the
// refusal of ids outside 0..31.
TEST_F(RackTest, ScriptRecordsRoundTripAndBadIdsAreRefused)
{
    GS_View_Rack* r = rack();
    const std::string logged = captureLog([&] {
        r->setProperty("layer", 5, "Six");
        r->setProperty("layer", 32, "Far");
        r->setProperty("layer", -1, "Neg");
        r->setProperty("allowSwapping", 0, "NO");
        r->setProperty("hideOnInit", 0, "on");
    });
    EXPECT_TRUE(contains(logged, "Rack: layer id 32 refused"));
    EXPECT_TRUE(contains(logged, "Rack: layer id -1 refused"));
    EXPECT_EQ(r->getNumLayers(), 6);
    const std::string out = gs::test::written(r);
    for (const char* line :
         {"name='layer' id='0' value='Osc'", "name='layer' id='3' value='RackUnit 4'",
          "name='layer' id='4' value='RackUnit 5'", "name='layer' id='5' value='Six'",
          "\nPROPERTY control='Rack' name='allowSwapping' id='0' value='NO'"})
        EXPECT_TRUE(contains(out, line)) << line;
    EXPECT_FALSE(contains(out, "hideOnInit")) << "only yes sets it";
    EXPECT_FALSE(contains(out, "id='6'"));
}

// New units on request, and the 33rd refused with the child kept in the current unit.
TEST_F(RackTest, NewUnitsStopAtThirtyTwo)
{
    GS_View_Rack* r = rack();
    GS_Rect b{0, 0, 10, 10};
    for (std::int32_t i = r->getNumLayers(); i < GS_View_Rack::kMaxUnits; ++i) {
        GS_ViewControl* unit = viewMan->createControl("TestProbe", &b);
        captureLog([&] { r->addChildControl(unit, kAllLayers, true); });
        EXPECT_EQ(unit->getLayerMask(), 1u << static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(r->getNumLayers(), 32);
    GS_ViewControl* extra = viewMan->createControl("TestProbe", &b);
    const std::string logged = captureLog([&] { r->addChildControl(extra, kAllLayers, true); });
    EXPECT_TRUE(contains(logged, "no unit left for"));
    EXPECT_EQ(extra->getLayerMask(), 1u << 31);
    EXPECT_EQ(r->getNumLayers(), 32);
}

// Embedding: a control joins the current unit; the rack itself and a control holding the rack
// are refused.
TEST_F(RackTest, EmbeddingTakesControlsIntoTheCurrentUnit)
{
    GS_View_Rack* r = rack("CONTROL type='TestProbe' name='Loose' bounds='0 0 10 10' parent='root' layerMask='ffffffff'\n");
    GS_ViewControl* loose = find("Loose");
    captureLog([&] {
        r->setLayer(1);
        r->receiveMessage(loose, GS_Message::kEmbedToLayerReply, 2, nullptr);
    });
    EXPECT_EQ(loose->parent, static_cast<GS_Tree*>(r));
    EXPECT_EQ(loose->getLayerMask(), 2u);
    GS_ViewControl* holder = viewMan->getSetupRoot();
    const std::string logged = captureLog([&] {
        r->receiveMessage(r, GS_Message::kEmbedToLayerReply, 1, nullptr);
        r->receiveMessage(holder, GS_Message::kEmbedToLayerReply, 1, nullptr);
    });
    EXPECT_TRUE(contains(logged, "holds the rack and cannot join it"));
    EXPECT_NE(holder->parent, static_cast<GS_Tree*>(r));
}

// A rack without height or units lays out nothing and scrolls nothing.
TEST_F(RackTest, EmptyAndFlatRacksStayStill)
{
    load("CONTROL type='Rack' name='Rack' bounds='10 10 100 0' parent='root' layerMask='ffffffff'\n");
    GS_View_Rack* r = find<GS_View_Rack>("Rack");
    captureLog([&] {
        r->timer();
        r->mouseWheel(-1, 0);
    });
    vec2 at{105, 10};
    captureLog([&] {
        r->mouseDown(&at, 0);
        r->mouseDrag(&at, 0);
    });
    EXPECT_EQ(r->getContentHeight(), 0);
    EXPECT_EQ(r->getScrollOffset(), 0);
}

}  // namespace
