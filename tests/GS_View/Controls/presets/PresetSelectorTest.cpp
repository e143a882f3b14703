// The preset list view over a real preset list and a ready database: its GUI Script records
// and layouts, the two layouts' arithmetic, clicks (load, toggle, ranges, empty space), keys,
// the busy database, rename completion, row marks and the "MPreset" port.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_View/Controls/panes/GS_View_Pane.h"
#include "GS_View/Controls/presets/GS_View_PresetSaver.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

namespace fs = std::filesystem;
using gs::test::at;
using gs::test::captureLog;
using gs::test::PresetViewSandbox;

constexpr std::uint32_t kShift = GS_Modifiers::kShift;
constexpr std::uint32_t kCommand = GS_Modifiers::kCommand;

class PresetSelectorTest : public testing::Test {
protected:
    // A list view of `bounds` bound to "Presets", the folder "/User/Pads" with `count` presets shown.
    GS_View_PresetSelector* listView(int count, const GS_Rect& bounds = {0, 0, 200, 160})
    {
        box.presets("/User/Pads", count);
        box.show("/User/Pads");
        GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>(bounds);
        view->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
        paint(view);
        return view;
    }
    void paint(GS_View_PresetSelector* view)
    {
        canvas.texts.clear();
        captureLog([&] { view->draw(&canvas); });
    }
    bool click(GS_View_PresetSelector* view, vec2 point, std::uint32_t modifiers = 0)
    {
        bool kept = false;
        captureLog([&] { kept = view->mouseDown(&point, modifiers); });
        return kept;
    }
    // The row at index `i` of a vertical single-column list: its middle.
    static vec2 rowPoint(int i, int offset = 0) { return {40, 16.0f * static_cast<float>(i - offset) + 8}; }
    std::string pathOf(int i) const { return box.list->getShownPresets()[static_cast<std::size_t>(i)].getFullPath(); }
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> names;
        for (const std::string& path : box.list->getSelectedPaths()) names.push_back(fs::path(path).stem().string());
        return names;
    }
    std::vector<std::string> drawnTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& t : canvas.texts) texts.push_back(t.text);
        return texts;
    }

    PresetViewSandbox box;
    gs::test::RecordingContext canvas;
};

// --- the GUI Script ---------------------------------------------------------------------------------

// The seven records are written even with the initial values, and a fresh list reading them
// back takes every field.
TEST_F(PresetSelectorTest, SavedScriptAlwaysHoldsSevenRecordsAndReadsThemBack)
{
    GS_View_PresetSelector* fresh = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
    const std::string plain = gs::test::written(fresh);
    const std::string name = fresh->getName();
    for (const std::string& record :
         {"name='labeltext' id='0' value='" + name + "'", std::string("name='mLabelTextAlignment' id='0' value='0'"),
          std::string("name='mLabelTextVAlignment' id='0' value='1'"), std::string("name='mLabelTextSize' id='0' value='11.00'"),
          std::string("name='mLabelTextVOffset' id='0' value='-2.00'"), std::string("name='Columns' id='1' value='1'"),
          std::string("name='ScrollType' id='1' value='vertical'")})
        EXPECT_NE(plain.find("\nPROPERTY control='" + name + "' " + record), std::string::npos) << record;

    captureLog([&] {
        fresh->setProperty("labeltext", 0, "Sounds");
        fresh->setProperty("mLabelTextAlignment", 0, "2");
        fresh->setProperty("mLabelTextVAlignment", 0, "0");
        fresh->setProperty("mLabelTextSize", 0, "13.5");
        fresh->setProperty("mLabelTextVOffset", 0, "1.25");
        fresh->setProperty("ScrollType", 1, "auto");
        fresh->setProperty("Columns", 1, "3");
    });
    const std::string changed = gs::test::written(fresh);
    GS_View_PresetSelector* copy = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
    const std::regex record("PROPERTY control='[^']*' name='([^']*)' id='([0-9]+)' value='([^']*)'");
    captureLog([&] {
        for (auto it = std::sregex_iterator(changed.begin(), changed.end(), record); it != std::sregex_iterator(); ++it)
            copy->setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
    });
    EXPECT_EQ(copy->getLabelTextValue(), "Sounds");
    EXPECT_EQ(copy->getLabelTextAlignment(), 2);
    EXPECT_EQ(copy->getLabelTextVAlignment(), 0);
    EXPECT_FLOAT_EQ(copy->getLabelTextSize(), 13.5f);
    EXPECT_FLOAT_EQ(copy->getLabelTextVOffset(), 1.25f);
    EXPECT_EQ(copy->getScrollType(), GS_View_PresetSelector::kAuto);
    EXPECT_EQ(copy->getColumns(), 3);
    EXPECT_EQ(copy->getOrientation(), 1);
}

// A script's column count divides the row width: it is held to 1..10 whatever the script says.
TEST_F(PresetSelectorTest, ColumnsFromAScriptStayWithinOneToTen)
{
    const struct {
        const char* value;
        std::int32_t columns;
    } cases[] = {{"4", 4}, {"0", 1}, {"-3", 1}, {"11", 10}, {"2147483647", 10}, {"abc", 2}};
    for (const auto& c : cases) {
        GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
        captureLog([&] {
            view->setProperty("Columns", 1, "2");
            view->setProperty("Columns", 1, c.value);
        });
        EXPECT_EQ(view->getColumns(), c.columns) << c.value;
        paint(view);  // a clamped count never divides by zero
    }
}

// "auto" follows the column count; a fixed type ignores it; an unknown type keeps the last one.
TEST_F(PresetSelectorTest, ScrollTypeAndColumnsChooseTheLayout)
{
    const struct {
        const char* type;
        const char* columns;
        std::int32_t orientation;
    } cases[] = {{"auto", "1", 0}, {"auto", "2", 1}, {"vertical", "3", 0}, {"horizontal", "1", 1}, {"sideways", "2", 0}};
    for (const auto& c : cases) {
        GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
        captureLog([&] {
            view->setProperty("ScrollType", 1, c.type);
            view->setProperty("Columns", 1, c.columns);
        });
        EXPECT_EQ(view->getOrientation(), c.orientation) << c.type << " " << c.columns;
    }
}

// The edit menu offers 1 to 4 columns after a separator, the current count checked; choosing
// one sets it and switches an "auto" list's layout.
TEST_F(PresetSelectorTest, EditMenuOffersColumnCountsWithTheCheckMark)
{
    GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
    captureLog([&] {
        view->setProperty("ScrollType", 1, "auto");
        view->setProperty("Columns", 1, "2");
    });
    GS_ViewMan& viewMan = *box.editor->viewMan;
    captureLog([&] {
        view->beginEditMenu(nullptr);
        view->buildEditMenu(nullptr, false);
    });
    std::vector<gs::test::MenuEntry> menu = gs::test::readMenuTable(viewMan);
    ASSERT_GE(menu.size(), 6u);
    EXPECT_EQ(menu[0].title, view->getName());
    menu.erase(menu.begin());
    EXPECT_EQ(menu[0].title, "-");
    const char* titles[] = {"1 Column", "2 Cols", "3 Cols", "4 Cols"};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(menu[static_cast<std::size_t>(n)].title, titles[n - 1]);
        EXPECT_EQ(menu[static_cast<std::size_t>(n)].id, GS_MenuItemId::of(n, 5).value);
        EXPECT_EQ(menu[static_cast<std::size_t>(n)].flags & 0x60000u, n == 2 ? 0x60000u : 0x20000u) << n;
    }
    GS_MenuItem one{"1 Column", 0, GS_MenuItemId::of(1, 5), nullptr, nullptr};
    captureLog([&] { view->handleMenuCommand(nullptr, kEditMenuValue, 2, &one); });
    EXPECT_EQ(view->getColumns(), 1);
    EXPECT_EQ(view->getOrientation(), 0);
    GS_MenuItem nothing{};
    EXPECT_TRUE(view->handleMenuCommand(nullptr, kEditMenuValue, 0, &nothing));
    EXPECT_EQ(view->getColumns(), 1);
}

// The list is looked up when the editor is set up, or when a container above it shows another
// layer; a layer report from anywhere else changes nothing.
TEST_F(PresetSelectorTest, LooksTheListUpWhenSetUpOrShownByAnAncestor)
{
    GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
    GS_ViewControl* stranger = box.place<GS_View_PresetSelector>({0, 0, 10, 10});
    GS_Rect paneBounds{0, 0, 200, 200};
    GS_ViewControl* pane = nullptr;
    captureLog([&] {
        pane = GS_View_Pane::create(box.editor->viewMan.get(), &paneBounds);
        box.editor->viewMan->addControl(pane, nullptr);
    });
    GS_Rect inner{0, 0, 100, 100};
    GS_View_PresetSelector* child = nullptr;
    captureLog([&] {
        child = static_cast<GS_View_PresetSelector*>(GS_View_PresetSelector::create(box.editor->viewMan.get(), &inner));
        pane->addChildControl(child, GS_ViewControl::kAllLayers, false);
    });
    child->receiveMessage(stranger, GS_Message::kVisibilityChanged, 1, nullptr);
    EXPECT_EQ(child->getPresetList(), nullptr);
    child->receiveMessage(pane, GS_Message::kVisibilityChanged, 1, nullptr);
    EXPECT_EQ(child->getPresetList(), box.list);
    EXPECT_EQ(view->getPresetList(), nullptr);
    view->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
    EXPECT_EQ(view->getPresetList(), box.list);
}

// --- drawing and layouts --------------------------------------------------------------------------

// Unbound, nothing is drawn at all; a busy database shows its text, an empty folder says so.
TEST_F(PresetSelectorTest, DrawsNothingUnboundAndStatusTextsWhileBusyOrEmpty)
{
    box.folderOnly("/User/Empty");
    box.show("/User/Empty");
    GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>({0, 0, 200, 100});
    view->setColour(box.colour("Back", 0x102030FF), GS_View_PresetSelector::kBackground);
    auto pixels = gs::test::makeContext(200, 100);
    gs::test::fillAll(*pixels, {0, 0, 0, 0});
    captureLog([&] { view->draw(pixels.get()); });
    EXPECT_PIXEL(*pixels, 100, 50, 0, 0, 0, 0);
    paint(view);
    EXPECT_TRUE(canvas.texts.empty());

    view->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
    ASSERT_EQ(view->getPresetList(), box.list);
    const struct {
        GS_Presets::DatabaseState state;
        const char* text;
    } cases[] = {{GS_Presets::Ready, "folder empty"},       {GS_Presets::Scanning, "folder empty"},
                 {GS_Presets::BusyElsewhere, "updating database..."}, {GS_Presets::Rebuilding, "updating database..."}};
    for (const auto& c : cases) {
        box.setState(c.state);
        paint(view);
        ASSERT_EQ(canvas.texts.size(), 1u) << c.state;
        EXPECT_EQ(canvas.texts[0].text, c.text);
        gs::test::expectRect(canvas.texts[0].rect, {0, 0, 200, 100});
    }
}

// 100 presets in 160 pixels: 10 rows, a thumb of (track - 1) × 10 / 100, a page per click below
// the thumb, and an offset that never passes 90.
TEST_F(PresetSelectorTest, VerticalLayoutScrollsRowsWithinTheList)
{
    GS_View_PresetSelector* view = listView(100);
    EXPECT_EQ(view->getVisibleRows(), 10);
    EXPECT_EQ(view->getRowsPerColumn(), 100);
    const GS_Rect track = view->getScrollTrackRect();
    gs::test::expectRect(track, {184 + 2.5f, 2.5f, 11, 155});
    EXPECT_FLOAT_EQ(view->getScrollThumbRect().height, (track.height - 1) * 10 / 100);
    EXPECT_EQ(drawnTexts().front(), "P000");

    const float thumbBottom = view->getScrollThumbRect().y + view->getScrollThumbRect().height;
    EXPECT_FALSE(click(view, {190, thumbBottom + 20}));
    const std::int32_t page = static_cast<std::int32_t>(view->getScrollThumbRect().height / view->getScrollScale());
    EXPECT_EQ(view->getScrollOffset(), page);
    paint(view);
    EXPECT_EQ(drawnTexts().front(), "P" + std::string(page < 10 ? "00" : "0") + std::to_string(page));

    view->mouseWheel(-1000, 0);
    paint(view);
    EXPECT_EQ(view->getScrollOffset(), 90);
    EXPECT_EQ(drawnTexts().back(), "P099");
    view->mouseWheel(1000, 0);
    EXPECT_EQ(view->getScrollOffset(), 0);

    // Dragging the thumb by less than a row's worth of track does not scroll; further does.
    paint(view);
    vec2 thumb{190, view->getScrollThumbRect().y + 2};
    EXPECT_TRUE(click(view, thumb));
    vec2 little{190, thumb.y + view->getScrollScale() * 0.5f};
    view->mouseDrag(&little, 0);
    EXPECT_EQ(view->getScrollOffset(), 0);
    vec2 further{190, thumb.y + view->getScrollScale() * 5.5f};
    view->mouseDrag(&further, 0);
    EXPECT_EQ(view->getScrollOffset(), 5);
}

// Columns fill top to bottom, then left to right; the rows per column grow past the height only
// when the items need it, and only then is there a bar.
TEST_F(PresetSelectorTest, VerticalColumnsFillTopToBottom)
{
    const struct {
        int presets;
        std::int32_t rowsPerColumn;
        bool bar;
        int firstOfSecondColumn;
    } cases[] = {{15, 10, false, 10}, {25, 13, true, 13}};
    for (const auto& c : cases) {
        PresetViewSandbox fresh;
        fresh.presets("/User/Pads", c.presets);
        fresh.show("/User/Pads");
        auto* view = fresh.place<GS_View_PresetSelector>({0, 0, 216, 160});
        captureLog([&] { view->setProperty("Columns", 1, "2"); });
        view->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
        gs::test::RecordingContext drawn;
        captureLog([&] { view->draw(&drawn); });
        EXPECT_EQ(view->getRowsPerColumn(), c.rowsPerColumn) << c.presets;
        EXPECT_EQ(view->getScrollScale() > 0, c.bar) << c.presets;
        // Column width (216 - 16) / 2 = 100: the second column's first row is at x 100.
        EXPECT_EQ(view->rowIndexAt({110, 8}), c.firstOfSecondColumn) << c.presets;
        EXPECT_EQ(view->rowIndexAt({10, 8 + 16 * 4}), 4);
        const auto second = std::find_if(drawn.texts.begin(), drawn.texts.end(),
                                         [&](const auto& t) { return t.text == "P0" + std::to_string(c.firstOfSecondColumn); });
        ASSERT_NE(second, drawn.texts.end());
        EXPECT_FLOAT_EQ(second->rect.x, 100 + GS_View_PresetSelector::kBarWidth);
        EXPECT_FLOAT_EQ(second->rect.y, -2);
    }
}

// "auto" with 2 columns keeps a row for the bar; the wheel moves whole columns and turns round
// with "Scroll Horizontal" "inverted"; the preference is requested only in this layout.
TEST_F(PresetSelectorTest, HorizontalLayoutScrollsWholeColumns)
{
    box.presets("/User/Pads", 50);
    box.show("/User/Pads");
    auto* view = box.place<GS_View_PresetSelector>({0, 0, 200, 160});
    std::vector<const PreferenceRecord*> requests;
    view->getPreferenceRequests(requests);
    EXPECT_TRUE(requests.empty());
    captureLog([&] {
        view->setProperty("ScrollType", 1, "auto");
        view->setProperty("Columns", 1, "2");
    });
    view->getPreferenceRequests(requests);
    ASSERT_EQ(requests.size(), 1u);
    view->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
    paint(view);
    EXPECT_EQ(view->getVisibleRows(), 9);
    ASSERT_GT(view->getScrollScale(), 0);
    EXPECT_FLOAT_EQ(view->getScrollTrackRect().y, 160 - 12 + 0.5f);
    // Column 1 of the first page starts at item 9.
    EXPECT_EQ(view->rowIndexAt({150, 8}), 9);

    view->mouseWheel(1, 0);
    EXPECT_EQ(view->getScrollOffset(), 1);
    EXPECT_EQ(view->rowIndexAt({10, 8}), 9);
    captureLog([&] { box.editor->viewMan->setPreference("All", "Scroll Horizontal", "inverted", 0, 4, false); });
    view->mouseWheel(1, 0);
    EXPECT_EQ(view->getScrollOffset(), 0);
    view->mouseWheel(-100, 0);
    paint(view);
    // 50 items in columns of 9 need 6 columns: the offset stops at 6 - 2.
    EXPECT_EQ(view->getScrollOffset(), 4);
}

// --- clicks -----------------------------------------------------------------------------------------

// A plain click loads the row: the engine's file name, the current preset, the only selected
// row, the preset message and one "preset" undo record; the row stays armed for a drag.
TEST_F(PresetSelectorTest, PlainClickLoadsThePreset)
{
    GS_View_PresetSelector* view = listView(20);
    captureLog([&] { box.editor->viewMan->checkUndoObjects(); });
    box.heard();
    EXPECT_TRUE(click(view, rowPoint(3), 0));
    EXPECT_EQ(box.editor->text("PFile"), "P003.qvp");
    EXPECT_EQ(box.list->getCurrentPresetName(), "P003");
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"P003"}));
    const std::vector<std::string> heard = box.heard();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "70 1 Presets"), heard.end());
    ASSERT_NE(box.editor->viewMan->getOpenUndoObject(), nullptr);
    EXPECT_STREQ(box.editor->viewMan->getOpenUndoObject()->getName(), "preset");
    EXPECT_EQ(view->getClickedPath(), pathOf(3));
    EXPECT_EQ(view->getDragModifiers(), 0u);

    // A plain click on one row of a group loads nothing and keeps the group for a drag.
    captureLog([&] { box.list->addToSelection(box.list->getShownPresets()[5]); });
    EXPECT_TRUE(click(view, rowPoint(5), 0));
    EXPECT_EQ(box.list->getCurrentPresetName(), "P003");
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"P003", "P005"}));
}

// Command toggles a row without loading; Shift builds the range from the current preset
// towards the clicked row (its entry last), or trims back to a selected row.
TEST_F(PresetSelectorTest, CommandTogglesAndShiftAppendsTheRangeTowardsTheClickedRow)
{
    GS_View_PresetSelector* view = listView(20);
    const struct {
        const char* what;
        int current;  // -1: no current preset among the rows
        std::vector<int> before;
        int clicked;
        std::uint32_t modifiers;
        std::vector<std::string> after;
    } cases[] = {
        {"command adds", 3, {3}, 6, kCommand, {"P003", "P006"}},
        {"command removes", 3, {3, 6}, 6, kCommand, {"P003"}},
        {"shift forward", 3, {3}, 7, kShift, {"P003", "P004", "P005", "P006", "P007"}},
        {"shift backward", 7, {7}, 3, kShift, {"P007", "P006", "P005", "P004", "P003"}},
        {"shift moves touched rows to the end", 3, {5, 3}, 6, kShift, {"P003", "P004", "P005", "P006"}},
        {"shift on the current preset", 4, {}, 4, kShift, {"P004"}},
        {"shift without current", -1, {2}, 9, kShift, {"P002", "P009"}},
        {"shift trims to a selected row", 3, {3, 4, 5, 6, 7}, 5, kShift, {"P003", "P004", "P005"}},
        {"both keys load", 3, {3}, 8, kShift | kCommand, {"P008"}},
    };
    for (const auto& c : cases) {
        captureLog([&] {
            if (c.current >= 0) box.list->loadPreset(box.list->getShownPresets()[static_cast<std::size_t>(c.current)]);
            else box.list->setCurrentPreset("none", ".qvp", 0, false);
            box.list->clearSelection();
            for (int i : c.before) box.list->addToSelection(box.list->getShownPresets()[static_cast<std::size_t>(i)]);
        });
        click(view, rowPoint(c.clicked), c.modifiers);
        EXPECT_EQ(selectedNames(), c.after) << c.what;
    }
    // A change of the selection is announced once per addition or removal.
    captureLog([&] {
        box.list->loadPreset(box.list->getShownPresets()[0]);
    });
    box.heard();
    click(view, rowPoint(4), kShift);
    const std::vector<std::string> heard = box.heard();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "126 0 list"), 1 + 5);
}

// A click below the last row empties the selection and says so; clicks in the empty list area
// of a short list do not load anything.
TEST_F(PresetSelectorTest, ClickBelowTheRowsEmptiesTheSelection)
{
    GS_View_PresetSelector* view = listView(4);
    captureLog([&] { box.list->selectAll(); });
    box.heard();
    EXPECT_FALSE(click(view, rowPoint(6)));
    EXPECT_TRUE(box.list->getSelectedPaths().empty());
    EXPECT_EQ(box.heard(), (std::vector<std::string>{"126 0 list"}));
    EXPECT_EQ(view->getClickedPath(), "");
}

// Up and down step and keep the current preset in view; left and right move by the visible
// rows with two or more columns, and are not taken with one. A step hands the new current
// preset's name to the linked saver; a key that does not step hands nothing.
TEST_F(PresetSelectorTest, ArrowKeysStepThroughThePresets)
{
    GS_View_PresetSelector* view = listView(40, {0, 0, 200, 80});
    auto* saver = box.place<GS_View_PresetSaver>({0, 100, 60, 12});
    saver->setName("Linked Saver");
    captureLog([&] {
        saver->connectParameterPort(GS_View_PresetSaver::kPresetPort, box.editor->view->findParameter("PCore", "MetaF"));
    });
    view->setLinkedSaverName("Linked Saver");
    click(view, rowPoint(4), 0);
    bool handled = false;
    captureLog([&] { handled = view->keyPressed(GS_Keys::kDown, 0); });
    EXPECT_TRUE(handled);
    EXPECT_EQ(box.list->getCurrentPresetName(), "P005");
    EXPECT_EQ(saver->getPresetName(), "P005");
    EXPECT_EQ(view->getScrollOffset(), 1);  // row 5 is the last of five rows from offset 1
    captureLog([&] { handled = view->keyPressed(GS_Keys::kUp, 0); });
    EXPECT_EQ(box.list->getCurrentPresetName(), "P004");
    EXPECT_EQ(saver->getPresetName(), "P004");
    captureLog([&] { saver->setPresetName("elsewhere"); });
    captureLog([&] { handled = view->keyPressed(GS_Keys::kRight, 0); });
    EXPECT_FALSE(handled);
    EXPECT_EQ(saver->getPresetName(), "elsewhere");
    EXPECT_FALSE(view->keyPressed(GS_Keys::kReturn, 0));

    captureLog([&] {
        view->setProperty("ScrollType", 1, "horizontal");
        view->setProperty("Columns", 1, "2");
    });
    paint(view);
    const std::int32_t rows = view->getVisibleRows();
    ASSERT_EQ(rows, 4);
    captureLog([&] { handled = view->keyPressed(GS_Keys::kRight, 0); });
    EXPECT_TRUE(handled);
    EXPECT_EQ(box.list->getCurrentPresetName(), "P008");
    captureLog([&] { handled = view->keyPressed(GS_Keys::kLeft, 0); });
    EXPECT_EQ(box.list->getCurrentPresetName(), "P004");
    captureLog([&] { handled = view->keyPressed(GS_Keys::kLeft, 0); });
    EXPECT_EQ(box.list->getCurrentPresetName(), "P000");
    captureLog([&] { handled = view->keyPressed(GS_Keys::kLeft, 0); });
    EXPECT_FALSE(handled);  // before the first row
    EXPECT_EQ(box.list->getCurrentPresetName(), "P000");
}

// While the database is busy the list takes no clicks and no keys, and arms no drag; while it
// scans it answers but still arms no drag.
TEST_F(PresetSelectorTest, BusyDatabaseIgnoresClicksAndKeys)
{
    GS_View_PresetSelector* view = listView(10);
    for (GS_Presets::DatabaseState state : {GS_Presets::BusyElsewhere, GS_Presets::Rebuilding}) {
        box.setState(state);
        EXPECT_FALSE(click(view, rowPoint(2)));
        EXPECT_FALSE(view->keyPressed(GS_Keys::kDown, 0));
        EXPECT_TRUE(box.list->getSelectedPaths().empty()) << state;
    }
    box.setState(GS_Presets::Scanning);
    EXPECT_FALSE(click(view, rowPoint(2)));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"P002"}));
}

// --- rename completion ---------------------------------------------------------------------------

// Empty, blank and unchanged names are discarded with their line; a new name renames the row
// found again by its path, also after the rows were built anew; a vanished row drops the rename.
TEST_F(PresetSelectorTest, RenameCompletionFindsTheRowByItsPath)
{
    GS_View_PresetSelector* view = listView(5);
    const struct {
        const char* text;
        bool renamed;
    } cases[] = {{"", false}, {"   ", false}, {"P001", false}, {"Bright", true}};
    for (const auto& c : cases) {
        click(view, rowPoint(1), 0);
        box.show("/User/Pads");  // the rows are built anew while the input is open
        std::snprintf(GS_View_PresetSelector::renameBuffer(), GS_View_PresetSelector::kRenameBufferSize, "%s", c.text);
        const std::string log = captureLog(
            [&] { view->receiveMessage(nullptr, GS_Message::kTextInputEnded, 0, reinterpret_cast<void*>(1)); });
        EXPECT_EQ(log.find("zero length or same name - preset rename discarted") != std::string::npos, !c.renamed)
            << c.text;
        EXPECT_EQ(fs::exists(box.directoryOf("/User/Pads") / "Bright.qvp"), c.renamed) << c.text;
    }
    EXPECT_FALSE(fs::exists(box.directoryOf("/User/Pads") / "P001.qvp"));

    click(view, rowPoint(2), 0);
    fs::remove(box.directoryOf("/User/Pads") / "P002.qvp");
    captureLog([&] { box.database->impl->deletePresetRows(box.list->getShownPresets()[2].getPresetID(), false); });
    box.show("/User/Pads");
    std::snprintf(GS_View_PresetSelector::renameBuffer(), GS_View_PresetSelector::kRenameBufferSize, "Gone");
    const std::string log = captureLog(
        [&] { view->receiveMessage(nullptr, GS_Message::kTextInputEnded, 0, reinterpret_cast<void*>(1)); });
    EXPECT_NE(log.find("preset rename discarted"), std::string::npos);
    EXPECT_FALSE(fs::exists(box.directoryOf("/User/Pads") / "Gone.qvp"));
    // Another request's end is not a rename.
    const std::string other = captureLog(
        [&] { view->receiveMessage(nullptr, GS_Message::kTextInputEnded, 0, reinterpret_cast<void*>(2)); });
    EXPECT_EQ(other.find("rename preset"), std::string::npos);
}

// --- marks --------------------------------------------------------------------------------------

// Backgrounds and icons by mark and selection: favourites and junk take their own colours,
// selected rows the highlight (a favourite's own highlight over it), an empty icon slot no icon.
TEST_F(PresetSelectorTest, RowMarksTakeTheirColoursAndIcons)
{
    GS_View_PresetSelector* view = listView(5);
    const auto id = [&](int row) { return box.list->getShownPresets()[static_cast<std::size_t>(row)].getPresetID(); };
    captureLog([&] {
        box.database->impl->setFavourite(id(1), 0);  // junk
        box.database->impl->setFavourite(id(2), 1);  // favourite 1
        box.database->impl->setFavourite(id(3), 2);  // favourite 2: no icon in its slot
        box.editor->viewMan->setPreference(kPresetBrowserGroup, "ShowJunk", "YES", 0, 1, false);
    });
    box.show("/User/Pads");
    captureLog([&] { box.list->addToSelection(box.list->getShownPresets()[2]); });
    view->setColour(box.colour("Hilite", 0x0000FFFF), GS_View_PresetSelector::kHiliteBack);
    view->setColour(box.colour("FavHilite", 0x00FF00FF), GS_View_PresetSelector::kFavHiliteBack);
    view->setColour(box.colour("Fav", 0xFFFF00FF), GS_View_PresetSelector::kFavBack);
    view->setColour(box.colour("Junk", 0xFF0000FF), GS_View_PresetSelector::kJunkBack);
    auto junkIcon = std::make_unique<gs::test::RecordingGraphic>(box.editor->viewMan.get(), 0);
    auto favIcon = std::make_unique<gs::test::RecordingGraphic>(box.editor->viewMan.get(), 0);
    view->setGraphic(junkIcon.get(), 1);
    view->setGraphic(favIcon.get(), 2);
    auto pixels = gs::test::makeContext(200, 160);
    gs::test::fillAll(*pixels, {0, 0, 0, 0});
    captureLog([&] { view->draw(pixels.get()); });
    // Row i's background spans y 16 i + 1 .. + 14 (offset -2, then 3 down).
    EXPECT_PIXEL(*pixels, 100, 8, 0, 0, 0, 0);        // no mark
    EXPECT_PIXEL(*pixels, 100, 16 + 8, 255, 0, 0, 255);  // junk
    EXPECT_PIXEL(*pixels, 100, 32 + 8, 0, 255, 0, 255);  // selected favourite
    EXPECT_PIXEL(*pixels, 100, 48 + 8, 255, 255, 0, 255);  // favourite 2
    ASSERT_EQ(junkIcon->drawn.size(), 1u);
    gs::test::expectRect(junkIcon->drawn[0].first, {0, 16 - 2 + 3, 14, 14});
    ASSERT_EQ(favIcon->drawn.size(), 1u);
    gs::test::expectRect(favIcon->drawn[0].first, {0, 32 - 2 + 3, 14, 14});
    view->setGraphic(nullptr, 1);
    view->setGraphic(nullptr, 2);
}

// A second paint of a list of several hundred selected rows allocates nothing.
TEST_F(PresetSelectorTest, PaintsWithoutAllocating)
{
    GS_View_PresetSelector* view = listView(300);
    captureLog([&] { box.list->selectAll(); });
    auto pixels = gs::test::makeContext(200, 160);
    captureLog([&] { view->draw(pixels.get()); });
    gs::test::allocationCount = 0;
    gs::test::countingAllocations = true;
    view->draw(pixels.get());
    gs::test::countingAllocations = false;
    EXPECT_EQ(gs::test::allocationCount.load(), 0);
}

// --- the port -------------------------------------------------------------------------------------

// Connecting a module's text parameter makes that module's list (kind 2, the parameter's
// maximum as name size, the short name without trailing blanks) and binds to it; a module that
// has its list keeps it.
TEST_F(PresetSelectorTest, MPresetPortBindsToTheModulesList)
{
    GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
    GS_parameter record{};
    initParamInfo(&record, "Rev  \t", "Reverb", k_complexText, "", 0, 48, 0);
    const GS_ViewControl_PortDescriptor* port = view->getPortDescriptor(0);
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(port->name, "MPreset");
    ASSERT_EQ(port->numTypes, 1);
    EXPECT_EQ(port->types[0], k_complexText);

    GS_PresetManager::ListFactory earlier = GS_PresetManager::instance().setListFactory(
        [&](GS_ViewMan* owner, const char* module, const char* shortName, std::int32_t kind, std::uint64_t extra) {
            box.made.push_back(std::string(module) + "|" + shortName + "|" + std::to_string(kind) + "|" +
                               std::to_string(extra));
            return new ModulePresetList(owner, module, kind, shortName);
        });
    captureLog([&] { view->connectParameterPort(0, &record); });
    GS_View_PresetSelector* second = box.place<GS_View_PresetSelector>({0, 0, 100, 100});
    captureLog([&] { second->connectParameterPort(0, &record); });
    GS_PresetManager::instance().setListFactory(std::move(earlier));
    EXPECT_EQ(box.made, (std::vector<std::string>{"Presets|main|0|0", "Reverb|Rev|2|48"}));
    ASSERT_NE(view->getPresetList(), nullptr);
    EXPECT_EQ(view->getPresetList()->getModuleName(), "Reverb");
    EXPECT_EQ(second->getPresetList(), view->getPresetList());
    EXPECT_EQ(view->getModuleName(), "Reverb");
}

}  // namespace
