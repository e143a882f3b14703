// The MIDI assignment table over a fake editor interface: which parameters it offers and in
// which order, what its cells show (also for values that have no name), its menus, drags,
// additions and deletions with the messages they send the engine, the reload on a new file
// revision, the overlay panes, the delete-all pane and its script output.

#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::kAllLayers;

// Records the InterCom messages the table sends, as "addressee|subject|text".
class MessageView : public gs::test::FakeView {
public:
    // Keeps each message in the order sent, so a test can compare the whole list or pick one by
    // index; it never forwards the message.
    void sendInterComMessage(const char* addressees, const char* subject, const char* text) override
    {
        sent.push_back(std::string(addressees) + "|" + subject + "|" + text);
    }
    std::vector<std::string> sent;
};

// Counts the reloads of the assignment file.
class ReloadCountingViewMan : public gs::test::MenuPickingViewMan {
public:
    using MenuPickingViewMan::MenuPickingViewMan;
    // Counts before calling the base loader, so the count rises once per reload request and the
    // table still gets the reloaded assignments.
    void loadMidiAssignFile() override
    {
        ++loads;
        GS_ViewMan::loadMidiAssignFile();
    }
    std::int32_t loads = 0;
};

// Records the texts drawn.
class TextRecorder : public gs::test::SoftwareContext {
public:
    // Only the text is kept; the rectangle and the two integer arguments are ignored.
    void drawText(const char* text, const GS_Rect&, std::int32_t, std::int32_t) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// Builds one assignment row; channel, controller, mode and type are narrowed to 8 bits, so values
// such as 17 or 200 pass unchanged while the parameter stays a full 32-bit index.
MidiAssignEntry entry(std::int32_t channel, std::int32_t controller, std::int32_t parameter, std::int32_t mode,
                      std::int32_t type)
{
    // Value-initialised so any field not set below starts at zero.
    MidiAssignEntry e{};
    e.channel = static_cast<std::uint8_t>(channel);
    e.controller = static_cast<std::uint8_t>(controller);
    e.parameter = parameter;
    e.mode = static_cast<std::uint8_t>(mode);
    e.controllerType = static_cast<std::uint8_t>(type);
    return e;
}

// Each test starts with two modules, FDN (Feedback, Dry, Wet) and Core (Swing), unless a subclass
// overrides addParameters; the table itself is loaded per test through table().
class MidiAssignTableTest : public gs::test::PaneFixture<ReloadCountingViewMan, MessageView> {
protected:
    void SetUp() override
    {
        // Parameters must exist before start(), because the table reads the parameter list when it
        // is built; a subclass changes the set by overriding addParameters.
        addParameters();
        start();
    }
    virtual void addParameters()
    {
        fdn = module("FDN");
        core = module("Core");
        feedback = view.addParameter(fdn, "FB", "Feedback", k_float, 0, 1, 0.5f);
        dry = view.addParameter(fdn, "Dry", "Dry", k_float, 0, 1, 0.5f);
        wet = view.addParameter(fdn, "Wet", "Wet", k_float, 0, 1, 0.5f);
        swing = view.addParameter(core, "Swing", "Swing", k_float, 0, 1, 0);
    }
    // Adds a module and gives it a display name equal to its name, which the table shows as the
    // module prefix and uses for its submenus.
    std::int32_t module(const char* name)
    {
        const std::int32_t m = view.addModule(name);
        // At most size minus one bytes are copied, so the last byte of displayName is never
        // written here.
        std::strncpy(view.getModuleInfo(m)->displayName, name, sizeof(GS_parameterModuleInfo::displayName) - 1);
        return m;
    }
    // Loads one MidiAssignMenu control with fixed bounds under the root, followed by any extra
    // PROPERTY records, and returns it by name; the result is null if loading failed, so callers
    // assert on it.
    GS_View_MidiAssignMenu* table(const char* name = "MidiAssignMenu", const std::string& records = "")
    {
        load(std::string("CONTROL type='MidiAssignMenu' name='") + name +
             "' bounds='10.00 20.00 430.00 12.00' parent='root' layerMask='ffffffff'\n" + records);
        return find<GS_View_MidiAssignMenu>(name);
    }
    // Replaces the first list.size() rows and sets the count, holding the map's mutex as the
    // table's own code would; rows beyond the new count are left as they were.
    void setEntries(GS_View_MidiAssignMenu* t, const std::vector<MidiAssignEntry>& list)
    {
        MidiAssignMap* map = t->getMap();
        ASSERT_NE(map, nullptr);
        std::lock_guard<std::mutex> lock(map->mutex);
        for (std::size_t i = 0; i < list.size(); ++i) map->entries[i] = list[i];
        map->entryCount = static_cast<std::int32_t>(list.size());
    }
    // The centre of column `column` on visible line `line`.
    static vec2 cell(GS_View_MidiAssignMenu* t, std::int32_t column, std::int32_t line)
    {
        const auto& c = t->getColumns()[static_cast<std::size_t>(column)];
        // The x offset is 5 points into the column, or half its width when the column is narrower
        // than 10, so the point stays inside the column; the y offset is 3 points into the row
        // line.
        return {t->getBounds()->x + c->getX() + std::min(5.0f, c->getWidth() / 2),
                t->getBounds()->y + t->getHeaderOffsetY() + static_cast<float>(line) * t->getRowPitch() + 3};
    }
    // Toolbar button positions are relative to the table's origin plus its header offset, like the
    // cells.
    static vec2 button(GS_View_MidiAssignMenu* t, std::size_t index)
    {
        const auto& b = t->getToolbarButtons()[index];
        return {t->getBounds()->x + b->getX() + 5, t->getBounds()->y + t->getHeaderOffsetY() + b->getY() + 3};
    }
    // The texts column `column` shows for `row`.
    std::string cellText(GS_View_MidiAssignMenu* t, std::int32_t column, std::int32_t row)
    {
        // Draws one cell of one column straight into a recorder, with no selection or hover state,
        // and keeps the first text drawn; an empty string means the cell drew no text.
        TextRecorder recorder;
        captureLog([&] {
            t->getColumns()[static_cast<std::size_t>(column)]->drawCell(&recorder, row, nullptr, nullptr, nullptr, 0, 10);
        });
        return recorder.texts.empty() ? "" : recorder.texts.front();
    }
    // A press and a release at the same point, with log output swallowed.
    void click(GS_View_MidiAssignMenu* t, vec2 at)
    {
        captureLog([&] {
            t->mouseDown(&at, 0);
            t->mouseUp(&at, 0);
        });
    }
    // The expected message text for an entry, formatted by the same map routine that the table
    // uses, with the fake view supplying parameter names.
    std::string line(const MidiAssignEntry& e)
    {
        char text[MidiAssignMap::kLineCapacity];
        MidiAssignMap::formatEntry(text, sizeof text, e, &view);
        return text;
    }

    // Parameter and module indices handed out by the fake view during addParameters.
    std::int32_t fdn = 0, core = 0, feedback = 0, dry = 0, wet = 0, swing = 0;
};

// Each case adds a parameter to FDN; only those marked offered must appear, merged with the
// fixture's four and sorted by long name.
TEST_F(MidiAssignTableTest, OffersOnlyLearnableParametersSortedByLongName)
{
    struct Case {
        const char* name;
        std::int32_t type;
        float lo, hi;
        std::uint32_t flags;
        bool offered;
    };
    const float nan = gs::test::kNaN;
    // Expected here: types 3, 4 and 5 are left out, as are floats with flags 0x1000000, 0x400 or
    // 0x100 and a float whose low and high bounds are equal; a NaN low bound and an int with flag
    // 0x8 are still offered.
    const Case cases[] = {
        {"Alpha", k_float, 0, 1, 0, true},          {"Beta meter", 3, 0, 1, 0, false},
        {"Gamma complex", 4, 0, 1, 0, false},       {"Delta kind5", 5, 0, 1, 0, false},
        {"Eps hidden", k_float, 0, 1, 0x1000000, false}, {"Zeta 400", k_float, 0, 1, 0x400, false},
        {"Eta 100", k_float, 0, 1, 0x100, false},   {"Theta fixed", k_float, 2, 2, 0, false},
        {"Iota nan", k_float, nan, 1, 0, true},     {"Kappa int", k_int, 0, 7, 0x8, true},
    };
    std::vector<std::string> expected = {"Dry", "Feedback", "Swing", "Wet"};
    for (const Case& c : cases) {
        view.addParameter(fdn, "x", c.name, c.type, c.lo, c.hi, c.lo, c.flags);
        if (c.offered) expected.emplace_back(c.name);
    }
    // The table's order must equal plain string order of the long names.
    std::sort(expected.begin(), expected.end());
    GS_View_MidiAssignMenu* t = table();
    ASSERT_NE(t, nullptr);
    std::vector<std::string> offered;
    for (const GS_parameter* p : t->getAssignableParameters()) offered.emplace_back(p->longName);
    EXPECT_EQ(offered, expected);
}

// Checks the comparator alone, without a table.
TEST_F(MidiAssignTableTest, ModuleNamesOrderShorterNumbersFirst)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> sorted;
    };
    // Digit runs compare by value, so "Osc 2" precedes "Osc 10" and "Lfo 3" precedes "Lfo 12";
    // names without digits such as "Core", "FDN" and "Main Output" stay in alphabetical order.
    const Case cases[] = {
        {{"Osc 10", "Osc 2", "Amp"}, {"Amp", "Osc 2", "Osc 10"}},
        {{"FDN", "Main Output", "Core"}, {"Core", "FDN", "Main Output"}},
        // A one-character name precedes every longer one.
        {{"Ab", "B", "A"}, {"A", "B", "Ab"}},
        {{"Zz", "Z"}, {"Z", "Zz"}},
        {{"Lfo 3", "Lfo 12", "Lfo 1"}, {"Lfo 1", "Lfo 3", "Lfo 12"}},
        {{"Env", "Envelope"}, {"Env", "Envelope"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = c.names;
        std::sort(names.begin(), names.end(), GS_View_MidiAssignMenu::moduleNameBefore);
        EXPECT_EQ(names, c.sorted);
    }
}

// Fills seven rows and reads the five text columns of each, then the add-new-row line that follows
// them.
TEST_F(MidiAssignTableTest, CellsNameValuesAndShowNumbersForValuesWithoutName)
{
    GS_View_MidiAssignMenu* t = table();
    ASSERT_NE(t, nullptr);
    struct Case {
        MidiAssignEntry e;
        std::vector<std::string> cells;  // parameter, channel, controller, mode, type
    };
    // With type 3 a controller below 32 is shown two-digit with its pair 32 higher (5 gives
    // "05+37", 0 gives "00+32"), while 40 shows alone; an unknown parameter (-1 or 999) shows
    // "none", and modes or types without a name show as the number.
    const Case cases[] = {
        {entry(1, 5, feedback, 1, 3), {"FDN:Feedback", "1", "05+37", "normal", "Continuous14bit"}},
        {entry(16, 5, dry, 2, 2), {"FDN:Dry", "16", "5", "integer", "Continuous7bit"}},
        {entry(3, 40, swing, 3, 3), {"Core:Swing", "3", "40", "fine", "Continuous14bit"}},
        {entry(0, 0, -1, 9, 5), {"none", "0", "0", "pageUpDown", "5"}},
        {entry(17, 200, 999, 20, 1), {"none", "17", "200", "20", "Encoder64"}},
        {entry(2, 0, wet, 6, 3), {"Last Clicked Control", "2", "00+32", "selected", "Continuous14bit"}},
        {entry(2, 127, wet, 7, 0), {"Last Clicked Control Fine", "2", "127", "fineSelected", "Encoder127"}},
    };
    std::vector<MidiAssignEntry> list;
    for (const Case& c : cases) list.push_back(c.e);
    setEntries(t, list);
    for (std::size_t r = 0; r < std::size(cases); ++r) {
        for (std::int32_t column = 0; column < 5; ++column)
            EXPECT_EQ(cellText(t, column, static_cast<std::int32_t>(r)), cases[r].cells[static_cast<std::size_t>(column)])
                << "row " << r << " column " << column;
    }
    // The add-new-row line shows the pending entry.
    const auto n = static_cast<std::int32_t>(std::size(cases));
    // Line n is the pending entry's line: channel 1, mode 1 ("normal") and type 2
    // ("Continuous7bit") are its starting values.
    EXPECT_EQ(cellText(t, 0, n), " -not assigned- ");
    EXPECT_EQ(cellText(t, 1, n), "1");
    EXPECT_EQ(cellText(t, 3, n), "normal");
    EXPECT_EQ(cellText(t, 4, n), "Continuous7bit");
}

// Parameters of one module only.
class MidiAssignSingleModuleTest : public MidiAssignTableTest {
protected:
    // One module only, so the table has no module to tell apart.
    void addParameters() override
    {
        fdn = module("FDN");
        alpha = view.addParameter(fdn, "A", "Alpha", k_float, 0, 1, 0);
        view.addParameter(fdn, "B", "Beta", k_float, 0, 1, 0);
    }
    std::int32_t alpha = 0;
};

// With a single module, the expected cell text drops the "FDN:" prefix and the parameter menu has
// no submenus.
TEST_F(MidiAssignSingleModuleTest, TheModuleIsLeftOutOfCellsAndMenu)
{
    const std::int32_t a = alpha;
    GS_View_MidiAssignMenu* t = table();
    ASSERT_NE(t, nullptr);
    // The lone module is reported as hidden.
    EXPECT_EQ(t->getHiddenModuleNames(), std::vector<std::string>{"FDN"});
    setEntries(t, {entry(1, 1, a, 1, 2)});
    EXPECT_EQ(cellText(t, 0, 0), "Alpha");
    viewMan->pick = "";
    // Opens the parameter menu on row 0 with no pick; the test reads the menu items that the click
    // produced.
    click(t, cell(t, 0, 0));
    std::vector<std::string> titles;
    for (const auto& e : viewMan->table) {
        EXPECT_EQ(e.menu, 0) << e.title;
        titles.push_back(e.title);
    }
    // The two parameters come first, then the two "Last Clicked Control" choices, all at the top
    // level (menu 0).
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta", "Last Clicked Control", "Last Clicked Control Fine"}));
}

// With two modules, each module becomes a top-level submenu and its parameters become items under
// it.
TEST_F(MidiAssignTableTest, TheParameterMenuHasASubmenuPerModuleInOrder)
{
    GS_View_MidiAssignMenu* t = table();
    setEntries(t, {entry(1, 1, dry, 1, 2)});
    viewMan->pick = "";
    click(t, cell(t, 0, 0));
    ASSERT_FALSE(viewMan->table.empty());
    std::vector<std::string> top;
    std::vector<std::string> items;
    for (const auto& e : viewMan->table) {
        if (e.menu == 0) top.push_back(e.title);
        else items.push_back(e.title);
        if (e.title == "Dry") {
            // The current row's parameter is expected with flags 0x60000 and the others with
            // 0x20000, and its id is built from the parameter index and 6.
            EXPECT_EQ(e.id, GS_MenuItemId::of(dry, 6).value);
            EXPECT_EQ(e.flags, 0x60000u);
        } else if (e.title == "Feedback") {
            EXPECT_EQ(e.flags, 0x20000u);
        } else if (e.title == "Last Clicked Control") {
            EXPECT_EQ(e.id, GS_MenuItemId::of(5, 5).value);
        } else if (e.title == "Last Clicked Control Fine") {
            EXPECT_EQ(e.id, GS_MenuItemId::of(6, 5).value);
        }
    }
    // Modules come in the module-name order tested above, then the two "Last Clicked Control"
    // choices.
    EXPECT_EQ(top, (std::vector<std::string>{"Core", "FDN", "Last Clicked Control", "Last Clicked Control Fine"}));
    // Swing lies under Core and the three FDN parameters under FDN, each group in its own order.
    EXPECT_EQ(items, (std::vector<std::string>{"Swing", "Dry", "Feedback", "Wet"}));
}

// Row 0 has mode 2 and row 1 has mode 7, which offer different mode menus.
TEST_F(MidiAssignTableTest, ModeAndTypeMenusOfferTheirRanges)
{
    GS_View_MidiAssignMenu* t = table();
    setEntries(t, {entry(1, 1, dry, 2, 2), entry(1, 2, dry, 7, 2)});
    struct Case {
        std::int32_t column;
        std::int32_t line;
        std::vector<std::string> titles;
        std::string ticked;
        std::int32_t id;
    };
    // A row in a "selected" mode (7) offers only its own mode; the type column always offers all
    // four types; every item of one menu carries the same id and only the current value has flags
    // 0x60000.
    const Case cases[] = {
        {3, 0, {"normal", "integer", "fine"}, "integer", GS_MenuItemId::of(3, 5).value},
        {3, 1, {"fineSelected"}, "fineSelected", GS_MenuItemId::of(3, 5).value},
        {4, 0, {"Encoder127", "Encoder64", "Continuous7bit", "Continuous14bit"}, "Continuous7bit", GS_MenuItemId::of(4, 5).value},
    };
    for (const Case& c : cases) {
        viewMan->pick = "";
        click(t, cell(t, c.column, c.line));
        std::vector<std::string> titles;
        for (const auto& e : viewMan->table) {
            titles.push_back(e.title);
            EXPECT_EQ(e.id, c.id);
            EXPECT_EQ(e.flags, e.title == c.ticked ? 0x60000u : 0x20000u) << e.title;
        }
        EXPECT_EQ(titles, c.titles);
    }
    // Choosing "fineSelected" from its one-item menu changes nothing and sends nothing.
    viewMan->pick = "fineSelected";
    click(t, cell(t, 3, 1));
    EXPECT_EQ(t->getMap()->entries[1].mode, 7);
    EXPECT_TRUE(view.sent.empty());
    // A choice in range sets the mode and reports the row.
    viewMan->pick = "fine";
    click(t, cell(t, 3, 0));
    EXPECT_EQ(t->getMap()->entries[0].mode, 3);
    ASSERT_EQ(view.sent.size(), 1u);
    // The message names the changed row index before "->" and carries the row's full formatted
    // line after the change.
    EXPECT_EQ(view.sent[0], "Preferences|SINGLE_MIDI_ASSIGN_CHANGED|0->" + line(t->getMap()->entries[0]));
    viewMan->pick = "Encoder64";
    click(t, cell(t, 4, 0));
    // Encoder64 is type 1, matching the cell names above.
    EXPECT_EQ(t->getMap()->entries[0].controllerType, 1);
}

// The channel column is dragged vertically; the expected values pin the step size, the clamping
// and the single report.
TEST_F(MidiAssignTableTest, DraggingTheChannelStepsEveryEightAndAHalfPointsAndReportsAtMouseUp)
{
    GS_View_MidiAssignMenu* t = table();
    struct Case {
        std::int32_t from;
        std::vector<float> moves;  // successive pointer heights above the press
        std::int32_t to;
    };
    // 9/8.5 gives one step and 17/8.5 two, while 8 gives none; moves use the latest height, not
    // their sum, so {8, 9} gives 4; 16 plus 30 stays at 16 and 1 minus 40 stays at 1, clamped to
    // 1..16.
    const Case cases[] = {
        {3, {8}, 3}, {3, {9}, 4}, {3, {17}, 5}, {3, {8, 9}, 4}, {16, {30}, 16}, {3, {-9}, 2}, {1, {-40}, 1},
    };
    // Each case resets the row and clears the sent messages, so counts are per drag.
    for (const Case& c : cases) {
        setEntries(t, {entry(c.from, 10, feedback, 1, 2)});
        view.sent.clear();
        vec2 at = cell(t, 1, 0);
        captureLog([&] {
            t->mouseDown(&at, 0);
            for (float up : c.moves) {
                vec2 to{at.x, at.y - up};
                t->mouseDrag(&to, 0);
            }
            t->mouseUp(&at, 0);
        });
        // An unchanged channel must send nothing, and a changed one exactly one message at mouse
        // up, however many drag events came before.
        EXPECT_EQ(t->getMap()->entries[0].channel, c.to) << "from " << c.from;
        if (c.to == c.from) {
            EXPECT_TRUE(view.sent.empty());
        } else {
            ASSERT_EQ(view.sent.size(), 1u);
            EXPECT_EQ(view.sent[0], "Preferences|SINGLE_MIDI_ASSIGN_CHANGED|0->" + line(t->getMap()->entries[0]));
        }
    }
}

// A drag on the pending line edits only the pending entry and sends no message.
TEST_F(MidiAssignTableTest, DraggingOnTheAddRowLineChangesOnlyThePendingEntry)
{
    GS_View_MidiAssignMenu* t = table();
    setEntries(t, {entry(3, 10, feedback, 1, 2)});
    click(t, button(t, 0));
    ASSERT_TRUE(t->isAddRowShown());
    vec2 at = cell(t, 2, 1);
    captureLog([&] {
        t->mouseDown(&at, 0);
        vec2 to{at.x, at.y - 20};
        t->mouseDrag(&to, 0);
        t->mouseUp(&to, 0);
    });
    // 20 points up is 2 steps of 8.5, so the pending controller goes from 1 to 3 while row 0 keeps
    // 10.
    EXPECT_EQ(t->getPendingEntry().controller, 3);
    EXPECT_EQ(t->getMap()->entries[0].controller, 10);
    EXPECT_TRUE(view.sent.empty());
}

// Picking a parameter on the pending line sends an addition built from the pending values and
// hides the line again.
TEST_F(MidiAssignTableTest, AddingSendsThePendingEntryAndKeepsItsValues)
{
    GS_View_MidiAssignMenu* t = table();
    setEntries(t, {entry(3, 10, dry, 1, 2)});
    click(t, button(t, 0));
    ASSERT_TRUE(t->isAddRowShown());
    viewMan->pick = "Feedback";
    click(t, cell(t, 0, 1));
    // Channel 1, controller 1, mode 1 and type 2 are the pending entry's starting values.
    const MidiAssignEntry expected = entry(1, 1, feedback, 1, 2);
    ASSERT_EQ(view.sent.size(), 1u);
    EXPECT_EQ(view.sent[0], "Preferences|ADD_MIDI_ASSIGN|" + line(expected));
    EXPECT_FALSE(t->isAddRowShown());
    // The map itself is not changed by the addition.
    EXPECT_EQ(t->getMap()->entryCount, 1);  // the engine's reload brings the row
    const MidiAssignEntry& p = t->getPendingEntry();
    // The pending values stay as they were for the next addition.
    EXPECT_EQ(std::vector<int>({p.channel, p.controller, p.mode, p.controllerType}), std::vector<int>({1, 1, 1, 2}));
}

// The "Last Clicked Control" choices act differently on the pending line and on an existing row.
TEST_F(MidiAssignTableTest, LastClickedControlAddsModeSixOrSetsTheRowsMode)
{
    GS_View_MidiAssignMenu* t = table();
    setEntries(t, {entry(3, 10, dry, 1, 2)});
    // On the add-new-row line: an addition with mode 6 and parameter 0, then mode 1 again.
    click(t, button(t, 0));
    viewMan->pick = "Last Clicked Control";
    click(t, cell(t, 0, 1));
    ASSERT_EQ(view.sent.size(), 1u);
    // The addition carries mode 6 and parameter 0, not a chosen parameter.
    EXPECT_EQ(view.sent[0], "Preferences|ADD_MIDI_ASSIGN|" + line(entry(1, 1, 0, 6, 2)));
    // Only the outgoing addition used mode 6; the pending entry is back at mode 1.
    EXPECT_EQ(t->getPendingEntry().mode, 1);
    EXPECT_FALSE(t->isAddRowShown());
    // On a row: mode 6 (fine: 7), the parameter kept.
    viewMan->pick = "Last Clicked Control Fine";
    click(t, cell(t, 0, 0));
    EXPECT_EQ(t->getMap()->entries[0].mode, 7);
    EXPECT_EQ(t->getMap()->entries[0].parameter, dry);
    // Choosing a parameter for a "selected" row makes it normal again.
    viewMan->pick = "Wet";
    click(t, cell(t, 0, 0));
    EXPECT_EQ(t->getMap()->entries[0].mode, 1);
    EXPECT_EQ(t->getMap()->entries[0].parameter, wet);
    // Three messages: the addition, the change to mode 7, and this change back to mode 1 with Wet.
    ASSERT_EQ(view.sent.size(), 3u);
    EXPECT_EQ(view.sent[2], "Preferences|SINGLE_MIDI_ASSIGN_CHANGED|0->" + line(t->getMap()->entries[0]));
}

// Column 5 is the delete column; a click there on a row deletes that row.
TEST_F(MidiAssignTableTest, DeletingLowersTheCountOnceEvenOnADoubleClick)
{
    GS_View_MidiAssignMenu* t = table();
    std::vector<MidiAssignEntry> five;
    // Controllers 10 to 14 make each row recognisable by index.
    for (std::int32_t i = 0; i < 5; ++i) five.push_back(entry(1, 10 + i, dry, 1, 2));
    setEntries(t, five);
    // Deletes row 2 of five.
    click(t, cell(t, 5, 2));
    EXPECT_EQ(t->getMap()->entryCount, 4);
    EXPECT_EQ(t->getMap()->entries[2].controller, 12);  // not moved until the reload
    EXPECT_EQ(view.sent, std::vector<std::string>{"Preferences|SINGLE_MIDI_ASSIGN_DELETED|2"});
    // Deleting clears the selected line and row.
    EXPECT_EQ(t->getSelectedLine(), -1);
    EXPECT_EQ(t->getSelectedRowIndex(), -1);

    // A double click: the first press deletes, the double-click path does not press again.
    setEntries(t, five);
    view.sent.clear();
    vec2 at = cell(t, 5, 1);
    captureLog([&] {
        t->mouseDown(&at, 0);
        t->mouseUp(&at, 0);
        // The double-click event that follows the first click must not delete a second row.
        t->mouseDoubleClick(&at, 0);
        t->mouseUp(&at, 0);
    });
    EXPECT_EQ(t->getMap()->entryCount, 4);
    EXPECT_EQ(view.sent, std::vector<std::string>{"Preferences|SINGLE_MIDI_ASSIGN_DELETED|1"});

    // On a shown add-new-row line: hidden, nothing sent.
    view.sent.clear();
    click(t, button(t, 0));
    ASSERT_TRUE(t->isAddRowShown());
    click(t, cell(t, 5, 4));
    EXPECT_FALSE(t->isAddRowShown());
    EXPECT_EQ(t->getMap()->entryCount, 4);
    EXPECT_TRUE(view.sent.empty());
}

// The pane is named by a deleteAllPane property and found by name when the table is loaded.
TEST_F(MidiAssignTableTest, DeleteAllOpensItsPaneOnlyWithRows)
{
    load("CONTROL type='Pane' name='ClearAll' bounds='0 0 50 50' parent='root' layerMask='ffffffff'\n");
    GS_ViewControl* pane = find("ClearAll");
    ASSERT_NE(pane, nullptr);
    GS_View_MidiAssignMenu* t =
        table("MidiAssignMenu", "PROPERTY control='MidiAssignMenu' name='deleteAllPane' id='0' value='ClearAll'\n");
    ASSERT_NE(t, nullptr);
    // Starts with the pane hidden, so the tests can see whether the table opens it.
    captureLog([&] { pane->setVisible(false, kAllLayers, false); });
    ASSERT_EQ(t->getDeleteAllPane(), pane);

    setEntries(t, {});
    // With no rows the call is refused, logs this line and leaves the pane hidden.
    std::string log = captureLog([&] { t->deleteAllMidiAssigns(); });
    EXPECT_NE(log.find("GS_View_MidiAssignMenu::deleteAllMidiAssigns -> no pane attached!"), std::string::npos);
    EXPECT_FALSE(pane->isVisible(true));

    setEntries(t, {entry(1, 1, dry, 1, 2)});
    // Toolbar button 1 opens the delete-all pane once a row exists.
    click(t, button(t, 1));
    EXPECT_TRUE(pane->isVisible(true));
    // Open already: refused with the same line.
    log = captureLog([&] { t->deleteAllMidiAssigns(); });
    EXPECT_NE(log.find("no pane attached!"), std::string::npos);

    // Drawn once while open, then the pane is closed: the timer notices.
    auto context = gs::test::makeContext(600, 400);
    // The open pane is noted during a draw, not when the button is clicked.
    captureLog([&] { t->draw(context.get()); });
    EXPECT_TRUE(t->isDeleteAllPaneNotedOpen());
    captureLog([&] { pane->setVisible(false, kAllLayers, false); });
    // On the next tick after the pane is hidden, the note is cleared and the line is logged.
    log = captureLog([&] { t->timer(); });
    EXPECT_NE(log.find("GS_View_MidiAssignMenu::timer resetting button state because client pane is null / not visible"),
              std::string::npos);
    EXPECT_FALSE(t->isDeleteAllPaneNotedOpen());
}

// Reloads are driven by the MIDI_ASSIGN_MAP_CHANGED text, which must parse as a number and differ
// from the last one seen.
TEST_F(MidiAssignTableTest, TheRevisionMessageReloadsOncePerNumber)
{
    GS_View_MidiAssignMenu* t = table();
    // Text that does not parse as a number is logged and ignored.
    std::string log = captureLog([&] { t->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "abc"); });
    EXPECT_NE(log.find("format error.. will not do anything"), std::string::npos);
    EXPECT_EQ(viewMan->loads, 0);
    captureLog([&] {
        // The second "41" matches the last seen number, so it loads nothing.
        t->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "41");
        t->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "41");
        // Another subject is ignored even with a new number.
        t->receiveCom("OTHER", "42");
    });
    EXPECT_EQ(viewMan->loads, 1);
    EXPECT_EQ(t->getLastSeenRevision(), 41);
    captureLog([&] { t->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "42"); });
    EXPECT_EQ(viewMan->loads, 2);
}

// The table is given a name other than the default, to show that polling does not depend on the
// name.
TEST_F(MidiAssignTableTest, AVisibleTableOfAnyNamePollsTheRevisionEveryTwentyFifthTick)
{
    GS_View_MidiAssignMenu* t = table("Assignments");
    ASSERT_NE(t, nullptr);
    const auto tick = [&](std::int32_t n) {
        captureLog([&] {
            for (std::int32_t i = 0; i < n; ++i) t->timer();
        });
    };
    // After the first 25 ticks the table has caught up with the current write counter.
    tick(25);
    const std::int32_t first = viewMan->loads;
    // The write counter is shared by all maps, so a write by any map is seen.
    EXPECT_EQ(t->getLastSeenRevision(), MidiAssignMap::writeCounter());
    // A new revision (a file written): seen within 25 ticks.
    {
        MidiAssignMap map;
        map.entryCount = 1;
        map.entries[0] = entry(1, 1, -1, 1, 2);
        // Writing a file from an unrelated map in a temporary directory raises the write counter.
        captureLog([&] { map.writeFile(boost::filesystem::path((gs::test::makeTempDir("midi-poll") / "assign.txt").string()), &view); });
    }
    tick(25);
    EXPECT_EQ(viewMan->loads, first + 1);
    EXPECT_EQ(t->getLastSeenRevision(), MidiAssignMap::writeCounter());
    // Hidden: no poll.
    captureLog([&] { t->setVisible(false, kAllLayers, false); });
    {
        MidiAssignMap map;
        map.entryCount = 1;
        map.entries[0] = entry(2, 2, -1, 1, 2);
        captureLog([&] { map.writeFile(boost::filesystem::path((gs::test::makeTempDir("midi-poll-2") / "assign.txt").string()), &view); });
    }
    // Fifty ticks while hidden bring no reload, even though the counter moved.
    tick(50);
    EXPECT_EQ(viewMan->loads, first + 1);
}

// Hidden, the table leaves the ticks (it would poll nothing); shown again it comes back and a
// file written meanwhile is seen within 25 ticks. A delete-all pane noted open keeps it there
// until the tick that notices the pane closed.
TEST_F(MidiAssignTableTest, AHiddenTableLeavesTheTicksAndShowingItBringsItBack)
{
    load("CONTROL type='Pane' name='ClearAll' bounds='0 0 50 50' parent='root' layerMask='ffffffff'\n");
    GS_ViewControl* pane = find("ClearAll");
    GS_View_MidiAssignMenu* t =
        table("MidiAssignMenu", "PROPERTY control='MidiAssignMenu' name='deleteAllPane' id='0' value='ClearAll'\n");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(pane, nullptr);
    const auto tick = [&](std::int32_t n) {
        captureLog([&] {
            for (std::int32_t i = 0; i < n; ++i) t->timer();
        });
    };
    // A visible table keeps asking for ticks.
    tick(1);
    EXPECT_TRUE(t->wantsTimer()) << "shown";

    // After hiding, one more tick is needed before the table stops asking for ticks.
    captureLog([&] { t->setVisible(false, kAllLayers, false); });
    tick(1);
    EXPECT_FALSE(t->wantsTimer()) << "hidden";
    {
        MidiAssignMap map;
        map.entryCount = 1;
        map.entries[0] = entry(3, 3, -1, 1, 2);
        // Written while the table is hidden and not polling.
        captureLog([&] { map.writeFile(boost::filesystem::path((gs::test::makeTempDir("midi-park") / "assign.txt").string()), &view); });
    }
    const std::int32_t loads = viewMan->loads;
    // Showing the table makes it ask for ticks again at once, before any tick.
    captureLog([&] { t->setVisible(true, kAllLayers, false); });
    EXPECT_TRUE(t->wantsTimer()) << "shown again";
    // One full poll interval is enough to see the write made while hidden.
    tick(GS_View_MidiAssignMenu::kPollInterval);
    EXPECT_EQ(viewMan->loads, loads + 1);
    EXPECT_EQ(t->getLastSeenRevision(), MidiAssignMap::writeCounter());

    // Opens the delete-all pane and draws once so it is noted open before the table is hidden.
    setEntries(t, {entry(1, 1, dry, 1, 2)});
    click(t, button(t, 1));
    auto context = gs::test::makeContext(600, 400);
    captureLog([&] { t->draw(context.get()); });
    ASSERT_TRUE(t->isDeleteAllPaneNotedOpen());
    captureLog([&] { t->setVisible(false, kAllLayers, false); });
    tick(1);
    // A hidden table with a pane noted open keeps asking for ticks so it can notice the pane
    // close.
    EXPECT_TRUE(t->wantsTimer()) << "the open pane is still watched";
    captureLog([&] { pane->setVisible(false, kAllLayers, false); });
    tick(1);
    EXPECT_FALSE(t->isDeleteAllPaneNotedOpen());
    EXPECT_FALSE(t->wantsTimer());
}

// The browser and tag panes are hidden while the table shows and shown again when it hides; the
// link pane is not touched.
TEST_F(MidiAssignTableTest, ShowingTheTableHidesTheOverlayPanesAndHidingRestoresThem)
{
    load("CONTROL type='Pane' name='PresetBrowserOVL' bounds='0 0 50 50' parent='root' layerMask='ffffffff'\n"
         "CONTROL type='Pane' name='TagPane' bounds='0 0 50 50' parent='root' layerMask='ffffffff'\n"
         "CONTROL type='Pane' name='GeneralLinkOVL' bounds='0 0 50 50' parent='root' layerMask='ffffffff'\n");
    GS_View_MidiAssignMenu* t = table();
    GS_ViewControl* browser = find("PresetBrowserOVL");
    GS_ViewControl* tags = find("TagPane");
    GS_ViewControl* link = find("GeneralLinkOVL");
    captureLog([&] {
        t->setVisible(false, kAllLayers, false);
        link->setVisible(false, kAllLayers, false);
        browser->setVisible(true, kAllLayers, false);
        tags->setVisible(true, kAllLayers, false);
        // Hiding the table first and showing it last makes the show a real change of state.
        t->setVisible(true, kAllLayers, false);
    });
    EXPECT_FALSE(browser->isVisible(true));
    EXPECT_FALSE(tags->isVisible(true));
    captureLog([&] { t->setVisible(false, kAllLayers, false); });
    EXPECT_TRUE(browser->isVisible(true));
    EXPECT_TRUE(tags->isVisible(true));
    // Only panes that the table hid when it was shown are shown again.
    EXPECT_FALSE(link->isVisible(true));  // hidden by the user before: stays hidden
}

// Default column and button settings are not written, so a stored layout holds only the values
// that changed.
TEST_F(MidiAssignTableTest, AFreshTableWritesNoColumnOrButtonRecords)
{
    GS_View_MidiAssignMenu* t = table();
    // The property text the table would write out.
    const std::string written = gs::test::writtenProperties(t);
    // (The delete column is as wide as a row is high, so its width differs and is written.)
    for (const char* key : {"widthParamName", "widthChannel", "widthControllerNr", "widthMode", "widthResolution",
                            "widthAddButton", "widthDeleteAll", "offsetXAddButton", "offsetXDeleteAll"})
        EXPECT_EQ(written.find(key), std::string::npos) << key;
    // A changed width is written under the column's own key and read back.
    retire();
    // A reloaded table with widthParamName 180 must use that width for column 0.
    GS_View_MidiAssignMenu* wide =
        table("MidiAssignMenu", "PROPERTY control='MidiAssignMenu' name='widthParamName' id='0' value='180'\n");
    EXPECT_FLOAT_EQ(wide->getColumns()[0]->getWidth(), 180);
    EXPECT_NE(gs::test::writtenProperties(wide).find("widthParamName"), std::string::npos);
}

// Counts heap allocations during one full draw of a populated table.
TEST_F(MidiAssignTableTest, PaintsAPageWithoutAllocating)
{
    GS_View_MidiAssignMenu* t = table();
    std::vector<MidiAssignEntry> many;
    // Forty rows mixing a real and an unknown parameter, all 16 channels, modes 1 to 7 and types 0
    // to 3, so every cell path is drawn.
    for (std::int32_t i = 0; i < 40; ++i) many.push_back(entry(1 + i % 16, 1 + i, i % 2 == 0 ? dry : -1, 1 + i % 7, i % 4));
    setEntries(t, many);
    auto context = gs::test::makeContext(600, 400);
    // The first draw is not counted, so one-time setup during the first paint is allowed.
    captureLog([&] { t->draw(context.get()); });
    gs::test::allocationCount.store(0);
    gs::test::countingAllocations.store(true);
    // Only this second draw must allocate nothing.
    t->draw(context.get());
    gs::test::countingAllocations.store(false);
    EXPECT_EQ(gs::test::allocationCount.load(), 0);
}

}  // namespace
