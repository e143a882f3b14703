// The preset folder tree over a real preset list and a ready database: its rows (indent,
// triangles, icons, highlight), clicks on names and triangles, the display root, the fall-back
// for a vanished folder, the timer's announcements and reports, scrolling, its GUI Script
// records and the "MPreset" port.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_View/GS_ViewMan.h"

#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <regex>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::ListViewMan;
using gs::test::PresetViewSandbox;

class PresetManagerTest : public testing::Test {
protected:
    // "/User" holds A (with A1, A2) and B; "/User" and "/User/A" are expanded. Rows:
    // 0 Local, 1 User, 2 A, 3 A1, 4 A2, 5 B.
    GS_View_PresetManager* tree(const GS_Rect& bounds = {0, 0, 200, 160})
    {
        for (const char* path : {"/User/A/A1", "/User/A/A2", "/User/B"}) box.folderOnly(path);
        box.show("/User");
        expand("/User");
        expand("/User/A");
        GS_View_PresetManager* view = box.place<GS_View_PresetManager>(bounds);
        captureLog([&] { view->setModuleName("Presets"); });
        paint(view);
        return view;
    }
    void expand(const char* path, bool on = true)
    {
        PresetFolder* folder = box.list->findFolder(path);
        ASSERT_NE(folder, nullptr) << path;
        folder->setExpanded(on);
    }
    void paint(GS_View_PresetManager* view)
    {
        canvas.texts.clear();
        canvas.fills.clear();
        captureLog([&] { view->draw(&canvas); });
    }
    bool click(GS_View_PresetManager* view, vec2 point, std::uint32_t modifiers = 0)
    {
        bool kept = false;
        captureLog([&] { kept = view->mouseDown(&point, modifiers); });
        return kept;
    }
    void tick(GS_View_PresetManager* view)
    {
        captureLog([&] { view->timer(); });
    }
    // The middle of row `row`, `x` from the left.
    static vec2 rowAt(int row, float x) { return {x, 16.0f * static_cast<float>(row) + 8}; }
    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        for (const auto& t : canvas.texts) names.push_back(t.text);
        return names;
    }

    PresetViewSandbox box;
    gs::test::RecordingContext canvas;
};

// One row per visible folder, the name at (level - 1) × indent + text distance (16 further with
// an icon), a triangle for folders with children pointing down when expanded and right when not.
TEST_F(PresetManagerTest, RowsIndentTrianglesAndIcons)
{
    GS_View_PresetManager* view = tree();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Local", "User", "A", "A1", "A2", "B"}));
    const float levels[] = {1, 1, 2, 3, 3, 2};
    for (std::size_t i = 0; i < canvas.texts.size(); ++i) {
        EXPECT_FLOAT_EQ(canvas.texts[i].rect.x, (levels[i] - 1) * 16 + 12) << canvas.texts[i].text;
        EXPECT_FLOAT_EQ(canvas.texts[i].rect.y, 16.0f * static_cast<float>(i) - 2) << canvas.texts[i].text;
    }
    std::vector<std::vector<vec2>> triangles;
    for (const auto& fill : canvas.fills)
        if (fill.points.size() == 3) triangles.push_back(fill.points);
    ASSERT_EQ(triangles.size(), 2u);  // User and A
    const auto same = [](const std::vector<vec2>& a, const std::vector<vec2>& b) {
        for (std::size_t k = 0; k < 3; ++k)
            if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
        return true;
    };
    EXPECT_TRUE(same(triangles[0], {{2, 19}, {10, 19}, {6, 27}}));    // User, row 1, down
    EXPECT_TRUE(same(triangles[1], {{18, 35}, {26, 35}, {22, 43}}));  // A, row 2, down
    expand("/User/A", false);
    paint(view);
    triangles.clear();
    for (const auto& fill : canvas.fills)
        if (fill.points.size() == 3) triangles.push_back(fill.points);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_TRUE(same(triangles[1], {{18, 35}, {26, 39}, {18, 43}}));  // A collapsed, right
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Local", "User", "A", "B"}));

    // With "Show Folder Icons" and the file folders' icon, the name moves 16 to the right.
    auto* icon = new gs::test::RecordingGraphic(box.editor->viewMan.get(), 0);
    icon->setName("BrowserIcon-FileFolder");
    captureLog([&] {
        box.editor->viewMan->addGraphic(icon);
        box.editor->viewMan->setPreference(kPresetBrowserGroup, "Show Folder Icons", "YES", 0, 1, false);
    });
    paint(view);
    ASSERT_EQ(icon->drawn.size(), 4u);
    gs::test::expectRect(icon->drawn[2].first, {16 + 12, 32 + 2.5f - 2, 14, 14});
    EXPECT_FLOAT_EQ(canvas.texts[2].rect.x, 16 + 12 + 16);
}

// A second paint of a tree whose names are too long to be kept inside a string allocates
// nothing, with or without folder icons.
TEST_F(PresetManagerTest, PaintsWithoutAllocating)
{
    for (const char* path : {"/User/A folder whose name is long/Another long folder name", "/User/Yet another long name"})
        box.folderOnly(path);
    GS_View_PresetManager* view = tree();
    expand("/User/A folder whose name is long");
    auto pixels = gs::test::makeContext(200, 160);
    for (const char* icons : {"NO", "YES"}) {
        SCOPED_TRACE(icons);
        captureLog([&] {
            box.editor->viewMan->setPreference(kPresetBrowserGroup, "Show Folder Icons", icons, 0, 1, false);
            view->draw(pixels.get());
        });
        gs::test::allocationCount = 0;
        gs::test::countingAllocations = true;
        view->draw(pixels.get());
        gs::test::countingAllocations = false;
        EXPECT_EQ(gs::test::allocationCount.load(), 0);
    }
    paint(view);
    const std::vector<std::string> names = shownNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Another long folder name"), names.end());
}

// Clicks by where they land: a name selects, the triangle zone expands or collapses (collapsing
// an ancestor of the selected folder selects it), left of the zone nothing happens.
TEST_F(PresetManagerTest, ClicksSelectExpandAndCollapse)
{
    GS_View_PresetManager* view = tree();
    const struct {
        const char* what;
        const char* selectedBefore;
        int row;
        float x;
        const char* selectedAfter;
        bool aExpanded;
        bool followsMouse;  // a name click arms the folder's drag
    } cases[] = {
        {"name selects", "/User", 2, 40, "/User/A", true, true},
        {"triangle collapses an ancestor of the selection", "/User/A/A2", 2, 19, "/User/A", false, false},
        {"triangle collapses and keeps an outside selection", "/User/B", 2, 19, "/User/B", false, false},
        {"left of the triangle zone", "/User/B", 3, 20, "/User/B", true, false},
        {"triangle of a folder without children", "/User/B", 3, 35, "/User/B", true, false},
    };
    for (const auto& c : cases) {
        expand("/User/A");
        captureLog([&] { box.list->setSelectedFolder(box.list->findFolder(c.selectedBefore), false); });
        paint(view);
        box.heard();
        EXPECT_EQ(click(view, rowAt(c.row, c.x)), c.followsMouse) << c.what;
        EXPECT_EQ(box.list->getSelectedFolderPath(), c.selectedAfter) << c.what;
        EXPECT_EQ(box.list->findFolder("/User/A")->isExpanded(), c.aExpanded) << c.what;
    }
    // A collapsed folder's triangle expands it again and the counts are asked for.
    box.list->setCountUpdateState(0);
    expand("/User/A", false);
    paint(view);
    click(view, rowAt(2, 19));
    EXPECT_TRUE(box.list->findFolder("/User/A")->isExpanded());
    EXPECT_EQ(box.list->getCountUpdateState(), 1);
    // A selection by name is announced to the list views.
    box.heard();
    click(view, rowAt(2, 40));
    const std::vector<std::string> heard = box.heard();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "116 0 main"), heard.end()) << testing::PrintToString(heard);
    EXPECT_EQ(view->getDragFolderPath(), "/User/A");
}

// A double click on a name shows the folder as the root only in a tree that allows it; "up"
// moves the root to its parent, "top" back to the whole tree, each only for its own module.
TEST_F(PresetManagerTest, DoubleClickAndUpTopMoveTheDisplayRoot)
{
    GS_View_PresetManager* view = tree();
    vec2 onName = rowAt(2, 50);
    captureLog([&] { view->mouseDoubleClick(&onName, 0); });
    EXPECT_EQ(box.list->getDisplayRootPath(), "/");
    view->setDoubleClickShowsRoot(true);
    vec2 onTriangle = rowAt(2, 19);
    captureLog([&] { view->mouseDoubleClick(&onTriangle, 0); });
    EXPECT_EQ(box.list->getDisplayRootPath(), "/");
    captureLog([&] { view->mouseDoubleClick(&onName, 0); });
    EXPECT_EQ(box.list->getDisplayRootPath(), "/User/A");
    paint(view);
    EXPECT_EQ(shownNames().front(), "A1");

    char other[] = "Reverb";
    char presets[] = "Presets";
    captureLog([&] { view->receiveMessage(nullptr, GS_Message::kFolderListUpdate, 0, other); });
    EXPECT_EQ(box.list->getDisplayRootPath(), "/User/A");
    captureLog([&] { view->receiveMessage(nullptr, GS_Message::kFolderListUpdate, 0, presets); });
    EXPECT_EQ(box.list->getDisplayRootPath(), "/User");
    captureLog([&] { view->receiveMessage(nullptr, GS_Message::kClearFilter, 0, presets); });
    EXPECT_EQ(box.list->getDisplayRootPath(), "/");
    captureLog([&] { view->receiveMessage(nullptr, GS_Message::kFolderListUpdate, 0, presets); });
    EXPECT_EQ(box.list->getDisplayRootPath(), "/");
}

// A selected folder whose directory is gone is not highlighted, and clicking it selects its
// parent's first child instead.
TEST_F(PresetManagerTest, VanishedSelectedFolderFallsBack)
{
    GS_View_PresetManager* view = tree();
    view->setColour(box.colour("Hilite", 0x0000FFFF), GS_View_PresetManager::kHiliteBack);
    captureLog([&] { box.list->setSelectedFolder(box.list->findFolder("/User/A/A2"), false); });
    auto pixels = gs::test::makeContext(200, 160);
    gs::test::fillAll(*pixels, {0, 0, 0, 0});
    captureLog([&] { view->draw(pixels.get()); });
    EXPECT_PIXEL(*pixels, 150, 4 * 16 + 8, 0, 0, 255, 255);

    fs::remove_all(box.directoryOf("/User/A/A2"));
    gs::test::fillAll(*pixels, {0, 0, 0, 0});
    captureLog([&] { view->draw(pixels.get()); });
    EXPECT_PIXEL(*pixels, 150, 4 * 16 + 8, 0, 0, 0, 0);
    click(view, rowAt(4, 60));
    EXPECT_EQ(box.list->getSelectedFolderPath(), "/User/A/A1");
}

// The timer: the folders are announced once the database becomes usable, an outdated folder
// list is read again, a failed refresh is reported once.
TEST_F(PresetManagerTest, TimerAnnouncesUpdatesAndReportsOnce)
{
    box.setState(GS_Presets::BusyElsewhere);
    GS_View_PresetManager* view = tree();
    EXPECT_TRUE(view->isAnnouncePending());
    box.heard();
    tick(view);
    EXPECT_TRUE(box.heard().empty());
    box.setState(GS_Presets::Ready);
    box.heard();
    tick(view);
    std::vector<std::string> heard = box.heard();
    const std::vector<std::string> announced{"72 0 Presets", "71 0 Presets", "70 0 Presets"};
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 3), announced);
    tick(view);
    heard = box.heard();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "72 0 Presets"), 0);

    box.list->setFolderListOutdated(true);
    tick(view);
    EXPECT_FALSE(box.list->isFolderListOutdated());

    box.editor->viewMan->takeBoxes();
    box.database->impl->refreshFailed = true;
    tick(view);
    EXPECT_EQ(box.editor->viewMan->takeBoxes(),
              (std::vector<std::string>{"Refresh failed | Preset database was not updated."}));
    tick(view);
    EXPECT_TRUE(box.editor->viewMan->takeBoxes().empty());
    EXPECT_FALSE(view->wantsTimer()) << "nothing left to do: the tree has left the ticks";
}

// An idle tree leaves the editor's timer chain; whatever its list hands it wakes it, and the
// tick that follows acts on it as a tree that never left would: the recount, the folder list
// read again, a database's folder change, and a failed refresh on the scan thread, which comes
// with the database's Ready after the scan.
TEST_F(PresetManagerTest, AnIdleTreeLeavesTheTicksUntilItsListHandsItWork)
{
    GS_View_PresetManager* view = tree();
    ListViewMan& viewMan = *box.editor->viewMan;
    // Shown over a ready database that no process scans (the database's own timer runs in
    // these ticks): the tree recounts what it drew.
    box.setScanState(0);
    box.setState(GS_Presets::Ready);
    view->setEditMode(false);
    captureLog([&] { view->setVisible(true, GS_ViewControl::kAllLayers, false); });
    viewMan.updateTimerChain();
    const auto frame = [&] { captureLog([&] { viewMan.timerTick(); }); };
    const auto inChain = [&] {
        for (GS_ViewControl* c = viewMan.getTimerChain(); c != nullptr; c = c->getNextTimer())
            if (c == view) return true;
        return false;
    };
    // Until its work is done: the recount of the folders it drew may take a few ticks.
    const auto settle = [&] {
        for (int i = 0; i < 20 && (inChain() || view->wantsTimer()); ++i) frame();
    };
    ASSERT_TRUE(inChain());
    settle();
    ASSERT_FALSE(inChain());
    EXPECT_FALSE(view->wantsTimer());
    viewMan.takeBoxes();

    struct Case {
        const char* what;
        std::function<void()> handOver;
        std::function<bool()> acted;  // after the next tick
    };
    // The outdated folder list comes last: reading the list again starts a scan.
    const Case cases[] = {
        {"a recount", [&] { box.list->setCountUpdateState(1); },
         [&] { return box.list->getCountUpdateState() != 1; }},
        {"a folder change the database reports", [&] { box.list->handlePresetFoldersChanged(*box.database, false); },
         [&] { return box.list->getCountUpdateState() != 1; }},
        {"a failed refresh",
         [&] {
             box.setState(GS_Presets::Scanning);
             box.database->impl->refreshFailed = true;  // as the scan thread raises it before its Ready
             box.setState(GS_Presets::Ready);
         },
         [&] {
             return viewMan.takeBoxes() ==
                    std::vector<std::string>{"Refresh failed | Preset database was not updated."};
         }},
        {"an outdated folder list", [&] { box.list->setFolderListOutdated(true); },
         [&] { return !box.list->isFolderListOutdated(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.handOver();
        EXPECT_TRUE(view->wantsTimer()) << "woken at once";
        frame();
        EXPECT_TRUE(c.acted()) << "in the first tick after the hand-over";
        settle();
        EXPECT_FALSE(inChain()) << "parked again once done";
        EXPECT_TRUE(viewMan.takeBoxes().empty());
    }
    // Nothing handed over: it stays out.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(inChain());
}

// The wheel, the thumb and the track keep the offset within the rows; rebuilding the rows
// scrolls the selected folder into view.
TEST_F(PresetManagerTest, ScrollingStaysWithinTheRows)
{
    for (int i = 0; i < 30; ++i) box.folderOnly("/User/B/F" + std::to_string(10 + i));
    GS_View_PresetManager* view = tree();
    expand("/User/B");
    paint(view);
    ASSERT_EQ(view->getRowCount(), 36);
    ASSERT_GT(view->getScrollScale(), 0);
    view->mouseWheel(-100, 0);
    EXPECT_EQ(view->getScrollOffset(), 26);
    view->mouseWheel(100, 0);
    EXPECT_EQ(view->getScrollOffset(), 0);
    view->mouseWheel(-1, 0);
    EXPECT_EQ(view->getScrollOffset(), 1);
    view->mouseWheel(1, 0);

    paint(view);
    const GS_Rect thumb = view->getScrollThumbRect();
    EXPECT_TRUE(click(view, {thumb.x + 2, thumb.y + 2}));
    vec2 little{thumb.x + 2, thumb.y + 2 + view->getScrollScale() * 0.5f};
    view->mouseDrag(&little, 0);
    EXPECT_EQ(view->getScrollOffset(), 0);
    vec2 further{thumb.x + 2, thumb.y + 2 + view->getScrollScale() * 3.5f};
    view->mouseDrag(&further, 0);
    EXPECT_EQ(view->getScrollOffset(), 3);
    vec2 beyond{thumb.x + 2, 10000};
    view->mouseDrag(&beyond, 0);
    EXPECT_EQ(view->getScrollOffset(), 26);
    view->mouseUp(&beyond, 0);

    // A click on the track moves the thumb's middle towards the click.
    view->setScrollOffset(0);
    paint(view);
    const GS_Rect top = view->getScrollThumbRect();
    const float target = top.y + top.height / 2 + view->getScrollScale() * 10.5f;
    EXPECT_FALSE(click(view, {top.x + 2, target}));
    EXPECT_EQ(view->getScrollOffset(), 10);

    view->setScrollOffset(0);
    captureLog([&] { box.list->setSelectedFolder(box.list->findFolder("/User/B/F35"), false); });
    view->rebuildRows();
    // F35 is row 6 + 25 = 31: the last of ten rows from offset 22.
    EXPECT_EQ(view->getScrollOffset(), 22);
    view->setScrollOffset(35);
    view->rebuildRows();
    EXPECT_EQ(view->getScrollOffset(), 31);
}

// The ticks count the stale folders whose rows are shown and then rest, although folders out of
// view are still stale; scrolling them into view counts them.
TEST_F(PresetManagerTest, FoldersScrolledIntoViewAreCountedAndTheRestWait)
{
    for (int i = 0; i < 30; ++i) box.folderOnly("/User/B/F" + std::to_string(10 + i));
    GS_View_PresetManager* view = tree();
    captureLog([&] { view->setVisible(true, GS_ViewControl::kAllLayers, false); });  // its ticks count when shown
    expand("/User/B");
    // The editor's frames: a tick, then the drawing.
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            tick(view);
            paint(view);
        }
    };
    const auto stale = [&](const char* path) { return box.list->findFolder(path)->isCountStale(); };
    frames(10);
    EXPECT_EQ(box.list->getCountUpdateState(), 0) << "folders out of view keep no recount going";
    EXPECT_FALSE(stale("/User/B/F11")) << "shown";
    EXPECT_TRUE(stale("/User/B/F39")) << "out of view";

    view->mouseWheel(-100, 0);
    paint(view);
    EXPECT_EQ(box.list->getCountUpdateState(), 1) << "a stale row drawn asks for a recount";
    frames(10);
    EXPECT_FALSE(stale("/User/B/F39"));
    EXPECT_EQ(box.list->getCountUpdateState(), 0);
}

// The five records are always written and read back; the label text keeps at most 62 bytes,
// cut at a character boundary.
TEST_F(PresetManagerTest, ScriptRecordsRoundTrip)
{
    GS_View_PresetManager* view = box.place<GS_View_PresetManager>({0, 0, 100, 100});
    const std::string name = view->getName();
    const std::string plain = gs::test::written(view);
    for (const std::string& record :
         {"name='labeltext' id='0' value='" + name + "'", std::string("name='labelTextAlignment' id='0' value='0'"),
          std::string("name='labelTextVAlignment' id='0' value='1'"), std::string("name='labelTextSize' id='0' value='11.00'"),
          std::string("name='labelTextVOffset' id='0' value='-2.00'")})
        EXPECT_NE(plain.find("\nPROPERTY control='" + name + "' " + record), std::string::npos) << record;

    captureLog([&] {
        view->setProperty("labelTextAlignment", 0, "2");
        view->setProperty("labelTextVAlignment", 0, "0");
        view->setProperty("labelTextSize", 0, "9.5");
        view->setProperty("labelTextVOffset", 0, "3");
        view->setProperty("labeltext", 0, "Folders");
    });
    const std::string changed = gs::test::written(view);
    GS_View_PresetManager* copy = box.place<GS_View_PresetManager>({0, 0, 100, 100});
    const std::regex record("PROPERTY control='[^']*' name='([^']*)' id='([0-9]+)' value='([^']*)'");
    captureLog([&] {
        for (auto it = std::sregex_iterator(changed.begin(), changed.end(), record); it != std::sregex_iterator(); ++it)
            copy->setProperty((*it)[1].str().c_str(), std::stoi((*it)[2].str()), (*it)[3].str().c_str());
    });
    EXPECT_STREQ(copy->getLabelTextValue(), "Folders");
    EXPECT_EQ(copy->getLabelTextAlignment(), 2);
    EXPECT_EQ(copy->getLabelTextVAlignment(), 0);
    EXPECT_FLOAT_EQ(copy->getLabelTextSize(), 9.5f);
    EXPECT_FLOAT_EQ(copy->getLabelTextVOffset(), 3);

    const struct {
        std::string text;
        std::size_t kept;
    } cases[] = {{std::string(62, 'a'), 62}, {std::string(70, 'a'), 62}, {std::string(61, 'a') + "\xC3\xA9", 61}};
    for (const auto& c : cases) {
        view->setLabelTextValue(c.text.c_str());
        EXPECT_EQ(std::string(view->getLabelTextValue()), c.text.substr(0, c.kept)) << c.text.size();
    }
}

// A module's first connection makes its list; another connection of a module that has one
// logs the error and keeps that list.
TEST_F(PresetManagerTest, ASecondConnectionKeepsTheModulesList)
{
    GS_View_PresetManager* view = box.place<GS_View_PresetManager>({0, 0, 100, 100});
    GS_parameter record{};
    initParamInfo(&record, "Pre", "Presets", k_complexText, "", 0, 64, 0);
    const std::string log = captureLog([&] { view->connectParameterPort(0, &record); });
    EXPECT_NE(log.find("ERROR: Module 'Presets' got connected again with ModulePresetList in PresetManager"),
              std::string::npos);
    EXPECT_EQ(view->getPresetList(), box.list);
    EXPECT_EQ(box.made, (std::vector<std::string>{"Presets|main|0|0"}));
    EXPECT_FALSE(view->isAnnouncePending());
}

}  // namespace
