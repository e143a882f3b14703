// Grids: the matrix from the parameter and what it shows and hides in the client rack, hit
// testing, selection, the two popups, moving modules, the refusals of outside values, the edit
// menu's clients and the GUI Script.

#include "GS_View/Controls/panes/GS_View_Grid.h"
#include "GS_View/Controls/panes/GS_View_Rack.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/GS_View/ViewTestRig.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/GS_FuzzCorpus.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::TestProbe;

// The module popup is opened in these tests by a press carrying only the Control modifier; this
// constant names that modifier set so each such press reads the same.
constexpr std::uint32_t kGridRightPress = GS_Modifiers::kControl;

// Builds one cell from a name and a flag set. The cell starts zeroed and strncpy copies at most
// sizeof name - 1 characters, so the last byte stays zero and the name is always terminated; a
// longer name is cut.
GridCell gridCell(const char* name, std::uint32_t flags)
{
    GridCell c{};
    std::strncpy(c.name, name, sizeof c.name - 1);
    c.flags = flags;
    return c;
}

// Two columns and three rows: OSC1 (same), FLT (input column 0) and ENV (input column 1, side
// chains offered) placed; LFO and SEQ unplaced, in cells outside the rows in use.
GridStructure routing()
{
    // Value-initialising zeroes every cell, so each cell not set below has an empty name and no
    // flags. The magic is set because the grid refuses a structure without it, as
    // ValuesFromOutsideAreCheckedBeforeTheyAreUsed shows.
    GridStructure s{};
    s.magic = GridStructure::kMagic;
    s.columns = 2;
    s.rows = 3;
    // Cells are indexed [row][column]: the drag test moves OSC1 to column 1, row 2 and finds it in
    // cells[2][1]. LFO sits in row 5 and SEQ in row 6, past the three rows in use.
    s.cells[0][0] = gridCell("OSC1", GridFlags::kActive | GridFlags::kSame | GridFlags::input(0));
    s.cells[1][0] = gridCell("FLT", GridFlags::kActive | GridFlags::input(0));
    s.cells[1][1] = gridCell("ENV", GridFlags::kActive | GridFlags::input(1) | GridFlags::kSideChainOffered);
    s.cells[5][0] = gridCell("LFO", GridFlags::kUnplaced);
    s.cells[6][3] = gridCell("SEQ", GridFlags::kUnplaced);
    return s;
}

// The rack's four probe units take layer bits 1, 2, 4 and 8, in layer order OSC1, FLT, ENV, LFO,
// so getShownUnits can be read bit by bit. SEQ has no unit. The Grid is bound to the Routing
// parameter and names Rack as its client.
const std::string kGridScript =
    "CONTROL type='Rack' name='Rack' bounds='600.00 60.00 200.00 200.00' parent='root' layerMask='ffffffff'\n"
    "CONTROL type='TestProbe' name='OSC1' bounds='0.00 0.00 188.00 40.00' parent='Rack' layerMask='1'\n"
    "CONTROL type='TestProbe' name='FLT' bounds='0.00 0.00 188.00 40.00' parent='Rack' layerMask='2'\n"
    "CONTROL type='TestProbe' name='ENV' bounds='0.00 0.00 188.00 40.00' parent='Rack' layerMask='4'\n"
    "CONTROL type='TestProbe' name='LFO' bounds='0.00 0.00 188.00 40.00' parent='Rack' layerMask='8'\n"
    "PROPERTY control='Rack' name='layer' id='0' value='OSC1'\n"
    "PROPERTY control='Rack' name='layer' id='1' value='FLT'\n"
    "PROPERTY control='Rack' name='layer' id='2' value='ENV'\n"
    "PROPERTY control='Rack' name='layer' id='3' value='LFO'\n"
    "CONTROL type='Grid' name='Grid' bounds='20.00 300.00 200.00 150.00' parent='root' layerMask='ffffffff'\n"
    "PARAMETER control='Grid' port='Grid Structure' module='Test' parameter='Routing'\n"
    "PROPERTY control='Grid' name='clientRack' id='1' value='Rack'\n";

// Records the rectangles stroked and filled, the lines and the texts a grid draws.
class GridRecordingContext : public gs::test::SoftwareContext {
public:
    // Each override only appends to its list and does not call the software context's own drawing,
    // so the lists hold exactly what the grid asked for, in order.
    void strokeRect(const GS_Rect& r, float) override { strokes.push_back(r); }
    void fillRect(const GS_Rect& r) override { fills.push_back(r); }
    void drawLine(const vec2& a, const vec2& b, float) override { lines.push_back({a, b}); }
    void drawText(const char* text, const GS_Rect& r, std::int32_t, std::int32_t) override { texts.push_back({text, r}); }
    std::vector<GS_Rect> strokes;
    std::vector<GS_Rect> fills;
    std::vector<std::pair<vec2, vec2>> lines;
    std::vector<gs::test::RecordingContext::Text> texts;
};

// The pick member of the view manager chooses a menu item by its title, and table records the menu
// entries it was offered.
class GridTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    void SetUp() override
    {
        // The second argument of addModule is the module id. The ids are deliberately out of name
        // order: SEQ 2 and LFO 6 let the unplaced-module popup show that it is sorted by id.
        const std::int32_t test = view.addModule("Test");
        view.addModule("OSC1", 3);
        view.addModule("FLT", 5);
        view.addModule("ENV", 4);
        view.addModule("LFO", 6);
        view.addModule("SEQ", 2);
        // The parameter declares exactly sizeof(GridStructure) bytes. setBytes runs before start
        // and load, so the routing value is already in place when the script connects the grid to
        // it.
        parameter = view.addParameter(test, "Routing", "Routing", 0x504, 0, sizeof(GridStructure), 0);
        const GridStructure s = routing();
        view.setBytes(parameter, &s, sizeof s);
        start();
        load(kGridScript);
        grid = find<GS_View_Grid>("Grid");
        rack = find<GS_View_Rack>("Rack");
        // A fatal assertion in SetUp makes gtest skip the test body, so no test runs with a null
        // grid or rack.
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(rack, nullptr);
    }
    // The centre of cell (column, row) in view coordinates.
    vec2 at(std::int32_t column, std::int32_t row) const
    {
        // Example: slots are 100 by 50 pixels from (20, 300), as the hit table below shows, so
        // at(0, 0) is (70, 325) and at(1, 2) is (170, 425).
        const GS_Rect r = grid->slotRect(column, row);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // The press runs inside captureLog, which keeps the grid's log lines out of the test output.
    // The return value tells whether the grid took the press.
    bool press(vec2 p, std::uint32_t modifiers = 0)
    {
        bool taken = false;
        captureLog([&] { taken = grid->mouseDown(&p, modifiers); });
        return taken;
    }
    void release(vec2 p)
    {
        captureLog([&] { grid->mouseUp(&p, 0); });
    }
    // The structure of the last value written to the routing parameter.
    GridStructure lastSent() const
    {
        // Walks every write and keeps the last one to the routing parameter whose size equals the
        // structure. Writes of another size, such as the 2,000-byte ones in the large-parameter
        // test, are skipped. With no match, a zeroed structure is returned, with magic 0 and every
        // name empty.
        GridStructure s{};
        for (const auto& [index, bytes] : view.writes)
            if (index == parameter && bytes.size() == sizeof s) std::memcpy(&s, bytes.data(), sizeof s);
        return s;
    }
    std::vector<std::string> titles() const
    {
        // Copies the titles of the entries the view manager recorded, in the order they were
        // offered.
        std::vector<std::string> t;
        for (const gs::test::MenuEntry& e : viewMan->table) t.push_back(e.title);
        return t;
    }

    std::int32_t parameter = 0;
    GS_View_Grid* grid = nullptr;
    GS_View_Rack* rack = nullptr;
};

TEST_F(GridTest, TheMatrixShowsActiveModulesInsideTheRowsInUseAndMarksThemInUse)
{
    EXPECT_EQ(grid->getColumns(), 2);
    EXPECT_EQ(grid->getRows(), 3);
    // Bits 0 to 2 are set for the three placed modules. Bit 3 (LFO) is clear because LFO is
    // unplaced.
    EXPECT_EQ(rack->getShownUnits() & 0xFu, 0x7u);  // OSC1, FLT, ENV shown, LFO hidden
    // One row per module: whether the editor interface marks it as in use.
    const std::pair<const char*, bool> marks[] = {{"OSC1", true}, {"FLT", true}, {"ENV", true}, {"LFO", false}, {"SEQ", false}};
    // SEQ has no rack unit at all, yet it is still reported as not in use, like LFO.
    for (const auto& [module, inUse] : marks) EXPECT_EQ(view.isModuleFlagSet(module), inUse) << module;
}

TEST_F(GridTest, OnlyTheCellsInUseAreHitAndDrawn)
{
    // Points → cells: inside, on the far edges and beyond them (the last cell in use).
    const struct {
        vec2 point;
        std::int32_t column, row;
    } hits[] = {
        {{20, 300}, 0, 0},   {{119.9f, 349.9f}, 0, 0}, {{120, 350}, 1, 1}, {{219, 449}, 1, 2},
        {{500, 900}, 1, 2},  {{-50, -50}, 0, 0},
    };
    // A point on a far edge belongs to the next cell: 119.9 falls in column 0, but 120 falls in
    // column 1. Points outside the grid clamp to the first or the last cell in use, not to the row
    // count of the structure.
    for (const auto& h : hits) {
        const GS_View_Grid::Cell c = grid->cellAt(h.point);
        EXPECT_EQ(c.column, h.column) << h.point.x << "," << h.point.y;
        EXPECT_EQ(c.row, h.row) << h.point.x << "," << h.point.y;
    }
    // Slot (1, 2) is (120, 400, 100, 50). The module rectangle is inset 4 pixels left and right
    // and 3 pixels top and bottom, giving 124, 403, 92, 44.
    gs::test::expectRect(grid->moduleRect(1, 2), {124, 403, 92, 44});

    GridRecordingContext context;
    captureLog([&] {
        // A border colour is set so the empty cells get a stroked outline to count.
        grid->setColour(viewMan->findColour("black"), GS_View_Grid::kModuleBorder);
        grid->draw(&context);
    });
    std::vector<std::string> names;
    for (const auto& t : context.texts) names.push_back(t.text);
    // Only modules inside the rows in use draw their names; LFO and SEQ draw nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"OSC1", "FLT", "ENV"}));
    // The three empty cells in use are outlined, moved by half a pixel; nothing else.
    std::vector<GS_Rect> outlines;
    // Filtering on width 92 keeps only the module-sized outlines. These belong to the empty cells
    // (1, 0), (0, 2) and (1, 2), and they are stroked row by row, so the middle entry is (0, 2).
    for (const GS_Rect& r : context.strokes)
        if (r.width == 92) outlines.push_back(r);
    ASSERT_EQ(outlines.size(), 3u);
    gs::test::expectRect(outlines[0], {124.5f, 303.5f, 92, 44});
    gs::test::expectRect(outlines[2], {124.5f, 403.5f, 92, 44});
}

TEST_F(GridTest, APlainClickSelectsTheRackUnitThenTheModule)
{
    // The LFO unit is neither clicked nor selected, so it serves only as a listener that records
    // every selection announcement.
    TestProbe* probe = find<TestProbe>("LFO");
    ASSERT_TRUE(press(at(0, 0)));
    release(at(0, 0));
    // Clearing after the first click leaves only what the second click announces: the withdrawal
    // of OSC1 and the announcement of FLT.
    probe->selectedPages.clear();
    ASSERT_TRUE(press(at(0, 1)));
    // The rack announces its unit first, then the grid its module; each withdraws the old one.
    EXPECT_EQ(probe->selectedPages, (std::vector<std::string>{"0 OSC1", "1 FLT", "0 OSC1", "1 FLT"}));
    EXPECT_STREQ(rack->getSelectedUnit(), "FLT");
    EXPECT_STREQ(grid->getSelectedModule(), "FLT");
}

TEST_F(GridTest, TheModulePopupListsInputsSideChainsAndItsCommandsRewriteTheFlags)
{
    // With an empty pick, this first press is used only to read the popup's titles. The SideChain
    // items are listed because ENV carries kSideChainOffered.
    viewMan->pick = "";
    press(at(1, 1), kGridRightPress);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Input 1", "Input 2", "same", "-", "SideChain 1", "SideChain 2", "-",
                                                   "active", "-", "remove"}));
    // Item → the flags of ENV that come back to the engine.
    const std::uint32_t base = GridFlags::kActive | GridFlags::kSideChainOffered;
    // Each command's expected result: the Input items replace the input index, same adds kSame and
    // keeps the input, SideChain 1 adds sideChain(0), active clears kActive, and remove clears
    // kActive and adds kUnplaced.
    const struct {
        const char* item;
        std::uint32_t flags;
    } commands[] = {
        {"Input 1", base | GridFlags::input(0)},
        {"Input 2", base | GridFlags::input(1)},
        {"same", base | GridFlags::kSame | GridFlags::input(1)},
        {"SideChain 1", base | GridFlags::input(1) | GridFlags::sideChain(0)},
        {"active", GridFlags::kSideChainOffered | GridFlags::input(1)},
        {"remove", GridFlags::kSideChainOffered | GridFlags::input(1) | GridFlags::kUnplaced},
    };
    const GridStructure start = routing();
    for (const auto& c : commands) {
        // The engine value and the grid are reset to routing() before each command, so every
        // command starts from the same flags and none sees the result of the one before.
        view.setBytes(parameter, &start, sizeof start);
        captureLog([&] { grid->setParameterValue(0, view.getParameterValuePointer(parameter)); });
        viewMan->pick = c.item;
        const std::size_t before = view.writes.size();
        press(at(1, 1), kGridRightPress);
        // Exactly one write per chosen item: the popup command sends the whole structure once.
        ASSERT_EQ(view.writes.size(), before + 1) << c.item;
        EXPECT_EQ(lastSent().cells[1][1].flags, c.flags) << c.item;
        // The popup is opened by a press with no release, so the grid must clear its pressed cell
        // itself.
        EXPECT_FALSE(grid->getPressedCell().valid()) << c.item;
    }
}

TEST_F(GridTest, DraggingAModuleSwapsCellsAndSameFollowsTheNewColumn)
{
    press(at(0, 0));
    vec2 p = at(1, 2);
    captureLog([&] { grid->mouseDrag(&p, 0); });
    // During the drag, the grid reports the target cell before anything is sent.
    EXPECT_EQ(grid->getDropCell(), (GS_View_Grid::Cell{1, 2}));
    release(p);
    const GridStructure s = lastSent();
    EXPECT_EQ(s.cells[0][0].name[0], '\0');
    EXPECT_STREQ(s.cells[2][1].name, "OSC1");
    // OSC1 had kSame and input(0). In column 1 its input becomes input(1) while kActive and kSame
    // are kept, and its old cell is left empty.
    EXPECT_EQ(s.cells[2][1].flags, GridFlags::kActive | GridFlags::kSame | GridFlags::input(1));
}

TEST_F(GridTest, InOneColumnTheRowsBetweenMakeRoom)
{
    GridStructure s{};
    s.magic = GridStructure::kMagic;
    s.columns = 1;
    s.rows = 3;
    s.cells[0][0] = gridCell("A", GridFlags::kActive);
    s.cells[1][0] = gridCell("B", GridFlags::kActive);
    s.cells[2][0] = gridCell("C", GridFlags::kActive);
    view.setBytes(parameter, &s, sizeof s);
    captureLog([&] { grid->setParameterValue(0, view.getParameterValuePointer(parameter)); });
    // This is a press and release on different cells with no drag in between. In a single column,
    // B and C each move up one row and A lands at row 2, instead of A swapping with C.
    press(at(0, 0));
    release(at(0, 2));
    const GridStructure sent = lastSent();
    EXPECT_STREQ(sent.cells[0][0].name, "B");
    EXPECT_STREQ(sent.cells[1][0].name, "C");
    EXPECT_STREQ(sent.cells[2][0].name, "A");
}

TEST_F(GridTest, AnEmptyCellOffersTheUnplacedModulesByModuleIdAndPlacesTheChosenOne)
{
    viewMan->pick = "LFO";
    // (1, 2) is an empty cell in use. The popup offers the unplaced modules, SEQ (id 2) before LFO
    // (id 6).
    press(at(1, 2));
    EXPECT_EQ(titles(), (std::vector<std::string>{"SEQ", "LFO"}));
    const GridStructure s = lastSent();
    EXPECT_STREQ(s.cells[2][1].name, "LFO");
    // The placed module becomes active, with the input of the column it was put in. Its old cell
    // at row 5 is emptied, it is selected, its rack unit (bit 3, layerMask 8) is shown, and it is
    // marked in use.
    EXPECT_EQ(s.cells[2][1].flags, GridFlags::kActive | GridFlags::input(1));
    EXPECT_EQ(s.cells[5][0].name[0], '\0');
    EXPECT_STREQ(grid->getSelectedModule(), "LFO");
    EXPECT_NE(rack->getShownUnits() & 0x8u, 0u);
    EXPECT_TRUE(view.isModuleFlagSet("LFO"));
}

TEST_F(GridTest, AFixedModuleTogglesOnAClickAndCannotBeRemoved)
{
    GridStructure s = routing();
    // With kFixed set, a plain click no longer selects or drags the module. It flips kActive, here
    // from on to off, and the rack then hides the module's unit (bit 0).
    s.cells[0][0].flags |= GridFlags::kFixed;
    view.setBytes(parameter, &s, sizeof s);
    captureLog([&] { grid->setParameterValue(0, view.getParameterValuePointer(parameter)); });
    press(at(0, 0));
    release(at(0, 0));
    EXPECT_EQ(lastSent().cells[0][0].flags & GridFlags::kActive, 0u);
    EXPECT_EQ(rack->getShownUnits() & 0x1u, 0u);
    viewMan->pick = "";
    press(at(0, 0), kGridRightPress);
    const std::vector<std::string> t = titles();
    // A fixed module's popup has no remove item and ends with active.
    EXPECT_EQ(std::count(t.begin(), t.end(), "remove"), 0);
    EXPECT_EQ(t.back(), "active");
}

TEST_F(GridTest, ValuesFromOutsideAreCheckedBeforeTheyAreUsed)
{
    // A value without the magic and a port without parameter: one log line each, the matrix
    // stays.
    GridStructure foreign = routing();
    foreign.magic = 0x12345678;
    const std::string out = captureLog([&] { grid->setParameterValue(0, &foreign); });
    // The whole log is compared, so exactly one line is written. The earlier column count of 2
    // stays.
    EXPECT_EQ(out, "GS_View_Grid::setParameterValue encountered non-Grid parameter structure\n");
    EXPECT_EQ(grid->getColumns(), 2);

    GS_ViewControl* lone = nullptr;
    GS_Rect loneBounds{0, 0, 100, 100};
    // This grid has no parameter connected. The unique_ptr owns it so that it is deleted when the
    // test ends.
    captureLog([&] { lone = GS_View_Grid::create(viewMan.get(), &loneBounds); });
    std::unique_ptr<GS_ViewControl> owned(lone);
    const GridStructure fine = routing();
    EXPECT_EQ(captureLog([&] { lone->setParameterValue(0, &fine); }),
              "GS_View_Grid::setParameterValue ( int inNumPort, void* inValue ) value NULL\n");

    // Sizes outside the matrix are clamped, names without terminator cut to 7 characters.
    const struct {
        std::int32_t columns, rows;
        std::int32_t wantColumns, wantRows;
    } sizes[] = {{0, 3, 1, 3}, {5, 17, 4, 16}, {-7, -1, 1, 1}, {4, 16, 4, 16}};
    for (const auto& c : sizes) {
        GridStructure s = routing();
        s.columns = c.columns;
        s.rows = c.rows;
        std::memcpy(s.cells[0][0].name, "OSCILLATOR", 8);
        view.setBytes(parameter, &s, sizeof s);
        const std::string log =
            captureLog([&] { grid->setParameterValue(0, view.getParameterValuePointer(parameter)); });
        EXPECT_EQ(grid->getColumns(), c.wantColumns);
        EXPECT_EQ(grid->getRows(), c.wantRows);
        // The "taken as" line appears exactly when a size had to be changed, and not otherwise.
        EXPECT_EQ(log.find("taken as") != std::string::npos, c.columns != c.wantColumns || c.rows != c.wantRows);
        EXPECT_STREQ(grid->getStructure().cells[0][0].name, "OSCILLA");
    }
}

TEST_F(GridTest, AParameterLargerThanTheStructureCopiesOnlyTheStructure)
{
    // The engine may declare more bytes than the structure holds; the copy stops at 780.
    std::vector<char> big(2000, 'x');
    const GridStructure s = routing();
    // The structure sits at the head of the buffer, and the rest is 'x'. Only the structure's
    // bytes are read, so the filler never reaches a cell.
    std::memcpy(big.data(), &s, sizeof s);
    view.record(parameter).maxValue = 2000;
    captureLog([&] { grid->setParameterValue(0, big.data()); });
    EXPECT_STREQ(grid->getStructure().cells[1][1].name, "ENV");
    // What goes back has the parameter's size, the structure at its head: the engine copies
    // that many bytes.
    press(at(0, 1), GS_Modifiers::kCommand);
    ASSERT_EQ(view.writes.back().second.size(), 2000u);
    GridStructure sent{};
    std::memcpy(&sent, view.writes.back().second.data(), sizeof sent);
    EXPECT_EQ(sent.cells[1][0].flags & GridFlags::kActive, 0u);
    // The byte just past the structure is zero, not 'x': the tail of the value sent back is filled
    // with zeros, not copied from the incoming value.
    EXPECT_EQ(view.writes.back().second[sizeof sent], '\0');
    // A parameter too small for the head is refused with a line.
    view.record(parameter).maxValue = 8;
    // Eight bytes cannot hold the structure's head, so the value is refused with a log line.
    const std::string log = captureLog([&] { grid->setParameterValue(0, big.data()); });
    EXPECT_NE(log.find("refused"), std::string::npos);
}

TEST_F(GridTest, TheEditMenuAttachesARackAndTheScriptNamesIt)
{
    std::string out = load("CONTROL type='Rack' name='Rack2' bounds='0 0 100 100' parent='root' layerMask='ffffffff'\n"
                           "PROPERTY control='Grid' name='clientRack' id='1' value='Nowhere'\n");
    // The log holds only this line. The client rack, which was Rack before, is dropped, so the
    // getter returns null.
    EXPECT_EQ(out, "WOOOPS... Grid wants clientpane Nowhere, but it doesn't exist...\n");
    EXPECT_EQ(grid->getClientRack(), nullptr);

    viewMan->pick = "Rack2";
    vec2 where{30, 310};
    captureLog([&] { grid->buildEditMenu(&where, true); });
    std::int32_t rackMenu = -1;
    // The Attach Rack submenu is found by its title. Its offer entries are the racks in creation
    // order, and picking Rack2 attaches it.
    for (const gs::test::MenuEntry& e : viewMan->table)
        if (e.title == "Attach Rack") rackMenu = e.id;
    std::vector<std::string> racks;
    for (const gs::test::MenuEntry& e : viewMan->table)
        if (e.menu == rackMenu && e.id == GS_ViewControl::kOfferCommand) racks.push_back(e.title);
    EXPECT_EQ(racks, (std::vector<std::string>{"Rack", "Rack2"}));
    ASSERT_NE(grid->getClientRack(), nullptr);
    EXPECT_STREQ(grid->getClientRack()->getName(), "Rack2");
    // The new choice appears in the properties written for the script, so a reload restores it.
    EXPECT_NE(gs::test::writtenProperties(grid).find("\nPROPERTY control='Grid' name='clientRack' id='1' value='Rack2'"),
              std::string::npos);
}

TEST_F(GridTest, ARackDeletedInTheEditorIsForgotten)
{
    ASSERT_EQ(grid->getClientRack(), rack);
    // When its rack reports kControlGone, the grid forgets it. It then writes no clientRack
    // property, so a saved script does not name a rack that is gone.
    captureLog([&] { grid->receiveMessage(rack, GS_Message::kControlGone, 0, nullptr); });
    EXPECT_EQ(grid->getClientRack(), nullptr);
    EXPECT_EQ(gs::test::writtenProperties(grid).find("clientRack"), std::string::npos);
}

TEST_F(GridTest, ConnectionsFromOtherColumnsAreCurvesOfOnePiecePerTwoUnits)
{
    GridStructure s = routing();
    // ENV now takes its input from column 0, where FLT is, so a curve is drawn across columns.
    s.cells[1][1].flags = GridFlags::kActive | GridFlags::input(0);  // ENV fed by FLT's column
    view.setBytes(parameter, &s, sizeof s);
    captureLog([&] { grid->setParameterValue(0, view.getParameterValuePointer(parameter)); });
    GridRecordingContext context;
    captureLog([&] {
        grid->setColour(viewMan->findColour("black"), GS_View_Grid::kLine);
        grid->draw(&context);
    });
    // Column lines: column 0 from FLT down, column 1 from ENV down; FLT's own-column line from
    // OSC1; ENV's curve from FLT (row 1, column 0, at or above ENV's row): top centre (170, 353)
    // to bottom centre (70, 397), |P1 - P0| = 109.3, so 54 pieces.
    EXPECT_EQ(context.lines.size(), 3u + 54u);
    // The last piece ends at FLT's bottom centre, so the curve runs from ENV's top toward its
    // source.
    EXPECT_FLOAT_EQ(context.lines.back().second.x, 70);
    EXPECT_FLOAT_EQ(context.lines.back().second.y, 397);
}

// --- the routing in the engine's state -------------------------------------------------------------

// A grid of a real engine's "Routing" parameter behind the in-process editor interface; the
// editor can be closed and opened again over the same engine.
class GridStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The engine is created and engaged inside captureLog so that its start-up logging stays
        // out of the test output.
        captureLog([&] {
            engine = std::make_unique<gs::test::TestEngine>();
            engine->engage();
        });
        routingIndex = engine->indexOf(gs::test::kRouting);
    }
    void TearDown() override
    {
        // The editor is closed before the engine is reset, because the view and the view manager
        // were built over the engine pointer.
        closeEditor();
        captureLog([&] { engine.reset(); });
    }
    void openEditor()
    {
        installEditor();
        view = std::make_unique<gs::test::InProcessView>(engine.get());
        captureLog([&] {
            viewMan = std::make_unique<gs::test::EditorRootsViewMan>(view.get());
            // Control types are registered before createControl, which builds the grid by its type
            // name "Grid".
            viewMan->registerControlTypes();
            viewMan->buildRoots();
            GS_Rect r{20, 30, 200, 150};
            grid = static_cast<GS_View_Grid*>(viewMan->createControl("Grid", &r));
            viewMan->setupRoot->addChildControl(grid, gs::test::kAllLayers, false);
            grid->setEditMode(false);
            // The grid is connected to the engine's routing parameter and then given that
            // parameter's current value, so it shows whatever routing the engine holds when the
            // editor opens.
            grid->connectParameterPort(0, view->getParamInfo(routingIndex, false));
            grid->setParameterValue(0, view->getParameterValuePointer(routingIndex));
        });
    }
    void closeEditor()
    {
        // Returns early when no editor is open, so TearDown after a test that already closed the
        // editor does nothing twice.
        if (!viewMan) return;
        captureLog([&] {
            // beforeDelete runs before the view manager is destroyed. The view is reset afterwards
            // because the view manager was built on it. The grid pointer is cleared last, since
            // the grid was added to the view manager's root.
            viewMan->beforeDelete();
            viewMan.reset();
        });
        view.reset();
        grid = nullptr;
    }
    vec2 at(std::int32_t column, std::int32_t row) const
    {
        const GS_Rect r = grid->slotRect(column, row);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    GridStructure engineRouting() const
    {
        GridStructure s{};
        // Reads the routing bytes straight from the engine module's block, bypassing the view, so
        // the tests see what the engine itself holds.
        std::memcpy(&s, engine->module->block()->routing, sizeof s);
        return s;
    }

    std::unique_ptr<gs::test::TestEngine> engine;
    std::unique_ptr<gs::test::InProcessView> view;
    std::unique_ptr<gs::test::EditorRootsViewMan> viewMan;
    GS_View_Grid* grid = nullptr;
    std::int32_t routingIndex = -1;
};

// A module moved in the grid reaches the engine, is in its state, comes back from it after the
// routing was cleared, and a new editor's grid shows it where it was put.
TEST_F(GridStateTest, AMovedModuleSurvivesTheStateAndANewEditor)
{
    // The sizes must match so that each memcpy and memcmp of sizeof(GridStructure) covers exactly
    // the engine's routing block.
    static_assert(sizeof(GridStructure) == gs::test::kRoutingBytes);
    const GridStructure start = routing();
    // The start routing is put into the engine before the editor opens, so the new grid reads it
    // from the engine.
    captureLog([&] { engine->setParameterValueComplex(routingIndex, &start, sizeof start); });
    openEditor();
    ASSERT_STREQ(grid->getStructure().cells[0][0].name, "OSC1");

    captureLog([&] {
        vec2 p = at(0, 0);
        grid->mouseDown(&p, 0);
        p = at(1, 2);
        grid->mouseDrag(&p, 0);
        grid->mouseUp(&p, 0);
    });
    GridStructure moved = engineRouting();
    ASSERT_STREQ(moved.cells[2][1].name, "OSC1") << "the move reached the engine";
    EXPECT_EQ(moved.cells[0][0].name[0], '\0');

    std::vector<char> state;
    captureLog([&] { state = gs::test::savedState(*engine); });
    ASSERT_FALSE(state.empty());
    closeEditor();

    captureLog([&] {
        // A zeroed structure has magic 0, so only restoring the state can bring the moved routing
        // back.
        const GridStructure cleared{};
        engine->setParameterValueComplex(routingIndex, &cleared, sizeof cleared);
        ASSERT_EQ(engineRouting().magic, 0u);
        engine->setStateInfo(state.data(), static_cast<std::int32_t>(state.size()), false);
    });
    // A byte-for-byte comparison: the state restores the whole routing structure, not just OSC1's
    // cell.
    EXPECT_EQ(std::memcmp(&moved, engine->module->block()->routing, sizeof moved), 0) << "the state's routing";

    openEditor();
    EXPECT_STREQ(grid->getStructure().cells[2][1].name, "OSC1");
    EXPECT_EQ(grid->getStructure().cells[2][1].flags, moved.cells[2][1].flags);
    EXPECT_EQ(grid->getStructure().cells[0][0].name[0], '\0');
}

}  // namespace

// --- the checked-in corpus of grid values ----------------------------------------------------------

extern "C" int GridStructureFuzzTestOneInput(const std::uint8_t* bytes, std::size_t size);

namespace {

// The corpus is found under GS_SOURCE_DIR, so the test reads the files in the source tree wherever
// it is built.
std::filesystem::path gridCorpus() { return std::filesystem::path(GS_SOURCE_DIR) / "tests/GS_View/Controls/panes/grid_structure_corpus"; }

}  // namespace

GS_CHILD_SCENARIO(grid_structure_corpus_replay)
{
    // Every corpus file is fed through the fuzz target, and the replay's output reports how many
    // were run.
    return gs::test::replayCorpus(gridCorpus(), &GridStructureFuzzTestOneInput);
}

// In a child process: the grid and view manager the target keeps are the child's own.
TEST(GridStructureFuzzCorpus, EveryCorpusFileEndsCleanly)
{
    const std::size_t count = gs::test::corpusFiles(gridCorpus()).size();
    // At least ten files are required, so a missing or emptied corpus fails the test instead of
    // passing with nothing replayed.
    ASSERT_GE(count, 10u) << gridCorpus();
    const gs::test::ChildResult result = gs::test::runChild("grid_structure_corpus_replay");
    // Only the last 20,000 characters of the child's error output are printed, so a long log
    // cannot flood the report.
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err.substr(result.err.size() > 20000 ? result.err.size() - 20000 : 0);
    // The replayed count must equal the number of files, so a child that stops early fails even
    // when it exits with 0.
    EXPECT_EQ(gs::test::countReplayed(result.out), count) << result.out;
}
