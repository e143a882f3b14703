// Layer selectors and the layer selection record: client slots, cells, clicks, the wheel, the
// bound parameter, the default view in the GUI preferences, menus and the GUI Script.

#include "GS_View/Controls/common/GS_LayerSelectionExtension.h"
#include "GS_View/Controls/knobs_buttons/GS_View_LayerSelector.h"
#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::kAllLayers;

constexpr std::uint32_t kSelectorRightPress = 2;

const std::string kTabs =
    "CONTROL type='Pane' name='Tabs' bounds='20.00 60.00 300.00 200.00' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='Tabs' name='layer' id='0' value='Osc'\n"
    "PROPERTY control='Tabs' name='layer' id='2' value='Env'\n"
    "CONTROL type='Pane' name='Tabs2' bounds='400.00 60.00 300.00 200.00' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='Tabs2' name='layer' id='2' value='Third'\n"
    "CONTROL type='LayerSelector' name='Sel' bounds='20.00 270.00 300.00 20.00' parent='root' layerMask='ffffffff'\n";

class LayerSelectorTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        module = view.addModule("Test");
        page = view.addParameter(module, "Page", "Page", k_int, 0, 3, 0);
        view.names[page] = {"Osc", "Filter", "Mod", "Amp"};
        pageUnset = view.addParameter(module, "PageU", "PageU", k_int, -1, 2, -1);
        view.record(pageUnset).defaultValue = -1;
        pageFromTwo = view.addParameter(module, "PageTwo", "PageTwo", k_int, 2, 4, 2);
        start();
        border = new GS_Colour(viewMan.get(), "SelBorder", 0x000000FFu);
        viewMan->addColour(border);
        text = new GS_Colour(viewMan.get(), "SelText", 0xFFFFFFFFu);
        viewMan->addColour(text);
    }
    // Loads the tabs and the selector with `extra` script lines.
    GS_View_LayerSelector* selector(const std::string& extra = "")
    {
        load(kTabs + extra);
        auto* sel = find<GS_View_LayerSelector>("Sel");
        sel->setColour(border, GS_View_LayerSelector::kBorder);
        sel->setColour(text, GS_View_LayerSelector::kText);
        return sel;
    }
    void bind(GS_View_LayerSelector* sel, std::int32_t parameter)
    {
        captureLog([&] { sel->connectParameterPort(0, view.getParamInfo(parameter, false)); });
    }
    // The texts the selector draws, left to right.
    std::vector<std::string> cellTexts(GS_View_LayerSelector* sel)
    {
        auto context = std::make_unique<gs::test::RecordingContext>();
        context->setSize(1200, 600);
        sel->draw(context.get());
        std::vector<std::string> texts;
        for (const auto& t : context->texts) texts.push_back(t.text);
        return texts;
    }
    // A press at the centre of cell `cell` of `cells` along a 300-wide strip at x = 20.
    void clickCell(GS_View_LayerSelector* sel, std::int32_t cell, std::int32_t cells, std::uint32_t modifiers = 0)
    {
        vec2 at{21 + 298.0f * (static_cast<float>(cell) + 0.5f) / static_cast<float>(cells), 280};
        captureLog([&] { sel->mouseDown(&at, modifiers); });
    }
    void initialise(std::int32_t openings)
    {
        captureLog([&] { viewMan->getSetupRoot()->sendToHost(GS_GuiObject::kControlBit, GS_Message::kViewInitialized, 0, &openings); });
    }

    std::int32_t module = 0, page = 0, pageUnset = 0, pageFromTwo = 0;
    GS_Colour* border = nullptr;
    GS_Colour* text = nullptr;
};

// The record's slot rule: direct stores beside an occupied slot 0, otherwise the toggle rule;
// the layer count is the smallest client's, less one.
TEST_F(LayerSelectorTest, TheRecordsSlotRuleAndLayerCount)
{
    load(kTabs);
    GS_Rect r{0, 0, 10, 10};
    std::vector<GS_View_Pane*> panes;
    for (std::int32_t layers : {5, 3, 8}) {
        auto* p = dynamic_cast<GS_View_Pane*>(viewMan->createControl("Pane", &r));
        captureLog([&] {
            viewMan->getSetupRoot()->addChildControl(p, kAllLayers, false);
            for (std::int32_t i = 1; i < layers; ++i) p->addLayer(("L" + std::to_string(i)).c_str());
            p->setLayer(0);
        });
        panes.push_back(p);
    }
    LayerSelectionExtension record;
    struct Step {
        const char* why;
        GS_View_Pane* pane;
        std::int32_t id;
        bool answer;
        std::vector<std::int32_t> slots;  // which of `panes` sits in slots 0..2 (-1 none)
        std::int32_t maxLayer;
    };
    const Step steps[] = {
        {"id 2 on an empty table lands in slot 0", panes[0], 2, true, {0, -1, -1}, 4},
        {"id 2 beside slot 0 is stored as given, not counted", panes[1], 2, false, {0, -1, 1}, 4},
        {"id -1 adds to the first empty slot", panes[2], -1, true, {0, 2, 1}, 2},
        {"id -1 on a client takes it out", panes[2], -1, true, {0, -1, 1}, 2},
        {"id 0 on a client takes it out as well", panes[0], 0, true, {-1, -1, 1}, 2},
        {"a null pane clears every slot", nullptr, 0, true, {-1, -1, -1}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        EXPECT_EQ(record.setClientPane(s.pane, s.id), s.answer);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(record.clientPanes[k], s.slots[k] < 0 ? nullptr : panes[static_cast<std::size_t>(s.slots[k])]);
        EXPECT_EQ(record.maxLayer, s.maxLayer);
    }
    // A full table refuses a ninth pane.
    for (std::int32_t k = 0; k < LayerSelectionExtension::kMaxClients; ++k) record.clientPanes[k] = panes[0];
    EXPECT_FALSE(record.setClientPane(panes[1], -1));

    // Layer 4 reaches the panes that have it; the 3-layer pane keeps its own and says so.
    LayerSelectionExtension three;
    for (GS_View_Pane* p : panes) three.setClientPane(p, -1);
    EXPECT_EQ(three.maxLayer, 2);
    three.layer = 4;
    const std::string logged = captureLog([&] { three.applySelectedLayer(); });
    EXPECT_TRUE(contains(logged, "LayerSelectionExtension layer > numLayers,... check your code!"));
    EXPECT_EQ(panes[0]->getCurrentLayer(), 4);
    EXPECT_EQ(panes[1]->getCurrentLayer(), 0);
    EXPECT_EQ(panes[2]->getCurrentLayer(), 4);
    // Taking the 3-layer pane away raises the count; a layer beyond the count is lowered and shown.
    three.layer = 7;
    captureLog([&] { three.updateNumLayers(); });
    EXPECT_EQ(three.layer, 2);
    EXPECT_EQ(panes[0]->getCurrentLayer(), 2);
}

// A pane destroyed without announcing itself (no message kControlGone, as when a tree goes whole) leaves
// no pointer behind in the selector.
TEST_F(LayerSelectorTest, ADestroyedClientIsLetGo)
{
    GS_View_LayerSelector* sel = selector("PROPERTY control='Sel' name='clientpane' id='0' value='Tabs'\n");
    ASSERT_EQ(sel->getClientPane(0), pane("Tabs"));
    captureLog([&] {
        GS_View_Pane* tabs = pane("Tabs");
        tabs->detach();  // a tree node deletes its later siblings with it
        delete tabs;
    });
    EXPECT_EQ(sel->getClientPane(0), nullptr);
    EXPECT_TRUE(cellTexts(sel).empty());
    vec2 at{100, 280};
    captureLog([&] { sel->mouseDown(&at, 0); });
}

// With skip selected, the cells of the layers not shown; a click shows its layer on every client.
TEST_F(LayerSelectorTest, CellsAndClicksFollowTheFirstClient)
{
    GS_View_LayerSelector* sel = selector("PROPERTY control='Sel' name='clientpane' id='0' value='Tabs'\n"
                                          "PROPERTY control='Sel' name='skipselected' id='1' value='yes'\n");
    GS_View_Pane* tabs = pane("Tabs");
    GS_View_Pane* tabs2 = pane("Tabs2");
    EXPECT_EQ(cellTexts(sel), (std::vector<std::string>{"Layer 2", "Env"}));
    clickCell(sel, 1, 2);
    EXPECT_EQ(tabs->getCurrentLayer(), 2);
    EXPECT_EQ(cellTexts(sel), (std::vector<std::string>{"Osc", "Layer 2"}));

    captureLog([&] { sel->setProperty("clientpane", 1, "Tabs2"); });
    EXPECT_EQ(sel->getClientPane(1), tabs2);
    clickCell(sel, 0, 2);
    EXPECT_EQ(tabs->getCurrentLayer(), 0);
    EXPECT_EQ(tabs2->getCurrentLayer(), 0) << "one click switches both";
    clickCell(sel, 1, 2);
    EXPECT_EQ(tabs->getCurrentLayer(), 2);
    EXPECT_EQ(tabs2->getCurrentLayer(), 2);
}

// The edge cases of cells and clicks, one row each.
TEST_F(LayerSelectorTest, CellEdgeCases)
{
    struct Case {
        const char* why;
        std::int32_t layers;     // of the first client
        std::int32_t shown;      // its current layer
        bool skip;
        std::int32_t clickCell;  // of the cells drawn
        std::size_t cells;
        std::int32_t after;      // the layer shown after the click
    };
    const Case cases[] = {
        {"four layers showing 1, skip: cells 0, 2, 3; the second is layer 2", 4, 1, true, 1, 3, 2},
        {"one layer with skip: no cell, a click selects nothing", 1, 0, true, 0, 0, 0},
        {"the shown layer's own cell sets it again", 3, 1, false, 1, 3, 1},
        {"the last cell without skip", 3, 0, false, 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        retire();
        GS_View_LayerSelector* sel = selector(
            "CONTROL type='Pane' name='Grown' bounds='0 0 10 10' parent='root' layerMask='ffffffff'\n"
            "PROPERTY control='Grown' name='layer' id='" + std::to_string(c.layers - 1) + "' value='Last'\n"
            "PROPERTY control='Sel' name='clientpane' id='0' value='Grown'\n" +
            (c.skip ? "PROPERTY control='Sel' name='skipselected' id='1' value='yes'\n" : ""));
        GS_View_Pane* grown = pane("Grown");
        captureLog([&] { grown->setLayer(c.shown); });
        EXPECT_EQ(cellTexts(sel).size(), c.cells);
        EXPECT_EQ(sel->cellCount(), static_cast<std::int32_t>(c.cells));
        clickCell(sel, c.clickCell, std::max<std::int32_t>(1, static_cast<std::int32_t>(c.cells)));
        EXPECT_EQ(grown->getCurrentLayer(), c.after);
    }
}

// Bound to an integer parameter without clients: value buttons with the value texts; a click
// sends the value of its cell.
TEST_F(LayerSelectorTest, ABoundSelectorWithoutClientsIsARowOfValueButtons)
{
    GS_View_LayerSelector* sel = selector();
    bind(sel, page);
    EXPECT_EQ(cellTexts(sel), (std::vector<std::string>{"Osc", "Filter", "Mod", "Amp"}));
    sel->setColour(nullptr, GS_View_LayerSelector::kBorder);
    EXPECT_TRUE(cellTexts(sel).empty()) << "cells are drawn only with a border colour";
    clickCell(sel, 2, 4);
    EXPECT_EQ(view.writtenValues(page), std::vector<float>{2});
    EXPECT_EQ(sel->getValue(), 2);
}

// Values and clicks against the parameter's range: the layer is value - minimum, and a
// parameter whose minimum and default are -1 sends layer indices.
TEST_F(LayerSelectorTest, ParameterRangesMapValuesToLayers)
{
    struct Case {
        const char* why;
        std::int32_t parameter;
        std::int32_t clickCell;
        float sent;
        std::int32_t layer;
    };
    const Case cases[] = {
        {"minimum 0: the third cell sends 2", page, 2, 2, 2},
        {"minimum 2: the first cell sends 2, the panes stay on 0", pageFromTwo, 0, 2, 0},
        {"minimum -1, default -1: the second cell sends the index 1", pageUnset, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        retire();
        GS_View_LayerSelector* sel = selector("PROPERTY control='Sel' name='clientpane' id='0' value='Tabs'\n");
        bind(sel, c.parameter);
        view.writes.clear();
        clickCell(sel, c.clickCell, 3);
        EXPECT_EQ(view.writtenValues(c.parameter), std::vector<float>{c.sent});
        EXPECT_EQ(pane("Tabs")->getCurrentLayer(), c.layer);
    }
}

// The default view: stored from the popup, restored at the first opening (later ones only
// with alwaysSyncToPrefs), and by the value -1 of an unset parameter.
TEST_F(LayerSelectorTest, TheDefaultViewIsStoredAndRestored)
{
    GS_View_LayerSelector* sel = selector("PROPERTY control='Sel' name='clientpane' id='0' value='Tabs'\n");
    GS_View_Pane* tabs = pane("Tabs");
    captureLog([&] { tabs->setLayer(2); });
    viewMan->pick = "Set as Default View";
    clickCell(sel, 0, 3, kSelectorRightPress);
    EXPECT_EQ(viewMan->runs, 1);
    EXPECT_EQ(tabs->getCurrentLayer(), 2) << "the popup's press switches nothing";
    ASSERT_NE(viewMan->getPreference("Sel", "default", 0), nullptr);
    EXPECT_STREQ(viewMan->getPreference("Sel", "default", 0), "Env");

    struct Case {
        const char* why;
        std::int32_t openings;
        bool alwaysSync;
        std::int32_t layer;
    };
    const Case cases[] = {
        {"first opening restores", 0, false, 2},
        {"a later opening leaves the panes", 1, false, 0},
        {"a later opening restores with alwaysSyncToPrefs", 1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        captureLog([&] {
            tabs->setLayer(0);
            sel->setProperty("alwaysSyncToPrefs", 0, c.alwaysSync ? "YES" : "NO");
        });
        initialise(c.openings);
        EXPECT_EQ(tabs->getCurrentLayer(), c.layer);
    }

    // An unset parameter's -1 restores the default view; a name of no layer leaves the panes.
    captureLog([&] { sel->setProperty("alwaysSyncToPrefs", 0, "NO"); });
    bind(sel, pageUnset);
    captureLog([&] { tabs->setLayer(0); });
    const float unset = -1;
    const std::string logged = captureLog([&] { sel->setParameterValue(0, &unset); });
    EXPECT_TRUE(contains(logged, "GS_View_LayerSelector Sel set to Env"));
    EXPECT_EQ(tabs->getCurrentLayer(), 2);
    captureLog([&] {
        viewMan->setPreference("Sel", "default", "Nowhere", 0, 0, false);
        tabs->setLayer(1);
        sel->setParameterValue(0, &unset);
    });
    EXPECT_EQ(tabs->getCurrentLayer(), 1);
}

// The wheel with "scrolling" steps and wraps at both ends; without it, or a client, nothing.
TEST_F(LayerSelectorTest, TheWheelWrapsAround)
{
    GS_View_LayerSelector* sel = selector("PROPERTY control='Sel' name='clientpane' id='0' value='Tabs'\n");
    GS_View_Pane* tabs = pane("Tabs");
    captureLog([&] { sel->mouseWheel(1, 0); });
    EXPECT_EQ(tabs->getCurrentLayer(), 0) << "no scrolling: nothing";
    captureLog([&] { sel->setProperty("scrolling", 1, "yes"); });
    const struct {
        std::int32_t steps;
        std::int32_t layer;
    } turns[] = {{-1, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 0}};
    for (const auto& t : turns) {
        captureLog([&] { sel->mouseWheel(t.steps, 0); });
        EXPECT_EQ(tabs->getCurrentLayer(), t.layer);
    }
}

// In edit mode a left press switches the layer before the editor's own handling, because the
// factory set the object flag; without it the editor alone has the press.
TEST_F(LayerSelectorTest, APressInEditModeSwitchesBeforeTheEditor)
{
    GS_View_LayerSelector* sel = selector("PROPERTY control='Sel' name='clientpane' id='0' value='Tabs'\n");
    EXPECT_NE(sel->getEditState() & GS_ViewControl::kPressInEditModeBit, 0u);
    captureLog([&] { sel->setEditMode(true); });
    vec2 third{21 + 298.0f * 2.5f / 3, 280};
    captureLog([&] { sel->dispatchMouseDown(&third, 0); });
    EXPECT_EQ(pane("Tabs")->getCurrentLayer(), 2);
    captureLog([&] { sel->setEditState(sel->getEditState() & ~GS_ViewControl::kPressInEditModeBit); });
    vec2 first{30, 280};
    captureLog([&] { sel->dispatchMouseDown(&first, 0); });
    EXPECT_EQ(pane("Tabs")->getCurrentLayer(), 2);
}

// The edit menu: "Attach Pane" offers layered containers and toggles them; the three check items.
TEST_F(LayerSelectorTest, TheEditMenuAttachesAndToggles)
{
    GS_View_LayerSelector* sel = selector();
    vec2 at{100, 280};
    viewMan->pick = "Tabs";
    captureLog([&] { sel->buildEditMenu(&at, true); });
    EXPECT_EQ(sel->getClientPane(0), pane("Tabs"));
    std::vector<std::string> titles;
    for (const auto& e : viewMan->table) titles.push_back(e.title);
    const std::vector<std::string> tail(titles.end() - 3, titles.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"scrolling", "vertical", "skip selected"}));
    for (const char* item : {"scrolling", "vertical", "skip selected"}) {
        viewMan->pick = item;
        captureLog([&] { sel->buildEditMenu(&at, true); });
    }
    const std::string out = gs::test::writtenProperties(sel);
    for (const char* line : {"name='clientpane' id='0' value='Tabs'", "name='skipselected' id='1' value='yes'",
                             "name='vertical' id='1' value='yes'", "name='scrolling' id='1' value='yes'"})
        EXPECT_TRUE(contains(out, line)) << line;
    viewMan->pick = "Tabs";
    captureLog([&] { sel->buildEditMenu(&at, true); });
    EXPECT_EQ(sel->getClientPane(0), nullptr) << "chosen again: detached";
}

// GUI Script records: client ids outside 0..7 refused with a line, missing panes logged, and
// the round trip of the flags.
TEST_F(LayerSelectorTest, ScriptRecordsAreCheckedAndWrittenBack)
{
    GS_View_LayerSelector* sel = selector();
    const std::string logged = captureLog([&] {
        sel->setProperty("clientpane", 8, "Tabs");
        sel->setProperty("clientpane", -3, "Tabs");
        sel->setProperty("clientpane", 0, "Missing");
        sel->setProperty("clientpane", 2, "Tabs2");
        sel->setProperty("throughMidiLearn", 0, "YES");
        sel->setProperty("throughMidiLearn", 0, "yes");
    });
    EXPECT_TRUE(contains(logged, "Sel: clientpane id 8 refused"));
    EXPECT_TRUE(contains(logged, "Sel: clientpane id -3 refused"));
    EXPECT_TRUE(contains(logged, "WOOOPS... Sel wants clientpane Missing, but it doesn't exist...\n"));
    EXPECT_TRUE(sel->isThroughMidiLearn());
    EXPECT_EQ(sel->getClientPane(0), pane("Tabs2")) << "id 2 on an empty table lands in slot 0";
    const std::string written = gs::test::writtenProperties(sel);
    EXPECT_TRUE(contains(written, "\nPROPERTY control='Sel' name='clientpane' id='0' value='Tabs2'"));
    EXPECT_TRUE(contains(written, "name='throughMidiLearn' id='0' value='YES'"));
    EXPECT_TRUE(contains(written, "\nPROPERTY control='Sel' name='throughMidiLearn' id='0' value='yes'"));
}

}  // namespace
