// Folders dragged out of the preset tree: what the clipboard carries for each drag kind, folder
// copies and ZIP archives written into a destination (read back with the archive reader), the
// question about a name that is taken, names that must stay one path component, and failures
// that leave nothing behind.
#include "tests/GS_Files/FolderKindsRig.h"

#include "archives/GS_FileArchive.h"
#include "archives/GS_SafeNames.h"

namespace {

namespace fs = std::filesystem;
using gs::test::AlertResponderGuard;
using gs::test::captureLog;
using gs::test::FolderKinds;
using gs::test::pressButtonTitled;
using gs::test::TestFolderTree;

using Names = std::vector<std::string>;
using Paths = std::vector<fs::path>;

// The entry names of an archive in archive order, read with the archive reader.
Names entriesOf(const fs::path& archive)
{
    // The reader is used inside captureLog so that its log output is kept out of the test output;
    // if the archive cannot be loaded, the function returns an empty list rather than failing, and
    // the caller's comparison then fails.
    GS_FileArchive::ZIP::Reader reader;
    Names names;
    captureLog([&] {
        if (!reader.load(archive)) return;
        for (const auto& entry : reader.getEntries()) names.push_back(entry.path.generic_string());
    });
    return names;
}

// Every path below `folder`, relative to it, sorted.
Names listing(const fs::path& folder)
{
    Names names;
    // The iterator yields directories as well as files, so folder names appear in the listing next
    // to the files inside them; directory symlinks are not followed by default.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).generic_string());
    // The result is sorted so that comparisons do not depend on the order in which the file system
    // returns entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds on the folder fixture and adds a fresh destination directory for promised content, plus a
// tree view over the preset list.
class FolderPromises : public FolderKinds {
public:
    void SetUp() override
    {
        FolderKinds::SetUp();
        destination = gs::test::makeTempDir("promise-destination");
        // The tree view is built from the list, so it can only be made after the base SetUp has
        // run.
        treeView = std::make_unique<TestFolderTree>(*list);
    }
    // Drags the folder of `dbPath` as `kind` and asks its first item to be written.
    Paths promise(const std::string& dbPath, std::int32_t kind)
    {
        // The drag must leave at least one item on the clipboard, because index 0 is read next;
        // kind 3 leaves none and is therefore only dragged directly.
        tree().drag(session, dbPath, kind);
        Paths written;
        // getPromisedPaths writes the item's content into the destination and returns what it
        // wrote; an empty result means the write did not happen.
        captureLog([&] { written = session.getCore().mClipboard[0]->getPromisedPaths(destination); });
        return written;
    }
    // Refers to the first item of the most recent drag, which is replaced on every call to drag.
    GS_Clipboard::Item& item() { return *session.getCore().mClipboard[0]; }

    fs::path destination;
    GS_DragDrop::Session session;
    std::unique_ptr<TestFolderTree> treeView;
    TestFolderTree& tree() { return *treeView; }
};

TEST_F(FolderPromises, WhatEachDragKindPutsOnTheClipboard)
{
    struct Case {
        const char* folder;
        std::int32_t kind;
        std::int32_t items;
        bool promised;
        std::int32_t type;
        const char* dropName;
    };
    // File folders dragged as kind 0 or 1 carry their real directory and promise nothing. Author
    // and favourite folders promise content named by DropName, and kind 2 always promises a ZIP
    // file. Kind 3 puts nothing on the clipboard.
    const std::vector<Case> cases = {
        {"/User/Pads", 0, 1, false, GS_Clipboard::Folder, ""},
        {"/User/Pads", 1, 1, false, GS_Clipboard::Folder, ""},
        {"/User/Pads", 2, 1, true, GS_Clipboard::ZipArchive, "Pads.zip"},
        {"/User/Pads", 3, 0, false, 0, ""},
        {"/Author/Alice", 0, 1, true, GS_Clipboard::Folder, "Alice"},
        {"/Author/Alice", 2, 1, true, GS_Clipboard::ZipArchive, "Alice.zip"},
        {"/Favourite 3", 1, 1, true, GS_Clipboard::FavouritesFile, "Favourite 3.nolt-fav"},
        {"/Favourite 3", 2, 1, true, GS_Clipboard::ZipArchive, "Favourite 3.zip"},
        {"/Favourite 3", 3, 0, false, 0, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.folder) + " kind " + std::to_string(row.kind));
        tree().drag(session, row.folder, row.kind);
        const GS_Clipboard::Clipboard& clipboard = session.getCore().mClipboard;
        ASSERT_EQ(static_cast<std::int32_t>(clipboard.size()), row.items);
        // When a kind puts nothing on the clipboard, there is nothing to check for it.
        if (row.items == 0) continue;
        EXPECT_EQ(clipboard[0]->promised, row.promised);
        EXPECT_EQ(clipboard[0]->type, row.type);
        EXPECT_EQ(clipboard[0]->getUserDataString("DropName").value_or(""), row.dropName);
        if (!row.promised) {
            // An item that promises nothing carries the folder's own path, so a drop takes the
            // directory itself.
            EXPECT_EQ(clipboard[0]->getPaths(), Paths{user / "Pads"});
        }
    }

    // Names that are not one harmless component are made so.
    const std::vector<std::pair<const char*, const char*>> names = {
        {".hidden", "_hidden"}, {":*?", "folder"}, {"../../x", "_. .. x"}, {"AC/DC", "AC DC"}, {"..", "Untitled"}};
    // For example, ".hidden" becomes "_hidden", ".." becomes "Untitled" and "AC/DC" becomes "AC
    // DC", so each drop name stays a single path component.
    for (const auto& [name, dropName] : names) {
        SCOPED_TRACE(name);
        PresetMetaDataFolder folder(name, GS_Presets::SqlQuery("p.author=?", {name}), "", GS_PresetMetaDataType::Author);
        GS_Clipboard::Items items;
        // fillClipboardItems appends, so the kind 0 item is at index 0 and the kind 2 item added
        // next is at index 1.
        folder.fillClipboardItems(items, &tree(), 0);
        EXPECT_EQ(items[0]->getUserDataString("DropName"), std::string(dropName));
        folder.fillClipboardItems(items, &tree(), 2);
        EXPECT_EQ(items[1]->getUserDataString("DropName"), std::string(dropName) + ".zip");
    }
}

TEST_F(FolderPromises, AFolderPromiseCopiesThePresetsAndRecordsEachSource)
{
    // Two presets share the file name "Pad.qvp" in different folders, and one host preset is
    // added, all carrying mark 3.
    mark(user / "Pads" / "Pad.qvp", 3);
    mark(user / "Leads" / "Pad.qvp", 3);
    mark(user / "Leads" / "Host.fxp", 3);
    const Paths written = promise("/Favourite 3", 0);
    ASSERT_EQ(written, Paths{destination / "Favourite 3"});
    // Two files named "Pad.qvp": the second is numbered after the others.
    EXPECT_EQ(listing(destination), (Names{"Favourite 3", "Favourite 3/Host.fxp", "Favourite 3/Pad 2.qvp", "Favourite 3/Pad.qvp"}));
    // Each copy is recorded under its written path, with its source path as the value. The two
    // sources are sorted because the test does not fix which source receives the number 2.
    const std::string first = item().getUserDataString((destination / "Favourite 3" / "Pad.qvp").string()).value_or("");
    const std::string second = item().getUserDataString((destination / "Favourite 3" / "Pad 2.qvp").string()).value_or("");
    Names sources{first, second};
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (Names{(user / "Leads" / "Pad.qvp").string(), (user / "Pads" / "Pad.qvp").string()}));
    EXPECT_EQ(gs::test::readFile(destination / "Favourite 3" / "Host.fxp"), gs::test::readFile(user / "Leads" / "Host.fxp"));
    // Shows that the folder promise was written exactly once for this drag.
    EXPECT_EQ(tree().promisesWritten, 1);
}

TEST_F(FolderPromises, AZipArchiveHoldsTheTreeBreadthFirstWithNumberedDuplicates)
{
    // Entries of each level come before those of deeper folders, which is why "User/Leads/Deep"
    // follows "User/Pads2".
    const Paths written = promise("/User", 2);
    ASSERT_EQ(written, Paths{destination / "User.zip"});
    EXPECT_EQ(entriesOf(written[0]),
              (Names{"User", "User/Leads", "User/Leads/Host.fxp", "User/Leads/Pad.qvp", "User/Leads/Plain.qvp",
                     "User/Pads", "User/Pads/Glass.qvp", "User/Pads/Pad.qvp", "User/Pads/Soft.qvp", "User/Pads2",
                     "User/Pads2/Other.qvp", "User/Leads/Deep", "User/Leads/Deep/Saw.qvp"}));

    // An archive of that name exists: the next one is numbered, without a question.
    mark(user / "Pads" / "Pad.qvp", 3);
    mark(user / "Leads" / "Pad.qvp", 3);
    // If a question were shown, the responder would press Stop; the empty seen list proves that
    // archives are numbered without asking.
    AlertResponderGuard alerts(pressButtonTitled("Stop"));
    const Paths again = promise("/User", 2);
    EXPECT_EQ(again, Paths{destination / "User 2.zip"});
    EXPECT_TRUE(alerts.seen.empty());
    const Paths favourites = promise("/Favourite 3", 2);
    ASSERT_EQ(favourites, Paths{destination / "Favourite 3.zip"});
    // The archive numbers the second "Pad.qvp" the same way a folder copy does.
    EXPECT_EQ(entriesOf(favourites[0]), (Names{"Favourite 3", "Favourite 3/Pad.qvp", "Favourite 3/Pad 2.qvp"}));
    // Nothing but the archives is left in the destination.
    EXPECT_EQ(listing(destination), (Names{"Favourite 3.zip", "User 2.zip", "User.zip"}));
}

TEST_F(FolderPromises, NamesFromPresetHeadersStayInsideTheDestination)
{
    captureLog([&] {
        // Kind 1 sets the author, so these two presets create author folders whose names look like
        // relative paths.
        list->setMetaDataForPaths(1, {(user / "Pads" / "Pad.qvp").string()}, "../../x", true);
        list->setMetaDataForPaths(1, {(user / "Pads" / "Glass.qvp").string()}, "..", true);
    });
    for (const char* author : {"/Author/../../x", "/Author/.."}) {
        SCOPED_TRACE(author);
        ASSERT_NE(find(author), nullptr);
        const Paths zip = promise(author, 2);
        ASSERT_EQ(zip.size(), 1u);
        EXPECT_EQ(zip[0].parent_path(), destination);
        // isSafeEntryName is checked for every entry, so no entry in the archive can point outside
        // the folder it is unpacked into.
        for (const std::string& entry : entriesOf(zip[0])) EXPECT_TRUE(GS_FileArchive::isSafeEntryName(entry)) << entry;
        const Paths copy = promise(author, 0);
        ASSERT_EQ(copy.size(), 1u);
        EXPECT_EQ(copy[0].parent_path(), destination);
    }
    // Both the archive and the copy use the cleaned names, "_. .. x" and "Untitled".
    EXPECT_EQ(listing(destination), (Names{"Untitled", "Untitled.zip", "Untitled/Glass.qvp", "_. .. x", "_. .. x.zip",
                                           "_. .. x/Pad.qvp"}));
    // Nothing was created two levels above the destination, which is where "../../x" would
    // resolve.
    EXPECT_FALSE(fs::exists(destination.parent_path().parent_path() / "x"));
}

TEST_F(FolderPromises, ATakenNameIsAskedAboutAndReplaceKeepsTheSources)
{
    gs::test::touch(destination / "Alice" / "old.txt", "old");
    struct Case {
        const char* answer;
        Paths written;
        Names after;
    };
    // Stop writes nothing. Keep Both writes "Alice 2". An empty answer writes nothing either.
    // Replace swaps old.txt for the presets, while "Alice 2" from the earlier case stays.
    const std::vector<Case> cases = {
        {"Stop", {}, {"Alice", "Alice/old.txt"}},
        {"Keep Both", {destination / "Alice 2"}, {"Alice", "Alice 2", "Alice 2/Glass.qvp", "Alice 2/Pad.qvp", "Alice/old.txt"}},
        {"", {}, {"Alice", "Alice 2", "Alice 2/Glass.qvp", "Alice 2/Pad.qvp", "Alice/old.txt"}},
        {"Replace", {destination / "Alice"},
         {"Alice", "Alice 2", "Alice 2/Glass.qvp", "Alice 2/Pad.qvp", "Alice/Glass.qvp", "Alice/Pad.qvp"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.answer);
        AlertResponderGuard alerts(pressButtonTitled(row.answer));
        EXPECT_EQ(promise("/Author/Alice", 0), row.written);
        // Every answer is preceded by exactly one question with three buttons.
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, fmt::format("At '{}' Folder 'Alice' already exists.", destination.string()));
        EXPECT_EQ(alerts.seen[0].buttons.size(), 3u);
        EXPECT_EQ(listing(destination), row.after);
    }
    // The copies of the replaced folder are recorded where they are now.
    EXPECT_EQ(item().getUserDataString((destination / "Alice" / "Pad.qvp").string()), (user / "Pads" / "Pad.qvp").string());
    // The old folder went to the Trash.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The trash location comes from XDG_DATA_HOME, so the test needs that variable set in its
    // environment.
    ASSERT_NE(dataHome, nullptr);
    EXPECT_TRUE(fs::exists(fs::path(dataHome) / "Trash" / "files" / "Alice" / "old.txt"));

    // A target holding one of the folder's own presets, at any depth, cannot be replaced.
    for (const char* dropName : {"Pads", "User"}) {
        SCOPED_TRACE(dropName);
        AlertResponderGuard asked(pressButtonTitled("Stop"));
        tree().drag(session, "/Author/Alice", 0);
        item().setUserData<std::string>("DropName", dropName);
        // "Pads" dropped into user targets user/Pads, which holds Pad.qvp. "User" dropped into
        // folder targets an ancestor of every source. In both cases Replace is not offered.
        const fs::path into = std::string(dropName) == "Pads" ? user : folder;
        captureLog([&] { EXPECT_TRUE(item().getPromisedPaths(into).empty()); });
        ASSERT_EQ(asked.seen.size(), 1u);
        Names titles;
        for (const auto& button : asked.seen[0].buttons) titles.push_back(button.title);
        EXPECT_EQ(titles, (Names{"Keep Both", "Stop"}));
    }
}

TEST_F(FolderPromises, AFailedPromiseLeavesNothingAndGivesNoPath)
{
    // The destination is a file: neither the archive nor the copy can be made.
    gs::test::touch(destination / "file", "x");
    // A regular file is used as the destination directory, so neither a copy nor an archive can be
    // created inside it.
    const fs::path blocked = destination / "file";
    for (std::int32_t kind : {0, 2}) {
        SCOPED_TRACE(kind);
        tree().drag(session, "/Author/Alice", kind);
        // The starting value is not empty, so an empty result proves the call returned no paths.
        Paths written{"-"};
        captureLog([&] { written = item().getPromisedPaths(blocked); });
        EXPECT_TRUE(written.empty());
    }
    // A favourites file without a ready database is not written, and says so by no path.
    impl().state = GS_Presets::Scanning;
    EXPECT_TRUE(promise("/Favourite 2", 1).empty());
    impl().state = GS_Presets::Ready;
    // Only the blocking file remains, so a failed write leaves no partial output.
    EXPECT_EQ(listing(destination), (Names{"file"}));
}

TEST_F(FolderPromises, AFileFolderPacksItsDirectoryLeavingOutWhatInstallsSkip)
{
    gs::test::touch(user / "Pads" / "info.json", "{}");
    gs::test::touch(user / "Pads" / "__MACOSX" / "x.qvp", "x");
    gs::test::touch(user / "Pads" / ".hidden" / "y.qvp", "y");
    gs::test::touch(user / "Pads" / "Empty.qvp", "");
    auto* pads = dynamic_cast<PresetFileFolder*>(find("/User/Pads"));
    ASSERT_NE(pads, nullptr);
    GS_Clipboard::Item unused;
    bool packed = false;
    // The archive is written directly through the folder, not through a drag. The item is passed
    // empty, and only the file at the given path is checked.
    captureLog([&] { packed = pads->writePromisedContent(unused, destination / "Pads.zip"); });
    ASSERT_TRUE(packed);
    Names entries = entriesOf(destination / "Pads.zip");
    std::sort(entries.begin(), entries.end());
    // info.json, the __MACOSX folder and the hidden folder are left out, while the zero-byte
    // preset is kept.
    EXPECT_EQ(entries, (Names{"Pads", "Pads/Empty.qvp", "Pads/Glass.qvp", "Pads/Pad.qvp", "Pads/Soft.qvp"}));
    GS_FileArchive::ZIP::Reader reader;
    captureLog([&] { ASSERT_TRUE(reader.load(destination / "Pads.zip")); });
    ASSERT_NE(reader.findEntry("Pads/Empty.qvp"), nullptr);
    // The zero-byte preset is stored as an entry that the reader marks as a directory.
    EXPECT_TRUE(reader.findEntry("Pads/Empty.qvp")->isDirectory);
}

}  // namespace
