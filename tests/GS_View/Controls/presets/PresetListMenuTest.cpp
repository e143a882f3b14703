// The preset list view's options menu and its drag and drop over a real preset list and a ready
// database: which rows the entries act on, the marks, the entries disabled while a scan runs,
// renaming through the text input, revealing, duplicating and trashing; the drag's item, the
// promised "Presets.zip" written where the drop target asks, and drops of presets on the list.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "archives/GS_FileArchive.h"
#include "presets/GS_PresetFileKinds.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::HeadlessViewMan;
using gs::test::PresetViewSandbox;

constexpr std::uint32_t kListEntryDisabled = GS_Menu::kDisabledFlag;

class PresetListMenuTest : public testing::Test {
protected:
    // A list view bound to "Presets" showing "/User/Pads" with `count` presets, no scan running.
    GS_View_PresetSelector* listView(int count, const GS_Rect& bounds = {0, 0, 200, 160})
    {
        box.presets("/User/Pads", count);
        box.show("/User/Pads");
        box.setScanState(0);
        GS_View_PresetSelector* view = box.place<GS_View_PresetSelector>(bounds);
        view->receiveMessage(nullptr, GS_Message::kViewInitialized, 0, nullptr);
        captureLog([&] { view->draw(&canvas); });
        return view;
    }
    HeadlessViewMan& viewMan() { return *box.editor->viewMan; }
    static vec2 rowPoint(int i) { return {40, 16.0f * static_cast<float>(i) + 8}; }
    // A right press on row `row` (-1: below the rows) choosing `title` (empty: nothing).
    void menuAt(GS_View_PresetSelector* view, int row, const std::string& title = {})
    {
        viewMan().chooser = title.empty() ? HeadlessViewMan::Chooser{} : HeadlessViewMan::choose(title);
        vec2 point = row < 0 ? vec2{40, 150} : rowPoint(row);
        captureLog([&] { view->mouseDown(&point, GS_Modifiers::kControl); });
    }
    bool hasEntry(const std::string& title) const
    {
        const auto& menu = box.editor->viewMan->lastMenu;
        return std::any_of(menu.begin(), menu.end(), [&](const auto& e) { return e.title == title; });
    }
    void select(std::initializer_list<int> rows)
    {
        captureLog([&] {
            box.list->clearSelection();
            for (int row : rows) box.list->addToSelection(box.list->getShownPresets()[static_cast<std::size_t>(row)]);
        });
    }
    // The mark of the preset `name` of "/User/Pads" in the database (junk rows are not shown).
    std::int32_t markOf(const std::string& name)
    {
        const auto [id, found] =
            box.database->impl->findPresetIdForFile((box.directoryOf("/User/Pads") / (name + ".qvp")).string());
        if (!found) ADD_FAILURE() << "no row " << name;
        return box.database->impl->getFavourite(id).value_or(-1);
    }
    std::int32_t favouriteCount() const
    {
        return static_cast<std::int32_t>(box.database->impl->tagDescription.groups.front()->tags.size());
    }
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> names;
        for (const std::string& path : box.list->getSelectedPaths()) names.push_back(fs::path(path).stem().string());
        return names;
    }

    PresetViewSandbox box;
    gs::test::RecordingContext canvas;
};

// A right press on a selected row acts on the whole selection; on an unselected row on that row
// alone, and the selection stays as it was.
TEST_F(PresetListMenuTest, TargetsAreTheSelectionOrTheClickedRowAlone)
{
    GS_View_PresetSelector* view = listView(5);
    ASSERT_GE(favouriteCount(), 3);
    select({0, 2, 3});
    menuAt(view, 2, "Mark as Favourite 1");
    for (const char* name : {"P000", "P002", "P003"}) EXPECT_EQ(markOf(name), 1) << name;
    EXPECT_EQ(markOf("P001"), -1);
    menuAt(view, 1, "Mark as Favourite 2");
    EXPECT_EQ(markOf("P001"), 2);
    EXPECT_EQ(markOf("P000"), 1);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"P000", "P002", "P003"}));
    // The row's own mark reads as the unmark entry; junk replaces a favourite (one mark a row).
    menuAt(view, 1);
    EXPECT_TRUE(hasEntry("Unmark as Favourite 2"));
    EXPECT_TRUE(hasEntry("Mark as Favourite 1"));
    EXPECT_FALSE(hasEntry("Mark as Favourite 2"));
    EXPECT_FALSE(hasEntry(fmt::format("Mark as Favourite {}", favouriteCount())));
    menuAt(view, 1, "Mark as Junk");
    EXPECT_EQ(markOf("P001"), 0);
    menuAt(view, 0, "Unmark as Favourite 1");
    for (const char* name : {"P000", "P002", "P003"}) EXPECT_EQ(markOf(name), -1) << name;
}

// Entries that write are disabled while a scan runs in any process (scan states 1 and 2) and
// without a clicked row; the selection, "Show Junk" and "Show in File Manager" stay enabled.
TEST_F(PresetListMenuTest, WritingEntriesAreDisabledWhileScanningOrWithoutARow)
{
    GS_View_PresetSelector* view = listView(3);
    select({1});
    const char* writing[] = {"Mark as Favourite 1", "Mark as Junk", "Rename...", "Duplicate", "Move to Trash"};
    const char* always[] = {"Show Junk", "Show in File Manager"};
    const struct {
        int scan;
        int row;
        bool enabled;
    } cases[] = {{0, 1, true}, {3, 1, true}, {1, 1, false}, {2, 1, false}, {0, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scan " << c.scan << " row " << c.row);
        box.setScanState(c.scan);
        menuAt(view, c.row);
        for (const char* title : writing)
            EXPECT_EQ((viewMan().lastMenuFlags(title) & kListEntryDisabled) == 0, c.enabled) << title;
        for (const char* title : always) EXPECT_EQ(viewMan().lastMenuFlags(title) & kListEntryDisabled, 0u) << title;
        EXPECT_EQ(viewMan().lastMenuFlags("Select All") & kListEntryDisabled, 0u);
        EXPECT_EQ(viewMan().lastMenuFlags("Deselect") & kListEntryDisabled, 0u);
    }
    select({0, 1, 2});
    menuAt(view, 1);
    EXPECT_NE(viewMan().lastMenuFlags("Select All") & kListEntryDisabled, 0u);
    menuAt(view, 1, "Deselect");
    EXPECT_TRUE(box.list->getSelectedPaths().empty());
    menuAt(view, 1);
    EXPECT_NE(viewMan().lastMenuFlags("Deselect") & kListEntryDisabled, 0u);
    menuAt(view, 1, "Select All");
    EXPECT_EQ(box.list->getSelectedPaths().size(), 3u);
}

// "Show Junk" toggles the preference and shows the junk rows; "Show in File Manager" opens the
// preset's folder with the file selected, never the file itself.
TEST_F(PresetListMenuTest, ShowJunkAndShowInFinder)
{
    GS_View_PresetSelector* view = listView(3);
    menuAt(view, 1, "Mark as Junk");
    EXPECT_EQ(box.list->getShownPresets().size(), 2u);
    menuAt(view, 1);
    EXPECT_EQ(viewMan().lastMenuFlags("Show Junk") & GS_Menu::kCheckedFlag, 0u);
    menuAt(view, 0, "Show Junk");
    EXPECT_TRUE(box.list->getShowJunk().value);
    EXPECT_EQ(box.list->getShownPresets().size(), 3u);
    gs::test::OpenRecorder opener;
    menuAt(view, 2, "Show in File Manager");
    const fs::path pads = box.directoryOf("/User/Pads");
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"folder " + pads.string() + "|" + (pads / "P002.qvp").string()}));
}

// "Rename..." offers at most 62 bytes of the name, cut at a character boundary; a cancelled
// input renames nothing, a committed one renames the clicked row.
TEST_F(PresetListMenuTest, RenameThroughTheTextInput)
{
    GS_View_PresetSelector* view = listView(2);
    const std::string longName = std::string(61, 'a') + "\xC3\xA9" + "b";  // é across bytes 62 and 63
    const fs::path pads = box.directoryOf("/User/Pads");
    gs::test::touch(pads / (longName + ".qvp"), box.presetText);
    gs::test::insertRow(*box.database, longName.c_str(), "/User/Pads");
    captureLog([&] { box.database->impl->recreateFolderCache(); });
    box.show("/User/Pads");
    const auto& rows = box.list->getShownPresets();
    const int longRow = static_cast<int>(
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.getName() == longName; }) - rows.begin());
    menuAt(view, longRow, "Rename...");
    ASSERT_TRUE(viewMan().fieldOpen);
    EXPECT_EQ(viewMan().fieldText, std::string(61, 'a'));
    captureLog([&] { viewMan().onTextInputEscape(); });
    EXPECT_TRUE(fs::exists(pads / (longName + ".qvp")));
    const int p0 = static_cast<int>(
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.getName() == "P000"; }) - rows.begin());
    menuAt(view, p0, "Rename...");
    EXPECT_EQ(viewMan().fieldText, "P000");
    viewMan().fieldText = "Bright";
    captureLog([&] { viewMan().onTextInputReturn(); });
    EXPECT_TRUE(fs::exists(pads / "Bright.qvp"));
    EXPECT_FALSE(fs::exists(pads / "P000.qvp"));
}

// "Duplicate" copies the targets beside them; "Move to Trash" takes them off the disk and the list.
TEST_F(PresetListMenuTest, DuplicateAndMoveToTrashActOnTheTargets)
{
    GS_View_PresetSelector* view = listView(3);
    const fs::path pads = box.directoryOf("/User/Pads");
    select({0, 1});
    menuAt(view, 0, "Duplicate");
    EXPECT_TRUE(fs::exists(pads / "P000 2.qvp"));
    EXPECT_TRUE(fs::exists(pads / "P001 2.qvp"));
    EXPECT_FALSE(fs::exists(pads / "P002 2.qvp"));
    box.show("/User/Pads");
    const auto& rows = box.list->getShownPresets();
    const int p2 = static_cast<int>(
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.getName() == "P002"; }) - rows.begin());
    menuAt(view, p2, "Move to Trash");
    EXPECT_FALSE(fs::exists(pads / "P002.qvp"));
    EXPECT_TRUE(fs::exists(pads / "P000.qvp"));
}

// --- drag and drop ---------------------------------------------------------------------------------

// Three selected presets drag as one item: their paths in selection order, "DropSource" of a
// preset list, the product and module, and one position per path (the view's origin in the
// vertical layout).
TEST_F(PresetListMenuTest, DragCarriesTheSelectionInOrder)
{
    GS_View_PresetSelector* view = listView(5);
    select({3, 0, 2});
    GS_Clipboard::Clipboard clipboard;
    captureLog([&] { view->fillClipboardItems(clipboard); });
    ASSERT_EQ(clipboard.size(), 1u);
    const GS_Clipboard::Item& item = *clipboard[0];
    EXPECT_EQ(item.kind, GS_Clipboard::kFilePaths);
    EXPECT_EQ(item.type, GS_Clipboard::MainModulePreset);
    EXPECT_FALSE(item.promised);
    const fs::path pads = box.directoryOf("/User/Pads");
    EXPECT_EQ(item.getPaths(), (std::vector<fs::path>{pads / "P003.qvp", pads / "P000.qvp", pads / "P002.qvp"}));
    EXPECT_EQ(item.requireUserData<GS_Clipboard::DropSource>("DropSource").kind, 2);
    EXPECT_EQ(item.requireUserData<std::string>("ShortModuleType"), box.list->getPresetFolderShortName());
    EXPECT_FALSE(item.requireUserData<std::string>("Product").empty());
    const auto& positions = item.requireUserData<std::vector<vec2>>("PathItemPositions");
    ASSERT_EQ(positions.size(), 3u);
    const vec2 origin = viewMan().getViewOrigin();
    for (const vec2& p : positions) {
        EXPECT_FLOAT_EQ(p.x, origin.x);
        EXPECT_FLOAT_EQ(p.y, origin.y);
    }
    EXPECT_EQ(view->getTitle(), box.list->getPresetFolderShortName());
    EXPECT_EQ(view->getAllowedOperations(), 0x37);
}

// In the horizontal layout each path's position is inside its row: column i / V, row i mod V,
// half a row in, moved by the scroll offset's columns.
TEST_F(PresetListMenuTest, HorizontalLayoutPlacesEachPathInItsRow)
{
    GS_View_PresetSelector* view = listView(12, {10, 20, 300, 80});
    captureLog([&] {
        view->setProperty("ScrollType", 0, "horizontal");
        view->setProperty("Columns", 0, "3");
        view->draw(&canvas);
    });
    ASSERT_EQ(view->getOrientation(), 1);
    const std::int32_t v = view->getVisibleRows();
    ASSERT_GT(v, 0);
    select({0, v + 1});
    GS_Clipboard::Clipboard clipboard;
    captureLog([&] { view->fillClipboardItems(clipboard); });
    ASSERT_EQ(clipboard.size(), 1u);
    const auto& positions = clipboard[0]->requireUserData<std::vector<vec2>>("PathItemPositions");
    ASSERT_EQ(positions.size(), 2u);
    const vec2 origin = viewMan().getViewOrigin();
    const float column = 300.0f / static_cast<float>(view->getColumns());
    EXPECT_FLOAT_EQ(positions[0].x, 10 + 8 + origin.x);
    EXPECT_FLOAT_EQ(positions[0].y, 20 + 8 + origin.y);
    EXPECT_FLOAT_EQ(positions[1].x, 10 + column + 8 + origin.x);
    EXPECT_FLOAT_EQ(positions[1].y, 20 + 16 + 8 + origin.y);
}

// Shift+Command promises "Presets.zip"; dropped where "Presets.zip" and "Presets 1.zip" exist it
// writes "Presets 2.zip" with every selected preset; presets of two folders with one name are
// numbered; nothing temporary is left, and nothing readable gives no archive at all.
TEST_F(PresetListMenuTest, PromisedArchiveTakesTheNextFreeNameAndNumbersDuplicates)
{
    box.presets("/User/Other", 1);  // another P000
    GS_View_PresetSelector* view = listView(3);
    select({0, 2});
    vec2 point = rowPoint(0);
    captureLog([&] { view->mouseDown(&point, GS_Modifiers::kShift | GS_Modifiers::kCommand); });
    GS_Clipboard::Clipboard clipboard;
    captureLog([&] { view->fillClipboardItems(clipboard); });
    ASSERT_EQ(clipboard.size(), 1u);
    GS_Clipboard::Item& item = *clipboard[0];
    EXPECT_TRUE(item.promised);
    EXPECT_EQ(item.type, GS_Clipboard::ZipArchive);
    EXPECT_EQ(item.requireUserData<std::string>("DropName"), "Presets.zip");

    const fs::path destination = gs::test::makeTempDir("drop-destination");
    for (const char* taken : {"Presets.zip", "Presets 1.zip"}) std::ofstream(destination / taken) << "x";
    std::vector<fs::path> written;
    captureLog([&] { written = item.getPromisedPaths(destination); });
    ASSERT_EQ(written, (std::vector<fs::path>{destination / "Presets 2.zip"}));
    GS_FileArchive::ZIP::Reader reader;
    bool loaded = false;
    captureLog([&] { loaded = reader.load(written[0]); });
    ASSERT_TRUE(loaded);
    std::set<std::string> names;
    for (const auto& entry : reader.getEntries()) names.insert(entry.path.string());
    EXPECT_EQ(names, (std::set<std::string>{"P000.qvp", "P002.qvp"}));
    captureLog([&] { reader.close(); });

    // Presets of two folders with one name: the second is numbered.
    std::optional<fs::path> both;
    captureLog([&] {
        both = packPresetFiles({(box.directoryOf("/User/Pads") / "P000.qvp").string(),
                                (box.directoryOf("/User/Other") / "P000.qvp").string()},
                               destination);
    });
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->filename(), "Presets 3.zip");
    GS_FileArchive::ZIP::Reader second;
    captureLog([&] { loaded = second.load(*both); });
    ASSERT_TRUE(loaded);
    std::set<std::string> numbered;
    for (const auto& entry : second.getEntries()) numbered.insert(entry.path.string());
    EXPECT_EQ(numbered, (std::set<std::string>{"P000.qvp", "P000 2.qvp"}));
    captureLog([&] { second.close(); });
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(destination)) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"Presets.zip", "Presets 1.zip", "Presets 2.zip", "Presets 3.zip"}));

    std::optional<fs::path> empty;
    const std::string log =
        captureLog([&] { empty = packPresetFiles({(destination / "missing.qvp").string()}, destination); });
    EXPECT_FALSE(empty.has_value());
    EXPECT_NE(log.find("ERROR: Could not add file"), std::string::npos) << log;
    EXPECT_EQ(std::distance(fs::directory_iterator(destination), fs::directory_iterator()), 4);
}

// Presets dropped from outside go into the shown file folder, and the list shows the first one;
// another module's drag, a virtual folder and a scanning database answer "Not Allowed".
TEST_F(PresetListMenuTest, DropsGoIntoTheShownFileFolder)
{
    GS_View_PresetSelector* view = listView(12, {0, 0, 200, 80});  // five rows shown
    const fs::path outside = gs::test::makeTempDir("outside");
    gs::test::touch(outside / "Zeta.qvp", box.presetText);
    GS_DragDrop::Session session;
    captureLog([&] { viewMan().makeClipboardItemsForPaths({outside / "Zeta.qvp"}, session.getCore().mClipboard.mItems); });
    session.getCore().mClipboard.mAllowedOperations = GS_DragDrop::Copy;
    ASSERT_EQ(session.getCore().mClipboard.size(), 1u);
    GS_DragDrop::Info info;
    captureLog([&] { info = view->getDropInfo(&session); });
    EXPECT_NE(info.mOperation, 0) << info.mMessage;
    bool dropped = false;
    const std::string dropLog = captureLog([&] { dropped = view->performDrop(&session); });
    EXPECT_TRUE(dropped) << dropLog;
    EXPECT_TRUE(fs::exists(box.directoryOf("/User/Pads") / "Zeta.qvp"));
    const std::int32_t index = box.list->findPresetIndexByFileName((box.directoryOf("/User/Pads") / "Zeta.qvp").string()).second;
    ASSERT_GE(index, 5);
    EXPECT_LE(view->getScrollOffset(), index);
    EXPECT_GT(view->getScrollOffset() + view->getVisibleRows(), index);

    struct Foreign : GS_Clipboard::Initiator {
        void fillClipboardItems(GS_Clipboard::Clipboard&) override {}
        std::int32_t getAllowedOperations() override { return GS_DragDrop::Copy; }
        void dragEnded(const std::vector<fs::path>&, bool) override {}
        std::string getTitle() override { return "Other"; }
        GS_Clipboard::DragImageInfo getDragImageInfo(const std::string&, std::int32_t) override { return {}; }
    } foreign;
    session.getCore().mClipboard.mInitiator = &foreign;
    captureLog([&] { info = view->getDropInfo(&session); });
    EXPECT_EQ(info.mMessage, "Not Allowed");
    session.getCore().mClipboard.mInitiator = nullptr;
    PresetFolder* favourites = box.list->getRootFolder()->findIf([](const PresetFolder& f) {
        return dynamic_cast<const PresetFileFolder*>(&f) == nullptr && !f.isRoot();
    });
    if (favourites != nullptr) {
        box.list->setSelectedFolderPath(favourites->getDBPath());
        captureLog([&] { info = view->getDropInfo(&session); });
        EXPECT_EQ(info.mMessage, "Not Allowed") << favourites->getDBPath();
        box.list->setSelectedFolderPath("/User/Pads");
    }
    box.setState(GS_Presets::Scanning);
    captureLog([&] { info = view->getDropInfo(&session); });
    EXPECT_EQ(info.mMessage, "Not Allowed");
    captureLog([&] { dropped = view->performDrop(&session); });
    EXPECT_FALSE(dropped);
}

}  // namespace
