// The author and favourite folders of a preset list over a ready database: which folders
// "Author" holds and what a rebuild keeps, counts in names, the drop previews and drops, renaming
// an author across the database, taking authors and marks off presets, and importing and
// exporting favourites files.
#include "tests/GS_Files/FolderKindsRig.h"

#include "presets/GS_FavouritesFile.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using gs::test::AlertResponderGuard;
using gs::test::captureLog;
using gs::test::FolderKinds;
using gs::test::pressButtonTitled;
using gs::test::TestFolderTree;

using Names = std::vector<std::string>;

// The fixture's database holds the authors listed below across the whole tree. Narrowing the
// display root shrinks that list to the authors whose presets lie under the new root.
TEST_F(FolderKinds, AuthorHoldsTheAuthorsBelowTheDisplayRootThenTheFolderWithoutAuthor)
{
    // Case-insensitive order keeps "alice" beside "Alice"; "[no Author]" is always last.
    EXPECT_EQ(childNames("/Author"), (Names{"Alice", "alice", "Bob", "Carol", "Zed", "[no Author]"}));

    // Below "/User/Pads" only its own presets count, not those of its sibling "/User/Pads2".
    list->setDisplayRootPath("/User/Pads");
    // The static_cast relies on "/Author" being a PresetAuthorParentFolder in the fixture's tree.
    // captureLog collects whatever the rebuild logs, and this test does not inspect it.
    captureLog([&] { static_cast<PresetAuthorParentFolder*>(find("/Author"))->updateAuthorFolders(); });
    // Carol, Zed and the lower-case alice drop out because none of their presets lie under
    // "/User/Pads". "[no Author]" stays even under the narrower root.
    EXPECT_EQ(childNames("/Author"), (Names{"Alice", "Bob", "[no Author]"}));
}

TEST_F(FolderKinds, ARebuildKeepsTheFoldersOfAuthorsThatRemainAndCountsShowInNames)
{
    // The pointers are taken before any rebuild so that object identity can be compared
    // afterwards.
    PresetFolder* alice = find("/Author/Alice");
    PresetFolder* bob = find("/Author/Bob");
    ASSERT_NE(alice, nullptr);
    // The folder is expanded so the rebuild can be shown to keep per-folder state, not just the
    // name.
    alice->setExpanded(true);
    // "(*)" is shown while the count is unknown. updateCount then fills in 2, the number of
    // Alice's presets in the fixture.
    EXPECT_EQ(alice->getDisplayName(), "Alice (*)");
    captureLog([&] { alice->updateCount(); });
    EXPECT_EQ(alice->getDisplayName(), "Alice (2)");

    // Bob's presets become Carol's: Bob goes, Alice stays the same object with its state.
    captureLog([&] {
        // Both of Bob's presets are listed, one in Pads and one in Leads. Leaving either out would
        // leave Bob with a preset and keep his folder in the rebuilt list.
        list->setMetaDataForPaths(1, {(user / "Pads" / "Soft.qvp").string(), (user / "Leads" / "Pad.qvp").string()}, "Carol", true);
    });
    // Pointer equality proves that the rebuild reused the existing Alice folder rather than
    // creating a new one with the same name.
    EXPECT_EQ(find("/Author/Alice"), alice);
    EXPECT_TRUE(alice->isExpanded());
    EXPECT_EQ(find("/Author/Bob"), nullptr);
    (void)bob;
    // Carol already had a folder, so no entry is added. Bob's removal is the only change from the
    // full list.
    EXPECT_EQ(childNames("/Author"), (Names{"Alice", "alice", "Carol", "Zed", "[no Author]"}));
    // The rebuild told the folders their counts are stale.
    EXPECT_EQ(find("/Author/Carol")->getDisplayName(), "Carol (*)");
}

// One drop preview: what is dragged, onto which folder, and what the preview says.
struct PreviewCase {
    // This label is passed to SCOPED_TRACE so that a failing row names itself.
    const char* what;
    // The drag callback puts content on the session. It receives the rig for building file paths
    // and a TestFolderTree for dragging folders out of the list.
    std::function<void(FolderKinds&, GS_DragDrop::Session&, TestFolderTree&)> drag;
    // This is a folder path inside the fixture's list, which the row's preview is asked against.
    const char* target;
    // This is the expected mMessage. Where it holds "%1", the value that fills it is expected in
    // argument.
    const char* message;
    const char* argument;
    // This is the expected mAffectedItems. A refused row can still report a nonzero count.
    std::int32_t affected;
    // This is the expected mOperation. Rows expecting "Not Allowed" give 0, and the loop checks
    // the session's stored operation only when this is not 0.
    std::int32_t operation;
};

// Paths are built under the fixture's user folder, so rows can name files relative to it, such as
// "Pads/Pad.qvp".
fs::path userFile(FolderKinds& rig, const char* relative) { return rig.user / relative; }

// This drags files as MainModulePreset items. The default operations are kFolderDragOperations,
// and a row can narrow them, as the Copy-only row does to get a refusal.
void dropFiles(FolderKinds& rig, GS_DragDrop::Session& session, std::vector<const char*> files,
               std::int32_t operations = kFolderDragOperations)
{
    std::vector<fs::path> paths;
    for (const char* file : files) paths.push_back(userFile(rig, file));
    rig.dragPaths(session, GS_Clipboard::MainModulePreset, paths, operations);
}

TEST_F(FolderKinds, DropPreviewsOnAuthorFoldersAndFavouriteFolders)
{
    // Read the affected counts row by row. Three presets dropped on "[no Author]" count 2, because
    // Leads/Plain.qvp has no author to remove. The .fxp plus "._Ghost.qvp" dropped on a favourite
    // folder count 1, because "._" files are not marked. Refusals can still report a count, such
    // as 2 for the Copy-only drag and 1 for a favourite folder onto itself. So "Not Allowed" is
    // told apart by operation 0, not by affected 0.
    const std::vector<PreviewCase> cases = {
        {"three known native presets on Author",
         [](auto& rig, auto& s, auto&) { dropFiles(rig, s, {"Pads/Pad.qvp", "Pads/Glass.qvp", "Leads/Pad.qvp"}); },
         "/Author", "Assign New Author to Presets", "", 3, 16},
        {"one folder of the tree on Author",
         [](auto& rig, auto& s, auto&) {
             // A folder of the file tree is dragged as a single Folder-typed item rather than as
             // its presets, so it counts as one affected item.
             rig.dragPaths(s, GS_Clipboard::Folder, {userFile(rig, "Pads")});
         },
         "/Author", "Assign New Author to Folder Content", "", 1, 16},
        {"only files of another format on Author",
         [](auto& rig, auto& s, auto&) { dropFiles(rig, s, {"Leads/Host.fxp"}); }, "/Author", "Not Allowed", "", 0, 0},
        {"an author folder on Author", [](auto&, auto& s, auto& tree) { tree.drag(s, "/Author/Bob", 0); }, "/Author",
         "Not Allowed", "", 0, 0},
        {"a file folder of the tree on Author", [](auto&, auto& s, auto& tree) { tree.drag(s, "/User/Leads", 0); },
         "/Author", "Assign New Author to Folder Content", "", 1, 16},
        {"a bank of presets on the folder without author",
         [](auto& rig, auto& s, auto&) { dropFiles(rig, s, {"Pads/Pad.qvp", "Pads/Soft.qvp", "Leads/Plain.qvp"}); },
         "/Author/[no Author]", "Remove Author", "[no Author]", 2, 16},
        {"only presets without author on the folder without author",
         [](auto& rig, auto& s, auto&) { dropFiles(rig, s, {"Leads/Plain.qvp"}); }, "/Author/[no Author]", "Not Allowed",
         "", 0, 0},
        {"Bob onto Alice", [](auto&, auto& s, auto& tree) { tree.drag(s, "/Author/Bob", 0); }, "/Author/Alice",
         "Merge Author 'Bob' with 'Alice'", "", 1, 16},
        {"a favourite folder onto Alice", [](auto&, auto& s, auto& tree) { tree.drag(s, "/Favourite 2", 0); },
         "/Author/Alice", "Change Author to 'Alice'", "", 1, 16},
        {"a folder from outside onto Alice",
         [](auto& rig, auto& s, auto&) {
             // This is the same kind of folder drag as above, but onto an author folder. There it
             // reads as a change of author rather than a new author.
             rig.dragPaths(s, GS_Clipboard::Folder, {userFile(rig, "Leads")});
         },
         "/Author/Alice", "Change Author to 'Alice'", "", 1, 16},
        {"presets onto Alice", [](auto& rig, auto& s, auto&) { dropFiles(rig, s, {"Pads/Soft.qvp", "Leads/Pad.qvp"}); },
         "/Author/Alice", "Change Author To %1", "Alice", 2, 16},
        {"presets from a source that does not allow changes",
         [](auto& rig, auto& s, auto&) { dropFiles(rig, s, {"Pads/Soft.qvp", "Leads/Pad.qvp"}, GS_DragDrop::Copy); },
         "/Author/Alice", "Not Allowed", "", 2, 0},
        {"a preset of any format onto a favourite folder",
         [](auto& rig, auto& s, auto&) { dropFiles(rig, s, {"Leads/Host.fxp", "Leads/._Ghost.qvp"}); }, "/Favourite 2",
         "Mark As %1", "Favourite 2", 1, 16},
        {"Favourite 2 onto Favourite 5", [](auto&, auto& s, auto& tree) { tree.drag(s, "/Favourite 2", 0); },
         "/Favourite 5", "Merge Favourite 2 With Favourite 5", "", 1, 16},
        {"a favourite folder onto itself", [](auto&, auto& s, auto& tree) { tree.drag(s, "/Favourite 2", 0); },
         "/Favourite 2", "Not Allowed", "", 1, 0},
        {"an author folder onto Junk", [](auto&, auto& s, auto& tree) { tree.drag(s, "/Author/Bob", 0); }, "/Junk",
         "Mark As %1", "Junk", 1, 16},
    };
    // Each row gets a fresh session and TestFolderTree, so a drag set up for one row cannot carry
    // into the next.
    for (const PreviewCase& row : cases) {
        SCOPED_TRACE(row.what);
        GS_DragDrop::Session session;
        TestFolderTree tree(*list);
        // captureLog collects anything the drag set-up logs; this test checks none of it.
        captureLog([&] { row.drag(*this, session, tree); });
        // The preview is asked of the folder at row.target, against what the row's drag placed on
        // the session.
        const GS_DragDrop::Info info = preview(row.target, session);
        EXPECT_EQ(info.mMessage, row.message);
        EXPECT_EQ(info.mMessageArg, row.argument);
        EXPECT_EQ(info.mAffectedItems, row.affected);
        EXPECT_EQ(info.mOperation, row.operation);
        // The operation is stored for the drop as well.
        if (row.operation != 0) {
            // The preview writes its chosen operation into the session core, where a later drop
            // can read it. The check is skipped for refused rows.
            EXPECT_EQ(session.getCore().mInfo.mOperation, row.operation);
        }
    }
}

TEST_F(FolderKinds, ItemsOfTheWrongContentAndListsOfAnotherKindAreRefusedNotThrown)
{
    GS_DragDrop::Session session;
    // This item claims kFilePaths but carries a plain string instead of paths, so each folder
    // kind's content check is reached.
    auto bytes = std::make_unique<GS_Clipboard::Item>();
    bytes->kind = GS_Clipboard::kFilePaths;
    bytes->type = GS_Clipboard::MainModulePreset;
    bytes->content = std::string("not paths");
    session.getCore().mClipboard.push_back(std::move(bytes));
    // All folder operations are allowed, so any refusal here can come only from the item's
    // content.
    session.getCore().mClipboard.mAllowedOperations = kFolderDragOperations;
    // The three targets are the author parent, one author folder and one favourite folder. Each
    // must refuse both the preview and the drop without an exception leaving the test.
    for (const char* target : {"/Author", "/Author/Alice", "/Favourite 1"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(preview(target, session).mMessage, "Not Allowed");
        EXPECT_FALSE(drop(target, session));
    }

    // A list of a kind without a preset type: "unsupported type", logged once per run.
    ModulePresetList& odd = editor.makeList("Odd", 1);
    // An author parent is added to this list so that its drop info is asked for where the list has
    // no preset type.
    captureLog([&] { odd.getRootFolder()->addChild(std::make_unique<PresetAuthorParentFolder>()); });
    const std::string log = captureLog([&] {
        // Three calls show that the refusal holds on repeat. The log is only searched for the
        // phrase, not counted.
        for (int move = 0; move < 3; ++move) EXPECT_EQ(odd.findFolder("/Author")->getDropInfo(&session).mMessage, "Not Allowed");
    });
    EXPECT_NE(log.find("unsupported type"), std::string::npos) << log;
}

TEST_F(FolderKinds, DropsGiveAuthorsAndMergeAuthorFolders)
{
    // A drop on "Author" remembers the paths; the typed name then goes to them.
    GS_DragDrop::Session session;
    // Pad.qvp belongs to Alice and Plain.qvp has no author. Both are to take the typed name.
    dropFiles(*this, session, {"Pads/Pad.qvp", "Leads/Plain.qvp"});
    ASSERT_TRUE(drop("/Author", session));
    PresetFolder* author = find("/Author");
    // This is the action name that performFolderAction takes later, together with the typed text
    // as its argument list.
    EXPECT_EQ(author->getDropTextInputAction(), std::optional<std::string>("New Author..."));
    {
        // The guard answers each alert with the button titled "OK" and records it in seen, so the
        // test can check that exactly one alert came.
        AlertResponderGuard alerts(pressButtonTitled("OK"));
        // "AC/DC" contains a slash and is refused with the alert checked below. Pad.qvp therefore
        // still belongs to Alice.
        captureLog([&] { author->performFolderAction("New Author...", {"AC/DC"}); });
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, "Name can't include / or \\ characters.");
    }
    EXPECT_EQ(authorOf(user / "Pads" / "Pad.qvp"), "Alice");
    // The paths remembered by the drop are still there after the refused name. The failed attempt
    // did not use them up.
    captureLog([&] { author->performFolderAction("New Author...", {"Dana"}); });
    EXPECT_EQ(authorOf(user / "Pads" / "Pad.qvp"), "Dana");
    EXPECT_EQ(authorOf(user / "Leads" / "Plain.qvp"), "Dana");
    // The new name is written into the preset file itself, in the quoted form searched for here,
    // not only into the database row.
    EXPECT_NE(gs::test::readFile(user / "Leads" / "Plain.qvp").find("Author:\n'Dana'"), std::string::npos);
    // A folder for the new author appears without the rebuild being called by hand.
    EXPECT_NE(find("/Author/Dana"), nullptr);

    // Bob onto Alice: Bob's presets become Alice's, Alice is selected and Bob is gone.
    TestFolderTree tree(*list);
    // The same session is reused. This time a folder of the list is dragged instead of files.
    tree.drag(session, "/Author/Bob", 0);
    ASSERT_TRUE(drop("/Author/Alice", session));
    EXPECT_EQ(authorOf(user / "Pads" / "Soft.qvp"), "Alice");
    EXPECT_EQ(authorOf(user / "Leads" / "Pad.qvp"), "Alice");
    // The selection follows the merge to the target folder.
    EXPECT_EQ(list->getSelectedFolderPath(), "/Author/Alice");
    EXPECT_EQ(find("/Author/Bob"), nullptr);

    // Presets dropped on the folder without author lose theirs.
    dropFiles(*this, session, {"Pads/Glass.qvp"});
    // Glass.qvp belonged to Alice. After this drop its author reads as the empty string.
    ASSERT_TRUE(drop("/Author/[no Author]", session));
    EXPECT_EQ(authorOf(user / "Pads" / "Glass.qvp"), "");
}

TEST_F(FolderKinds, RenamingAnAuthorAsksOnAClashBelowTheDisplayRootAndRewritesEveryFile)
{
    // As in the first test, the narrowed root leaves Alice, Bob and "[no Author]" as the only
    // author folders. Zed and Carol are then outside.
    list->setDisplayRootPath("/User/Pads");
    captureLog([&] { static_cast<PresetAuthorParentFolder*>(find("/Author"))->updateAuthorFolders(); });
    // Alice is selected so the rename can be seen to move the selection to the new name.
    list->setSelectedFolderPath("/Author/Alice");

    // "Cancel" changes nothing.
    {
        AlertResponderGuard alerts(pressButtonTitled("Cancel"));
        // Bob exists below the display root, so the rename raises a question. Answering "Cancel"
        // leaves every file unchanged.
        captureLog([&] { find("/Author/Alice")->rename("Bob"); });
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, "There is already a Author named 'Bob'.");
    }
    EXPECT_EQ(authorOf(user / "Pads" / "Pad.qvp"), "Alice");

    // "Zed" exists only outside the display root: no question. Every "Alice" of the database
    // follows, files and rows alike; a file that is gone keeps its row's old value.
    captureLog([&] { list->setMetaDataForPaths(1, {(user / "Leads" / "Plain.qvp").string()}, "Alice", true); });
    // Glass.qvp's file is removed while its database row remains. This sets up a preset whose file
    // cannot be rewritten.
    fs::remove(user / "Pads" / "Glass.qvp");
    {
        // "Merge" is armed, but no alert may come, because Zed's presets all lie outside the
        // display root.
        AlertResponderGuard alerts(pressButtonTitled("Merge"));
        captureLog([&] { find("/Author/Alice")->rename("Zed"); });
        EXPECT_TRUE(alerts.seen.empty());
    }
    EXPECT_EQ(authorOf(user / "Pads" / "Pad.qvp"), "Zed");
    EXPECT_EQ(authorOf(user / "Leads" / "Plain.qvp"), "Zed");
    EXPECT_NE(gs::test::readFile(user / "Leads" / "Plain.qvp").find("Author:\n'Zed'"), std::string::npos);
    // The row keeps "Alice" because its file is gone. The user learns of this from the box checked
    // next.
    EXPECT_EQ(impl().loadMetaData(idOf(user / "Pads" / "Glass.qvp"))->author, "Alice");
    // Three presets held "Alice": Pad.qvp, Glass.qvp and Plain.qvp. Only Glass.qvp could not be
    // rewritten, which gives "1 of 3".
    EXPECT_EQ(editor.viewMan->takeBoxes(),
              (Names{"1 of 3 presets keep the Author 'Alice'. | Their files could not be rewritten."}));
    EXPECT_EQ(authorOf(user / "Leads" / "Deep" / "Saw.qvp"), "alice");  // equality is exact
    EXPECT_EQ(list->getSelectedFolderPath(), "/Author/Zed");
    EXPECT_NE(find("/Author/Zed"), nullptr);

    // Merge into an existing author below the display root.
    {
        AlertResponderGuard alerts(pressButtonTitled("Merge"));
        captureLog([&] { find("/Author/Zed")->rename("Bob"); });
        // Bob exists under the display root, so exactly one question is asked, and "Merge" accepts
        // it.
        EXPECT_EQ(alerts.seen.size(), 1u);
    }
    EXPECT_EQ(authorOf(user / "Pads2" / "Other.qvp"), "Bob");  // outside the display root too
    // Zed is gone after the merge. Alice is still listed because Glass.qvp's row under
    // "/User/Pads" kept that author.
    EXPECT_EQ(childNames("/Author"), (Names{"Alice", "Bob", "[no Author]"}));
}

TEST_F(FolderKinds, TheFolderWithoutAuthorIsNeitherRenamedNorRemovedAndRemovingTakesOnlyNativeAuthors)
{
    // "[no Author]" is a built-in bucket, so it can be neither renamed nor removed.
    PresetFolder* none = find("/Author/[no Author]");
    EXPECT_FALSE(none->canRename());
    EXPECT_FALSE(none->canRemove());
    EXPECT_EQ(find("/Author/Bob")->getRemoveText(), std::string("Remove Author from Presets"));

    // Host.fxp, a preset of another format, is given Bob through the database directly instead of
    // by rewriting a file.
    impl().setPresetField(idOf(user / "Leads" / "Host.fxp"), GS_PresetMetaDataType::Author, "Bob");
    // The action is looked up by the same text that getRemoveText returned.
    captureLog([&] { find("/Author/Bob")->performFolderAction("Remove Author from Presets", {}); });
    EXPECT_EQ(authorOf(user / "Pads" / "Soft.qvp"), "");
    EXPECT_EQ(authorOf(user / "Leads" / "Pad.qvp"), "");
    // The .fxp preset keeps Bob, because removal takes only authors of native presets.
    EXPECT_EQ(authorOf(user / "Leads" / "Host.fxp"), "Bob");
    // Bob's name is also gone from the file's text, not only from the row.
    EXPECT_EQ(gs::test::readFile(user / "Pads" / "Soft.qvp").find("'Bob'"), std::string::npos);
}

TEST_F(FolderKinds, FavouriteFoldersCountJunkMarkedPresetsAndMarkWhatIsDropped)
{
    // Mark 0 is Junk and mark 2 is Favourite 2. This gives one Junk preset and two Favourite 2
    // presets in different folders.
    mark(user / "Pads" / "Pad.qvp", 0);
    mark(user / "Pads" / "Glass.qvp", 2);
    mark(user / "Leads" / "Pad.qvp", 2);
    // Show-junk is off, yet the Junk folder still counts its one preset.
    EXPECT_FALSE(list->getShowJunk().value);
    EXPECT_EQ(find("/Junk")->countPresets(), 1);
    EXPECT_EQ(find("/Favourite 2")->countPresets(), 2);
    // The rows in name order.
    std::vector<std::string> rows;
    // The two presets named Pad in different folders are told apart here only by their folder.
    // Glass and Pad come back as rows with plain names.
    for (const PresetListItem& item : find("/Favourite 2")->getPresets()) rows.push_back(item.getName());
    EXPECT_EQ(rows, (Names{"Glass", "Pad"}));

    // Favourite 2 onto Favourite 5 moves the marks.
    GS_DragDrop::Session session;
    TestFolderTree tree(*list);
    tree.drag(session, "/Favourite 2", 0);
    // Every preset carrying mark 2 is moved to mark 5, which leaves Favourite 2 empty.
    ASSERT_TRUE(drop("/Favourite 5", session));
    EXPECT_EQ(markOf(user / "Pads" / "Glass.qvp"), 5);
    EXPECT_EQ(find("/Favourite 2")->countPresets(), 0);

    // Any format is marked; "._" files are not.
    dropFiles(*this, session, {"Leads/Host.fxp"});
    // The session is reused. A single .fxp file is now marked by its drop on Favourite 1.
    ASSERT_TRUE(drop("/Favourite 1", session));
    EXPECT_EQ(markOf(user / "Leads" / "Host.fxp"), 1);

    // "Remove All Junk Marks" takes the Junk marks of the folder's presets.
    PresetFolder* junk = find("/Junk");
    // Here the remove text is compared as a C string.
    ASSERT_STREQ(junk->getRemoveText(), "Remove All Junk Marks");
    // Only Pad.qvp held the Junk mark. Glass.qvp keeps mark 5, which shows the action takes only
    // mark 0.
    captureLog([&] { junk->performFolderAction("Remove All Junk Marks", {}); });
    EXPECT_EQ(markOf(user / "Pads" / "Pad.qvp"), std::nullopt);
    EXPECT_EQ(markOf(user / "Pads" / "Glass.qvp"), 5);
}

TEST(FavouriteMarks, NamesAndDragOperations)
{
    // -1 is "None", 0 is "Junk" and 98 is still a named favourite. 99 gets "?" and no icon.
    EXPECT_EQ(favouriteMarkName(-1), "None");
    EXPECT_EQ(favouriteMarkName(0), "Junk");
    EXPECT_EQ(favouriteMarkName(98), "Favourite 98");
    EXPECT_EQ(favouriteMarkName(99), "?");
    EXPECT_EQ(favouriteMarkIcon(99, nullptr), nullptr);
    PresetFavouriteFolder folder(3);
    EXPECT_EQ(folder.getName(), "Favourite 3");
    // The folder's tag ID is its mark number.
    EXPECT_EQ(folder.getTagID(), std::optional<std::int64_t>(3));
    // The operations depend on the argument to getDragOperations. 0 gives a different set than 1
    // or 2, and the drag test below finds the same value 5 on the clipboard for a drag with 1.
    EXPECT_EQ(folder.getDragOperations(0), 52);
    EXPECT_EQ(folder.getDragOperations(1), 5);
    EXPECT_EQ(folder.getDragOperations(2), 5);
}

// A favourites file written by the database's own writer: these marks on these presets.
fs::path writeFavourites(GS_Presets::Database::Impl& impl, const fs::path& path, std::optional<std::int32_t> onlyMark)
{
    // The file holds the presets carrying onlyMark at the moment of the call, or every mark when
    // it is nullopt. Callers therefore set marks before writing. "nolt" comes back later as the
    // scanned manufacturer.
    captureLog([&] { impl.writeFavouritesFile(path.string(), "nolt", "Quorivane", "Quorivane", onlyMark); });
    return path;
}

// What an import asks: message and buttons, for each way the file and the folders stand.
TEST_F(FolderKinds, ImportingAFavouritesFileAsksWhatBecomesOfTheMarksPresetsCarry)
{
    const fs::path files = gs::test::makeTempDir("fav-files");
    mark(user / "Pads" / "Pad.qvp", 2);
    // two.nolt-fav is written while only Pad.qvp carries a mark (2). The later files also see
    // marks 3 and 1.
    const fs::path two = writeFavourites(impl(), files / "two.nolt-fav", 2);
    mark(user / "Leads" / "Pad.qvp", 3);
    mark(user / "Pads" / "Soft.qvp", 1);
    const fs::path three = writeFavourites(impl(), files / "three.nolt-fav", 3);
    const fs::path several = writeFavourites(impl(), files / "all.nolt-fav", std::nullopt);
    // Every mark is cleared, so only the files still carry them. Any mark found afterwards must
    // come from an import.
    impl().removeTagFromAllPresets();

    struct Case {
        const char* what;
        fs::path file;
        // nullopt stands for the general Favourites target rather than a single favourite folder.
        std::optional<std::int32_t> target;
        std::int32_t existing;
        // These are the marks the caller reports as already in use among the presets.
        std::vector<std::int32_t> existingMarks;
        const char* message;
        Names buttons;
    };
    // "Replace Fav 3" appears when a one-mark file goes to the general target. "Replace All" is
    // added only when marks other than 3 are also in use, as with {1, 3} against {3}.
    const std::vector<Case> cases = {
        {"one mark onto another", two, 5, 4, {}, "Import Favourite 2 to Favourite 5", {"Replace", "Merge", "Stop"}},
        {"one mark onto its own", two, 2, 4, {}, "Import Favourite 2", {"Replace", "Merge", "Stop"}},
        {"several marks onto Favourites", several, std::nullopt, 4, {1, 3}, "Import all Favourites",
         {"Replace", "Merge", "Stop"}},
        {"one mark onto Favourites, only it in use", three, std::nullopt, 4, {3}, "Import Favourite 3",
         {"Replace Fav 3", "Merge", "Stop"}},
        {"one mark onto Favourites, others in use", three, std::nullopt, 4, {1, 3}, "Import Favourite 3",
         {"Replace All", "Replace Fav 3", "Merge", "Stop"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        GS_Clipboard::Item item;
        item.kind = GS_Clipboard::kFilePaths;
        item.type = GS_Clipboard::FavouritesFile;
        item.content = std::vector<fs::path>{row.file};
        // Every alert is answered "Stop", so no import takes place.
        AlertResponderGuard alerts(pressButtonTitled("Stop"));
        // The clipboard item goes straight to importFavouritesItem, without a drag session.
        captureLog([&] { importFavouritesItem(item, row.target, list, row.existing, row.existingMarks); });
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, row.message);
        EXPECT_EQ(alerts.seen[0].informative, "What to do with old Favourites?");
        Names titles;
        for (const auto& button : alerts.seen[0].buttons) titles.push_back(button.title);
        EXPECT_EQ(titles, row.buttons);
    }
    EXPECT_EQ(markOf(user / "Pads" / "Pad.qvp"), std::nullopt);  // every answer was "Stop"
}

TEST_F(FolderKinds, AFavouritesFileDroppedOnAFavouriteFolderImportsWithItsMark)
{
    const fs::path files = gs::test::makeTempDir("fav-drop");
    mark(user / "Pads" / "Pad.qvp", 2);
    mark(user / "Pads" / "Glass.qvp", 2);
    const fs::path two = writeFavourites(impl(), files / "two.nolt-fav", 2);
    impl().removeTagFromAllPresets();

    GS_DragDrop::Session session;
    // Generic and Copy are allowed together. The preview reports operation 1 for this drop.
    dragPaths(session, GS_Clipboard::FavouritesFile, {two}, GS_DragDrop::Generic | GS_DragDrop::Copy);
    const GS_DragDrop::Info info = preview("/Favourite 5", session);
    EXPECT_EQ(info.mMessage, "Import Favourite 2 to %1");
    EXPECT_EQ(info.mMessageArg, "Favourite 5");
    EXPECT_EQ(info.mOperation, 1);

    // Favourite 5 is empty: no question; the file's presets get mark 5.
    {
        AlertResponderGuard alerts(pressButtonTitled("Stop"));
        // Favourite 5 holds nothing yet, so no question is asked. The file's mark 2 is turned into
        // the target's mark 5.
        EXPECT_TRUE(drop("/Favourite 5", session));
        EXPECT_TRUE(alerts.seen.empty());
    }
    EXPECT_EQ(markOf(user / "Pads" / "Pad.qvp"), 5);
    EXPECT_EQ(markOf(user / "Pads" / "Glass.qvp"), 5);

    // Now it holds presets: "Replace" first clears mark 5 everywhere.
    mark(user / "Leads" / "Pad.qvp", 5);
    impl().setFavourite(idOf(user / "Pads" / "Glass.qvp"), -1);
    {
        AlertResponderGuard alerts(pressButtonTitled("Replace"));
        // The file is still on the session from the earlier drag, so it is imported a second time.
        EXPECT_TRUE(drop("/Favourite 5", session));
        ASSERT_EQ(alerts.seen.size(), 1u);
    }
    EXPECT_EQ(markOf(user / "Leads" / "Pad.qvp"), std::nullopt);
    EXPECT_EQ(markOf(user / "Pads" / "Glass.qvp"), 5);

    // A file that cannot be read: no preview, and the drop says so.
    gs::test::writeFile(files / "bad.nolt-fav", "{ not json");
    dragPaths(session, GS_Clipboard::FavouritesFile, {files / "bad.nolt-fav"}, GS_DragDrop::Generic);
    // The broken file gives no preview, but the drop still returns true and reports the failure
    // through an alert.
    EXPECT_EQ(preview("/Favourite 5", session).mMessage, "Not Allowed");
    {
        AlertResponderGuard alerts(pressButtonTitled("OK"));
        EXPECT_TRUE(drop("/Favourite 5", session));
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, "Import Favourties");
        EXPECT_EQ(alerts.seen[0].informative, "Can't import Favourites file");
    }

    // A file of another maker: the database's refusal is shown.
    std::string foreign = gs::test::readFile(two);
    // The first "nolt" in the file text is replaced with "else", so the file names a different
    // maker than the one the database writes with.
    foreign.replace(foreign.find("nolt"), 4, "else");
    gs::test::writeFile(files / "foreign.nolt-fav", foreign);
    dragPaths(session, GS_Clipboard::FavouritesFile, {files / "foreign.nolt-fav"}, GS_DragDrop::Generic);
    {
        // "Merge" answers the question. The database then refuses the import, and the refusal
        // comes as an error alert with non-empty details.
        AlertResponderGuard alerts(pressButtonTitled("Merge"));
        EXPECT_TRUE(drop("/Favourite 4", session));
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, "Error during importing Favourites file");
        EXPECT_FALSE(alerts.seen[0].informative.empty());
    }
}

TEST_F(FolderKinds, AFavouriteFolderDraggedOutAsAFileIsReadBackByAnotherDatabase)
{
    mark(user / "Pads" / "Pad.qvp", 2);
    // Saw.qvp lies two folders deep, so the exported file must identify presets below subfolders
    // too.
    mark(user / "Leads" / "Deep" / "Saw.qvp", 2);
    mark(user / "Pads" / "Soft.qvp", 3);

    // Dragged as a favourites file: a promise of type 9 named after the folder.
    GS_DragDrop::Session session;
    TestFolderTree tree(*list);
    // With 1 as the last argument, rather than the 0 used elsewhere, the drag yields a
    // favourites-file item.
    tree.drag(session, "/Favourite 2", 1);
    GS_Clipboard::Clipboard& clipboard = session.getCore().mClipboard;
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard.mAllowedOperations, 5);
    EXPECT_EQ(clipboard[0]->type, GS_Clipboard::FavouritesFile);
    // The drop name is the folder name plus the ".nolt-fav" extension.
    EXPECT_EQ(clipboard[0]->getUserDataString("DropName"), "Favourite 2.nolt-fav");

    // A second database over the same presets, in another editor, takes the promise on its
    // Favourite 4 (written into a private folder of the item's own, once for preview and drop).
    gs::test::ListEditor other;
    auto secondDatabase = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}}, gs::test::generatedTagDefinition);
    captureLog([&] {
        // Every visible file under the user folder is inserted into the second database within one
        // transaction, which is committed at the end.
        GS_Sqlite::Transaction rows(secondDatabase->impl->connection);
        for (const auto& entry : fs::recursive_directory_iterator(user))
            if (entry.is_regular_file() && GS_Presets::isVisibleFileName(entry.path().string()))
                secondDatabase->impl->insertPresetFromPath(entry.path().string(), 0, false);
        rows.commit();
    });
    ModulePresetList& second = other.makeList();
    captureLog([&] {
        second.setDatabase(secondDatabase);
        // The second list gets only a Favourite 4 folder. The Ready state change is what lets that
        // folder take drops.
        second.getRootFolder()->addChild(std::make_unique<PresetFavouriteFolder>(4));
        second.handleDatabaseStateChanged(*secondDatabase, GS_Presets::Ready, false);
    });
    GS_DragDrop::Info info;
    // Asking for drop info makes the promise write its file. PromisedPath is read only afterwards.
    captureLog([&] { info = second.findFolder("/Favourite 4")->getDropInfo(&session); });
    EXPECT_EQ(info.mMessage, "Import Favourite 2 to %1");
    const std::string written = clipboard[0]->getUserDataString("PromisedPath").value_or("");
    ASSERT_FALSE(written.empty());
    const fs::path privateFolder = fs::path(written).parent_path();
    struct stat mode {};
    ASSERT_EQ(::stat(privateFolder.c_str(), &mode), 0);
    // Masking with 0777 keeps the permission bits. 0700 means only the owner may read, write or
    // enter the folder.
    EXPECT_EQ(mode.st_mode & 0777, 0700u);
    const GS_Presets::FavouritesFileInfo file = GS_Presets::scanFavouritesFile(written);
    EXPECT_EQ(file.manufacturer, "nolt");
    // Only mark 2 is in the file, so Soft.qvp's mark 3 is not carried over.
    EXPECT_EQ(file.marks, (std::vector<std::int32_t>{2}));

    bool dropped = false;
    // The drop imports the file's presets into the second database under mark 4.
    captureLog([&] { dropped = second.findFolder("/Favourite 4")->performDrop(&session); });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(tree.promisesWritten, 1);
    const auto secondMark = [&](const fs::path& path) {
        return secondDatabase->impl->getFavourite(secondDatabase->impl->findPresetIdForFile(path.string()).first);
    };
    EXPECT_EQ(secondMark(user / "Pads" / "Pad.qvp"), 4);
    EXPECT_EQ(secondMark(user / "Leads" / "Deep" / "Saw.qvp"), 4);
    // Soft.qvp carried mark 3, which the file does not hold, so it has no mark in the second
    // database.
    EXPECT_EQ(secondMark(user / "Pads" / "Soft.qvp"), std::nullopt);

    // The private folder goes with the drag.
    clipboard.clear();
    // Clearing the clipboard also deletes the private folder the promise wrote into.
    EXPECT_FALSE(fs::exists(privateFolder));
    // other was declared before secondDatabase and outlives it. The list is therefore detached
    // from the database before that database is destroyed.
    captureLog([&] { second.setDatabase(nullptr); });
}

TEST_F(FolderKinds, APromisedFavouritesFileThatWritesNothingIsNotImported)
{
    // The source's database answers but is not ready: its promise writes no file.
    GS_DragDrop::Session session;
    TestFolderTree tree(*list);
    tree.drag(session, "/Favourite 2", 1);
    // The state is set on impl directly, so the database still answers but is not Ready.
    impl().state = GS_Presets::Scanning;
    // The promise gives no file, so the preview refuses.
    EXPECT_EQ(preview("/Favourite 5", session).mMessage, "Not Allowed");
    {
        AlertResponderGuard alerts(pressButtonTitled("OK"));
        // The drop still returns true, and the failure appears only as an alert.
        EXPECT_TRUE(drop("/Favourite 5", session));
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].informative, "Can't import Favourites file");
    }
    impl().state = GS_Presets::Ready;
    // A promise that gave nothing is asked again by the drop; nothing came of either.
    EXPECT_EQ(tree.promisesWritten, 2);
}

}  // namespace
