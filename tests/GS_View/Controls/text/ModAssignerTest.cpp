// The modulation assigner: its GUI Script keys and source, the series of depth messages it
// sends on a click and its depth watch on the timer, one showing assigner at a time, the drop
// that assigns a source or claims a matrix slot, its menus, and controls that go away while it
// holds them.
#include "GS_View/GS_ModMatrix.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/text/GS_View_ModAssigner.h"
#include "GS_View/Controls/common/GS_View_ModClient.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/HeadlessViewMan.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::contains;
using gs::test::kAllLayers;

class AssignerView : public gs::test::FakeView {
public:
    void setDisplayName(std::int32_t module, const char* name)
    {
        std::strncpy(ModuleInfo[static_cast<std::size_t>(module)].displayName, name, 23);
    }
};

// Counts the areas the controls ask to repaint.
class CountingViewMan : public gs::test::EditorRootsViewMan {
public:
    using EditorRootsViewMan::EditorRootsViewMan;
    void invalidateRect(const GS_Rect* rect) override
    {
        ++invalidations;
        EditorRootsViewMan::invalidateRect(rect);
    }
    std::int32_t invalidations = 0;
};

// Hears message kShowDepth: "argument depth-name" (or "argument -").
class DepthListener : public GS_ViewControl {
public:
    DepthListener(GS_ViewMan* viewMan, std::vector<std::string>& heard) : GS_ViewControl(viewMan, {}), heard(heard)
    {
        initialize(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "DepthListener"; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        if (message == GS_Message::kShowDepth)
            heard.push_back(std::to_string(argument) + " " +
                            (data != nullptr ? static_cast<GS_parameter*>(data)->longName : "-"));
        GS_ViewControl::receiveMessage(sender, message, argument, data);
    }
    std::vector<std::string>& heard;
};

// "FDN" ("Reverb") holds the targets 0..41 (flag 8) and a source selector (flag 0x10);
// MM1 carries source 3 ("LFO 1") to 12, MM2 to 40 and 41, MM3 source 5 to 7.
class ModAssignerTest : public gs::test::ControlFixture<AssignerView, CountingViewMan> {
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        view->setDisplayName(module, "Reverb");
        for (std::int32_t p = 0; p <= 41; ++p) {
            const std::string id = "T" + std::to_string(p);
            view->addParameter(module, id.c_str(), id.c_str(), 1, 0, 100, 50, 0x8);
        }
        selector = view->addParameter(module, "Sel", "Selector", 1, 0, 5, 0, 0x10);
        view->addMatrixModule("MM1", 3, 0, {12, -1});
        view->addMatrixModule("MM2", 3, 0, {40, 41});
        view->addMatrixModule("MM3", 5, 0, {7, -1});
        view->addMatrixModule("MM4", 0, 0, {-1, -1});
        start();
        view->setModulators({"none", "Env 1", "Env 2", "LFO 1", "LFO 2", "LFO 3"});
        listener = new DepthListener(viewMan.get(), heard);
        viewMan->setupRoot->addChildControl(listener, kAllLayers, false);
    }
    GS_View_ModAssigner* assigner(const char* source, GS_Rect rect = {300, 10, 64, 12})
    {
        return place<GS_View_ModAssigner>("ModAssigner", rect, -1, {{"ModSource", source}});
    }
    GS_View_Knob* knob(GS_Rect rect, std::int32_t bound) { return place<GS_View_Knob>("Knob", rect, bound); }
    std::int32_t param(const char* module, const char* name) { return view->findParameter(module, name)->ParamID; }

    std::int32_t selector = -1;
    DepthListener* listener = nullptr;
    std::vector<std::string> heard;
};

const std::vector<std::string> kSeries = {"-1 -", "12 MM1 Depth1", "40 MM2 Depth1", "41 MM2 Depth2"};

TEST_F(ModAssignerTest, ItIsMadeByTheRegistryAndKeepsItsKeysInTheGuiScript)
{
    GS_View_ModAssigner* a = assigner("LFO 1");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->getTypeName(), "ModAssigner");
    EXPECT_EQ(std::string(a->getName()).rfind("ModAssigner ", 0), 0u);
    EXPECT_EQ(a->getColour(GS_View_ModAssigner::kTextColour), viewMan->findColour("black"));
    EXPECT_STREQ(a->getSourceName(), "LFO 1");

    GS_PropertyDescriptor rows[16];
    ASSERT_EQ(a->getProperties(rows), 7);
    const char* names[] = {"FontSize", "FontVOffset", "FontAlignment", "FontVAlignment",
                           "Display Text", "mouseOverAlign", "showMatrix"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(rows[i].name, names[i]);

    // The text is written even while empty; the source after the base records.
    std::string written = gs::test::written(a);
    EXPECT_TRUE(contains(written, "name='Display Text'")) << written;
    EXPECT_TRUE(contains(written, "\nPROPERTY control='" + std::string(a->getName()) +
                                      "' name='ModSource' id='0' value='LFO 1'"))
        << written;

    captureLog([&] {
        a->setProperty("Display Text", 0, "LFO");
        a->setProperty("mouseOverAlign", 0, "right");
        a->setProperty("showMatrix", 0, "NO");
    });
    // Read back, the copy writes the same records under its own name.
    GS_View_ModAssigner* copy = assigner("");
    gs::test::applyPropertyRecords(copy, gs::test::ownPropertyRecords(a));
    EXPECT_STREQ(copy->getDisplayText(), "LFO");
    EXPECT_STREQ(copy->getSourceName(), "LFO 1");
    const auto renamed = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    EXPECT_EQ(gs::test::ownPropertyRecords(copy), renamed(gs::test::ownPropertyRecords(a), a->getName(), copy->getName()));
    EXPECT_TRUE(contains(gs::test::ownPropertyRecords(a), "name='mouseOverAlign' id='0' value='right'"));

    // A source name is cut to 31 characters; no source writes no record.
    captureLog([&] { copy->setProperty("ModSource", 0, std::string(40, 'x').c_str()); });
    EXPECT_EQ(std::strlen(copy->getSourceName()), 31u);
    EXPECT_FALSE(contains(gs::test::written(assigner("")), "ModSource"));
}

// Names resolve to their place in the modulator list; one that is not there, or names its
// first row, resolves to 0 and veils the control in orange.
TEST_F(ModAssignerTest, TheSourceResolvesByNameAndAnUnknownOneIsVeiled)
{
    const struct {
        const char* name;
        std::int32_t index;
        bool veiled;
    } cases[] = {{"LFO 1", 3, false}, {"LFO 3", 5, false}, {"Nope", 0, true}, {"none", 0, true}, {"", 0, true}};
    gs::test::SoftwareContext& surface = viewMan->surface();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GS_View_ModAssigner* a = assigner(c.name, {0, 0, 64, 12});
        gs::test::fillAll(surface, {0, 0, 0, 255});
        captureLog([&] { a->draw(&surface); });
        EXPECT_EQ(a->getSourceIndex(), c.index);
        const gs::test::Pixel p = gs::test::probe(surface, 32, 6);
        if (c.veiled) {
            EXPECT_NEAR(p[0], 128, 2);
            EXPECT_NEAR(p[1], 64, 2);
            EXPECT_EQ(p[2], 0);
        } else {
            EXPECT_EQ(p[0], 0);
        }
        captureLog([&] {
            a->detach();
            delete a;
        });
    }
}

TEST_F(ModAssignerTest, AClickSendsTheSeriesOfItsRoutesAndTheClientsShowThem)
{
    GS_View_ModAssigner* a = assigner("LFO 1");
    GS_View_Knob* k12 = knob({0, 100, 40, 40}, 12);
    GS_View_Knob* k41 = knob({50, 100, 40, 40}, 41);
    GS_View_Knob* k7 = knob({100, 100, 40, 40}, 7);
    press(320, 16);
    vec2 at{320, 16};
    const std::string log = captureLog([&] { viewMan->handleMouseUp(at); });
    // The press shows the depths, and so does the release (a drop on nothing).
    std::vector<std::string> twice = kSeries;
    twice.insert(twice.end(), kSeries.begin(), kSeries.end());
    EXPECT_EQ(heard, twice);
    EXPECT_TRUE(contains(log, "sending LFO 1 to MM1 Depth1"));
    EXPECT_TRUE(a->isShowingDepths());
    EXPECT_EQ(k12->getShownDepth(), &view->record(param("MM1", "Depth1")));
    EXPECT_EQ(k41->getShownDepth(), &view->record(param("MM2", "Depth2")));
    EXPECT_EQ(k7->getShownDepth(), nullptr) << "another source's route";
    EXPECT_EQ(a->getNumClients(), 2);
    EXPECT_EQ(k12->getAssigner(), a);
}

// The depth watch: nothing is sent or repainted while nothing changed; a changed route sends
// the whole series again; a changed depth repaints only its client.
TEST_F(ModAssignerTest, TheTimerFollowsTheRoutesAndTheDepths)
{
    GS_View_ModAssigner* a = assigner("LFO 1");
    GS_View_Knob* k12 = knob({0, 100, 40, 40}, 12);
    GS_View_Knob* k41 = knob({50, 100, 40, 40}, 41);
    click(320, 16);
    captureLog([&] { a->timer(); });  // the first tick learns the routes
    k12->postDraw(&viewMan->surface());
    k41->postDraw(&viewMan->surface());
    heard.clear();
    viewMan->invalidations = 0;
    captureLog([&] { a->timer(); });
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(viewMan->invalidations, 0);

    view->setValue(param("MM1", "Depth1"), 33);
    captureLog([&] { a->timer(); });
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(viewMan->invalidations, 1) << "only the client of the changed depth";

    view->setValue(param("MM2", "Dest2"), 0);
    captureLog([&] { a->timer(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"-1 -", "12 MM1 Depth1", "40 MM2 Depth1"}));
    EXPECT_EQ(k41->getShownDepth(), nullptr);
    EXPECT_NE(k12->getShownDepth(), nullptr);
}

TEST_F(ModAssignerTest, OnlyOneAssignerShowsAndTheBackgroundStopsIt)
{
    GS_View_ModAssigner* first = assigner("LFO 1", {300, 10, 64, 12});
    GS_View_ModAssigner* second = assigner("LFO 3", {300, 30, 64, 12});
    GS_View_Knob* k12 = knob({0, 100, 40, 40}, 12);
    GS_View_Knob* k7 = knob({50, 100, 40, 40}, 7);
    click(320, 16);
    EXPECT_TRUE(first->isShowingDepths());
    heard.clear();
    click(320, 36);
    EXPECT_FALSE(first->isShowingDepths());
    EXPECT_TRUE(second->isShowingDepths());
    EXPECT_EQ(heard, (std::vector<std::string>{"-1 -", "7 MM3 Depth1", "-1 -", "7 MM3 Depth1"}));
    EXPECT_EQ(k12->getShownDepth(), nullptr);
    EXPECT_NE(k7->getShownDepth(), nullptr);

    // The root view's background was clicked (message kRootClicked).
    captureLog([&] { viewMan->getRootControl()->sendToHost(GS_GuiObject::kControlBit, GS_Message::kRootClicked, 0, nullptr); });
    EXPECT_FALSE(second->isShowingDepths());
    EXPECT_EQ(k7->getShownDepth(), nullptr);
}

// A knob of a matrix module's parameter asks, by its Source value, for the depths of that
// source: the matching assigner shows its series.
TEST_F(ModAssignerTest, AKnobOfAMatrixModuleAsksItsSourcesAssigner)
{
    GS_View_ModAssigner* lfo1 = assigner("LFO 1", {300, 10, 64, 12});
    GS_View_ModAssigner* lfo3 = assigner("LFO 3", {300, 30, 64, 12});
    knob({0, 200, 40, 40}, param("MM3", "Depth1"));
    click(20, 220);
    EXPECT_TRUE(lfo3->isShowingDepths());
    EXPECT_FALSE(lfo1->isShowingDepths());
}

TEST_F(ModAssignerTest, DroppingOnATargetClaimsASlotAndOnASelectorAssignsTheSource)
{
    GS_View_ModAssigner* a = assigner("LFO 2");
    GS_View_Knob* target = knob({0, 100, 40, 40}, 20);
    GS_View_Knob* chooser = knob({100, 100, 40, 40}, selector);
    GS_View_Knob* plain = knob({200, 100, 40, 40}, -1);
    (void)plain;

    // Onto the target: the free MM4 is prepared for source 4 with the route to 20.
    press(320, 16);
    dragTo(20, 120);
    EXPECT_EQ(a->getDropTarget(), target);
    release(20, 120);
    EXPECT_EQ(a->getDropTarget(), nullptr);
    EXPECT_EQ(value(param("MM4", "Source")), 4);
    EXPECT_EQ(value(param("MM4", "Dest1")), 20);
    EXPECT_EQ(target->getShownDepth(), &view->record(param("MM4", "Depth1")));

    // Onto the selector: it gets the source's index, no slot changes.
    press(320, 16);
    dragTo(120, 120);
    EXPECT_EQ(a->getDropTarget(), chooser);
    release(120, 120);
    EXPECT_EQ(value(selector), 4);
    EXPECT_EQ(value(param("MM4", "Dest2")), -1);

    // Onto a control that offers neither: nothing written, the depths are shown again.
    const std::size_t writes = view->writtenPairs().size();
    heard.clear();
    press(320, 16);
    dragTo(220, 120);
    EXPECT_EQ(a->getDropTarget(), nullptr);
    release(220, 120);
    EXPECT_EQ(view->writtenPairs().size(), writes);
    EXPECT_EQ(heard.front(), "-1 -");
}

// The beam's repaint area: the span between the centre and the pointer grown by 3, the
// crosshair's square, and the control's bounds when reset.
TEST_F(ModAssignerTest, TheBeamRectangleCoversTheBeamAndTheCrosshair)
{
    GS_View_ModAssigner* a = assigner("LFO 1", {300, 10, 64, 12});
    press(320, 16);
    gs::test::expectRect(a->getBeamRect(), {300, 0, 64, 32});
    dragTo(250, 200);
    // Reset at the old end point joined with the span (250..332 x 16..200) grown by 3 and the
    // square around (250, 200).
    const GS_Rect r = a->getBeamRect();
    EXPECT_LE(r.x, 234);
    EXPECT_LE(r.y, 0);
    EXPECT_GE(r.x + r.width, 364);
    EXPECT_GE(r.y + r.height, 216);
    release(250, 200);
}

TEST_F(ModAssignerTest, TheContextMenuRemovesARoute)
{
    GS_View_ModAssigner* a = assigner("LFO 1");
    viewMan->chooser = gs::test::HeadlessViewMan::choose("Reverb T41 (MM2:2)");
    press(320, 16, GS_Modifiers::kControl);
    release(320, 16);
    std::vector<std::string> titles;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu) titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"remove modulation", "Reverb T12 (MM1:1)", "Reverb T40 (MM2:1)",
                                                "Reverb T41 (MM2:2)"}));
    EXPECT_EQ(value(param("MM2", "Dest2")), -1);
    EXPECT_EQ(value(param("MM2", "Dest1")), 40);

    // A source without routes: no sub-menu.
    GS_View_ModAssigner* lonely = assigner("Env 1", {300, 40, 64, 12});
    (void)a;
    (void)lonely;
    viewMan->chooser = nullptr;
    press(320, 46, GS_Modifiers::kControl);
    release(320, 46);
    for (const gs::test::MenuEntry& e : viewMan->lastMenu) EXPECT_NE(e.title, "remove modulation");
}

TEST_F(ModAssignerTest, TheEditMenuChoosesTheSourceAndEditsTheText)
{
    GS_View_ModAssigner* a = assigner("LFO 1");
    vec2 at{320, 16};
    viewMan->chooser = gs::test::HeadlessViewMan::choose("LFO 2");
    captureLog([&] { a->buildEditMenu(&at, true); });
    EXPECT_STREQ(a->getSourceName(), "LFO 2");
    bool checked = false;
    for (const gs::test::MenuEntry& e : viewMan->lastMenu)
        if (e.title == "LFO 1") checked = (e.flags & GS_Menu::kCheckedFlag) != 0;
    EXPECT_TRUE(checked) << "the source before the choice";
    captureLog([&] { a->draw(&viewMan->surface()); });
    EXPECT_EQ(a->getSourceIndex(), 4);

    viewMan->chooser = gs::test::HeadlessViewMan::choose("Display Text");
    captureLog([&] { a->buildEditMenu(&at, true); });
    EXPECT_TRUE(viewMan->fieldOpen);
    viewMan->fieldText = std::string(40, 'w');
    captureLog([&] { viewMan->onTextInputReturn(); });
    EXPECT_EQ(std::string(a->getDisplayText()), std::string(31, 'w')) << "the text holds 31 characters";
}

// Controls that go away while the assigner holds them: a registered client, and the drop
// target under the beam.
TEST_F(ModAssignerTest, DeletedClientsAndTargetsAreForgotten)
{
    GS_View_ModAssigner* a = assigner("LFO 1");
    GS_View_Knob* k12 = knob({0, 100, 40, 40}, 12);
    click(320, 16);
    ASSERT_EQ(a->getNumClients(), 1);
    captureLog([&] {
        k12->detach();
        delete k12;
    });
    EXPECT_EQ(a->getNumClients(), 0);
    captureLog([&] { a->timer(); });

    GS_View_Knob* target = knob({0, 100, 40, 40}, 20);
    press(320, 16);
    dragTo(20, 120);
    ASSERT_EQ(a->getDropTarget(), target);
    captureLog([&] {
        target->detach();
        delete target;
    });
    EXPECT_EQ(a->getDropTarget(), nullptr);
    captureLog([&] { a->drawOnTop(&viewMan->surface(), {0, 0, 400, 300}); });
    release(20, 120);
}

}  // namespace
