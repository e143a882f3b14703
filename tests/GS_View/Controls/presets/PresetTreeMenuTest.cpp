// The folder tree's menu, its text inputs and its drag and drop over a real preset list and a
// ready database: the entries and their enabled states (also while a scan runs), the expansion
// level's check mark, creating and renaming through the text input (committed and cancelled),
// revealing folders, the drag the tree starts, drops with auto-scroll and a drop that asks for
// a text.
#include "tests/GS_View/Controls/presets/PresetViewFixture.h"

#include "GS_Files/GS_PresetFolderKinds.h"
#include "GS_View/GS_Menu.h"
#include "GlimmersetFrame/GS_Messages.h"
#include "GS_View/GS_ViewMan.h"
#include "tests/support/OpenRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::HeadlessViewMan;
using gs::test::PresetViewSandbox;

constexpr std::uint32_t kTreeEntryDisabled = GS_Menu::kDisabledFlag;

class PresetTreeMenuTest : public testing::Test {
protected:
    // "/User" holds A (with A1) and B, all expanded. Rows: 0 Local, 1 User, 2 A, 3 A1, 4 B.
    GS_View_PresetManager* tree(const GS_Rect& bounds = {0, 0, 200, 160})
    {
        for (const char* path : {"/User/A/A1", "/User/B"}) box.folderOnly(path);
        box.show("/User");
        for (const char* path : {"/User", "/User/A"}) box.list->findFolder(path)->setExpanded(true);
        box.setScanState(0);
        GS_View_PresetManager* view = box.place<GS_View_PresetManager>(bounds);
        captureLog([&] {
            view->setModuleName("Presets");
            view->draw(&canvas);
        });
        return view;
    }
    HeadlessViewMan& viewMan() { return *box.editor->viewMan; }
    // Opens the folder menu with a press on row `row` (-1: below the rows), choosing `title`.
    void menuAt(GS_View_PresetManager* view, int row, const std::string& title = {}, std::uint32_t modifiers = 0)
    {
        viewMan().chooser = title.empty() ? HeadlessViewMan::Chooser{} : HeadlessViewMan::choose(title);
        vec2 point{60, row < 0 ? 150.0f : 16.0f * static_cast<float>(row) + 8};
        captureLog([&] { view->mouseDown(&point, GS_Modifiers::kControl | modifiers); });
    }
    void type(const std::string& text, bool commit)
    {
        viewMan().fieldText = text;
        captureLog([&] {
            if (commit) viewMan().onTextInputReturn();
            else viewMan().onTextInputEscape();
        });
    }

    PresetViewSandbox box;
    gs::test::RecordingContext canvas;
};

// The entries of a file folder's menu, their ids (GS_MenuItemId::of(command, 5)) and their enabled states
// while the database is ready and while a scan runs (scan states 1 and 2) in any process: then
// only the expansion levels and the icon entry stay usable.
TEST_F(PresetTreeMenuTest, EntriesAndEnabledStatesFollowTheScan)
{
    GS_View_PresetManager* view = tree();
    auto* icon = new gs::test::RecordingGraphic(&viewMan(), 0);
    icon->setName("BrowserIcon-FileFolder");
    captureLog([&] { viewMan().addGraphic(icon); });
    menuAt(view, 2);
    EXPECT_EQ(viewMan().lastMenuTitles(),
              (std::vector<std::string>{"Refresh", "Create New...", "Rename ...", "Open in File Manager", "Show in File Manager", "-",
                                        "Move to Trash", "-", "On Open Expand to", "none", "top level only", "one down",
                                        "two down", "three down", "all levels", "-", "Show Folder Icons"}));
    const struct {
        const char* title;
        std::int32_t command;
    } ids[] = {{"Refresh", 1},  {"Create New...", 2}, {"Rename ...", 5},   {"Open in File Manager", 3}, {"Show in File Manager", 9},
               {"Move to Trash", 4}, {"none", 50},     {"all levels", 55}, {"Show Folder Icons", 8}};
    for (const auto& row : ids) {
        const auto found = std::find_if(viewMan().lastMenu.begin(), viewMan().lastMenu.end(),
                                        [&](const auto& e) { return e.title == row.title; });
        ASSERT_NE(found, viewMan().lastMenu.end()) << row.title;
        EXPECT_EQ(found->id, GS_MenuItemId::of(row.command, 5).value) << row.title;
    }
    const char* writing[] = {"Refresh", "Create New...", "Rename ...", "Open in File Manager", "Show in File Manager", "Move to Trash"};
    const char* always[] = {"none", "all levels", "Show Folder Icons"};
    for (int scan : {0, 1, 2, 3}) {
        SCOPED_TRACE(scan);
        box.setScanState(scan);
        menuAt(view, 2);
        const bool ready = scan == 0 || scan == 3;
        for (const char* title : writing)
            EXPECT_EQ((viewMan().lastMenuFlags(title) & kTreeEntryDisabled) == 0, ready) << title;
        for (const char* title : always) EXPECT_EQ(viewMan().lastMenuFlags(title) & kTreeEntryDisabled, 0u) << title;
    }
    // The alternate pair: "Show in File Manager" shows in place of "Open in File Manager" while Option is held.
    EXPECT_NE(viewMan().lastMenuFlags("Open in File Manager") & GS_Menu::kHasAlternateFlag, 0u);
    EXPECT_NE(viewMan().lastMenuFlags("Show in File Manager") & GS_Menu::kAlternateFlag, 0u);
}

// A press below the last row carries no folder: only "Refresh", the levels and the icons are of
// use, and the remove entry reads "Move to Trash", disabled. Closing the menu without a choice
// clears the menu folder's frame.
TEST_F(PresetTreeMenuTest, MenuWithoutFolder)
{
    GS_View_PresetManager* view = tree();
    menuAt(view, -1);
    for (const char* title : {"Create New...", "Rename ...", "Open in File Manager", "Move to Trash"})
        EXPECT_NE(viewMan().lastMenuFlags(title) & kTreeEntryDisabled, 0u) << title;
    EXPECT_EQ(viewMan().lastMenuFlags("Refresh") & kTreeEntryDisabled, 0u);
    menuAt(view, 2);
    EXPECT_TRUE(view->getMenuFolderPath().empty());
}

// "Consolidate Library" is the alternate of "Refresh" only while its preference is on.
TEST_F(PresetTreeMenuTest, ConsolidateIsRefreshsAlternateWhenItsPreferenceIsOn)
{
    GS_View_PresetManager* view = tree();
    menuAt(view, 2);
    EXPECT_EQ(viewMan().lastMenuFlags("Refresh") & GS_Menu::kHasAlternateFlag, 0u);
    const std::vector<std::string> shown = viewMan().lastMenuTitles();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Consolidate Library"), 0);
    captureLog([&] { viewMan().setPreference(kPresetBrowserGroup, "Consolidate Library", "YES", 0, 1, false); });
    menuAt(view, 2);
    EXPECT_NE(viewMan().lastMenuFlags("Refresh") & GS_Menu::kHasAlternateFlag, 0u);
    EXPECT_NE(viewMan().lastMenuFlags("Consolidate Library") & GS_Menu::kAlternateFlag, 0u);
}

// The check mark of the expansion level follows the stored value; choosing a level stores its
// name.
TEST_F(PresetTreeMenuTest, ExpansionLevelCheckMark)
{
    GS_View_PresetManager* view = tree();
    const struct {
        const char* stored;  // null: nothing stored
        const char* checked;  // null: no entry checked
    } cases[] = {
        {nullptr, "top level only"}, {"none", "none"},   {"two down", "two down"}, {"all levels", "all levels"},
        {"7", "all levels"},         {"3", "two down"}, {"3x", nullptr},          {"deep", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored != nullptr ? row.stored : "(none)");
        if (row.stored != nullptr) {
            captureLog([&] { viewMan().setPreference(kPresetManagerGroup, kFolderExpansionKey, row.stored, 1, 1, false); });
        }
        menuAt(view, 1);
        for (std::int32_t k = 0; k < 6; ++k) {
            const char* title = folderExpansionLevels[k];
            const bool checked = row.checked != nullptr && std::string(row.checked) == title;
            EXPECT_EQ((viewMan().lastMenuFlags(title) & GS_Menu::kCheckedFlag) != 0, checked) << title;
        }
    }
    menuAt(view, 1, "one down");
    EXPECT_STREQ(viewMan().getPreference(kPresetManagerGroup, kFolderExpansionKey, 1), "one down");
}

// "Create New..." offers "new"; a committed name loses its blanks, a name of blanks only and a
// cancelled input create nothing. "Rename ..." offers the folder's name cut to 62 bytes; a
// cancelled input renames nothing, even when the offered name was cut.
TEST_F(PresetTreeMenuTest, CreateAndRenameThroughTheTextInput)
{
    GS_View_PresetManager* view = tree();
    const fs::path a = box.user / "A";
    const struct {
        const char* typed;
        bool commit;
        const char* made;  // null: nothing new
    } creations[] = {{" Pads ", true, "Pads"}, {"Leads", false, nullptr}, {"   ", true, nullptr}};
    for (const auto& row : creations) {
        SCOPED_TRACE(row.typed);
        menuAt(view, 2, "Create New...");
        ASSERT_TRUE(viewMan().fieldOpen);
        EXPECT_EQ(viewMan().fieldText, "new");
        const auto before = std::distance(fs::directory_iterator(a), fs::directory_iterator());
        type(row.typed, row.commit);
        const auto after = std::distance(fs::directory_iterator(a), fs::directory_iterator());
        EXPECT_EQ(after - before, row.made != nullptr ? 1 : 0);
        if (row.made != nullptr) {
            EXPECT_TRUE(fs::is_directory(a / row.made));
        }
    }

    const std::string longName(70, 'x');
    box.folderOnly("/User/" + longName);
    box.show("/User/B");
    box.list->findFolder("/User")->setExpanded(true);
    box.list->findFolder("/User/A")->setExpanded(false);
    // Rows: 0 Local, 1 User, 2 A, 3 B, 4 xxx…
    menuAt(view, 4, "Rename ...");
    ASSERT_TRUE(viewMan().fieldOpen);
    EXPECT_EQ(viewMan().fieldText, std::string(62, 'x'));
    type(viewMan().fieldText, false);
    EXPECT_TRUE(fs::is_directory(box.user / longName));
    menuAt(view, 3, "Rename ...");
    EXPECT_EQ(viewMan().fieldText, "B");
    type("Basses", true);
    EXPECT_TRUE(fs::is_directory(box.user / "Basses"));
    EXPECT_FALSE(fs::exists(box.user / "B"));
}

// A text input's folder that vanished meanwhile: the completion logs and changes nothing.
TEST_F(PresetTreeMenuTest, CompletionForAVanishedFolderOnlyLogs)
{
    GS_View_PresetManager* view = tree();
    menuAt(view, 4, "Rename ...");
    captureLog([&] {
        box.list->getRootFolder()->findDBPathInPresets("/User", false)->removeChild(box.list->findFolder("/User/B"));
    });
    viewMan().fieldText = "C";
    const std::string log = captureLog([&] { viewMan().onTextInputReturn(); });
    EXPECT_NE(log.find("Error: Could not find folder '/User/B' for rename folder"), std::string::npos) << log;
    EXPECT_TRUE(fs::is_directory(box.user / "B"));
}

// "Open in File Manager" opens the folder itself, "Show in File Manager" opens its parent with the folder
// selected; neither hands anything to a document opener.
TEST_F(PresetTreeMenuTest, FinderEntriesOpenFolders)
{
    GS_View_PresetManager* view = tree();
    gs::test::OpenRecorder opener;
    menuAt(view, 2, "Open in File Manager");
    menuAt(view, 2, "Show in File Manager");
    const std::string a = (box.user / "A").string();
    EXPECT_EQ(opener.opened, (std::vector<std::string>{"folder " + a + "|", "folder " + box.user.string() + "|" + a}));
}

// The drag of a folder: the folder fills the item, the tree adds where its row is; the title is
// the list's folder short name; a ZIP drag (type 2) shows no folder icon.
TEST_F(PresetTreeMenuTest, DragCarriesTheFolderAndItsRow)
{
    GS_View_PresetManager* view = tree();
    auto* icon = new gs::test::RecordingGraphic(&viewMan(), 0);
    icon->setName("BrowserIcon-FileFolder");
    captureLog([&] { viewMan().addGraphic(icon); });
    for (std::uint32_t modifiers : {0u, GS_Modifiers::kShift, GS_Modifiers::kShift | GS_Modifiers::kCommand}) {
        SCOPED_TRACE(modifiers);
        vec2 point{60, 2 * 16 + 8};
        captureLog([&] { view->mouseDown(&point, modifiers); });
        ASSERT_EQ(view->getDragFolderPath(), "/User/A");
        GS_Clipboard::Clipboard clipboard;
        captureLog([&] { view->fillClipboardItems(clipboard); });
        ASSERT_EQ(clipboard.size(), 1u);
        const auto& positions = clipboard[0]->requireUserData<std::vector<vec2>>("PathItemPositions");
        ASSERT_EQ(positions.size(), 1u);
        EXPECT_FLOAT_EQ(positions[0].x, 2 * 16 + 12);
        EXPECT_FLOAT_EQ(positions[0].y, 2 * 16 + 8);
        EXPECT_EQ(view->getTitle(), box.list->getPresetFolderShortName());
        const GS_Clipboard::DragImageInfo image = view->getDragImageInfo({}, 0);
        EXPECT_EQ(image.icon != nullptr, view->getDragType() != 2);
        EXPECT_EQ(clipboard[0]->promised, view->getDragType() == 2);
        // The dragged row as the tree shows it: its width less the scroll bar, the icon, then
        // the folder's name in the tree's label text; the colours are the drag code's.
        EXPECT_EQ(image.text, "A");
        EXPECT_FLOAT_EQ(image.width, 200 - 16);
        EXPECT_FLOAT_EQ(image.rowHeight, 16);
        EXPECT_FLOAT_EQ(image.iconRect.y, 2.5f);
        EXPECT_FLOAT_EQ(image.iconRect.width, 14);
        EXPECT_FLOAT_EQ(image.iconWidth, view->getDragType() != 2 ? 14 : 0);
        EXPECT_FLOAT_EQ(image.textRect.x, 16);
        EXPECT_FLOAT_EQ(image.textRect.y, view->getLabelTextVOffset());
        EXPECT_FLOAT_EQ(image.textRect.height, 15);
        EXPECT_FLOAT_EQ(image.textSize, view->getLabelTextSize());
        EXPECT_FLOAT_EQ(image.textVOffset, view->getLabelTextVOffset());
        EXPECT_FALSE(image.textColour.has_value());
        EXPECT_FALSE(image.backgroundColour.has_value());
    }
    // Asked with a folder's path, the record names that folder; with a path of no folder, none.
    EXPECT_EQ(view->getDragImageInfo((box.user / "B").string(), 0).text, "B");
    const GS_Clipboard::DragImageInfo unknown = view->getDragImageInfo((box.user / "nowhere").string(), 0);
    EXPECT_TRUE(unknown.text.empty());
    EXPECT_EQ(unknown.icon, nullptr);
}

// Drops near the edges scroll (one row per 0.1 s on the timer) and answer "Not Allowed" while
// rows are hidden on that side; elsewhere the folder under the pointer answers and is framed
// only when its drop would act. Drags of another module and background work are refused.
TEST_F(PresetTreeMenuTest, DropInfoScrollsAtTheEdgesAndFramesTheTarget)
{
    box.presets("/User/A/A1", 2);
    GS_View_PresetManager* view = tree({0, 0, 200, 48});  // three rows shown of five
    GS_DragDrop::Session session;
    session.getCore().mClipboard.mItems.push_back(std::make_unique<GS_Clipboard::Item>());
    auto& item = *session.getCore().mClipboard.mItems.back();
    item.kind = 1;
    item.type = 3;
    item.content = std::vector<fs::path>{box.user / "A" / "A1" / "P000.qvp"};
    session.getCore().mClipboard.mAllowedOperations = GS_DragDrop::Copy | GS_DragDrop::Move;
    const auto infoAt = [&](float y, std::int32_t offset) {
        view->setScrollOffset(offset);
        session.getCore().mMousePoint = {60, y};
        GS_DragDrop::Info info;
        captureLog([&] { info = view->getDropInfo(&session); });
        return info;
    };
    const struct {
        const char* what;
        float y;
        std::int32_t offset;
        bool allowed;
        const char* framed;  // null: the frame stays as it was while the tree scrolls
    } cases[] = {
        {"top edge with rows above", 3, 1, false, nullptr},
        {"top edge without rows above: row 0 (Local)", 3, 0, true, "/Local"},
        {"bottom edge with rows below", 46, 0, false, nullptr},
        {"bottom edge without rows below: row 4 (B)", 46, 2, true, "/User/B"},
        {"row 2 (A)", 40, 0, true, "/User/A"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const GS_DragDrop::Info info = infoAt(row.y, row.offset);
        EXPECT_EQ(info.mMessage != "Not Allowed", row.allowed) << info.mMessage;
        EXPECT_EQ(view->getAutoScroll(), row.allowed ? 0 : (row.y < 20 ? 1 : 2));
        if (row.framed != nullptr) {
            EXPECT_EQ(view->getDropTargetPath(), row.framed);
        }
    }

    // Another module's views title their drags differently.
    struct Foreign : GS_Clipboard::Initiator {
        void fillClipboardItems(GS_Clipboard::Clipboard&) override {}
        std::int32_t getAllowedOperations() override { return GS_DragDrop::Copy; }
        void dragEnded(const std::vector<fs::path>&, bool) override {}
        std::string getTitle() override { return "Other"; }
        GS_Clipboard::DragImageInfo getDragImageInfo(const std::string&, std::int32_t) override { return {}; }
    } foreign;
    session.getCore().mClipboard.mInitiator = &foreign;
    EXPECT_EQ(infoAt(40, 0).mMessage, "Not Allowed");
    bool dropped = true;
    captureLog([&] { dropped = view->performDrop(&session); });
    EXPECT_FALSE(dropped);
    session.getCore().mClipboard.mInitiator = nullptr;
    box.setState(GS_Presets::Scanning);
    EXPECT_EQ(infoAt(40, 0).mMessage, "Not Allowed");
}

// A drop on a folder that needs a text (the "Bank" folder asks for the new bank's name) opens the
// input pre-filled "new": cancelled, the drop stays done and the action does not run; committed,
// the action runs with the text.
TEST_F(PresetTreeMenuTest, DropThatAsksForATextRunsTheActionOnlyWhenCommitted)
{
    struct TextFolder : PresetFolder {
        TextFolder() : PresetFolder("Asks") {}
        GS_DragDrop::Info getDropInfo(GS_DragDrop::Session*) override { return {1, "Drop", {}, GS_DragDrop::Copy}; }
        bool performDrop(GS_DragDrop::Session*) override
        {
            ++drops;
            return true;
        }
        std::optional<std::string> getDropTextInputAction() const override { return "New Bank..."; }
        void performFolderAction(const std::string& action, const std::vector<std::string>& arguments) override
        {
            actions.push_back(action + ":" + (arguments.empty() ? std::string() : arguments[0]));
        }
        int drops = 0;
        std::vector<std::string> actions;
    };
    GS_View_PresetManager* view = tree();
    auto* asks = static_cast<TextFolder*>(box.list->getRootFolder()->addChild(std::make_unique<TextFolder>()));
    // Rows: 0 Local, 1 User, 2 A, 3 A1, 4 B, 5 Asks.
    GS_DragDrop::Session session;
    session.getCore().mMousePoint = {60, 5 * 16 + 8};
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        bool dropped = false;
        captureLog([&] { dropped = view->performDrop(&session); });
        EXPECT_TRUE(dropped);
        ASSERT_TRUE(viewMan().fieldOpen);
        EXPECT_EQ(viewMan().fieldText, "new");
        type("Keys", commit);
    }
    EXPECT_EQ(asks->drops, 2);
    EXPECT_EQ(asks->actions, (std::vector<std::string>{"New Bank...:Keys"}));
}

}  // namespace
