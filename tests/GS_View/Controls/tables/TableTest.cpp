// Table controls: layout, pages and chains of tables, the page actions run by buttons, presses,
// drags, the wheel and the scroll bar, the cells of the generic columns, the GUI Script and the
// edit menu, and the refusals of bad script values and links.

#include "GS_View/Controls/tables/GS_DragFloatValueInteraction.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueDisplay.h"
#include "GS_View/Controls/tables/GS_GenericTableColumn_FloatValueSlider.h"
#include "GS_View/Controls/tables/GS_View_AbstractTableControl.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/PaneFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::TestTable;

// Records what a table paints: texts, filled rectangles and triangles, each with its colour.
class TableRecordingContext : public gs::test::SoftwareContext {
public:
    // One record per painted item: the text (empty for rectangles) and its rectangle, with the
    // colour that getPaint() returned at the moment of the call, so a test can tell which slot
    // colour painted what.
    struct Painted {
        std::string text;
        GS_Rect rect;
        GS_Colour* colour;
    };
    // Records the text with the current paint; the two alignment arguments are ignored, so only
    // content, position and colour can be checked.
    void drawText(const char* text, const GS_Rect& r, std::int32_t, std::int32_t) override
    {
        texts.push_back({text, r, getPaint()});
    }
    // Filled rectangles are kept apart from stroked ones; the slider test finds its value bar
    // among the fills by colour alone.
    void fillRect(const GS_Rect& r) override { fills.push_back({"", r, getPaint()}); }
    void strokeRect(const GS_Rect& r, float) override { strokes.push_back({"", r, getPaint()}); }
    // Copies all `count` points, so each path keeps its own vertices after the caller's buffer is
    // gone; the shader is ignored, and each entry pairs the points with the paint current at the
    // call.
    void fillPath(vec2* points, std::int32_t count, PathShader*) override
    {
        triangles.push_back({std::vector<vec2>(points, points + count), getPaint()});
    }
    // Gives the texts in draw order, so whole sequences (header, cells, tool bar) can be compared
    // at once.
    std::vector<std::string> textsOnly() const
    {
        std::vector<std::string> t;
        for (const Painted& p : texts) t.push_back(p.text);
        return t;
    }
    std::vector<Painted> texts;
    std::vector<Painted> fills;
    std::vector<Painted> strokes;
    std::vector<std::pair<std::vector<vec2>, GS_Colour*>> triangles;
};

// The menu-picking view manager lets the edit-menu test choose an entry in advance through `pick`
// and read the offered entries from `table`.
class TableTest : public gs::test::PaneFixture<gs::test::MenuPickingViewMan> {
protected:
    // The test table type is registered before any test calls load() with type='TestTable'.
    void SetUp() override
    {
        start();
        gs::test::registerTestTableType();
    }
    // Extra records are appended to the CONTROL line, so they must name the same control to reach
    // it. The result can be null if the control was not created. The 100 by 100 bounds are only a
    // start: the layout test shows the table resizing itself to 375 by 347.
    TestTable* table(const char* name, const std::string& records = "")
    {
        load(std::string("CONTROL type='TestTable' name='") + name +
             "' bounds='10.00 20.00 100.00 100.00' parent='root' layerMask='ffffffff'\n" + records);
        return find<TestTable>(name);
    }
    // The centre of visible line `line` of the column starting at `columnX` (table coordinates).
    static vec2 cellPoint(TestTable* t, float columnX, std::int32_t line)
    {
        return {t->getBounds()->x + columnX + 5, t->getBounds()->y + t->getHeaderOffsetY() +
                                                     static_cast<float>(line) * t->getRowPitch() + 5};
    }
    // The log is captured and dropped. Some tests call this only for the side effect of drawing,
    // which can move the first row (see the scroll bar test).
    static std::unique_ptr<TableRecordingContext> drawn(TestTable* t)
    {
        auto context = std::make_unique<TableRecordingContext>();
        captureLog([&] { t->draw(context.get()); });
        return context;
    }
};

// Offsets of the Value and Num columns within the table, the same as the second and third x values
// asserted by the layout test; cellPoint adds the table's own x.
constexpr float kValueColumnX = 30.8f;
constexpr float kNumColumnX = 140.8f;
// Limits T1 to 10 lines per page, so 25 rows make pages 0, 1 and 2.
const std::string kTenRows = "PROPERTY control='T1' name='maxDisplayedRows' id='0' value='10'\n";

TEST_F(TableTest, TheLayoutPlacesColumnsScrollBarAndToolBarFromTheDefaults)
{
    TestTable* t = table("T1");
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->getRowHeight(), 10.8f);
    const float expectedX[] = {10, 30.8f, 140.8f, 250.8f};
    // Column offsets are relative to the table; the first column starts at 10, and each later
    // column starts 110 after the one before.
    for (std::size_t i = 0; i < t->getColumns().size(); ++i) EXPECT_NEAR(t->getColumns()[i]->getX(), expectedX[i], 1e-4);
    EXPECT_NEAR(t->getColumns()[0]->getWidth(), 10.8f, 1e-4);  // a trigger is as wide as a row is high
    // The scroll bar begins where a fourth column would: 250.8 + 110.
    EXPECT_NEAR(t->getScrollBarX(), 360.8f, 1e-4);
    EXPECT_NEAR(t->getPageHeight(), 302, 1e-4);
    EXPECT_EQ(t->getBounds()->width, 375);
    EXPECT_EQ(t->getBounds()->height, 347);
    for (const auto& b : t->getToolbarButtons()) EXPECT_NEAR(b->getY(), 322, 1e-4);
    // Buttons: "Add" at offset 0, "Clear" spaced by 50, "Reset" at 0, each 100 wide.
    EXPECT_NEAR(t->getToolbarButtons()[0]->getX(), 10, 1e-4);
    // Button x adds width and offset in turn: 10 + 100 + 50 = 160, then 160 + 100 + 0 = 260.
    EXPECT_NEAR(t->getToolbarButtons()[1]->getX(), 160, 1e-4);
    EXPECT_NEAR(t->getToolbarButtons()[2]->getX(), 260, 1e-4);

    // A table that continues another has no tool bar and no scroll bar.
    retire();
    // T1 is created again so that T2 can name it as its master.
    table("T1");
    TestTable* slave = table("T2", "PROPERTY control='T2' name='masterTable' id='1' value='T1'\n");
    ASSERT_EQ(slave->getMaster(), find<TestTable>("T1"));
    // A slave's width stops at 360.8, where the head's scroll bar would start, and its height is
    // 30 less than the head's 347.
    EXPECT_NEAR(slave->getBounds()->width, 360.8f, 1e-4);
    EXPECT_EQ(slave->getBounds()->height, 317);
}

TEST_F(TableTest, AStandAloneTableDrawsHeaderNumberedRowsScrollBarAndToolBar)
{
    TestTable* t = table("T1");
    t->setRows(2, 0.25f);
    const std::string log = captureLog([&] {
        TableRecordingContext context;
        t->draw(&context);
        // The header gives four texts. Each row then gives its number, its value printed with six
        // decimals and its mode; the Del column draws no text. The tool bar's three labels come
        // last.
        EXPECT_EQ(context.textsOnly(), (std::vector<std::string>{"Del", "Value", "Num", "Mode", "1", "0.250000", "off",
                                                                  "2", "0.250000", "off", "Add", "Clear", "Reset"}));
        // The scroll bar: up button, track, handle and down button at x 360.8.
        std::int32_t onScrollBar = 0;
        for (const auto& s : context.strokes)
            if (std::fabs(s.rect.x - (10 + 360.8f + 0.5f)) < 1e-3) ++onScrollBar;
        EXPECT_EQ(onScrollBar, 2);
    });
    // Drawing must log no "needs fix" message.
    EXPECT_EQ(log.find("needs fix"), std::string::npos);
    // The same after scrolling through a long table: the check agrees with the drawing.
    t->setRows(40, 0.5f);
    const std::string scrolled = captureLog([&] {
        // Each wheel amount of -2 moves one row, so five of them end at row 5.
        for (int i = 0; i < 5; ++i) t->mouseWheel(-2, 0);
        TableRecordingContext context;
        t->draw(&context);
    });
    EXPECT_EQ(t->getFirstRow(), 5);
    EXPECT_EQ(scrolled.find("needs fix"), std::string::npos);
}

TEST_F(TableTest, PagesOfAStandAloneTable)
{
    TestTable* t = table("T1", kTenRows);
    t->setRows(25, 0);
    // setPage argument → the page shown and its first row.
    const struct {
        std::int32_t asked, page, firstRow;
    } pages[] = {{0, 0, 0}, {1, 1, 10}, {2, 2, 20}, {7, 2, 20}, {-3, 0, 0}};
    for (const auto& c : pages) {
        captureLog([&] { t->setPage(c.asked); });
        EXPECT_EQ(t->getPage(), c.page) << c.asked;
        EXPECT_EQ(t->getFirstRow(), c.firstRow) << c.asked;
    }
}

TEST_F(TableTest, AButtonRunsThePageActionsByFullName)
{
    // The name is Table1 here because the action names asserted below carry the table's name.
    TestTable* t = table("Table1", "PROPERTY control='Table1' name='maxDisplayedRows' id='0' value='10'\n");
    t->setRows(25, 0);
    std::vector<View_ButtonAction*> actions;
    t->getButtonActions(actions);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_STREQ(actions[0]->getFullName(), "Table1:next Page");
    EXPECT_STREQ(actions[1]->getFullName(), "Table1:previous Page");
    load("CONTROL type='Button On-Off' name='B' bounds='0 0 20 20' parent='root' layerMask='ffffffff'\n"
         "PROPERTY control='B' name='buttonAction' id='0' value='Table1->next Page'\n");
    auto* button = find<GS_View_Button>("B");
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->getAttachedButtonActions().size(), 1u);
    // Each run of the button moves one page, and the third run stays on page 2, the last of three.
    for (std::int32_t expected : {1, 2, 2}) {
        captureLog([&] { button->runButtonActions(); });
        EXPECT_EQ(t->getPage(), expected);  // "next Page" on the last page changes nothing
    }
}

TEST_F(TableTest, ChainedTablesPageTogetherAndHandTheSelectionOn)
{
    TestTable* head = table("T1", kTenRows);
    TestTable* slave = table("T2", "PROPERTY control='T2' name='maxDisplayedRows' id='0' value='10'\n"
                                   "PROPERTY control='T2' name='masterTable' id='1' value='T1'\n");
    head->setRows(25, 0);
    slave->setRows(25, 0);
    ASSERT_EQ(head->getSlave(), slave);
    EXPECT_EQ(slave->getRowIndex(0), 10);
    EXPECT_EQ(slave->getNumVisibleRows(), 10);
    captureLog([&] { slave->setSelectedRow(3, true, true); });
    EXPECT_EQ(slave->getSelectedRowIndex(), 13);
    // The chain shows 20 rows per page, so 25 rows give pages 0 and 1, and 5 clamps to 1. The head
    // then shows rows 10 to 19 and the slave rows 20 to 24, which is 5 visible rows.
    captureLog([&] { slave->setPage(5); });  // goes to the head; the last page is 1
    EXPECT_EQ(head->getPage(), 1);
    EXPECT_EQ(slave->getPage(), 1);
    EXPECT_EQ(head->getRowIndex(0), 10);
    EXPECT_EQ(slave->getRowIndex(0), 20);
    EXPECT_EQ(slave->getNumVisibleRows(), 5);
    // Row 13 is now the head's line 3.
    EXPECT_EQ(head->getSelectedLine(), 3);
    EXPECT_EQ(head->getSelectedRowIndex(), 13);
    EXPECT_EQ(slave->getSelectedLine(), -1);
    // A head whose rows fill its page hands the add-new-row line on.
    captureLog([&] { head->setShowAddRow(true); });
    EXPECT_FALSE(head->isAddRowShown());
    EXPECT_TRUE(slave->isAddRowShown());
    // A chain ignores the wheel.
    const std::int32_t first = head->getFirstRow();
    captureLog([&] { head->mouseWheel(-2, 0); });
    EXPECT_EQ(head->getFirstRow(), first);
}

TEST_F(TableTest, TheAddRowLineIsDrawnInactiveAndNumberedAfterTheLastRow)
{
    TestTable* t = table("T1");
    captureLog([&] { t->setShowAddRow(true); });
    const auto none = drawn(t);
    // No rows: exactly one line, the add-new-row line, numbered 1.
    EXPECT_EQ(none->textsOnly()[4], "1");
    EXPECT_EQ(none->texts[4].colour, none->texts[0].colour);
    t->setRows(3, 0.5f);
    const auto three = drawn(t);
    std::vector<std::string> numbers;
    for (const auto& p : three->texts)
        if (p.rect.x == t->getBounds()->x) numbers.push_back(p.text);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4"}));
    // The line's cells show no value, in the inactive text colour.
    // Each data row draws its number, the value text and the mode; then the line's number.
    EXPECT_EQ(three->textsOnly()[4 + 3 * 3 + 1], "-");
    EXPECT_EQ(three->texts[4 + 3 * 3 + 1].colour, t->getTextInactiveColour());
}

TEST_F(TableTest, DragsMoveTheValueByTheirTravel)
{
    TestTable* t = table("T1");
    // Start value, modifiers, drags → the value after them.
    const struct {
        const char* why;
        std::uint32_t modifiers;
        std::vector<float> drags;
        float expected;
    } cases[] = {
        {"ten units down lower by a quarter percent of the range", 0, {10}, 0.5f - 0.025f},
        {"fine is a hundredth of that", GS_Modifiers::kShift, {10}, 0.5f - 0.00025f},
        {"an eighth of a unit changes nothing", 0, {0.125f}, 0.5f},
        {"a second eighth adds up to a move", 0, {0.125f, 0.25f}, 0.5f - 0.25f * 0.0025f},
        {"up raises, stopping at the maximum", 0, {-1000}, 1},
    };
    for (const auto& c : cases) {
        // Every case starts again from three rows of 0.5, so no case depends on the one before it.
        t->setRows(3, 0.5f);
        vec2 press = cellPoint(t, kValueColumnX, 1);
        captureLog([&] { t->mouseDown(&press, c.modifiers); });
        for (float dy : c.drags) {
            vec2 p{press.x, press.y + dy};
            captureLog([&] { t->mouseDrag(&p, 0); });
        }
        captureLog([&] { t->mouseUp(&press, 0); });
        EXPECT_NEAR(t->values[1], c.expected, 1e-6) << c.why;
        EXPECT_EQ(t->getSelectedRowIndex(), 1) << c.why;
    }
}

TEST_F(TableTest, ADoubleClickRestoresTheDefaultButNotOnTheAddRowLine)
{
    TestTable* t = table("T1");
    t->setRows(2, 0.9f);
    captureLog([&] { t->setShowAddRow(true); });
    vec2 row = cellPoint(t, kNumColumnX, 1);
    captureLog([&] { t->mouseDoubleClick(&row, 0); });
    // The double click on row 1 brings back the default, 0.5.
    EXPECT_FLOAT_EQ(t->values[1], 0.5f);
    vec2 addLine = cellPoint(t, kNumColumnX, 2);
    captureLog([&] { t->mouseDoubleClick(&addLine, 0); });
    EXPECT_EQ(t->values.size(), 2u);
    EXPECT_FLOAT_EQ(t->values[0], 0.9f);
}

// The second click of a double click does not press again: a trigger (a delete cell, a
// tool-bar button) acts once per click gesture.
TEST_F(TableTest, ADoubleClickRunsATriggerOnce)
{
    TestTable* t = table("T1");
    t->setRows(5, 0.25f);
    // The event order of a double click: down, up, then a double-click event in place of the
    // second down, and a final up.
    const auto clickTwice = [&](vec2 at) {
        captureLog([&] {
            t->mouseDown(&at, 0);
            t->mouseUp(&at, 0);
            t->mouseDoubleClick(&at, 0);
            t->mouseUp(&at, 0);
        });
    };
    // Offset 10 is the Del column. Only one of the five rows goes, though the gesture has two
    // clicks.
    clickTwice(cellPoint(t, 10, 1));
    EXPECT_EQ(t->values.size(), 4u) << "one row deleted";
    const auto& add = t->getToolbarButtons()[0];
    // The click point for the Add button counts the header offset as well as the button's own y,
    // and goes 5 in from its left and 3 down from its top.
    clickTwice({t->getBounds()->x + add->getX() + 5, t->getBounds()->y + t->getHeaderOffsetY() + add->getY() + 3});
    EXPECT_EQ(t->values.size(), 5u) << "one row added";
}

TEST_F(TableTest, TheValueSliderDrawsBarsTrianglesAndEmptyRows)
{
    TestTable* t = table("T1");
    GS_Colour* meter = viewMan->findColour("red");
    GS_Colour* handle = viewMan->findColour("blue");
    GS_Colour* neutral = viewMan->findColour("black");
    ASSERT_TRUE(meter != nullptr && handle != nullptr && neutral != nullptr);
    // Each part of the slider gets a distinct colour, so the fills and the triangle can be told
    // apart by colour.
    t->setColourForSlotName(meter, "ValueMeter");
    t->setColourForSlotName(handle, "SliderHandle");
    t->setColourForSlotName(neutral, "SliderHandleNeutral");
    // The slider's rectangle: x 10 + 30.8 + 0.5, inset 3.5 for the triangle, 99 - 7 wide.
    const float left = 10 + 30.8f + 0.5f + 3.5f;
    // left is 44.8 and inner is 92, so the middle of the slider is at 44.8 + 46 = 90.8.
    const float inner = 99 - 7;
    // lo, hi, value → the bar's x and width (none: no bar), the triangle's colour.
    const struct {
        float lo, hi, value;
        bool bar;
        float x, width;
        GS_Colour* triangle;
    } cases[] = {
        {-1, 1, 0, true, left + inner / 2, 0, handle},
        {-1, 1, 1, true, left + inner / 2, inner / 2, handle},
        {-1, 1, -1, true, left, inner / 2, handle},
        {0, 1, 0.5f, true, left, inner / 2, neutral},
        {0, 0, 0.5f, false, 0, 0, nullptr},
        {1, 1, 1, false, 0, 0, nullptr},
        {-1, 0, 0, false, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        t->lo = c.lo;
        t->hi = c.hi;
        t->setRows(1, c.value);
        const auto context = drawn(t);
        std::vector<GS_Rect> bars;
        for (const auto& f : context->fills)
            if (f.colour == meter) bars.push_back(f.rect);
        ASSERT_EQ(bars.size(), c.bar ? 1u : 0u) << c.lo << ".." << c.hi << " " << c.value;
        if (c.bar) {
            EXPECT_NEAR(bars[0].x, c.x, 1e-3);
            EXPECT_NEAR(bars[0].width, c.width, 1e-3);
        }
        ASSERT_EQ(context->triangles.size(), c.triangle != nullptr ? 1u : 0u);
        if (c.triangle != nullptr) {
            EXPECT_EQ(context->triangles[0].second, c.triangle);
        }
    }
    // A row without value shows "-" in the slider and in the display.
    t->lo = 0;
    t->hi = 1;
    // A NaN value stands for a row with no value; it shows as "-" in both the slider and the
    // display column.
    t->setRows(1, std::nanf(""));
    const std::vector<std::string> texts = drawn(t)->textsOnly();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "-"), 2);
}

TEST_F(TableTest, TheWheelAndTheScrollBarMoveAStandAloneTable)
{
    TestTable* t = table("T1", kTenRows);
    t->setRows(25, 0);
    drawn(t);
    // Wheel amount → first row, from the top.
    const struct {
        std::int32_t amount, firstRow;
    } wheel[] = {{1, 0}, {-1, 0}, {-2, 1}, {-3, 2}, {2, 1}};
    for (const auto& w : wheel) {
        captureLog([&] { t->mouseWheel(w.amount, 0); });
        EXPECT_EQ(t->getFirstRow(), w.firstRow) << w.amount;
    }
    // The down button scrolls to N - rows + 1; drawing takes it back to N - rows.
    vec2 down{t->getBounds()->x + t->getScrollBarX() + 5,
              t->getBounds()->y + t->getHeaderOffsetY() + t->getPageHeight() - 2};
    // Thirty presses stop at 25 - 10 + 1 = 16, one beyond the last full page. The next draw pulls
    // this back to 25 - 10 = 15.
    for (int i = 0; i < 30; ++i) captureLog([&] { t->mouseDown(&down, 0); });
    EXPECT_EQ(t->getFirstRow(), 16);
    drawn(t);
    EXPECT_EQ(t->getFirstRow(), 15);
    vec2 up{down.x, t->getBounds()->y + t->getHeaderOffsetY() + 2};
    captureLog([&] { t->mouseDown(&up, 0); });
    EXPECT_EQ(t->getFirstRow(), 14);
}

TEST_F(TableTest, DraggingTheHandleMovesByWholeScrollSteps)
{
    TestTable* t = table("T1", kTenRows);
    t->setRows(25, 0);
    drawn(t);
    const float step = t->getScrollStep();
    // The step must be greater than one, so that half a step is a travel that moves nothing.
    ASSERT_GT(step, 1);
    const GS_Rect* b = t->getBounds();
    const float handleTop = t->getCurrentScrolHandleOffsetY();
    vec2 grab{b->x + t->getScrollBarX() + 5, handleTop + 2};
    // The press on the handle must be taken and must log no "needs fix".
    ASSERT_TRUE(captureLog([&] { EXPECT_TRUE(t->mouseDown(&grab, 0)); }).find("needs fix") == std::string::npos);
    // Less than a step, and beyond the track: nothing. Two and a half steps: two rows.
    const struct {
        float dy;
        std::int32_t firstRow;
    } drags[] = {{step * 0.5f, 0}, {1000, 0}, {step * 2.5f, 2}};
    for (const auto& d : drags) {
        vec2 p{grab.x, grab.y + d.dy};
        captureLog([&] { t->mouseDrag(&p, 0); });
        EXPECT_EQ(t->getFirstRow(), d.firstRow) << d.dy;
    }
}

TEST_F(TableTest, ThePropertiesRoundTripThroughTheScript)
{
    TestTable* t = table("T1", "PROPERTY control='T1' name='widthValue' id='0' value='120.000000'\n"
                               "PROPERTY control='T1' name='offsetXAdd' id='0' value='12.000000'\n"
                               "PROPERTY control='T1' name='gapYRow' id='0' value='4.000000'\n");
    EXPECT_NEAR(t->getColumns()[1]->getWidth(), 120, 1e-4);
    EXPECT_NEAR(t->getToolbarButtons()[0]->getOffsetX(), 12, 1e-4);
    const std::string written = gs::test::writtenProperties(t);
    for (const char* record : {"name='widthValue' id='0' value='120", "name='offsetXAdd' id='0' value='12",
                               "name='gapYRow' id='0' value='4"})
        EXPECT_NE(written.find(record), std::string::npos) << record;
    // Read back into a fresh table: the same settings.
    retire();
    std::string script = "CONTROL type='TestTable' name='T1' bounds='10 20 100 100' parent='root' layerMask='ffffffff'";
    script += written;
    script += "\n";
    load(script);
    TestTable* again = find<TestTable>("T1");
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(again->getColumns()[1]->getWidth(), 120, 1e-4);
    // Row pitch is row height plus gap: 10.8 + 4.
    EXPECT_NEAR(again->getRowPitch(), 10.8f + 4, 1e-4);
}

TEST_F(TableTest, ScriptValuesOutsideTheRangesAreHeldInside)
{
    TestTable* t = table("T1");
    // Key and value → what the table keeps; every one would otherwise divide by zero, loop or
    // draw outside.
    const struct {
        const char* key;
        const char* value;
        std::int32_t rows;
        float pitch;
    } cases[] = {
        {"maxDisplayedRows", "0", 1, 20.8f},
        {"maxDisplayedRows", "-5", 1, 20.8f},
        {"maxDisplayedRows", "1000", 70, 20.8f},
        {"gapYRow", "0", 70, 10.8f + 1},
        {"rowHeightFactor", "0", 70, 9 + 1},
        {"rowHeightFactor", "-3", 70, 9 + 1},
    };
    for (const auto& c : cases) {
        const std::string log = captureLog([&] { t->setProperty(c.key, 0, c.value); });
        EXPECT_EQ(t->getMaxDisplayedRows(), c.rows) << c.key << "=" << c.value;
        EXPECT_NEAR(t->getRowPitch(), c.pitch, 1e-4) << c.key << "=" << c.value;
        // Each value that is held inside a range is logged with "taken as".
        EXPECT_NE(log.find("taken as"), std::string::npos) << c.key << "=" << c.value;
    }
    // With 70 lines per page, 100 rows give pages 0 and 1, so page 3 clamps to 1. Page 1 shows the
    // last 70 rows, the first numbered 100 - 70 + 1 = 31.
    t->setRows(100, 0);
    captureLog([&] { t->setPage(3); });
    EXPECT_EQ(drawn(t)->textsOnly()[4], "31");  // page 1 ends at the last row
}

TEST_F(TableTest, MasterTablesMustBeOtherTablesOfTheKindWithoutACycle)
{
    table("T1");
    TestTable* t2 = table("T2", "PROPERTY control='T2' name='masterTable' id='1' value='T1'\n");
    TestTable* t1 = find<TestTable>("T1");
    ASSERT_EQ(t2->getMaster(), t1);
    load("CONTROL type='TestProbe' name='P' bounds='0 0 10 10' parent='root' layerMask='ffffffff'\n");
    // Value → why it is refused; the chain stays as it was.
    const struct {
        const char* control;
        const char* value;
    } refused[] = {{"T1", "T1"}, {"T1", "T2"}, {"T1", "P"}};
    for (const auto& r : refused) {
        const std::string log = captureLog([&] {
            find<TestTable>(r.control)->setProperty("masterTable", 1, r.value);
        });
        EXPECT_NE(log.find("refused"), std::string::npos) << r.value;
        EXPECT_EQ(t1->getMaster(), nullptr) << r.value;
        EXPECT_EQ(t2->getMaster(), t1) << r.value;
    }
    // A missing one is logged and stops the record before the layout.
    const float height = t1->getBounds()->height;
    // The height is set to 5 so that any layout would show: it stays 5 only if the record stops
    // before the layout. The real height is put back afterwards.
    t1->placementBounds().height = 5;
    const std::string out = captureLog([&] { t1->setProperty("masterTable", 1, "X"); });
    EXPECT_EQ(out, "WOOOPS... T1 wants masterTable X, but it doesn't exist...\n");
    EXPECT_EQ(t1->getBounds()->height, 5);
    t1->placementBounds().height = height;
}

TEST_F(TableTest, TheEditMenuOffersPanesAndOtherTablesOfTheKind)
{
    load("CONTROL type='Pane' name='Confirm' bounds='0 0 50 50' parent='root' layerMask='ffffffff'\n");
    table("T1");
    table("T3");
    TestTable* t2 = table("T2", "PROPERTY control='T2' name='masterTable' id='1' value='T1'\n");
    viewMan->pick = "T3";
    vec2 where{20, 30};
    captureLog([&] { t2->buildEditMenu(&where, true); });
    std::vector<std::pair<std::string, std::uint32_t>> tables;
    bool paneOffered = false;
    for (const gs::test::MenuEntry& e : viewMan->table) {
        // Entries with command 5 are the tables that can become master; only their flag bits under
        // 0x60000 are compared. Panes are offered under kOfferCommand with their name as title.
        if (e.id == GS_ViewControl::ownCommand(5).value) tables.emplace_back(e.title, e.flags & 0x60000u);
        if (e.id == GS_ViewControl::kOfferCommand && e.title == "Confirm") paneOffered = true;
    }
    EXPECT_TRUE(paneOffered);
    // T2 does not offer itself. T1, its current master, has both bits set, and T3 has neither.
    EXPECT_EQ(tables, (std::vector<std::pair<std::string, std::uint32_t>>{{"T1", 0x60000u}, {"T3", 0u}}));
    // The pick chooses T3, so T2 moves to T3 and T1 is left without a slave.
    EXPECT_EQ(t2->getMaster(), find<TestTable>("T3"));
    EXPECT_EQ(find<TestTable>("T1")->getSlave(), nullptr);
}

TEST_F(TableTest, LinksToDeletedTablesAndPanesAreDropped)
{
    load("CONTROL type='Pane' name='Confirm' bounds='0 0 50 50' parent='root' layerMask='ffffffff'\n");
    TestTable* t1 = table("T1", "PROPERTY control='T1' name='deleteAllPane' id='1' value='Confirm'\n");
    TestTable* t2 = table("T2", "PROPERTY control='T2' name='masterTable' id='1' value='T1'\n");
    GS_ViewControl* pane = find("Confirm");
    ASSERT_EQ(t1->getDeleteAllPane(), pane);
    captureLog([&] {
        // A message that a control is gone drops the link on both sides. T1 loses its slave though
        // only T2 got the message.
        t1->receiveMessage(pane, GS_Message::kControlGone, 0, nullptr);
        t2->receiveMessage(t1, GS_Message::kControlGone, 0, nullptr);
    });
    EXPECT_EQ(t1->getDeleteAllPane(), nullptr);
    EXPECT_EQ(t2->getMaster(), nullptr);
    EXPECT_EQ(t1->getSlave(), nullptr);

    // Without a message (the whole tree going), each destructor unlinks its partner.
    captureLog([&] { t2->setProperty("masterTable", 1, "T1"); });
    ASSERT_EQ(t1->getSlave(), t2);
    // T2 is detached before the plain delete, so its destructor alone has to clear T1's slave
    // link.
    t2->detach();
    captureLog([&] { delete t2; });
    EXPECT_EQ(t1->getSlave(), nullptr);
}

// A table whose columns declare more rows than the property list holds.
class CrowdedTable : public GS_View_AbstractTableControl {
public:
    // A drag behaviour with a fixed range of 0 to 1 that takes every press and ignores every value
    // written to it.
    struct NoDrag : DragFloatValueInteraction {
        bool onMouseDown(const vec2*, std::uint32_t, std::int32_t) override { return true; }
        float getValue(std::int32_t) override { return 0; }
        void setValue(std::int32_t, float) override {}
        float getMinimum(std::int32_t) override { return 0; }
        float getMaximum(std::int32_t) override { return 1; }
        float getDefault(std::int32_t) override { return 0; }
    };
    static std::vector<AbstractTableColumn*> manyColumns()
    {
        std::vector<AbstractTableColumn*> list;
        for (int i = 0; i < 40; ++i)
            list.push_back(new GenericTableColumn_FloatValueSlider(("S" + std::to_string(i)).c_str(), 1, i, new NoDrag));
        // The last column is marked kNoPressColumn, so presses on it are refused.
        list.push_back(new GenericTableColumn_FloatValueDisplay("Off", 1, GS_View_AbstractTableControl::kNoPressColumn,
                                                                new NoDrag));
        return list;
    }
    CrowdedTable(GS_ViewMan* owner, const GS_Rect& rect) : GS_View_AbstractTableControl(owner, &rect, manyColumns(), {})
    {
        // The layout is run at once, so column positions exist as soon as the table is built.
        updateLayout();
    }
    const char* getTypeName() override { return "Crowded"; }
    std::int32_t getNumRows() override { return 3; }
    void updateRows() override {}
};

TEST_F(TableTest, AListLongerThanItsRoomIsCutAndLogged)
{
    std::unique_ptr<CrowdedTable> crowded;
    const std::string log = captureLog([&] { crowded = std::make_unique<CrowdedTable>(viewMan.get(), GS_Rect{0, 0, 10, 10}); });
    // Building the table logs the overflow.
    EXPECT_NE(log.find("ERROR: wow?! many properties?"), std::string::npos);
    GS_PropertyDescriptor rows[iView_PropertyInterface::kMaxProperties];
    // The list is cut to exactly kMaxProperties, which fits the array, and the cut is logged
    // again.
    EXPECT_NE(captureLog([&] { EXPECT_EQ(crowded->getProperties(rows), iView_PropertyInterface::kMaxProperties); })
                  .find("wow"),
              std::string::npos);
    // A press on the column that takes none does nothing.
    const float offX = crowded->getColumns().back()->getX();
    // The table's bounds start at 0, so column x and header offset give the press point directly.
    vec2 p{offX + 5, crowded->getHeaderOffsetY() + 5};
    // The press is refused and selects no row, so the selected index stays -1.
    captureLog([&] { EXPECT_FALSE(crowded->mouseDown(&p, 0)); });
    EXPECT_EQ(crowded->getSelectedRowIndex(), -1);
}

}  // namespace
