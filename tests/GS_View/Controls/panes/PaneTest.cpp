// Panes: layers and the parameter that keeps them, the GUI Script round trip, collapsing,
// visibility (hide on initialisation, page selection, revealing), the mouse, and the
// records a script may not give.
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestProbe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kAllLayers;
using gs::test::TestProbe;

class PaneTest : public gs::test::PaneFixture<> {
protected:
    void SetUp() override
    {
        // Page and Meter both span 0 to 3, the layer indices the panes below use.
        module = view.addModule("Test");
        page = view.addParameter(module, "Page", "Page", k_int, 0, 3, 0);
        meter = view.addParameter(module, "Meter", "Meter", k_meter, 0, 3, 0);
        // The host page a "#page" layer asks for.
        hostPage = view.addParameter(view.addModule("PCore"), "PAGE", "Page", k_int, 0, 16, 0);
        start();
    }
    // Sends kViewInitialized from the setup root to the host; hide-on-init panes react to it.
    void initialise()
    {
        captureLog([&] { viewMan->getSetupRoot()->sendToHost(GS_GuiObject::kControlBit, GS_Message::kViewInitialized, 0, nullptr); });
    }
    TestProbe* probe(const char* name) { return testProbe(name); }
    bool shown(const char* name) { return find(name)->isVisible(true); }

    std::int32_t module = 0, page = 0, meter = 0, hostPage = 0;
};

// By mask, P0 is on layer 0 only, P1 on layer 1 only and P2 (6) on layers 1 and 2; naming ids 0
// and 2 gives three layers, with id 1 left unnamed.
const std::string kTabs = "CONTROL type='Pane' name='Tabs' bounds='20.00 60.00 300.00 200.00' parent='root' layerMask='ffffffff'\n"
                          "CONTROL type='TestProbe' name='P0' bounds='10.00 10.00 40.00 40.00' parent='Tabs' layerMask='1'\n"
                          "CONTROL type='TestProbe' name='P1' bounds='10.00 10.00 40.00 40.00' parent='Tabs' layerMask='2'\n"
                          "CONTROL type='TestProbe' name='P2' bounds='60.00 10.00 40.00 40.00' parent='Tabs' layerMask='6'\n"
                          "PARAMETER control='Tabs' port='LayerMem' module='Test' parameter='Page'\n"
                          "PROPERTY control='Tabs' name='layer' id='0' value='Osc'\n"
                          "PROPERTY control='Tabs' name='layer' id='2' value='Env'\n";

// The layer a value shows: whole layers as they come, anything else layer 0; every change is
// announced once with message kVisibilityChanged.
TEST_F(PaneTest, TheParameterChoosesTheLayer)
{
    load(kTabs);
    initialise();
    GS_View_Pane* tabs = pane("Tabs");
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(shown("P0"));
    EXPECT_FALSE(shown("P1"));
    // A value set from the engine reaches the pane through the bound Page parameter.
    const float fromEngine = 2;
    captureLog([&] { view.extern_setParameter(page, &fromEngine, 0); });
    EXPECT_EQ(tabs->getCurrentLayer(), 2) << "the engine's value reaches the pane";
    EXPECT_EQ(tabs->getNumLayers(), 3);
    // The unnamed middle layer reads "Layer 2", its index plus one.
    EXPECT_STREQ(tabs->getLayerName(1), "Layer 2");
    EXPECT_STREQ(tabs->getLayerName(2), "Env");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* why;
        float value;
        std::int32_t layer;
        bool p0, p1, p2;
    };
    // 2.7 is cut to 2, not rounded; 7 is past the last index 2 and falls to 0, as do -1, NaN and
    // infinity.
    const Case cases[] = {
        {"layer 2", 2, 2, false, false, true},
        {"layer 1", 1, 1, false, true, true},
        {"a fraction is cut", 2.7f, 2, false, false, true},
        {"beyond the layers", 7, 0, true, false, false},
        {"negative", -1, 0, true, false, false},
        {"not a number", gs::test::kNaN, 0, true, false, false},
        {"infinite", inf, 0, true, false, false},
    };
    // Each case clears P2's messages and expects exactly one kVisibilityChanged carrying the
    // layer, even when the layer is unchanged (the first case after the engine's 2, and -1 after
    // 7).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        probe("P2")->messages.clear();
        captureLog([&] { tabs->setParameterValue(GS_View_Pane::kLayerPort, &c.value); });
        EXPECT_EQ(tabs->getCurrentLayer(), c.layer);
        EXPECT_EQ(shown("P0"), c.p0);
        EXPECT_EQ(shown("P1"), c.p1);
        EXPECT_EQ(shown("P2"), c.p2);
        std::vector<std::int32_t> announced;
        for (const auto& [message, argument] : probe("P2")->messages)
            if (message == GS_Message::kVisibilityChanged) announced.push_back(argument);
        EXPECT_EQ(announced, std::vector<std::int32_t>{c.layer});
    }
}

// A layer chosen in the editor is written to the parameter; a new layer becomes current and
// is written too; at 32 layers no layer is added.
TEST_F(PaneTest, ChosenLayersAreWrittenToTheParameter)
{
    load(kTabs);
    initialise();
    GS_View_Pane* tabs = pane("Tabs");
    // A layer set in the editor writes its index to Page as a float.
    captureLog([&] { tabs->setLayer(1); });
    EXPECT_EQ(view.writtenValues(page), std::vector<float>{1.0f});
    EXPECT_TRUE(shown("P1"));
    EXPECT_TRUE(shown("P2"));
    EXPECT_FALSE(shown("P0"));
    // The added layer is index 3 and becomes current, so 3.0 is written after 1.0.
    captureLog([&] { tabs->addLayer(nullptr); });
    EXPECT_EQ(tabs->getNumLayers(), 4);
    EXPECT_EQ(tabs->getCurrentLayer(), 3);
    EXPECT_EQ(view.writtenValues(page), (std::vector<float>{1.0f, 3.0f}));

    // Adds layers up to kMaxLayers; one more is refused with a log line and the count stays 32.
    for (std::int32_t n = tabs->getNumLayers(); n < GS_View_Pane::kMaxLayers; ++n)
        captureLog([&] { tabs->addLayer(nullptr); });
    EXPECT_EQ(tabs->getNumLayers(), 32);
    const std::string log = captureLog([&] { tabs->addLayer(nullptr); });
    EXPECT_EQ(tabs->getNumLayers(), 32);
    EXPECT_NE(log.find("no layer added"), std::string::npos) << log;
}

// A pane bound to a meter follows it on the tick, rounded, and only when the layer changes;
// a meter is never written.
TEST_F(PaneTest, AMeterIsFollowedOnTheTick)
{
    // Naming id 3 gives four layers; Q's mask 8 puts it on layer 3 only.
    load("CONTROL type='Pane' name='M' bounds='0 0 100 100' parent='root'\n"
         "PROPERTY control='M' name='layer' id='3' value='four'\n"
         "CONTROL type='TestProbe' name='Q' bounds='0 0 10 10' parent='M' layerMask='8'\n"
         "PARAMETER control='M' port='LayerMem' module='Test' parameter='Meter'\n");
    GS_View_Pane* m = pane("M");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->wantsTimer());
    // On the tick 2.6 is rounded to 3, unlike the set value 2.7 that was cut to 2; later 1.2 gives
    // 1.
    view.setValue(meter, 2.6f);
    m->timer();
    EXPECT_EQ(m->getCurrentLayer(), 3);
    EXPECT_TRUE(shown("Q"));
    probe("Q")->messages.clear();
    // Same value, same layer: Q receives nothing.
    m->timer();
    EXPECT_TRUE(probe("Q")->messages.empty()) << "no change, no announcement";
    view.setValue(meter, 1.2f);
    m->timer();
    EXPECT_EQ(m->getCurrentLayer(), 1);
    // setLayer writes nothing to a bound meter.
    captureLog([&] { m->setLayer(2); });
    EXPECT_TRUE(view.writtenValues(meter).empty());
}

// Written records: the layers (layer 1 under its default name), the three property rows
// every pane differs in, the flags that are set; reading them back writes the same.
TEST_F(PaneTest, TheScriptRoundTripIsAFixedPoint)
{
    load(kTabs + "PROPERTY control='Tabs' name='hideOnInit' id='0' value='YES'\n"
                 "PROPERTY control='Tabs' name='movable' id='0' value='YES'\n");
    // The pane's records as written to a GUI Script.
    const std::string first = gs::test::written(pane("Tabs"));
    // BlendMode, Radius 12.00 and isAboveOverlays NO are written though the script never gave
    // them, and layer 1 appears under its default name.
    for (const char* expected :
         {"name='layer' id='0' value='Osc'", "name='layer' id='1' value='Layer 2'", "name='layer' id='2' value='Env'",
          "name='BlendMode' id='0' value='normal'", "name='Radius' id='0' value='12.00'",
          "name='isAboveOverlays' id='0' value='NO'", "name='hideOnInit' id='0' value='YES'",
          "name='movable' id='0' value='YES'"})
        EXPECT_NE(first.find(expected), std::string::npos) << expected << "\n" << first;
    // All layer records are written before the flags.
    EXPECT_LT(first.find("name='layer' id='2'"), first.find("name='hideOnInit'"));
    EXPECT_EQ(first.find("RackMember"), std::string::npos);

    retire();
    // After retire, the written text is loaded again from its first CONTROL record, and writing
    // must give the same text.
    load(first.substr(first.find("CONTROL")) + "\n");
    EXPECT_EQ(gs::test::written(pane("Tabs")), first);
}

// A rounded pane is a pane whose layer 0 shows the shared rounded rectangle, made once.
TEST_F(PaneTest, RoundedPanesShareOneRoundedRectangle)
{
    load("CONTROL type='RoundedPane' name='R1' bounds='0 0 50 50' parent='root'\n"
         "CONTROL type='RoundedPane' name='R2' bounds='60 0 50 50' parent='root'\n");
    GS_View_Pane* r1 = pane("R1");
    ASSERT_NE(r1, nullptr);
    // A RoundedPane is created as a pane of type "Pane".
    EXPECT_STREQ(r1->getTypeName(), "Pane");
    // A single graphic named "defaultRoundRect" serves layer 0 of both panes and is written as
    // that layer's graphics record.
    GS_Graphic* shared = viewMan->findGraphic("defaultRoundRect");
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared->getTypeName(), "rounded rect");
    EXPECT_EQ(r1->getLayerGraphic(0), shared);
    EXPECT_EQ(pane("R2")->getLayerGraphic(0), shared);
    EXPECT_NE(gs::test::written(r1).find("name='graphics' id='0' value='defaultRoundRect'"), std::string::npos);
}

// Outside ids and names: refused or cut, never written outside the 32 layers.
TEST_F(PaneTest, ScriptIdsOutsideTheLayersAreRefused)
{
    load("CONTROL type='Pane' name='S' bounds='0 0 50 50' parent='root'\n");
    GS_View_Pane* s = pane("S");
    struct Case {
        const char* why;
        const char* key;
        std::int32_t id;
        const char* value;
        bool refused;
        std::int32_t layers;
    };
    // Ids 32 and any negative one are refused without adding layers; id 31 is taken, bringing the
    // pane to 32 layers.
    const Case cases[] = {
        {"a layer past the last", "layer", 32, "x", true, 1},
        {"a negative layer", "layer", -1, "x", true, 1},
        {"a graphic past the last", "graphics", 32, "none", true, 1},
        {"a negative graphic", "graphics", -5, "none", true, 1},
        {"the last layer", "layer", 31, "last", false, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string log = captureLog([&] { s->setProperty(c.key, c.id, c.value); });
        EXPECT_EQ(log.find("refused") != std::string::npos, c.refused) << log;
        EXPECT_EQ(s->getNumLayers(), c.layers);
    }
    const std::string longName(40, 'n');
    // A 40-letter name keeps its first 31 letters.
    captureLog([&] { s->setProperty("layer", 5, longName.c_str()); });
    EXPECT_EQ(std::string(s->getLayerName(5)), longName.substr(0, 31));
}

// A collapsible section shrinks its pane once while it shows its "-" layer and draws nothing.
TEST_F(PaneTest, ACollapsiblePaneShrinksItsParentOnce)
{
    // Sect is 100 high at y 200 inside Col's 300, and its layer 1 is named "-".
    load("CONTROL type='Pane' name='Col' bounds='0 0 200 300' parent='root'\n"
         "CONTROL type='CollPane' name='Sect' bounds='0 200 200 100' parent='Col'\n"
         "PROPERTY control='Sect' name='layer' id='0' value='open'\n"
         "PROPERTY control='Sect' name='layer' id='1' value='-'\n");
    GS_View_Pane* sect = pane("Sect");
    ASSERT_NE(sect, nullptr);
    EXPECT_STREQ(sect->getTypeName(), "CollPane");
    EXPECT_TRUE(sect->wantsTimer());
    struct Step {
        std::int32_t layer;
        float height;
        bool collapsed;
    };
    // Showing "-" shrinks Col by Sect's 100 to 200; showing it again leaves 200; back on layer 0
    // Col returns to 300 and stays there.
    const Step steps[] = {{1, 200, true}, {1, 200, true}, {0, 300, false}, {0, 300, false}};
    for (const Step& step : steps) {
        captureLog([&] { sect->setLayer(step.layer); });
        EXPECT_EQ(pane("Col")->getBounds()->height, step.height) << step.layer;
        EXPECT_EQ(sect->isCollapsed(), step.collapsed) << step.layer;
    }
}

// A pane that hides on initialisation hides then, unless a button opened it outside edit
// mode, and stays hidden when its parent's layer sweep reaches it.
TEST_F(PaneTest, HideOnInitPanesStayHidden)
{
    // Pop's mask 3 puts it on Outer's layers 0 and 1, and it hides on initialisation.
    const std::string script = "CONTROL type='Pane' name='Outer' bounds='0 0 200 200' parent='root'\n"
                               "PROPERTY control='Outer' name='layer' id='1' value='two'\n"
                               "CONTROL type='Pane' name='Pop' bounds='10 10 50 50' parent='Outer' layerMask='3'\n"
                               "PROPERTY control='Pop' name='hideOnInit' id='0' value='YES'\n";
    struct Case {
        const char* why;
        bool openedByButton, editMode, shownAfterInit;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"opened by its button", true, false, true},
        {"in edit mode it always hides", true, true, false},
    };
    // Each case reloads so the flags start fresh; a pane opened by its button is also shown before
    // initialisation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        retire();
        load(script);
        GS_View_Pane* pop = pane("Pop");
        pop->setOpenedByButton(c.openedByButton);
        if (c.openedByButton) pop->setVisible(true, kAllLayers, false);
        if (c.editMode) pop->setEditMode(true);
        initialise();
        EXPECT_EQ(pop->isVisible(true), c.shownAfterInit);
    }
    // The Pop of the last case stays hidden once hidden by hand, through Outer's switch to a layer
    // Pop is on and through Outer being shown.
    GS_View_Pane* pop = pane("Pop");
    captureLog([&] { pop->setVisible(false, kAllLayers, false); });
    captureLog([&] { pane("Outer")->setLayer(1); });
    EXPECT_FALSE(pop->isVisible(true));
    captureLog([&] { pane("Outer")->setVisible(true, kAllLayers, false); });
    EXPECT_FALSE(pop->isVisible(true));
}

// Page selection by layer name: panes without a highlight colour switch to the layer (the
// last of several of the name wins); with one they highlight; a hidden pane asks its parent
// to reveal it; no match changes nothing.
TEST_F(PaneTest, SelectPageSwitchesOrHighlights)
{
    // Hi names layers 1 and 2 "Env"; Inner's mask 2 puts it on Outer's layer 1, so it is hidden
    // while Outer shows layer 0.
    load(kTabs + "CONTROL type='Pane' name='Hi' bounds='0 300 100 100' parent='root'\n"
                 "PROPERTY control='Hi' name='layer' id='0' value='Osc'\n"
                 "PROPERTY control='Hi' name='layer' id='1' value='Env'\n"
                 "PROPERTY control='Hi' name='layer' id='2' value='Env'\n"
                 "CONTROL type='Pane' name='Outer' bounds='0 420 100 100' parent='root'\n"
                 "PROPERTY control='Outer' name='layer' id='1' value='B'\n"
                 "CONTROL type='Pane' name='Inner' bounds='0 420 100 100' parent='Outer' layerMask='2'\n"
                 "PROPERTY control='Inner' name='layer' id='1' value='Deep'\n");
    initialise();
    // Giving Hi a kBackHighlight colour changes how it answers selectPage.
    GS_Colour highlight(nullptr, "hl", 0xFF0000FFu);
    pane("Hi")->setColour(&highlight, GS_View_Pane::kBackHighlight);
    // Tabs switches to its "Env" layer 2; Hi is highlighted and is at layer 2, the later of its
    // two "Env" layers.
    captureLog([&] { viewMan->selectPage("Env"); });
    EXPECT_EQ(pane("Tabs")->getCurrentLayer(), 2);
    EXPECT_TRUE(pane("Hi")->isPageHighlighted());
    EXPECT_EQ(pane("Hi")->getCurrentLayer(), 2) << "the last layer of the name wins";
    // An unknown name leaves Tabs where it is but takes Hi's highlight away.
    captureLog([&] { viewMan->selectPage("Nothing"); });
    EXPECT_EQ(pane("Tabs")->getCurrentLayer(), 2);
    EXPECT_FALSE(pane("Hi")->isPageHighlighted()) << "unshown with the old page";

    EXPECT_FALSE(pane("Inner")->isVisible(true));
    // Inner's "Deep" is layer 1; to reveal Inner, Outer switches to its layer 1.
    captureLog([&] { viewMan->selectPage("Deep"); });
    EXPECT_EQ(pane("Inner")->getCurrentLayer(), 1);
    EXPECT_EQ(pane("Outer")->getCurrentLayer(), 1) << "revealed by its parent";
    EXPECT_TRUE(pane("Inner")->isVisible(true));
}

// Revealing a control deep in the tree switches every pane on the way, unless the control the
// user works with would vanish.
TEST_F(PaneTest, RevealingSwitchesLayersOnTheWayUp)
{
    // Deep sits on B's layer 2 and B on A's layer 1, while Held on A's layer 0 becomes the active
    // control.
    load("CONTROL type='Pane' name='A' bounds='0 0 300 300' parent='root'\n"
         "PROPERTY control='A' name='layer' id='1' value='a2'\n"
         "CONTROL type='TestProbe' name='Held' bounds='0 0 10 10' parent='A' layerMask='1'\n"
         "CONTROL type='Pane' name='B' bounds='0 0 300 300' parent='A' layerMask='2'\n"
         "PROPERTY control='B' name='layer' id='2' value='b3'\n"
         "CONTROL type='TestProbe' name='Deep' bounds='0 0 10 10' parent='B' layerMask='4'\n");
    GS_ViewControl* deep = find("Deep");
    captureLog([&] { viewMan->setActiveControl(find("Held")); });
    // B switches to 2 but A stays at 0 because Held would disappear, and the refusal is logged.
    std::string log = captureLog([&] { deep->revealInParent(); });
    EXPECT_EQ(pane("B")->getCurrentLayer(), 2);
    EXPECT_EQ(pane("A")->getCurrentLayer(), 0);
    EXPECT_NE(log.find("Can not switch layer because current control would become invisible"), std::string::npos)
        << log;
    // With no active control A switches to 1 as well, and Deep becomes visible.
    captureLog([&] { viewMan->setActiveControl(nullptr); });
    captureLog([&] { deep->revealInParent(); });
    EXPECT_EQ(pane("A")->getCurrentLayer(), 1);
    EXPECT_TRUE(deep->isVisible(true));
}

// Presses: a movable pane is dragged inside its parent; a rack member's strips move it past
// its nearest visible neighbour and decline the press; a click-through pane is not found
// outside edit mode; a "#page" layer asks the host for its page.
TEST_F(PaneTest, MovablePanesStayInsideTheirParent)
{
    // The expected bounds follow from a start at 150, 150: Box at 100 plus Mov's 50.
    load("CONTROL type='Pane' name='Box' bounds='100 100 400 300' parent='root'\n"
         "CONTROL type='Pane' name='Mov' bounds='50 50 100 100' parent='Box'\n"
         "PROPERTY control='Mov' name='movable' id='0' value='YES'\n");
    GS_View_Pane* mov = pane("Mov");
    vec2 press{160, 160};
    EXPECT_TRUE(mov->mouseDown(&press, 0));
    struct Case {
        vec2 to;
        GS_Rect bounds;
    };
    // Moving by 10.4, 5.6 gives 160.4, 155.6, rounded to 160, 156; far left holds at Box's left
    // edge 100; far right and down hold at 500 - 100 = 400 and 400 - 100 = 300.
    const Case cases[] = {
        {{170.4f, 165.6f}, {160, 156, 100, 100}},
        {{-500, 160}, {100, 150, 100, 100}},
        {{2000, 2000}, {400, 300, 100, 100}},
    };
    for (const Case& c : cases) {
        vec2 to = c.to;
        captureLog([&] { mov->mouseDrag(&to, 0); });
        EXPECT_EQ(*mov->getBounds(), c.bounds) << c.to.x;
    }
    mov->mouseUp(&press, 0);
}

TEST_F(PaneTest, RackMembersMovePastTheirVisibleNeighbours)
{
    // Three strips 50 high; U2 and U0 are rack members, U1 is not.
    const std::string script = "CONTROL type='Pane' name='Rack' bounds='0 0 100 300' parent='root'\n"
                               "CONTROL type='Pane' name='U0' bounds='0 0 100 50' parent='Rack'\n"
                               "CONTROL type='Pane' name='U1' bounds='0 50 100 50' parent='Rack'\n"
                               "CONTROL type='Pane' name='U2' bounds='0 100 100 50' parent='Rack'\n"
                               "PROPERTY control='U2' name='RackMember' id='0' value='YES'\n"
                               "PROPERTY control='U0' name='RackMember' id='0' value='YES'\n";
    // Rack's children in sibling order, each name followed by a space.
    const auto order = [&] {
        std::string names;
        for (GS_ViewControl* c = pane("Rack")->firstChildControl(); c != nullptr; c = c->nextSiblingControl())
            names += std::string(c->getName()) + " ";
        return names;
    };
    struct Case {
        const char* why;
        const char* member;
        float y;
        bool hideU1;
        const char* order;
    };
    // y 103 is 3 into U2's top at 100; y 47 is 3 above U0's bottom at 50; y 3 is U0's top strip
    // with nothing above it; y 125 is in U2's middle.
    const Case cases[] = {
        {"top strip: up past U1", "U2", 103, false, "U0 U2 U1 "},
        {"top strip: past hidden U1 to U0", "U2", 103, true, "U2 U0 U1 "},
        {"bottom strip: down past U1", "U0", 47, false, "U1 U0 U2 "},
        {"top strip of the first: nothing", "U0", 3, false, "U0 U1 U2 "},
        {"middle: forwarded, nothing moves", "U2", 125, false, "U0 U1 U2 "},
    };
    // Each case reloads so order and visibility start fresh, and every press is declined.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        retire();
        load(script);
        if (c.hideU1) pane("U1")->setVisible(false, kAllLayers, false);
        vec2 press{50, c.y};
        EXPECT_FALSE(pane(c.member)->mouseDown(&press, 0));
        EXPECT_EQ(order(), c.order);
    }
}

TEST_F(PaneTest, ClickThroughAndPageLayers)
{
    load("CONTROL type='Pane' name='Glass' bounds='0 0 100 100' parent='root'\n"
         "PROPERTY control='Glass' name='clickThrough' id='0' value='YES'\n"
         "CONTROL type='Pane' name='Paged' bounds='200 0 100 100' parent='root'\n"
         "PROPERTY control='Paged' name='layer' id='0' value='#page3'\n");
    vec2 inside{50, 50};
    GS_View_Pane* glass = pane("Glass");
    // Outside edit mode a hit test passes through Glass.
    EXPECT_EQ(glass->getControlInPoint(&inside, false, nullptr), nullptr);
    glass->setEditMode(true);
    EXPECT_EQ(glass->getControlInPoint(&inside, false, nullptr), glass) << "in edit mode it is found";

    // Pressing Paged, whose layer 0 is "#page3", writes 3 to PCore's PAGE.
    vec2 press{250, 50};
    captureLog([&] { pane("Paged")->mouseDown(&press, 0); });
    EXPECT_EQ(view.writtenValues(hostPage), std::vector<float>{3.0f});
}

}  // namespace
