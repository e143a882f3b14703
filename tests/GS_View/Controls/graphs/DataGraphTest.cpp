// The data graph: its registry row and script records, the spectrum port's size rule, the
// process-wide graph mode with its menu and preference, the timer's renders as tables of ticks,
// the wheel and scope-source assignment; its four sources read into the point list (with the
// bounds on counts, bins and blocks), the pixel decay of the image modes, the highlighted
// stretch and the level scale.
#include "GS_View/Controls/graphs/GS_View_DataGraph.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using DG = GS_View_DataGraph;

// An interface whose value pointer of one parameter can be made to answer null.
class DgView : public gs::test::FakeView {
public:
    // Answers null only for the parameter whose index equals `missing`, and otherwise defers to
    // the fake view, so a test can make one bound block look absent while it stays connected.
    void* getParameterValuePointer(std::int32_t index) override
    {
        return index == missing ? nullptr : FakeView::getParameterValuePointer(index);
    }
    // Index of the parameter whose value pointer reads as null; -1 keeps every parameter answering
    // normally.
    std::int32_t missing = -1;
};

// Each test gets a fixture that has a view, a module and a view manager, and `fresh()` rebuilds
// them inside a loop; the helpers below place graphs, bind ports, make blocks and drive the timer
// and the mode menu.
class DataGraphTest : public gs::test::ControlFixture<DgView> {
protected:
    // Places a data graph at `rect`, 128 by 128 unless told otherwise, and updates the manager's
    // timer chain once the control is in place, before any test ticks it.
    DG* graph(GS_Rect rect = {0, 0, 128, 128})
    {
        DG* g = place<DG>("DataGraph", rect);
        viewMan->updateTimerChain();
        return g;
    }
    // Binds `port` to the record of parameter `p` and returns what the graph logged while binding,
    // so a caller can check the wrong-type message.
    std::string connect(DG* g, std::int32_t port, std::int32_t p)
    {
        return captureLog([&] { g->connectParameterPort(port, &view->record(p)); });
    }
    // Makes a parameter that serves as a data block: its range runs from 0 to `bytes` and it
    // starts at 0; the tests below read the maximum as the block's size in bytes.
    std::int32_t block(std::int32_t type, float bytes, const char* name = "Blk")
    {
        return view->addParameter(module, name, name, type, 0, bytes, 0);
    }
    // Runs one manager timer tick and returns the log it produced.
    std::string tick() { return captureLog([&] { viewMan->timerTick(); }); }
    // Picks a mode the way the context menu does: mode m is own command 50 + m, sent as if at
    // point (2, 2).
    void chooseMode(DG* g, std::int32_t mode)
    {
        // A zeroed menu item; only its id matters to the handler here.
        GS_MenuItem item{};
        item.id = GS_ViewControl::ownCommand(50 + mode);
        vec2 at{2, 2};
        captureLog([&] { g->handleMenuCommand(&at, 0, 1, &item); });
    }
    // Makes a colour from a packed RGBA value and keeps it in `colours`, so it outlives every
    // graph that points at it for the rest of the test.
    GS_Colour* colour(std::uint32_t rgba)
    {
        colours.push_back(std::make_unique<GS_Colour>(nullptr, "c", rgba));
        return colours.back().get();
    }
    // A value block of `traces` traces of `values` each: names "T<j>", level lines `level`.
    std::vector<unsigned char> valueBlock(std::int32_t traces, std::int32_t count,
                                          const std::vector<std::vector<float>>& values, float level = -1)
    {
        // Header, then `values.size()` traces of `count` floats each; for two traces of 3 the data
        // takes 4 * 2 * 3 = 24 bytes after the header.
        std::vector<unsigned char> b(DG::kValueHeaderBytes + 4 * values.size() * static_cast<std::size_t>(count));
        // Bytes 0..3 hold the trace count and bytes 4..7 the value count, both copied raw, so a
        // test can claim more traces or values than it supplies.
        std::memcpy(b.data(), &traces, 4);
        std::memcpy(b.data() + 4, &count, 4);
        // All four name and level entries are filled whatever `traces` says: names at 16 + 32j and
        // levels at 144 + 4j, which puts the last level at bytes 156..159.
        for (std::size_t j = 0; j < 4; ++j) {
            const std::string name = "T" + std::to_string(j);
            std::memcpy(b.data() + 16 + 32 * j, name.c_str(), name.size());
            std::memcpy(b.data() + 144 + 4 * j, &level, 4);
        }
        // Trace j starts at header + 4 * j * count bytes; an empty vector leaves its stretch
        // zeroed.
        for (std::size_t j = 0; j < values.size(); ++j)
            if (!values[j].empty())
                std::memcpy(b.data() + DG::kValueHeaderBytes + 4 * j * static_cast<std::size_t>(count), values[j].data(),
                        4 * values[j].size());
        // The block is returned whole; callers may cut it to the parameter's size when they store
        // it.
        return b;
    }
    std::vector<std::unique_ptr<GS_Colour>> colours;
};

// --- the control --------------------------------------------------------------------------------------

TEST_F(DataGraphTest, ANewGraphHasItsPortsAndWritesOnlyItsOwnYOffset)
{
    // A default 128 by 128 graph; the expectations below pin the port, colour and graphic slot
    // tables and the name pattern "DataGraph <unique id>".
    DG* g = graph();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getNumPorts(), 13);
    EXPECT_STREQ(g->getPortDescriptor(3)->name, "Plain Spectrum");
    EXPECT_STREQ(g->getPortDescriptor(12)->name, "Wheel");
    EXPECT_EQ(g->getNumColours(), 8);
    EXPECT_STREQ(g->getColourSlotName(7), "Value4");
    EXPECT_STREQ(g->getGraphicSlotName(1), "DataGraphAlphaMask");
    EXPECT_EQ(std::string(g->getName()), "DataGraph " + std::to_string(g->getUniqueId()));
    // Only the graph's own property records are checked: "Poly Yoff" must be written with its 1.2
    // default.
    const std::string own = gs::test::ownPropertyRecords(g);
    EXPECT_NE(own.find("name='Poly Yoff' id='0' value='1.2"), std::string::npos) << own;
    std::size_t records = 0;
    // Counts every record after a newline that starts with PROPERTY, except the font record, which
    // is left out on purpose; exactly one must remain, the "Poly Yoff" record found above.
    for (std::size_t at = own.find("\nPROPERTY"); at != std::string::npos; at = own.find("\nPROPERTY", at + 1))
        if (own.compare(own.find("name='", at), 12, "name='font'") != 0) ++records;
    EXPECT_EQ(records, 1u) << own;
}

TEST_F(DataGraphTest, TheSpectrumPortTakesExactly8200Bytes)
{
    // Only a block of exactly 8200 bytes binds; one byte less, one byte more, or twice the size is
    // refused.
    const struct {
        float bytes;
        bool bound;
    } cases[] = {{8200, true}, {8199, false}, {8201, false}, {16400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each case starts from a new view, so a block bound in the previous case cannot carry
        // over.
        fresh();
        const std::int32_t p = block(k_complex, c.bytes, "Spectrum");
        DG* g = graph();
        const std::string log = connect(g, DG::kSpectrumPort, p);
        // A refused binding leaves the port's ParamInfo null, and the graph logs its name, port 3
        // and the parameter name as a wrong type.
        EXPECT_EQ(g->getPortInstance(DG::kSpectrumPort)->ParamInfo != nullptr, c.bound);
        if (!c.bound) {
            EXPECT_EQ(log, "GS_View_DataGraph::connectParameterPort " + std::string(g->getName()) +
                               " Param 3 / Spectrum is wrong type\n");
        }
    }
}

// The menu offers three modes without an oscilloscope and five with it, the current one
// checked; a choice holds for every graph of the process and is stored as a preference.
TEST_F(DataGraphTest, TheModeMenuSetsTheModeForEveryGraphOfTheProcess)
{
    // An oscilloscope block of 512 bytes; it is bound to `withScope` only, so the two graphs offer
    // menus of different lengths.
    const std::int32_t scope = block(k_complexDisplay, 512, "Scope");
    DG* plain = graph();
    DG* withScope = graph({0, 0, 64, 64});
    connect(withScope, DG::kScopePort, scope);
    // The mode is chosen through one graph and then read through the class, because the mode
    // belongs to the process and not to a single graph.
    chooseMode(plain, DG::kFire);
    EXPECT_EQ(DG::getGraphMode(), DG::kFire);
    // The choice is also saved under group "DataGraph", key "Graph Mode", as the mode's name.
    EXPECT_STREQ(viewMan->getPreference("DataGraph", "Graph Mode", 1), "fire");

    const struct {
        DG* g;
        std::int32_t count;
    } menus[] = {{plain, 3}, {withScope, 5}};
    for (const auto& [g, count] : menus) {
        // The manager's chooser is cleared before each control-click, so a menu has to be built
        // again and is recorded in `lastMenu`.
        viewMan->chooser = nullptr;
        vec2 at{2, 2};
        captureLog([&] { g->mouseDown(&at, GS_Modifiers::kControl); });
        ASSERT_EQ(static_cast<std::int32_t>(viewMan->lastMenu.size()), count);
        // Item i carries own command 50 + i and the i-th mode name, and only the current mode,
        // fire, is checked, in both the 3-item and the 5-item menu.
        for (std::int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(viewMan->lastMenu[static_cast<std::size_t>(i)].id, GS_ViewControl::ownCommand(50 + i).value);
            EXPECT_EQ(viewMan->lastMenu[static_cast<std::size_t>(i)].title, DG::kModeNames[i].c_str());
            EXPECT_EQ((viewMan->lastMenu[static_cast<std::size_t>(i)].flags & GS_Menu::kCheckedFlag) != 0,
                      i == DG::kFire);
        }
    }
    // A plain press only redraws and is not taken.
    vec2 at{2, 2};
    EXPECT_FALSE(plain->mouseDown(&at, 0));

    // Ten is no mode: taken, nothing changes.
    GS_MenuItem ten{};
    // Command 60 is mode 10 by the 50 + mode rule; the handler takes it yet leaves the mode at
    // fire.
    ten.id = GS_MenuItemId::of(60, 5);
    EXPECT_TRUE(plain->handleMenuCommand(&at, 0, 1, &ten));
    EXPECT_EQ(DG::getGraphMode(), DG::kFire);

    // A second editor of the process reads the same mode at its next render.
    auto otherView = std::make_unique<DgView>();
    // A second view and manager stand for another editor in the same process, with a graph of its
    // own bound to its own scope block.
    otherView->addModule("Other");
    const std::int32_t otherScope = otherView->addParameter(0, "Scope", "Scope", k_complexDisplay, 0, 512, 0);
    auto other = gs::test::makeViewManOf<gs::test::EditorRootsViewMan>(otherView.get());
    GS_Rect rect{0, 0, 64, 64};
    auto* far = dynamic_cast<DG*>(other->createControl("DataGraph", &rect));
    ASSERT_NE(far, nullptr);
    captureLog([&] { far->connectParameterPort(DG::kScopePort, &otherView->record(otherScope)); });
    // The mode is changed through the first editor's graph; the far graph gets no command, only a
    // render.
    chooseMode(plain, DG::kWind);
    captureLog([&] { far->renderGraphImage(true); });
    EXPECT_EQ(DG::getGraphMode(), DG::kWind);
    captureLog([&] {
        // The far graph is deleted before its manager's teardown runs, inside a log capture so its
        // messages do not reach the test output.
        delete far;
        other->beforeDelete();
    });
    // Sets the process-wide mode back to glow so that tests run later in this process start from
    // the default.
    chooseMode(plain, DG::kGlow);
}

// The shared preference record lives for the process and counts the options of the graph
// that asks last.
TEST_F(DataGraphTest, ThePreferenceRecordFollowsTheAskingGraph)
{
    // `a` has no scope and `b` has one, so they offer 3 and 5 modes.
    const std::int32_t scope = block(k_complexDisplay, 512, "Scope");
    DG* a = graph();
    GS_Rect rect{0, 0, 64, 64};
    auto* b = dynamic_cast<DG*>(viewMan->createControl("DataGraph", &rect));
    ASSERT_NE(b, nullptr);
    connect(b, DG::kScopePort, scope);
    std::vector<const PreferenceRecord*> list;
    // Each graph asks for one preference record: group, key, the default "glow", and the number of
    // options.
    b->getPreferenceRequests(list);
    ASSERT_EQ(list.size(), 1u);
    const PreferenceRecord* record = list[0];
    EXPECT_STREQ(record->group, "DataGraph");
    EXPECT_STREQ(record->key, "Graph Mode");
    EXPECT_STREQ(record->defaultValue, "glow");
    EXPECT_EQ(record->optionCount, 5);
    // After `b` is deleted, `a` asks again and gets the same record back, now counting 3 options;
    // the record is shared and outlives the graph that filled it.
    captureLog([&] { delete b; });
    list.clear();
    a->getPreferenceRequests(list);
    EXPECT_EQ(list[0], record);
    EXPECT_EQ(record->optionCount, 3);
}

// Runs in a child process, so its answer shows the mode before any menu choice in this process;
// exit code 0 means the mode was glow.
GS_CHILD_SCENARIO(data_graph_mode_starts_as_glow) { return GS_View_DataGraph::getGraphMode() == DG::kGlow ? 0 : 1; }

TEST(DataGraphProcess, TheModeStartsAsGlow)
{
    // Only the exit code is checked; the child's mode cannot be changed by the parent's earlier
    // tests.
    EXPECT_EQ(gs::test::runChild("data_graph_mode_starts_as_glow").exitCode, 0);
}

// Renders per tick: with "DoUpdate" a change starts a burst of two renders a tick over
// "Redraws before Standby" ticks (one in "eco"), then nothing until the next change; without it
// every tick renders (every second in "eco"). The editor's first ticks (its scale settling,
// which resizes the graph and so asks for data again) are let pass first.
TEST_F(DataGraphTest, TimerRendersFollowTheTriggerAndTheMode)
{
    // Each case lists the renders of eight ticks counted after the trigger changes on the first of
    // them; see the comment above the test for the rule.
    const struct {
        const char* why;
        bool doUpdate;
        std::int32_t mode;
        std::vector<int> renders;
    } cases[] = {
        {"glow, trigger changed on the first tick", true, DG::kGlow, {2, 2, 2, 2, 2, 0, 0, 0}},
        {"fire, trigger changed on the first tick", true, DG::kFire, {2, 2, 2, 2, 2, 0, 0, 0}},
        {"eco, trigger changed on the first tick", true, DG::kEco, {2, 0, 0, 0, 0, 0, 0, 0}},
        {"glow without trigger", false, DG::kGlow, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t scope = block(k_complexDisplay, 512, "Scope");
        // A meter that runs from 0 to 10 and starts at 0; the value 1 set on the first counted
        // tick is the change that starts a burst.
        const std::int32_t trigger = view->addParameter(module, "Trg", "Trigger", k_meter, 0, 10, 0);
        DG* g = graph();
        connect(g, DG::kScopePort, scope);
        if (c.doUpdate) connect(g, DG::kDoUpdatePort, trigger);
        chooseMode(g, c.mode);
        // Twenty ticks let the editor's start-up, and the data asked for again after it, settle
        // before any render is counted.
        for (int t = 0; t < 20; ++t) tick();
        std::vector<int> renders;
        for (std::size_t t = 0; t < c.renders.size(); ++t) {
            // The trigger changes only on the first counted tick; later ticks see no change, so
            // the burst has to end on its own.
            if (t == 0) view->setValue(trigger, 1);
            // The render count is read before and after each tick; the difference is that tick's
            // renders, 0, 1 or 2.
            const int before = g->getRenderCount();
            tick();
            renders.push_back(g->getRenderCount() - before);
        }
        if (c.mode == DG::kEco) {
            // Its countdown runs over two ticks: two renders within the first two, whichever
            // phase the countdown was in.
            EXPECT_EQ(renders[0] + renders[1], 2);
            // After the first two ticks eco renders nothing for the remaining six.
            EXPECT_EQ(std::vector<int>(renders.begin() + 2, renders.end()), std::vector<int>(6, 0));
        } else {
            EXPECT_EQ(renders, c.renders);
        }
        // Back to glow before the next case and before the test ends, since the mode belongs to
        // the process.
        chooseMode(g, DG::kGlow);
    }

    // "eco" without a trigger renders on every second tick.
    fresh();
    const std::int32_t scope = block(k_complexDisplay, 512, "Scope");
    DG* g = graph();
    connect(g, DG::kScopePort, scope);
    chooseMode(g, DG::kEco);
    for (int t = 0; t < 20; ++t) tick();
    std::vector<int> renders;
    for (int t = 0; t < 8; ++t) {
        const int before = g->getRenderCount();
        tick();
        renders.push_back(g->getRenderCount() - before);
    }
    // Whether eco renders on the even or the odd ticks depends on where its two-tick countdown
    // stands after warm-up, so both phases are accepted.
    EXPECT_TRUE(renders == (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0}) ||
                renders == (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
    chooseMode(g, DG::kGlow);
}

// The wheel steps "Wheel" by one within its range; an amount of 0 steps down.
TEST_F(DataGraphTest, TheWheelStepsItsParameterWithinRange)
{
    // "Wheel" runs 0..4. From 2, +1 gives 3, while -3 and 0 both give 1, so one step whatever the
    // amount; from 4, +1 stays at 4; from 0, -1 stays at 0.
    const struct {
        float start;
        std::int32_t steps;
        float sent;
    } cases[] = {{2, 1, 3}, {2, -3, 1}, {2, 0, 1}, {4, 1, 4}, {0, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        fresh();
        const std::int32_t wheel = view->addParameter(module, "Whl", "Wheel", k_float, 0, 4, c.start);
        DG* g = graph();
        connect(g, DG::kWheelPort, wheel);
        captureLog([&] { g->mouseWheel(c.steps, 0); });
        // `value` reads what the graph wrote to the parameter.
        EXPECT_EQ(value(wheel), c.sent);
    }
}

// Sources are assigned to the first scope-source port holding 0, else in turn.
TEST_F(DataGraphTest, ScopeSourcesAreAssignedInTurn)
{
    std::int32_t ports[4];
    // Four source ports with range 0..20, all starting at 5, so none holds 0 and assignment goes
    // in turn.
    for (int k = 0; k < 4; ++k) ports[k] = view->addParameter(module, "Src", "Source", k_int, 0, 20, 5);
    DG* g = graph();
    for (int k = 0; k < 4; ++k) connect(g, DG::kFirstScopeSourcePort + k, ports[k]);
    std::vector<std::int32_t> order;
    for (std::int32_t i = 0; i < 5; ++i) {
        view->writes.clear();
        // Sources 10..14 are assigned one after the other, each writing exactly one port: 0, 1, 2,
        // 3 and then back to 0.
        captureLog([&] { g->assignScopeSource(10 + i); });
        ASSERT_EQ(view->writes.size(), 1u);
        order.push_back(view->writes[0].first);
    }
    EXPECT_EQ(order, (std::vector<std::int32_t>{ports[0], ports[1], ports[2], ports[3], ports[0]}));
    // A port holding exactly 0 is taken first.
    view->setValue(ports[2], 0);
    captureLog([&] { g->connectParameterPort(DG::kFirstScopeSourcePort + 2, &view->record(ports[2])); });
    view->writes.clear();
    const std::string log = captureLog([&] { g->assignScopeSource(7); });
    ASSERT_EQ(view->writes.size(), 1u);
    EXPECT_EQ(view->writes[0].first, ports[2]);
    EXPECT_NE(log.find("v 0.00"), std::string::npos);
    view->writes.clear();
    // A negative source writes no port at all.
    captureLog([&] { g->assignScopeSource(-1); });
    EXPECT_TRUE(view->writes.empty());
}

// A complex parameter dropped on the graph picks its scope source by "<module>:<name>" only
// when it carries the source kind's low bit.
TEST_F(DataGraphTest, DroppedBlocksNeedTheSourceKindLowBit)
{
    const std::int32_t sources = view->addParameter(module, "Src", "Source", k_int, 0, 2, 0);
    // The source parameter's entry names; entry 1, "FDN:Scope", is the one whose name matches
    // "<module>:<name>" for a dropped "Scope".
    view->names[sources] = {"FDN:Env", "FDN:Scope", "FDN:Lfo"};
    // Only a complex drop with exactly the low bit of the source kind is taken; no kind, another
    // bit of the kind, or a float drop is refused.
    struct Case {
        const char* why;
        std::int32_t kind;
        std::uint32_t flags;
        bool taken;
    } cases[] = {
        {"the low bit", k_complex, GS_ParamFlags::sourceKindLowBit, true},
        {"no source kind", k_complex, 0, false},
        {"another bit of the kind", k_complex, GS_ParamFlags::sourceKindMask & ~GS_ParamFlags::sourceKindLowBit, false},
        {"not a complex drop", k_float, GS_ParamFlags::sourceKindLowBit, false},
    };
    // Every parameter is made before the port holds a record of the table.
    std::vector<std::int32_t> dropped;
    // All four dropped parameters are added before the source port is bound, so the port's record
    // already holds every table entry.
    for (const Case& c : cases) dropped.push_back(view->addParameter(module, "Scope", "Scope", k_complex, 0, 512, 0, c.flags));
    DG* g = graph();
    connect(g, DG::kFirstScopeSourcePort, sources);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const GS_parameter* record = &view->record(dropped[i]);
        // Taking a drop returns the dropped record; refusing it returns null.
        EXPECT_EQ(g->getModSourceSelectParameter(c.kind, "Scope", record), c.taken ? record : nullptr) << c.why;
        view->writes.clear();
        // A taken drop logs "Entry 1 - FDN:Scope" and writes the source port once; a refused drop
        // writes nothing.
        const std::string log = captureLog([&] { g->assignModSource(c.kind, "Scope", record); });
        EXPECT_EQ(log.find("Entry 1 - FDN:Scope") != std::string::npos, c.taken) << c.why << "\n" << log;
        ASSERT_EQ(view->writes.size(), c.taken ? 1u : 0u) << c.why;
        if (c.taken) {
            EXPECT_EQ(view->writes[0].first, sources);
        }
    }
}

// --- sources ----------------------------------------------------------------------------------------

TEST_F(DataGraphTest, TheLevelTableAndTheOscilloscope)
{
    const std::int32_t scope = block(k_complexDisplay, 512, "Scope");
    const std::int32_t values = block(k_complexDisplay, 400, "Vals");
    DG* g = graph();
    // The level table maps a byte to a y row of the 128-pixel graph: 0 gives 128, 128 gives about
    // 63.75, and 255 gives 0.
    EXPECT_FLOAT_EQ(g->getYTable(0), 128);
    EXPECT_NEAR(g->getYTable(128), 63.749f, 1e-3);
    EXPECT_NEAR(g->getYTable(255), 0, 1e-4);
    connect(g, DG::kScopePort, scope);
    connect(g, DG::kValuePort, values);
    unsigned char bytes[512];
    // Samples 0..255 are repeated twice, so point i has the table's y for byte i & 0xFF.
    for (int i = 0; i < 512; ++i) bytes[i] = static_cast<unsigned char>(i & 0xFF);
    view->setBytes(scope, bytes, sizeof bytes);
    g->readGraphData();
    EXPECT_EQ(g->getSourceState(), DG::kScopeSource);  // the oscilloscope wins over the value block
    EXPECT_EQ(g->getTrace(0).pointCount, 512);
    EXPECT_EQ(g->getDrawStyle(), DG::kLineStyle);
    // 512 points spread from x = 2 to x = 126, a step of 124 / 511 per sample.
    EXPECT_FLOAT_EQ(g->getPoints()[0].x, 2);
    EXPECT_NEAR(g->getPoints()[511].x, 126, 1e-3);
    EXPECT_FLOAT_EQ(g->getPoints()[255].y, g->getYTable(255));
}

TEST(DataGraphDecibels, FastDecibelsApproximatesTwentyLog10)
{
    const struct {
        float a, db;
    } cases[] = {{1, 0}, {2, 6.0377364f}, {0.5f, -6.0377364f}, {std::sqrt(0.5f), -3.048491f}, {0.000009f, -120}};
    for (const auto& c : cases) EXPECT_NEAR(DG::fastDecibels(c.a), c.db, 1e-4) << c.a;
    // NaN is mapped to the -120 floor as well.
    EXPECT_EQ(DG::fastDecibels(std::nanf("")), -120);
}

// Without a block or with a rate out of bounds the spectrum is flat at 0.5 power; a low rate
// lowers the top frequency for good; labels sit every 23 pixels.
TEST_F(DataGraphTest, SpectrumFallbackLabelsAndFrequencyWindow)
{
    const std::int32_t spectrum = block(k_complex, 8200, "Spectrum");
    DG* g = graph();
    connect(g, DG::kSpectrumPort, spectrum);
    // The spectrum parameter stays bound, but its value pointer answers null, which logs "Spectrum
    // = NULL".
    view->missing = spectrum;
    const std::string log = captureLog([&] { g->readGraphData(); });
    EXPECT_NE(log.find("Spectrum = NULL"), std::string::npos);
    // The fallback fills one point per pixel column plus one, 129 for a width of 128, all at the
    // row that power 0.5 maps to.
    ASSERT_EQ(g->getTrace(0).pointCount, 129);
    for (int k = 0; k < 129; ++k) ASSERT_NEAR(g->getPoints()[k].y, 58.0577f, 1e-3) << k;
    // Five labels, then a sixth entry that holds kLabelEnd and ends the list.
    const std::int32_t xs[] = {13, 38, 64, 90, 115, DG::kLabelEnd};
    ASSERT_EQ(g->getLabelCount(), 5);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g->getLabel(i).x, xs[i]);

    view->missing = -1;
    // Writes a spectrum block of 8200 bytes: the transform size at byte 0, the sample rate at byte
    // 4, zeros after.
    auto write = [&](std::int32_t n, float rate) {
        std::vector<unsigned char> b(8200);
        std::memcpy(b.data(), &n, 4);
        std::memcpy(b.data() + 4, &rate, 4);
        view->setBytes(spectrum, b.data(), b.size());
    };
    // A rate of 8000 is out of bounds; it is replaced by 44.1k and the data falls back to the flat
    // 0.5 line.
    write(2048, 8000);
    EXPECT_NE(captureLog([&] { g->readGraphData(); })
                  .find("sample rate 8000 in spectrum out of bounds. Set to 44k1 default."),
              std::string::npos);
    EXPECT_NEAR(g->getPoints()[50].y, 58.0577f, 1e-3);
    // A rate of 32000 lowers the top frequency to 16000, half the rate, and a later 48000 does not
    // raise it again.
    write(2048, 32000);
    captureLog([&] { g->readGraphData(); });
    EXPECT_EQ(g->getHighFrequency(), 16000);
    write(2048, 48000);
    captureLog([&] { g->readGraphData(); });
    EXPECT_EQ(g->getHighFrequency(), 16000);
    // Transform sizes the block cannot hold take the fallback.
    write(0, 48000);
    captureLog([&] { g->readGraphData(); });
    EXPECT_NEAR(g->getPoints()[70].y, 58.0577f, 1e-3);
}

// A graph wider than the 1024 columns reads no bin and writes no point beyond them.
TEST_F(DataGraphTest, AWideSpectrumStaysInsideItsArrays)
{
    const std::int32_t spectrum = block(k_complex, 8200, "Spectrum");
    // 1200 pixels is wider than the 1024 spectrum columns.
    DG* g = graph({0, 0, 1200, 100});
    connect(g, DG::kSpectrumPort, spectrum);
    std::vector<unsigned char> b(8200);
    const std::int32_t n = 64;
    const float rate = 44100;
    std::memcpy(b.data(), &n, 4);
    std::memcpy(b.data() + 4, &rate, 4);
    // Every float after the 8-byte header is 1000, so a bin read from outside the data would show
    // up as a value that is not finite.
    for (std::size_t k = 8; k < 8200; k += 4) {
        const float v = 1000;
        std::memcpy(b.data() + k, &v, 4);
    }
    view->setBytes(spectrum, b.data(), b.size());
    captureLog([&] { g->readGraphData(); });
    // The point count is capped at the columns plus one, 1025, not the width plus one.
    EXPECT_EQ(g->getTrace(0).pointCount, DG::kSpectrumColumns + 1);
    for (int x = 0; x < DG::kSpectrumColumns; ++x) ASSERT_TRUE(std::isfinite(g->getSpectrumDB(x))) << x;
    // Reading allocates nothing.
    EXPECT_EQ(gs::test::allocationsDuring([] {}), 0);
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);
    EXPECT_EQ(gs::test::allocationsDuring([&] { g->readGraphData(); }), 0);
}

// Value traces: y(v) = (1 - v)(h - 1) + 0.5, a switched-off trace keeps only its separator and
// level line; counts beyond the block and the trace table are cut.
TEST_F(DataGraphTest, ValueBlockTracesAndTheirBounds)
{
    // The separator value ends each trace in the point list and, as a trace's first value,
    // switches the trace off.
    const float off = DG::kSeparator;
    const struct {
        const char* why;
        std::int32_t traces, count;
        std::vector<std::vector<float>> values;
        float blockBytes;
        std::vector<std::int32_t> pointCounts;
    } cases[] = {
        {"two traces of three", 2, 3, {{0.5f, 0.5f, 0.5f}, {0, 1, 0}}, 400, {3, 3}},
        {"switched off", 2, 3, {{off, 0.5f, 0.5f}, {0, 1, 0}}, 400, {0, 3}},
        {"one value", 1, 1, {{0.5f}}, 400, {1}},
        {"no values", 2, 0, {{}, {}}, 400, {0, 0}},
        {"a hundred traces are four", 100, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 400, {2, 2, 2, 2}},
        {"values beyond the block are cut", 1, 1000, {std::vector<float>(1000, 0.5f)}, 400, {60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t values = block(k_complexDisplay, c.blockBytes, "Vals");
        DG* g = graph();
        connect(g, DG::kValuePort, values);
        std::vector<unsigned char> b = valueBlock(c.traces, c.count, c.values, 0.25f);
        // The stored bytes are cut to the block size, so the values that don't fit in 400 bytes
        // never reach the graph.
        view->setBytes(values, b.data(), std::min<std::size_t>(b.size(), static_cast<std::size_t>(c.blockBytes)));
        captureLog([&] { g->readGraphData(); });
        // Traces past the four-entry table are dropped: the hundred-trace case reads four.
        ASSERT_EQ(g->getTraceCount(), static_cast<std::int32_t>(c.pointCounts.size()));
        std::int32_t next = 0;
        for (std::size_t j = 0; j < c.pointCounts.size(); ++j) {
            const auto& t = g->getTrace(static_cast<std::int32_t>(j));
            EXPECT_EQ(t.pointCount, c.pointCounts[j]) << j;
            // Traces lie one after another in the list, each followed by a separator point, so the
            // next trace starts at count + 1 after the previous start.
            EXPECT_EQ(t.firstPoint, next);
            EXPECT_FLOAT_EQ(t.levelY, 95.75f);  // (1 - 0.25) * 127 + 0.5
            EXPECT_EQ(std::string(t.name), "T" + std::to_string(j));
            // The separator sits at (off, off) even when the trace was switched off and has no
            // points.
            const vec2 separator = g->getPoints()[next + t.pointCount];
            EXPECT_EQ(separator.x, off);
            EXPECT_EQ(separator.y, off);
            next += t.pointCount + 1;
        }
        if (c.pointCounts[0] > 0) {
            // The first x is 0.5, and the value 0.5 lands on (1 - 0.5) * 127 + 0.5 = 64.
            EXPECT_FLOAT_EQ(g->getPoints()[0].x, 0.5f);
            if (c.values[0][0] == 0.5f) {
                EXPECT_FLOAT_EQ(g->getPoints()[0].y, 64.0f);
            }
        }
    }
}

// Bands keep their points inside the list and their samples inside the trace, also for a
// narrow graph whose averaging window is wider than the trace.
TEST_F(DataGraphTest, BandsStayInsideTheirTraces)
{
    // Every band mode (PolygonLine 1 to 3) at widths of 8, 128 and 1200, the narrowest being
    // smaller than an averaging window of 20.
    for (std::int32_t mode : {1, 2, 3}) {
        for (float width : {8.0f, 128.0f, 1200.0f}) {
            SCOPED_TRACE(testing::Message() << mode << " " << width);
            fresh();
            // The header plus two traces of 200 floats: 160 + 1600 bytes.
            const std::int32_t values = block(k_complexDisplay, 160 + 4 * 2 * 200, "Vals");
            DG* g = graph({0, 0, width, 64});
            connect(g, DG::kValuePort, values);
            captureLog([&] {
                g->setProperty("PolygonLine", 0, std::to_string(mode).c_str());
                g->setProperty("xResolution", 0, "1");
                g->setProperty("AverageFactor", 0, "20");
            });
            std::vector<float> wave(200);
            for (int i = 0; i < 200; ++i) wave[static_cast<std::size_t>(i)] = 0.5f + 0.4f * std::sin(i * 0.1f);
            std::vector<unsigned char> b = valueBlock(2, 200, {wave, wave});
            view->setBytes(values, b.data(), b.size());
            captureLog([&] { g->readGraphData(); });
            EXPECT_EQ(g->getDrawStyle(), DG::kBandStyle);
            const auto& t = g->getTrace(0);
            // A band's points come in pairs, so the count is even.
            EXPECT_EQ(t.pointCount % 2, 0);
            for (std::int32_t i = 0; i < t.pointCount; ++i) {
                const vec2 p = g->getPoints()[t.firstPoint + i];
                // With a height of 64, every y stays within a 2-pixel margin of the graph.
                ASSERT_TRUE(p.y > -2 && p.y < 66) << i << " " << p.y;
            }
        }
    }
}

TEST_F(DataGraphTest, PointsInsideTheStrictBoundsArePlaced)
{
    // 32 bytes hold four (x, y) float pairs; 1000 bytes hold 125.
    const std::int32_t pts = block(k_pointPairs, 32, "Pts");
    const std::int32_t many = block(k_pointPairs, 1000, "Many");
    DG* g = graph();
    connect(g, DG::kPointsPort, pts);
    // Pairs on ±100 are rejected by the strict bounds, so only (50, -50) and (-99.9, 99.9) remain.
    const float pairs[8] = {100, 0, 50, -50, -99.9f, 99.9f, 0, -100};
    view->setBytes(pts, pairs, sizeof pairs);
    g->readGraphData();
    EXPECT_EQ(g->getSourceState(), DG::kPointsSource);
    EXPECT_EQ(g->getDrawStyle(), DG::kPointStyle);
    ASSERT_EQ(g->getTrace(0).pointCount, 2);
    // (50, -50) is placed at (96, 32) on the 128-pixel square.
    EXPECT_FLOAT_EQ(g->getPoints()[0].x, 96);
    EXPECT_FLOAT_EQ(g->getPoints()[0].y, 32);

    // A block is read only as far as its maximum's bytes: 1000 bytes are 125 pairs.
    DG* wide = graph({0, 0, 64, 64});
    connect(wide, DG::kPointsPort, many);
    const std::vector<float> half(250, 0.5f);
    // 250 floats of 0.5 are written, 1000 bytes, and the block's maximum limits the read to 125
    // pairs.
    view->setBytes(many, half.data(), 1000);
    wide->readGraphData();
    EXPECT_EQ(wide->getTrace(0).pointCount, 125);
}

// --- drawing ----------------------------------------------------------------------------------------

TEST(DataGraphDecay, EachModeDecaysAPixelItsOwnWay)
{
    const struct {
        std::int32_t mode;
        std::uint8_t out[4];
    } cases[] = {
        {DG::kGlow, {224, 62, 28, 224}},
        {DG::kFire, {229, 70, 28, 229}},
        {DG::kWind, {179, 78, 0, 229}},
    };
    for (const auto& c : cases) {
        // One RGBA pixel enters every mode; each mode's expected bytes are fixed in the table, and
        // wind changes alpha differently from the other two.
        std::uint8_t p[4] = {200, 100, 50, 255};
        DG::decayPixel(p, c.mode);
        EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(c.out, c.out + 4)) << c.mode;
    }
}

// The highlighted stretch of trace 1: thin in "Value2" before and after, "Value" between.
TEST_F(DataGraphTest, TheHighlightedStretchIsDrawnInValue)
{
    const std::int32_t values = block(k_complexDisplay, 160 + 400, "Vals");
    // Meters for the start and the end of the highlight, 20 and 10 out of 100, over a trace of 100
    // values.
    const std::int32_t on = view->addParameter(module, "On", "On", k_meter, 0, 100, 20);
    const std::int32_t offMeter = view->addParameter(module, "Off", "Off", k_meter, 0, 100, 10);
    DG* g = graph();
    connect(g, DG::kValuePort, values);
    connect(g, DG::kMeterOnPort, on);
    connect(g, DG::kMeterOffPort, offMeter);
    // Slot 2 is set to red and slot 3 to blue; the highlight is checked by the red channel of each
    // path's paint.
    g->setColour(colour(0xFF0000FFu), 2);
    g->setColour(colour(0x0000FFFFu), 3);
    // The graph line width 2 applies only to the highlighted stretch; the paths before and after
    // it are drawn 1 wide.
    captureLog([&] { g->setProperty("Line Width Graph", 0, "2"); });
    std::vector<unsigned char> b = valueBlock(1, 100, {std::vector<float>(100, 0.5f)});
    view->setBytes(values, b.data(), b.size());
    // In fast mode the graph draws directly into the context, so the recorder sees the paths.
    chooseMode(g, DG::kFast);
    tick();  // takes the meters
    gs::test::RecordingContext context;
    captureLog([&] { g->draw(&context); });
    ASSERT_EQ(context.paths.size(), 3u);
    const struct {
        std::size_t count;
        float width;
        float red;
    } expected[] = {{11, 1, 0}, {10, 2, 1}, {81, 1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(context.paths[i].points.size(), expected[i].count) << i;
        EXPECT_EQ(context.paths[i].width, expected[i].width) << i;
        EXPECT_EQ(context.paths[i].paint[0], expected[i].red) << i;
    }
    chooseMode(g, DG::kGlow);
}

TEST_F(DataGraphTest, TheLevelScaleReadsFromPlusHalfTheRange)
{
    const std::int32_t spectrum = block(k_complex, 8200, "Spectrum");
    // A graph 190 pixels high, starting at y = 10, bound to a spectrum block.
    DG* g = graph({0, 10, 128, 200});
    connect(g, DG::kSpectrumPort, spectrum);
    // Slot 4 gets a colour so the scale text is drawn.
    g->setColour(colour(0xFFFFFFFFu), 4);
    gs::test::RecordingContext context;
    captureLog([&] { g->drawScaleAndNames(&context); });
    std::vector<std::string> texts;
    for (const auto& t : context.texts) texts.push_back(t.text);
    // Eight labels in steps of 6 dB, from +24 down to -18.
    EXPECT_EQ(texts, (std::vector<std::string>{"+24", "+18", "+12", "+6", "0", "-6", "-12", "-18"}));
}

// A mask graphic that is opaque only in the middle half of what it is drawn into.
struct DgCentreMask : gs::test::PlainGraphic {
    using PlainGraphic::PlainGraphic;
    // Fills only the middle half of `r` with opaque white; for a 128-pixel graph that is x and y
    // from 32 to 96.
    void draw(GS_Context* c, const GS_Rect& r, std::int32_t, std::int32_t, float, float, float) override
    {
        c->setColourRGBA(1, 1, 1, 1);
        c->fillRect({r.x + r.width / 4, r.y + r.height / 4, r.width / 2, r.height / 2});
    }
};

// In "glow" the oscilloscope trace is rendered into the graph image, and a mask opaque only
// in its centre leaves the trace visible only there.
TEST_F(DataGraphTest, TheAlphaMaskLeavesTheImageVisibleOnlyWhereItIsOpaque)
{
    const std::int32_t scope = block(k_complexDisplay, 512, "Scope");
    DG* g = graph();
    connect(g, DG::kScopePort, scope);
    g->setColour(colour(0xFFFFFFFFu), 2);
    chooseMode(g, DG::kGlow);
    // Every sample is 128, so the trace runs across the middle row, near y = 64.
    std::vector<unsigned char> samples(512, 128);
    view->setBytes(scope, samples.data(), samples.size());
    auto* mask = new DgCentreMask(viewMan.get(), 0);
    viewMan->addGraphic(mask);
    g->setGraphic(mask, 1);
    // The first render builds the alpha mask from the graphic and logs that it did.
    const std::string log = captureLog([&] { g->renderGraphImage(true); });
    EXPECT_NE(log.find("setting up alphaMask"), std::string::npos);
    GS_Context* image = g->getGraphImage();
    ASSERT_NE(image, nullptr);
    // Pixels are 4 bytes in RGBA order and rows have getPixelRowLength pixels, so the alpha sits
    // at byte 3 of pixel (x, y).
    auto alphaAt = [&](int x, int y) { return image->getBuffer()[(y * image->getPixelRowLength() + x) * 4 + 3]; };
    int centre = 0;
    // Column 64, rows 60..67 lie inside the opaque centre and must show some trace.
    for (int y = 60; y < 68; ++y) centre = std::max<int>(centre, alphaAt(64, y));
    EXPECT_GT(centre, 0);
    // Column 10 lies outside the centre, so those rows stay transparent.
    for (int y = 55; y < 72; ++y) EXPECT_EQ(alphaAt(10, y), 0) << y;
    // The mask is kept while the graphic and the size stay.
    EXPECT_EQ(captureLog([&] { g->renderGraphImage(true); }).find("setting up alphaMask"), std::string::npos);
}

// Bands drawn directly are clipped to the control's rectangle, or to a hexagon inside it.
TEST_F(DataGraphTest, DirectBandsAreClippedToTheControl)
{
    for (const char* hexagon : {"0", "20"}) {
        SCOPED_TRACE(hexagon);
        fresh();
        const std::int32_t values = block(k_complexDisplay, 160 + 4 * 100, "Vals");
        // The control covers x from 20 to 120 and y from 30 to 90 inside a larger context.
        DG* g = graph({20, 30, 100, 60});
        connect(g, DG::kValuePort, values);
        g->setColour(colour(0xFF0000FFu), 2);
        captureLog([&] {
            g->setProperty("PolygonLine", 0, "1");
            // A clip of 0 uses the plain rectangle; 20 uses a hexagon, which still lies inside it.
            g->setProperty("hexagonClip", 0, hexagon);
            g->setProperty("Poly Yoff", 0, "10");
        });
        std::vector<float> wave(100);
        // Values alternate between -0.5 and 1.5 and the y offset is 10, so the bands would reach
        // past the control without clipping.
        for (int i = 0; i < 100; ++i) wave[static_cast<std::size_t>(i)] = i % 2 == 0 ? -0.5f : 1.5f;  // beyond 0..1
        std::vector<unsigned char> b = valueBlock(1, 100, {wave}, 0.5f);
        view->setBytes(values, b.data(), b.size());
        chooseMode(g, DG::kFast);
        gs::test::RecordingContext context;
        // The context is 200 by 150, larger than the control, so only the graph's own clip keeps
        // the fills inside.
        context.setSize(200, 150);
        captureLog([&] { g->draw(&context); });
        ASSERT_FALSE(context.fills.empty());
        // Every fill point must lie within the control's rectangle, allowing 1e-3 for rounding.
        for (const auto& fill : context.fills)
            for (const vec2& p : fill.points) {
                ASSERT_GE(p.x, 20 - 1e-3);
                ASSERT_LE(p.x, 120 + 1e-3);
                ASSERT_GE(p.y, 30 - 1e-3);
                ASSERT_LE(p.y, 90 + 1e-3);
            }
        // The process-wide mode goes back to glow for later cases and tests.
        chooseMode(g, DG::kGlow);
    }
}

// Renders and draws allocate nothing once the graph's image and arrays exist: every source, in
// an image mode and drawn directly, with every colour slot set (scale, grid, labels, names).
TEST_F(DataGraphTest, RendersAndDrawsWithoutAllocating)
{
    EXPECT_EQ(gs::test::allocationsDuring([] {}), 0);
    EXPECT_GT(gs::test::allocationsDuring(gs::test::allocateOnce), 0);  // the counter counts
    // One case per source, image mode and band style; each gets a new graph in a 120 by 90
    // rectangle.
    const struct {
        const char* why;
        std::int32_t port, type;
        float bytes;
        std::int32_t mode, polygonLine;
    } cases[] = {
        {"oscilloscope, glow", DG::kScopePort, k_complexDisplay, 512, DG::kGlow, 0},
        {"oscilloscope, wind", DG::kScopePort, k_complexDisplay, 512, DG::kWind, 0},
        {"spectrum, fire", DG::kSpectrumPort, k_complex, 8200, DG::kFire, 0},
        {"value lines, eco", DG::kValuePort, k_complexDisplay, 160 + 4 * 2 * 200, DG::kEco, 0},
        {"value bands, eco", DG::kValuePort, k_complexDisplay, 160 + 4 * 2 * 200, DG::kEco, 2},
        {"value bands, glow", DG::kValuePort, k_complexDisplay, 160 + 4 * 2 * 200, DG::kGlow, 3},
        {"points, glow", DG::kPointsPort, k_complex, 400, DG::kGlow, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        fresh();
        const std::int32_t source = block(c.type, c.bytes, "Src");
        DG* g = graph({10, 10, 120, 90});
        connect(g, c.port, source);
        // Each of the 8 slots gets its own colour, differing by 0x11 in the top byte, so the
        // scale, grid, labels and names all draw.
        for (std::int32_t slot = 0; slot < 8; ++slot) g->setColour(colour(0x20406080u + 0x11000000u * static_cast<std::uint32_t>(slot)), slot);
        captureLog([&] { g->setProperty("PolygonLine", 0, std::to_string(c.polygonLine).c_str()); });
        chooseMode(g, c.mode);
        // Block contents by source: value blocks get two sine traces, spectra get a header and
        // falling bins, and scope and point blocks get bytes that swing around 128.
        std::vector<unsigned char> b(static_cast<std::size_t>(c.bytes));
        if (c.port == DG::kValuePort) {
            std::vector<float> wave(200);
            for (int i = 0; i < 200; ++i) wave[static_cast<std::size_t>(i)] = 0.5f + 0.4f * std::sin(i * 0.1f);
            b = valueBlock(2, 200, {wave, wave}, 0.25f);
        } else if (c.port == DG::kSpectrumPort) {
            const std::int32_t n = 2048;
            const float rate = 44100;
            std::memcpy(b.data(), &n, 4);
            std::memcpy(b.data() + 4, &rate, 4);
            for (std::size_t k = 8; k < b.size(); k += 4) {
                // Bins fall as 3000 / k from byte 8 onward, so the spectrum holds a range of
                // levels.
                const float v = 3000.0f / static_cast<float>(k);
                std::memcpy(b.data() + k, &v, 4);
            }
        } else {
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(128 + 100 * std::sin(0.07 * static_cast<double>(i)));
        }
        view->setBytes(source, b.data(), b.size());
        // The drawing target is 140 by 110, enough to hold the 10, 10, 120, 90 control.
        auto target = gs::test::makeContext(140, 110);
        auto renderAndDraw = [&] {
            g->renderGraphImage(true);
            g->draw(target.get());
        };
        // Two passes first create the graph image, the mask and the arrays, so the third pass, the
        // one counted, finds them in place.
        captureLog([&] {
            renderAndDraw();
            renderAndDraw();
        });
        long counted = 0;
        // Only the third render-and-draw pass is counted, and it must allocate nothing.
        captureLog([&] { counted = gs::test::allocationsDuring(renderAndDraw); });
        EXPECT_EQ(counted, 0);
    }
}

}  // namespace
