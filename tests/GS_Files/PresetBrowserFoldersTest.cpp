// The browser folders of a main preset list over a ready database whose tag description the tests
// write: the tree's shape for each kind of description, tag folders and their drops, "[no Tags]",
// "Duplicate Names", the search folders (their statements, saving, deleting, renaming), "Bank"
// and "Favourites".
#include "tests/GS_Files/FolderKindsRig.h"

#include "presets/GS_FavouritesFile.h"
#include "presets/GS_MetaHeader.h"

namespace {

namespace fs = std::filesystem;
using gs::test::AlertResponderGuard;
using gs::test::captureLog;
using gs::test::pressButtonTitled;
using gs::test::TestFolderTree;

using BfNames = std::vector<std::string>;

// Features come first, so that their tags (10000 to 10001) are the block "[no Tags]" overlooks.
const char* const bfTagDefinition =
    "Favourites: 4\n"
    "Features:\n'Mono, Stereo'\n"
    "Categories:\n'Hall:Big/Large, Hall:Dark, Room:Small/Tiny, Room:Wood, Plate:P1, Plate:P2, Plate:P3, Plate:P4, "
    "Plate:P5, Plate:P6, Plate:P7, Plate:P8, Plate:P9, Plate:P10'\n"
    "Character:\n'Warm, Cold'\n";

// A native preset with this bank and these tags and the product's default state.
std::string bfPreset(const std::string& bank, const std::string& categories = {}, const std::string& features = {},
                     const std::string& character = {})
{
    // The preset text from the shared helper is used only past a prefix as long as an empty meta
    // header, so the header built here takes that prefix's place and the preset's state is kept.
    const std::string plain = gs::test::presetWithUnknownKeys(0);
    const std::string emptyHeader = "/*@Meta\n\n*/\n\n";
    // The bank section is always written, even for an empty bank. For example, bank "" gives
    // "Bank:\n''", while the other groups are written only when given.
    std::string header = fmt::format("/*@Meta\n\nBank:\n'{}'\n\n", bank);
    if (!categories.empty()) header += fmt::format("Categories:\n'{}'\n\n", categories);
    if (!features.empty()) header += fmt::format("Features:\n'{}'\n\n", features);
    if (!character.empty()) header += fmt::format("Character:\n'{}'\n\n", character);
    return header + "*/\n\n" + plain.substr(emptyHeader.size());
}

// The sandbox tree, beside a main list with every browser folder:
//   User/Pads:   Pad.qvp (B; Hall:Big, Warm), Glass.qvp (a; Room:Small, Mono)
//   User/Leads:  Pad.qvp (no bank; Mono only), Saw.qvp (B; no tags), Full.qvp (ten Plate tags)
//   User/Pads2:  Other.qvp (Z; Warm)
//   User/It's:   Quote.qvp (no bank; Hall:Dark)
//   Local:       Pad.qvp (a; Cold)
class BrowserFolders : public gs::test::FolderSandbox {
public:
    // Every test starts from the full description: one Features group, fourteen category tags in
    // three sub-groups, a Character group and four favourite marks.
    void SetUp() override { build(bfTagDefinition); }

    // Tests that need another tag description or preference call this again and then replace
    // `list`, as the tree test and the duplicate-names test do.
    void build(const std::string& definition)
    {
        makeFolders("browser-folders");
        gs::test::touch(user / "Pads" / "Pad.qvp", bfPreset("B", "Hall:Big", "", "Warm"));
        gs::test::touch(user / "Pads" / "Glass.qvp", bfPreset("a", "Room:Small", "Mono"));
        // This preset carries only a feature tag. "[no Tags]" still lists it, and its drop can
        // take that tag away.
        gs::test::touch(user / "Leads" / "Pad.qvp", bfPreset("", "", "Mono"));
        gs::test::touch(user / "Leads" / "Saw.qvp", bfPreset("B"));
        // Ten Plate tags fill this preset's categories, so the limit test can refuse a further
        // category tag for this file alone.
        gs::test::touch(user / "Leads" / "Full.qvp",
                        bfPreset("", "Plate:P1, Plate:P2, Plate:P3, Plate:P4, Plate:P5, Plate:P6, Plate:P7, Plate:P8, "
                                     "Plate:P9, Plate:P10"));
        gs::test::touch(user / "Pads2" / "Other.qvp", bfPreset("Z", "", "", "Warm"));
        // The folder name holds a quote, so a search by folder text has to match "It's" literally.
        gs::test::touch(user / "It's" / "Quote.qvp", bfPreset("", "Hall:Dark"));
        gs::test::touch(local / "Pad.qvp", bfPreset("a", "", "", "Cold"));
        // The search-history and saved-searches tables are set up inside the database callback, so
        // both exist before makeMainList adds the search folders that read them.
        makeDatabase(definition, [&] {
            impl().searchHistory = std::make_shared<GS_Presets::SearchHistory>(*database, 10);
            impl().searchHistory->createTable();
            impl().savedSearches = std::make_shared<GS_Presets::SavedSearches>(*database);
            impl().savedSearches->createTable();
        });
        list = makeMainList();
    }

    // A main list "Presets" on the database: domain folders, then the browser folders.
    ModulePresetList* makeMainList(bool duplicateNames = false)
    {
        // Each call makes a further list on the same editor. The Bank drop test relies on this for
        // its second tree.
        ModulePresetList& made = editor.makeList();
        // The preference is set before the browser folders are added. In the tree test, "Duplicate
        // Names" appears at the root only when this value is true.
        made.getPreferences().duplicateNamesFolder.value = duplicateNames;
        // Building the list logs, and the captured output is dropped so it does not clutter the
        // test run.
        captureLog([&] {
            made.setDatabase(database);
            made.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", local));
            made.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
            // The browser folders are added after "Local" and "User", which is why the expected
            // root order starts with those two.
            addBrowserFolders(made, *database);
            // The list is told the database is Ready, as the database would tell it once its scan
            // ended.
            made.handleDatabaseStateChanged(*database, GS_Presets::Ready, false);
        });
        // Whatever the editor's recorder took in while the list was built is taken away, so tests
        // only see what comes afterwards.
        editor.recorder->take();
        return &made;
    }

    // Looks a tag up by group and name in the loaded description. For example, ("Hall", "Big")
    // searches the group named "Hall". An unknown pair fails the test and gives -1, which no check
    // expects to match.
    std::int64_t tagNamed(const std::string& group, const std::string& name)
    {
        for (const auto& each : impl().tagDescription.groups)
            if (each->name == group)
                for (const GS_Tags::Tag& tag : each->tags)
                    if (tag.name == name) return tag.tagID;
        ADD_FAILURE() << group << ":" << name;
        return -1;
    }
    // Asks the database row, not the file. headerCarries checks the file's own header.
    bool carries(const fs::path& path, std::int64_t tag) { return impl().hasTag(idOf(path), tag); }
    // Whether the file's own header names the tag (read back from the file).
    bool headerCarries(const fs::path& path, const std::string& text)
    {
        std::ifstream in(path);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Without a closing mark, find gives npos and substr takes the whole file. The search is
        // by substring, so "Warm" also matches inside a longer word.
        const std::size_t end = content.find("*/");
        return content.substr(0, end).find(text) != std::string::npos;
    }

    // The names of the presets a folder lists, sorted.
    BfNames presetNames(PresetFolder* from)
    {
        BfNames names;
        captureLog([&] {
            // The database folder and the name are joined, so "/User/Pads" and "Pad" give
            // "/User/Pads/Pad". Repeated rows stay in the result.
            for (const PresetListItem& item : from->getPresets()) names.push_back(item.getDBFolder() + "/" + item.getName());
        });
        // Sorting makes comparisons independent of the order the folder lists its presets in.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::int32_t countOf(PresetFolder* from)
    {
        std::int32_t count = 0;
        // countPresets is called under captureLog because counting queries the database and logs.
        captureLog([&] { count = from->countPresets(); });
        return count;
    }
    // A drag of preset files with these modifier keys, its preview's answer reset.
    void dragFiles(GS_DragDrop::Session& session, const std::vector<fs::path>& paths, std::int32_t operations,
                   std::uint32_t modifiers = 0, std::int32_t type = GS_Clipboard::MainModulePreset)
    {
        // The session is reused within a test, so every field the preview reads is set again here.
        dragPaths(session, type, paths, operations);
        session.getCore().mModifierKeys = modifiers;
        // The old answer is reset to "Not Allowed" with operation 0. Without this, a preview that
        // writes nothing would leave the previous case's operation in place, and the check on the
        // session's operation could pass by accident.
        session.getCore().mInfo = {0, "Not Allowed", {}, 0};
    }
};

// --- the tree -------------------------------------------------------------------------------------

TEST_F(BrowserFolders, TheMainTreeFollowsTheTagDescriptionAndThePreference)
{
    // One row per tag description and preference. Each vector holds the expected child names in
    // display order.
    struct Case {
        const char* what;
        std::string definition;
        bool duplicateNames;
        BfNames root;
        BfNames tags;
        BfNames categories;
        BfNames favourites;
    };
    // "Tags" sits between "Junk" and "Author", and "Duplicate Names" is appended last when it is
    // on.
    const BfNames withTags = {"Local", "User", "Search History", "Saved Searches", "Bank", "Favourites", "Junk", "Tags", "Author"};
    // Favourite folders number one fewer than the "Favourites:" count: 4 gives Favourite 1 to 3,
    // and 6 gives 1 to 5. "Application" is expected under Tags although the description does not
    // name it. With hidden groups, a category shows its alias after the slash ("Hall:Big/Large"
    // shows "Large"), and "Hall:Dark" has no alias, so it shows "Dark". With only favourites,
    // there is no "Tags" folder.
    const std::vector<Case> cases = {
        {"groups displayed", bfTagDefinition, false, withTags, {"Categories", "Application", "Character", "[no Tags]"},
         {"Hall", "Room", "Plate"}, {"Favourite 1", "Favourite 2", "Favourite 3"}},
        {"groups not displayed: the tags by their first alias",
         "Favourites: 3\nCategoriesHidden:\n'Hall:Big/Large, Hall:Dark, Room:Small/Tiny'\nCharacter:\n'Warm, Cold'\n", false,
         withTags, {"Categories", "Character", "[no Tags]"}, {"Large", "Dark", "Tiny"}, {"Favourite 1", "Favourite 2"}},
        {"only the favourites group", "Favourites: 6\n", false,
         {"Local", "User", "Search History", "Saved Searches", "Bank", "Favourites", "Junk", "Author"}, {}, {},
         {"Favourite 1", "Favourite 2", "Favourite 3", "Favourite 4", "Favourite 5"}},
        {"duplicate names on", bfTagDefinition, true,
         {"Local", "User", "Search History", "Saved Searches", "Bank", "Favourites", "Junk", "Tags", "Author",
          "Duplicate Names"},
         {"Categories", "Application", "Character", "[no Tags]"}, {"Hall", "Room", "Plate"},
         {"Favourite 1", "Favourite 2", "Favourite 3"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row rebuilds the sandbox and database, so no state from an earlier row remains.
        build(row.definition);
        list = makeMainList(row.duplicateNames);
        EXPECT_EQ(childNames("/"), row.root);
        EXPECT_EQ(childNames("/Tags"), row.tags);
        EXPECT_EQ(childNames("/Tags/Categories"), row.categories);
        EXPECT_EQ(childNames("/Favourites"), row.favourites);
    }
}

TEST_F(BrowserFolders, WhichFoldersCanBeDragged)
{
    // Top-level browser folders, "Tags", its Categories group, Application and "[no Tags]" refuse
    // a drag with flag 0. Junk, a favourite, the Categories sub-groups and their tags, and the
    // Character group allow one.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/Search History", false}, {"/Saved Searches", false}, {"/Bank", false},
        {"/Favourites", false},     {"/Junk", true},            {"/Favourites/Favourite 2", true},
        {"/Tags", false},           {"/Tags/Categories", false}, {"/Tags/Categories/Hall", true},
        {"/Tags/Categories/Hall/Big", true}, {"/Tags/Application", false}, {"/Tags/Character", true},
        {"/Tags/[no Tags]", false}, {"/Author", false},
    };
    for (const auto& [path, draggable] : cases) {
        PresetFolder* found = find(path);
        ASSERT_NE(found, nullptr) << path;
        EXPECT_EQ(found->isDraggable(0), draggable) << path;
    }
    // "Favourites" answers for itself: dragged with flag 1 only.
    EXPECT_TRUE(find("/Favourites")->isDraggable(1));
    // A group folder is a virtual folder named by the group, with its tags; none for an unknown group.
    EXPECT_EQ(createTagGroupFolder(*database, "Nowhere"), nullptr);
    // The group folder is made apart from the list's tree and is owned by the returned pointer.
    const auto character = createTagGroupFolder(*database, "Character");
    ASSERT_NE(character, nullptr);
    // The tags keep the description's order ("Warm, Cold"), not alphabetical order.
    EXPECT_EQ(childNames(character.get()), (BfNames{"Warm", "Cold"}));
}

TEST_F(BrowserFolders, IconsAreLookedUpByNameAndAMissingOneIsSaidOnce)
{
    // The test skin has none of the browser graphics: no icon, and at most one line per name
    // however often the folders are painted.
    const std::string log = captureLog([&] {
        // Five folders are painted three times each. Without the once-only rule, each missing
        // graphic would be logged three times.
        for (int paint = 0; paint < 3; ++paint)
            for (const char* path : {"/Tags", "/Tags/Categories/Hall/Big", "/Bank", "/Favourites", "/Saved Searches"})
                EXPECT_EQ(find(path)->getIcon(editor.viewMan.get(), true), nullptr) << path;
    });
    // Only these four graphic names are checked. The tag folder "Big" is painted too, but its
    // graphic name is not looked for.
    for (const char* name : {"BrowserIcon-TagsFolder", "BrowserIcon-BankFolder", "BrowserIcon-FavFolder",
                             "BrowserIcon-SavedSearch"}) {
        const std::string line = fmt::format("No graphic '{}'", name);
        // When find and rfind agree, the line appears at most once. This also holds when the line
        // never appears, as npos equals npos.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    }
    // Without icons nothing is looked up.
    EXPECT_EQ(captureLog([&] { EXPECT_EQ(find("/Tags")->getIcon(editor.viewMan.get(), false), nullptr); }), "");
}

// --- tag folders ----------------------------------------------------------------------------------

TEST_F(BrowserFolders, TagFoldersCountAndListBelowTheDisplayRootAndFollowShowJunk)
{
    PresetFolder* warm = find("/Tags/Character/Warm");
    ASSERT_NE(warm, nullptr);
    // The count is not computed until asked, and until then the label shows "(*)".
    EXPECT_EQ(warm->getDisplayName(), "Warm (*)");
    captureLog([&] { warm->updateCount(); });
    // Two presets carry Warm: Pads/Pad and Pads2/Other.
    EXPECT_EQ(warm->getDisplayName(), "Warm (2)");
    EXPECT_EQ(presetNames(warm), (BfNames{"/User/Pads/Pad", "/User/Pads2/Other"}));

    // Below "/User/Pads" its sibling "/User/Pads2" does not count.
    list->setDisplayRootPath("/User/Pads");
    // "/User/Pads2" starts with the text "/User/Pads" but is a sibling folder. The count drops
    // from 2 to 1, so the root is matched by folder, not by string prefix.
    EXPECT_EQ(countOf(warm), 1);
    EXPECT_EQ(presetNames(warm), (BfNames{"/User/Pads/Pad"}));

    // A Junk-marked preset is left out while "ShowJunk" is off.
    list->setDisplayRootPath("/");
    // Favourite mark 0 is the Junk mark, so Pads2/Other is now Junk-marked.
    impl().setFavourite(idOf(user / "Pads2" / "Other.qvp"), 0);
    list->getShowJunk().value = false;
    // With ShowJunk off, both the count and the list leave the Junk-marked preset out, so each
    // gives one.
    EXPECT_EQ(countOf(warm), 1);
    EXPECT_EQ(presetNames(warm), (BfNames{"/User/Pads/Pad"}));
    list->getShowJunk().value = true;
    EXPECT_EQ(countOf(warm), 2);
    EXPECT_EQ(presetNames(warm).size(), 2u);

    // Without a usable database: nothing.
    impl().state = GS_Presets::Closed;
    EXPECT_EQ(countOf(warm), 0);
    EXPECT_TRUE(presetNames(warm).empty());
}

TEST_F(BrowserFolders, TagFolderDropPreviews)
{
    const fs::path pad = user / "Pads" / "Pad.qvp";     // carries Hall:Big
    const fs::path glass = user / "Pads" / "Glass.qvp";  // does not
    const fs::path saw = user / "Leads" / "Saw.qvp";     // does not
    const fs::path other = user / "Pads2" / "Other.qvp";
    // Most cases allow both Change and Add, so the choice between them comes from the files' tags
    // and the Option key.
    const std::int32_t both = GS_DragDrop::Change | GS_DragDrop::Add;
    struct Case {
        const char* what;
        std::vector<fs::path> files;
        std::int32_t allowed;
        std::uint32_t modifiers;
        const char* message;
        std::int32_t affected;
        std::int32_t operation;
    };
    // When every dragged file carries the tag, the message says so (singular for one file, plural
    // for two) and the operation is 0. When some carry it, only the others are affected (three
    // files, one tagged, gives 2), Add is chosen even with Option, and allowing only Change
    // refuses the drop. For an untagged file, Option picks Change where it is allowed, and Copy
    // alone is refused.
    const std::vector<Case> cases = {
        {"one preset with the tag", {pad}, both, 0, "Preset has already Tag %1", 0, 0},
        {"two presets with the tag", {pad, pad}, both, 0, "Presets have already Tag %1", 0, 0},
        {"three, one with the tag", {pad, glass, saw}, both, 0, "Add Tag %1", 2, GS_DragDrop::Add},
        {"three, one with the tag, Option", {pad, glass, saw}, both, GS_Modifiers::kOption, "Add Tag %1", 2,
         GS_DragDrop::Add},
        {"three, one with the tag, only Change allowed", {pad, glass, saw}, GS_DragDrop::Change, 0, "Not Allowed", 2, 0},
        {"untagged, Option, both allowed", {glass}, both, GS_Modifiers::kOption, "Change Tag To %1", 1, GS_DragDrop::Change},
        {"untagged, no Option", {glass}, both, 0, "Add Tag %1", 1, GS_DragDrop::Add},
        {"untagged, Option, only Add allowed", {glass}, GS_DragDrop::Add, GS_Modifiers::kOption, "Add Tag %1", 1,
         GS_DragDrop::Add},
        {"untagged, only Change allowed", {other}, GS_DragDrop::Change, 0, "Change Tag To %1", 1, GS_DragDrop::Change},
        {"untagged, neither allowed", {other}, GS_DragDrop::Copy, 0, "Not Allowed", 1, 0},
        {"a file the tree does not know", {folder / "elsewhere.qvp"}, both, 0, "Not Allowed", 0, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        GS_DragDrop::Session session;
        dragFiles(session, row.files, row.allowed, row.modifiers);
        // The preview is made on the tag folder "Big" of the Hall sub-group.
        const GS_DragDrop::Info info = preview("/Tags/Categories/Hall/Big", session);
        EXPECT_EQ(info.mMessage, row.message);
        EXPECT_EQ(info.mAffectedItems, row.affected);
        EXPECT_EQ(info.mOperation, row.operation);
        // The preview also stores its operation in the session's own info.
        EXPECT_EQ(session.getCore().mInfo.mOperation, row.operation);
        // Every row that is not refused names the tag as the message argument, so "%1" stands for
        // "Big".
        if (std::string(row.message) != "Not Allowed") {
            EXPECT_EQ(info.mMessageArg, "Big");
        }
    }

    // A promise, files of another type, and a database that is not ready: "Not Allowed".
    GS_DragDrop::Session session;
    dragFiles(session, {glass}, both);
    // The files are still known presets, yet marking the first clipboard item as promised makes
    // the preview refuse it.
    session.getCore().mClipboard[0]->promised = true;
    EXPECT_EQ(preview("/Tags/Categories/Hall/Big", session).mMessage, "Not Allowed");
    // The same file offered under another clipboard type is refused.
    dragFiles(session, {glass}, both, 0, GS_Clipboard::Tuning);
    EXPECT_EQ(preview("/Tags/Categories/Hall/Big", session).mMessage, "Not Allowed");
    dragFiles(session, {glass}, both);
    // Scanning is never set back in this test, so it is the last case here.
    impl().state = GS_Presets::Scanning;
    EXPECT_EQ(preview("/Tags/Categories/Hall/Big", session).mMessage, "Not Allowed");
}

TEST_F(BrowserFolders, DroppingOnATagFolderTagsPresetsAndChangeReplacesTheSiblingSubGroups)
{
    const fs::path glass = user / "Pads" / "Glass.qvp";  // Room:Small
    const fs::path saw = user / "Leads" / "Saw.qvp";
    // These IDs are read from the description rather than hard-coded, so the checks do not depend
    // on how the tags were numbered.
    const std::int64_t big = tagNamed("Hall", "Big");
    const std::int64_t small = tagNamed("Room", "Small");
    GS_DragDrop::Session session;

    // Add: the other category tags stay; header and row both carry the new one.
    dragFiles(session, {saw}, GS_DragDrop::Change | GS_DragDrop::Add);
    // Each drop here follows a preview of the same session, as it would in a real drag.
    preview("/Tags/Categories/Hall/Big", session);
    EXPECT_TRUE(drop("/Tags/Categories/Hall/Big", session));
    // Saw had no tags. Add gives it Big in both the database row and the file header.
    EXPECT_TRUE(carries(saw, big));
    EXPECT_TRUE(headerCarries(saw, "Big"));

    // Change Tag To: every tag of the sub-groups of "Categories" goes first.
    dragFiles(session, {glass}, GS_DragDrop::Change | GS_DragDrop::Add, GS_Modifiers::kOption);
    // Glass lacks Big and Option is held, so the preview picks Change ("Change Tag To").
    EXPECT_EQ(preview("/Tags/Categories/Hall/Big", session).mOperation, GS_DragDrop::Change);
    EXPECT_TRUE(drop("/Tags/Categories/Hall/Big", session));
    EXPECT_TRUE(carries(glass, big));
    // Change removes Small, which is from another sub-group (Room) of Categories, from both the
    // row and the header.
    EXPECT_FALSE(carries(glass, small));
    EXPECT_FALSE(headerCarries(glass, "Small"));
    EXPECT_TRUE(carries(glass, tagNamed("Features", "Mono"))) << "another group keeps its tags";

    // Every list hears of it: the folder's count is stale again.
    EXPECT_EQ(find("/Tags/Categories/Hall/Big")->getDisplayName(), "Big (*)");

    // Nothing the database knows: false.
    dragFiles(session, {folder / "elsewhere.qvp"}, GS_DragDrop::Add);
    // A file the database does not know gives false, and nothing is written.
    EXPECT_FALSE(drop("/Tags/Categories/Hall/Big", session));
}

TEST_F(BrowserFolders, PresetsOverTheCategoryLimitAreReportedWhileTheOthersAreTagged)
{
    // Full.qvp already holds ten category tags.
    const fs::path full = user / "Leads" / "Full.qvp";
    const fs::path saw = user / "Leads" / "Saw.qvp";
    const std::int64_t big = tagNamed("Hall", "Big");
    struct Case {
        const char* what;
        std::vector<fs::path> files;
        const char* box;
    };
    // One refused file among two gives the singular text. The same full file twice counts as two
    // refusals, which gives the plural text.
    const std::vector<Case> cases = {
        {"one refused", {full, saw}, "Tag could not be set. | Preset exceeded maximum number of category tags."},
        {"several refused", {full, full}, "Tag could not be set. | Some presets exceeded maximum number of category tags."},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        GS_DragDrop::Session session;
        dragFiles(session, row.files, GS_DragDrop::Add);
        preview("/Tags/Categories/Hall/Big", session);
        // The drop still answers true when some or all files are refused. The refusal reaches the
        // user only through the message box.
        EXPECT_TRUE(drop("/Tags/Categories/Hall/Big", session));
        EXPECT_EQ(editor.viewMan->takeBoxes(), (BfNames{row.box}));
        EXPECT_FALSE(carries(full, big));
    }
    // In the first row, Saw was tagged beside the refused file, so a refusal does not stop the
    // other presets.
    EXPECT_TRUE(carries(saw, big));
}

TEST_F(BrowserFolders, RemovingPresetsFromATagFolderTakesTheTagOffFileAndRow)
{
    PresetFolder* warm = find("/Tags/Character/Warm");
    // A tag folder names its tag in the remove text. The "Tags" parent has none, which is an empty
    // string.
    EXPECT_EQ(warm->getRemovePresetsText(), "Remove Tag 'Warm'");
    EXPECT_EQ(find("/Tags")->getRemovePresetsText(), "");
    const fs::path pad = user / "Pads" / "Pad.qvp";
    ASSERT_TRUE(headerCarries(pad, "Warm"));
    // Pads/Pad is made the current preset, and the editor's "MetaCha" text is set as if it showed
    // that preset's Character tag.
    list->setCurrentPreset("Pad", ".qvp", idOf(pad), true);
    editor.setText("MetaCha", "Character:Warm");
    std::vector<PresetListItem> rows;
    captureLog([&] { rows = warm->getPresets(); });
    ASSERT_EQ(rows.size(), 2u);
    // Removal applies to both listed presets, and each file loses the tag as well as its row.
    captureLog([&] { warm->removePresets(rows); });
    const std::int64_t tag = tagNamed("Character", "Warm");
    EXPECT_FALSE(carries(pad, tag));
    EXPECT_FALSE(carries(user / "Pads2" / "Other.qvp", tag));
    EXPECT_FALSE(headerCarries(pad, "Warm"));
    // The current preset lost Warm, so the editor's text for it is emptied.
    EXPECT_EQ(editor.text("MetaCha"), "") << "the engine's text follows the current preset";
    EXPECT_EQ(warm->getDisplayName(), "Warm (*)");
}

// --- [no Tags] ------------------------------------------------------------------------------------

TEST_F(BrowserFolders, UntaggedListsPresetsWithoutGroupTagsAboveTheFirstBlockAndItsDropRemovesThemAll)
{
    PresetFolder* untagged = find("/Tags/[no Tags]");
    // Leads/Pad carries only Mono (10000): it is listed, and so is the preset without tags.
    EXPECT_EQ(presetNames(untagged), (BfNames{"/User/Leads/Pad", "/User/Leads/Saw"}));
    EXPECT_EQ(countOf(untagged), 2);

    const fs::path pad = user / "Leads" / "Pad.qvp";
    GS_DragDrop::Session session;
    // Leads/Pad has a tag and Saw has none, so one preset is affected.
    dragFiles(session, {pad, user / "Leads" / "Saw.qvp"}, GS_DragDrop::Change);
    GS_DragDrop::Info info = preview("/Tags/[no Tags]", session);
    EXPECT_EQ(info.mMessage, "Remove All Tags");
    EXPECT_EQ(info.mAffectedItems, 1) << "only the preset with tags counts";
    EXPECT_EQ(info.mOperation, GS_DragDrop::Change);
    // With only Copy allowed, the message stays but the operation is 0.
    dragFiles(session, {pad}, GS_DragDrop::Copy);
    info = preview("/Tags/[no Tags]", session);
    EXPECT_EQ(info.mMessage, "Remove All Tags");
    EXPECT_EQ(info.mOperation, 0);
    // Saw alone has nothing to remove, so the drop is refused.
    dragFiles(session, {user / "Leads" / "Saw.qvp"}, GS_DragDrop::Change);
    EXPECT_EQ(preview("/Tags/[no Tags]", session).mMessage, "Not Allowed");

    // The drop writes only while the database is ready.
    dragFiles(session, {pad}, GS_DragDrop::Change);
    impl().state = GS_Presets::Scanning;
    // The drop answers false and Mono stays on Leads/Pad.
    EXPECT_FALSE(drop("/Tags/[no Tags]", session));
    EXPECT_TRUE(carries(pad, tagNamed("Features", "Mono")));
    impl().state = GS_Presets::Ready;
    // Once the database is Ready, the same session's drop answers true and takes Mono off both the
    // row and the header.
    EXPECT_TRUE(drop("/Tags/[no Tags]", session));
    EXPECT_FALSE(carries(pad, tagNamed("Features", "Mono")));
    EXPECT_FALSE(headerCarries(pad, "Mono"));
}

// --- Duplicate Names ------------------------------------------------------------------------------

TEST_F(BrowserFolders, DuplicateNamesCountInsideTheRootAndListBelowIt)
{
    // The fixture was built without the preference, so it is rebuilt with "Duplicate Names" on.
    build(bfTagDefinition);
    list = makeMainList(true);
    PresetFolder* duplicates = find("/Duplicate Names");
    ASSERT_NE(duplicates, nullptr);
    // "Pad" is three presets' name.
    EXPECT_EQ(countOf(duplicates), 3);
    EXPECT_EQ(presetNames(duplicates), (BfNames{"/Local/Pad", "/User/Leads/Pad", "/User/Pads/Pad"}));
    // Below "/User/Pads" no name repeats, yet its "Pad" repeats elsewhere.
    list->setDisplayRootPath("/User/Pads");
    // The count uses only names repeated inside the root, so it is 0. The list shows presets below
    // the root whose name repeats anywhere, so Pads/Pad is still listed.
    EXPECT_EQ(countOf(duplicates), 0);
    EXPECT_EQ(presetNames(duplicates), (BfNames{"/User/Pads/Pad"}));
    // A Junk mark leaves nothing out here.
    list->setDisplayRootPath("/");
    list->getShowJunk().value = false;
    impl().setFavourite(idOf(local / "Pad.qvp"), 0);
    // With ShowJunk off and Local/Pad Junk-marked, the count stays 3.
    EXPECT_EQ(countOf(duplicates), 3);

    // A new name makes the count stale, a new bank does not.
    captureLog([&] { duplicates->updateCount(); });
    duplicates->handlePresetMetaDataChanged(GS_PresetMetaDataType::Bank);
    EXPECT_FALSE(duplicates->isCountStale());
    duplicates->handlePresetMetaDataChanged(GS_PresetMetaDataType::Name);
    EXPECT_TRUE(duplicates->isCountStale());
}

// --- search folders -------------------------------------------------------------------------------

class BrowserSearches : public BrowserFolders {
public:
    // A saved search stored with these fields; its folder.
    PresetFolder* save(std::int64_t id, const std::string& name, const std::string& text,
                       GS_Presets::IdList excluded = {}, const std::string& path = {})
    {
        // searchString and userInput both get the text, so the label and the query see the same
        // words.
        auto item = std::make_shared<GS_Presets::SearchItem>();
        item->ID = id;
        item->name = name;
        item->searchString = text;
        item->userInput = text;
        item->tagsExcluded = std::move(excluded);
        item->searchPath = path;
        // The folder is looked up by the ID used as its name, so a failed insert would also show
        // up as a null folder.
        captureLog([&] { EXPECT_TRUE(impl().savedSearches->insertItem(item)); });
        return find("/Saved Searches/" + std::to_string(id));
    }
    PresetFolder* remember(const std::string& text)
    {
        std::shared_ptr<GS_Presets::SearchItem> item;
        // addItem may give null, and then no folder is returned.
        captureLog([&] { item = impl().searchHistory->addItem(text, {}, {}); });
        return item != nullptr ? find("/Search History/" + std::to_string(item->ID)) : nullptr;
    }
    // The presets a search folder lists, each once, and its count.
    std::pair<std::int32_t, BfNames> countAndList(PresetFolder* search)
    {
        BfNames names = presetNames(search);
        // std::unique removes only adjacent repeats, and presetNames already sorted the names, so
        // each preset remains once.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return {countOf(search), names};
    }
};

TEST_F(BrowserSearches, SearchFoldersHoldOneFolderPerSearchNamedByItsIdAndShownByItsLabel)
{
    save(0, "Pads", "Pad");
    // A search with no name and no text shows "all presets".
    save(1, "", "");
    PresetFolder* history = remember("Glass");
    ASSERT_NE(history, nullptr);
    // The empty name of search 1 sorts before "Pads", so the folder named "1" comes first.
    EXPECT_EQ(childNames("/Saved Searches"), (BfNames{"1", "0"})) << "saved searches by name";
    EXPECT_EQ(find("/Saved Searches/0")->getDisplayName(), "Pads (*)");
    EXPECT_EQ(find("/Saved Searches/1")->getDisplayName(), "all presets (*)");
    EXPECT_EQ(history->getDisplayName(), "Glass (*)") << "a search without a name shows what it looks for";
    EXPECT_EQ(find("/Saved Searches/0")->getExportName(), "Pads");
    // The count of "Saved Searches" is the number of saved searches, which is 2, not a number of
    // presets.
    EXPECT_EQ(find("/Saved Searches")->countPresets(), 2);
    EXPECT_EQ(find("/Search History")->getFolderActions(), (BfNames{"Clear"}));
    EXPECT_EQ(history->getFolderActions(), (BfNames{"Save Search"}));
    EXPECT_EQ(find("/Saved Searches/0")->getFolderActions(), (BfNames{"Delete"}));
    EXPECT_FALSE(history->canRename());
    EXPECT_TRUE(find("/Saved Searches/0")->canRename());

    // "Clear" empties the history and its folder.
    captureLog([&] { find("/Search History")->performFolderAction("Clear", {}); });
    EXPECT_TRUE(childNames("/Search History").empty());
}

TEST_F(BrowserSearches, CountAndListTakeTheSamePresetsForEveryJunkAndExclusionCase)
{
    // Local/Pad is Junk-marked for every row.
    impl().setFavourite(idOf(local / "Pad.qvp"), 0);
    const std::int64_t warm = tagNamed("Character", "Warm");
    const std::int64_t mono = tagNamed("Features", "Mono");
    struct Case {
        const char* what;
        bool showJunk;
        GS_Presets::IdList excluded;
        std::string exclusion;  // the part of the count's statement; empty: none
        BfNames presets;
    };
    // When Junk is hidden, mark 0 joins the excluded tags: hidden and excluding Warm and Mono
    // gives "IN (0,warm,mono)", while shown gives "IN (warm,mono)". With nothing excluded, hidden
    // gives "tm.tagID=0" and shown gives no NOT IN at all. Excluding Warm and Mono drops Pads/Pad,
    // Pads2/Other, Glass and Leads/Pad, which leaves Quote, Full and Saw, plus Local/Pad when Junk
    // is shown.
    const std::vector<Case> cases = {
        {"junk hidden, two excluded", false, {warm, mono}, fmt::format("tm.tagID IN (0,{},{})", warm, mono),
         {"/User/It's/Quote", "/User/Leads/Full", "/User/Leads/Saw"}},
        {"junk shown, two excluded", true, {warm, mono}, fmt::format("tm.tagID IN ({},{})", warm, mono),
         {"/Local/Pad", "/User/It's/Quote", "/User/Leads/Full", "/User/Leads/Saw"}},
        {"junk shown, none excluded", true, {}, "",
         {"/Local/Pad", "/User/It's/Quote", "/User/Leads/Full", "/User/Leads/Pad", "/User/Leads/Saw", "/User/Pads/Glass",
          "/User/Pads/Pad", "/User/Pads2/Other"}},
        {"junk hidden, none excluded", false, {}, "tm.tagID=0",
         {"/User/It's/Quote", "/User/Leads/Full", "/User/Leads/Pad", "/User/Leads/Saw", "/User/Pads/Glass",
          "/User/Pads/Pad", "/User/Pads2/Other"}},
    };
    // Each row saves a new search under the next ID, so the rows do not share a folder.
    std::int64_t id = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        list->getShowJunk().value = row.showJunk;
        // The cast gives access to makeCountQuery. A folder of another kind would give null and
        // stop the row.
        auto* search = dynamic_cast<PresetSearchItemFolder*>(save(id++, row.what, "", row.excluded));
        ASSERT_NE(search, nullptr);
        const GS_Presets::SqlQuery count = search->makeCountQuery();
        if (row.exclusion.empty())
            EXPECT_EQ(count.text.find("NOT IN"), std::string::npos) << count.text;
        else
            EXPECT_NE(count.text.find("NOT IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE " + row.exclusion + ")"),
                      std::string::npos)
                << count.text;
        const auto [counted, listed] = countAndList(search);
        EXPECT_EQ(listed, row.presets);
        // The count must match the distinct presets listed, so the count and list queries select
        // the same set.
        EXPECT_EQ(counted, static_cast<std::int32_t>(listed.size()));
    }
}

TEST_F(BrowserSearches, SearchesKeepToTheDisplayRootItsTagAndTheirFolderText)
{
    struct Case {
        const char* what;
        std::string displayRoot;
        std::string text;
        std::string folderText;
        BfNames presets;
    };
    // "/User" keeps Local/Pad out of the search for "Pad", and "/User/Pads" keeps its sibling
    // Pads2 out. A tag folder as root gives only its tagged presets. Folder text matches the
    // folder name exactly and by case: "It's" finds Quote, "it's" finds nothing, and SQL text is
    // matched as plain text and finds nothing. An empty root searches the whole tree.
    const std::vector<Case> cases = {
        {"a name below the root", "/User", "Pad", "", {"/User/Leads/Pad", "/User/Pads/Pad"}},
        {"a sibling of the root stays out", "/User/Pads", "", "", {"/User/Pads/Glass", "/User/Pads/Pad"}},
        {"a tag folder as root: only its presets", "/Tags/Character/Warm", "", "", {"/User/Pads/Pad", "/User/Pads2/Other"}},
        {"a tag folder and a text", "/Tags/Character/Warm", "Other", "", {"/User/Pads2/Other"}},
        {"a folder text with a quote", "/", "", "It's", {"/User/It's/Quote"}},
        {"a folder text is case-sensitive", "/", "", "it's", {}},
        {"a folder text of SQL", "/", "", "') OR 1=1 --", {}},
        {"no root at all is the whole tree", "", "Pad", "", {"/Local/Pad", "/User/Leads/Pad", "/User/Pads/Pad"}},
    };
    // ShowJunk is on and nothing is Junk-marked here, so no row depends on a Junk mark.
    list->getShowJunk().value = true;
    std::int64_t id = 0;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The root is set before the search is saved and before it is counted and listed.
        list->setDisplayRootPath(row.displayRoot);
        PresetFolder* search = save(id++, row.what, row.text, {}, row.folderText);
        ASSERT_NE(search, nullptr);
        const auto [counted, listed] = countAndList(search);
        EXPECT_EQ(listed, row.presets);
        EXPECT_EQ(counted, static_cast<std::int32_t>(listed.size()));
    }
}

TEST_F(BrowserSearches, SaveSearchMovesAHistoryEntryUnderTheSmallestFreeIdAndSelectsIt)
{
    // IDs 0 and 2 are taken, so the smallest free ID is 1.
    save(0, "First", "Pad");
    save(2, "Third", "Saw");
    PresetFolder* history = remember("Glass");
    ASSERT_NE(history, nullptr);
    const std::string text = history->getSearchItem()->searchString;
    captureLog([&] { history->performFolderAction("Save Search", {}); });
    // The saved search is moved: its entry leaves the history.
    EXPECT_TRUE(childNames("/Search History").empty());
    PresetFolder* saved = find("/Saved Searches/1");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getSearchItem()->searchString, text);
    EXPECT_EQ(list->getSelectedFolderPath(), "/Saved Searches/1");
    // The row is in the table: a fresh load finds it.
    GS_Presets::SavedSearches reloaded(*database);
    captureLog([&] { reloaded.load(); });
    // A fresh load from the table finds three rows: the two saved before and the moved search.
    EXPECT_EQ(reloaded.getItems().size(), 3u);

    // Outside the ready state nothing moves.
    PresetFolder* another = remember("Saw");
    // The history entry was remembered before Scanning was set, so it exists, but saving it now
    // leaves one entry in the history and three saved searches.
    impl().state = GS_Presets::Scanning;
    captureLog([&] { another->performFolderAction("Save Search", {}); });
    EXPECT_EQ(childNames("/Search History").size(), 1u);
    EXPECT_EQ(childNames("/Saved Searches").size(), 3u);
}

TEST_F(BrowserSearches, DeleteSelectsTheSavedSearchesWhileOthersRemain)
{
    save(0, "First", "Pad");
    save(1, "Second", "Saw");
    // "/User" is selected first, so the deletes show that the selection moves even from a folder
    // elsewhere.
    captureLog([&] { list->setSelectedFolder(find("/User"), true); });
    captureLog([&] { find("/Saved Searches/0")->performFolderAction("Delete", {}); });
    EXPECT_EQ(childNames("/Saved Searches"), (BfNames{"1"}));
    // One saved search remains, so the selection goes to "Saved Searches".
    EXPECT_EQ(list->getSelectedFolderPath(), "/Saved Searches");
    captureLog([&] { list->setSelectedFolder(find("/User"), true); });
    captureLog([&] { find("/Saved Searches/1")->performFolderAction("Delete", {}); });
    EXPECT_TRUE(childNames("/Saved Searches").empty());
    EXPECT_EQ(list->getSelectedFolderPath(), "/User") << "the last one leaves the selection to the list";
}

TEST_F(BrowserSearches, RenamingASavedSearchUpdatesItsRowAndRefusesBadNames)
{
    save(0, "Old", "Pad");
    // The new name reaches the table as well as the label, as the reload below shows.
    captureLog([&] { find("/Saved Searches/0")->rename("Brand New"); });
    EXPECT_EQ(find("/Saved Searches/0")->getDisplayName(), "Brand New (*)");
    GS_Presets::SavedSearches reloaded(*database);
    captureLog([&] { reloaded.load(); });
    ASSERT_EQ(reloaded.getItems().size(), 1u);
    EXPECT_EQ(reloaded.getItems()[0]->name, "Brand New");

    captureLog([&] { find("/Saved Searches/0")->rename("a/b"); });
    // A name with a slash is refused with a message box, and both the label and the row keep the
    // old name.
    EXPECT_EQ(editor.viewMan->takeBoxes(), (BfNames{"Renaming folder failed | The name 'a/b' can't be used."}));
    EXPECT_EQ(find("/Saved Searches/0")->getDisplayName(), "Brand New (*)");

    // A history entry keeps its label.
    PresetFolder* history = remember("Glass");
    // The folder's name is its ID, so the folder can be found again after the rename.
    const std::string id = history->getName();
    captureLog([&] { history->rename("Named"); });
    // A history entry keeps showing its text, "Glass", after the rename.
    EXPECT_EQ(find("/Search History/" + id)->getDisplayName(), "Glass (*)");
}

// --- Bank -----------------------------------------------------------------------------------------

TEST_F(BrowserFolders, BankHoldsTheBanksBelowTheDisplayRootAndKeepsFoldersThatRemain)
{
    // Banks are ordered without regard to case ("a" before "B"). "[no Bank]" comes last and holds
    // Leads/Pad, Full and Quote, which have an empty bank.
    EXPECT_EQ(childNames("/Bank"), (BfNames{"a", "B", "Z", "[no Bank]"}));
    PresetFolder* b = find("/Bank/B");
    // Expanding B lets the next steps show whether the folder object survives a rebuild of the
    // bank list.
    b->setExpanded(true);
    // Glass is given the bank "C". The existing folder B stays the same object and stays expanded.
    captureLog([&] { list->setMetaDataForPaths(7, {(user / "Pads" / "Glass.qvp").string()}, "C", true); });
    EXPECT_EQ(childNames("/Bank"), (BfNames{"a", "B", "C", "Z", "[no Bank]"}));
    EXPECT_EQ(find("/Bank/B"), b);
    EXPECT_TRUE(b->isExpanded());
    list->setDisplayRootPath("/User/Pads");
    captureLog([&] { static_cast<PresetBankParentFolder*>(find("/Bank"))->updateBankFolders(); });
    // Below "/User/Pads", only banks B (Pad) and C (Glass) remain. "[no Bank]" is still listed.
    EXPECT_EQ(childNames("/Bank"), (BfNames{"B", "C", "[no Bank]"}));
    // Leads/Saw also has bank B but is outside the root, so only Pads/Pad is listed.
    EXPECT_EQ(presetNames(find("/Bank/B")), (BfNames{"/User/Pads/Pad"}));
}

TEST_F(BrowserFolders, BankDropPreviewsAndTheNewBankAfterItsName)
{
    // The second list has its own tree, so a drag from it counts as coming from another list.
    ModulePresetList* otherList = makeMainList();
    TestFolderTree ownTree(*list);
    TestFolderTree otherTree(*otherList);
    const std::vector<fs::path> five = {user / "Pads" / "Pad.qvp", user / "Pads" / "Glass.qvp", user / "Leads" / "Pad.qvp",
                                        user / "Leads" / "Saw.qvp", local / "Pad.qvp"};
    struct Case {
        const char* what;
        std::function<void(GS_DragDrop::Session&)> drag;
        const char* message;
        std::int32_t affected;
    };
    // A folder drag from this list's own tree counts as one affected item, whether the folder is a
    // file folder or a virtual one. The same favourite folder dragged from the other list is
    // refused. Known files count one each, so five files give 5, and an unknown file is refused.
    const std::vector<Case> cases = {
        {"a file folder of the tree", [&](auto& session) { ownTree.drag(session, "/User/Leads", 0); },
         "Create New Bank with Folder Content", 1},
        {"a virtual folder of the tree", [&](auto& session) { ownTree.drag(session, "/Favourites/Favourite 1", 0); },
         "Create New Bank with Folder Content", 1},
        {"a virtual folder of another list's tree",
         [&](auto& session) { otherTree.drag(session, "/Favourites/Favourite 1", 0); }, "Not Allowed", 0},
        {"five known presets", [&](auto& session) { dragFiles(session, five, kFolderDragOperations); },
         "Create New Bank with Presets", 5},
        {"presets the tree does not know", [&](auto& session) { dragFiles(session, {folder / "x.qvp"}, kFolderDragOperations); },
         "Not Allowed", 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        GS_DragDrop::Session session;
        row.drag(session);
        const GS_DragDrop::Info info = preview("/Bank", session);
        EXPECT_EQ(info.mMessage, row.message);
        EXPECT_EQ(info.mAffectedItems, row.affected);
    }

    // The drop only remembers; the bank comes with a valid name.
    GS_DragDrop::Session session;
    dragFiles(session, five, kFolderDragOperations);
    PresetFolder* bank = find("/Bank");
    // The drop answers true but changes no bank yet. It keeps the five presets and offers a text
    // input for the new bank's name.
    EXPECT_TRUE(drop("/Bank", session));
    EXPECT_EQ(bank->getDropTextInputAction(), std::optional<std::string>("New Bank..."));
    EXPECT_EQ(bank->getFolderActionPresets().size(), 5u);
    EXPECT_EQ(impl().loadMetaData(idOf(local / "Pad.qvp"))->bank, "a");
    {
        AlertResponderGuard alerts(pressButtonTitled("OK"));
        // The name "x/y" brings one alert, which is answered with "OK", and no preset's bank
        // changes.
        captureLog([&] { bank->performFolderAction("New Bank...", {"x/y"}); });
        EXPECT_EQ(alerts.seen.size(), 1u);
    }
    EXPECT_EQ(impl().loadMetaData(idOf(local / "Pad.qvp"))->bank, "a");
    captureLog([&] { bank->performFolderAction("New Bank...", {"Fresh"}); });
    // Only a valid name writes the bank to every remembered preset.
    for (const fs::path& path : five) EXPECT_EQ(impl().loadMetaData(idOf(path))->bank, "Fresh") << path;
    // Bank "a" (Glass, Local/Pad) and bank B (Pads/Pad, Saw) lost all their presets and are gone.
    // Z keeps Other, and "[no Bank]" keeps Leads/Pad, Full and Quote.
    EXPECT_EQ(childNames("/Bank"), (BfNames{"Fresh", "Z", "[no Bank]"}));
}

// --- Favourites -----------------------------------------------------------------------------------

TEST_F(BrowserFolders, FavouritesIsDraggedOutAsAFavouritesFileOfEveryMarkOrAZipArchive)
{
    impl().setFavourite(idOf(user / "Pads" / "Pad.qvp"), 1);
    impl().setFavourite(idOf(user / "Leads" / "Saw.qvp"), 3);
    TestFolderTree tree(*list);
    GS_DragDrop::Session session;
    // Flag 1 drags "Favourites" out as one favourites file, offered for Generic or Copy.
    tree.drag(session, "/Favourites", 1);
    GS_Clipboard::Clipboard& clipboard = session.getCore().mClipboard;
    ASSERT_EQ(clipboard.mItems.size(), 1u);
    EXPECT_EQ(clipboard[0]->type, GS_Clipboard::FavouritesFile);
    EXPECT_EQ(clipboard[0]->requireUserData<std::string>("DropName"), "Favourites.nolt-fav");
    EXPECT_EQ(clipboard.mAllowedOperations, GS_DragDrop::Generic | GS_DragDrop::Copy);
    const fs::path destination = gs::test::makeTempDir("favourites-out");
    std::vector<fs::path> written;
    // The file is written only when its promised paths are asked for in a destination folder.
    captureLog([&] { written = clipboard[0]->getPromisedPaths(destination); });
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].filename(), "Favourites.nolt-fav");
    const GS_Presets::FavouritesFileInfo file = GS_Presets::scanFavouritesFile(written[0].string());
    ASSERT_FALSE(file.error);
    // With "Favourites: 4", marks 1 to 3 are written. Mark 2 is included although no preset holds
    // it.
    EXPECT_EQ(file.marks, (std::vector<std::int32_t>{1, 2, 3})) << "every favourite mark";

    // Flag 2 offers a zip archive instead, replacing the clipboard's item.
    tree.drag(session, "/Favourites", 2);
    ASSERT_EQ(clipboard.mItems.size(), 1u);
    EXPECT_EQ(clipboard[0]->type, GS_Clipboard::ZipArchive);
    EXPECT_EQ(clipboard[0]->requireUserData<std::string>("DropName"), "Favourites.zip");
    // Flag 0 leaves the clipboard empty.
    tree.drag(session, "/Favourites", 0);
    EXPECT_TRUE(clipboard.mItems.empty());
}

TEST_F(BrowserFolders, AFavouritesFileDroppedOnFavouritesAsksByTheMarksInUse)
{
    const fs::path files = gs::test::makeTempDir("favourites-in");
    const auto write = [&](const char* name, std::optional<std::int32_t> mark) {
        // A mark writes only that mark, and nullopt writes the file without picking one.
        captureLog([&] { impl().writeFavouritesFile((files / name).string(), "nolt", "Quorivane", "Quorivane", mark); });
        return files / name;
    };
    impl().setFavourite(idOf(local / "Pad.qvp"), 0);
    // Only the Junk mark is in use when this file is written.
    const fs::path junk = write("junk.nolt-fav", 0);
    impl().setFavourite(idOf(user / "Pads" / "Pad.qvp"), 1);
    impl().setFavourite(idOf(user / "Leads" / "Saw.qvp"), 3);
    // This file is written after marks 1 and 3 were set on Pads/Pad and Saw.
    const fs::path both = write("both.nolt-fav", std::nullopt);
    const fs::path three = write("three.nolt-fav", 3);

    GS_DragDrop::Session session;
    dragFiles(session, {junk}, GS_DragDrop::Generic, 0, GS_Clipboard::FavouritesFile);
    // A favourites file of Junk alone is refused.
    EXPECT_EQ(preview("/Favourites", session).mMessage, "Not Allowed");
    dragFiles(session, {both, three}, GS_DragDrop::Generic, 0, GS_Clipboard::FavouritesFile);
    // Two files at once are refused.
    EXPECT_EQ(preview("/Favourites", session).mMessage, "Not Allowed") << "two files";
    dragFiles(session, {both}, GS_DragDrop::Generic, 0, GS_Clipboard::FavouritesFile);
    GS_DragDrop::Info info = preview("/Favourites", session);
    // A single file is one affected item, dropped with the Generic operation.
    EXPECT_EQ(info.mMessage, "Import Favourites");
    EXPECT_EQ(info.mAffectedItems, 1);
    EXPECT_EQ(info.mOperation, GS_DragDrop::Generic);

    // Marks 1 and 3 in use, a file of both: "Replace" clears every numbered mark, Junk stays.
        {
        AlertResponderGuard alerts(pressButtonTitled("Stop"));
        // "Stop" ends the import, the drop answers false, and the alert asks about importing all
        // favourites.
        EXPECT_FALSE(drop("/Favourites", session));
        ASSERT_EQ(alerts.seen.size(), 1u);
        EXPECT_EQ(alerts.seen[0].message, "Import all Favourites");
    }
    // Glass gets mark 2, which the file does not hold, so "Replace" can be seen clearing it.
    impl().setFavourite(idOf(user / "Pads" / "Glass.qvp"), 2);
    {
        AlertResponderGuard alerts(pressButtonTitled("Replace"));
        EXPECT_FALSE(drop("/Favourites", session)) << "the drop always answers false";
        ASSERT_EQ(alerts.seen.size(), 1u);
    }
    // "Replace" cleared mark 2, Pads/Pad got mark 1 back from the file, and the Junk mark stayed.
    EXPECT_EQ(impl().getFavourite(idOf(user / "Pads" / "Glass.qvp")), std::nullopt);
    EXPECT_EQ(impl().getFavourite(idOf(user / "Pads" / "Pad.qvp")), 1);
    EXPECT_EQ(impl().getFavourite(idOf(local / "Pad.qvp")), 0) << "Junk is kept";

    // A file of mark 3: "Replace All" is offered only while other marks than 3 are in use.
    struct Case {
        const char* what;
        bool othersInUse;
        BfNames buttons;
    };
    // In both rows, Saw holds mark 3. In the first, Pads/Pad holds mark 1, so another mark is in
    // use and "Replace All" is offered. In the second, Pads/Pad also holds mark 3 and that button
    // is missing.
    const std::vector<Case> cases = {
        {"others in use", true, {"Replace All", "Replace Fav 3", "Merge", "Stop"}},
        {"only Favourite 3 in use", false, {"Replace Fav 3", "Merge", "Stop"}},
    };
    dragFiles(session, {three}, GS_DragDrop::Generic, 0, GS_Clipboard::FavouritesFile);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // The row's preset is marked before the drop so the alert is built from the marks in use
        // at that moment.
        impl().setFavourite(idOf(user / "Pads" / "Pad.qvp"), row.othersInUse ? 1 : 3);
        AlertResponderGuard alerts(pressButtonTitled("Stop"));
        EXPECT_FALSE(drop("/Favourites", session));
        ASSERT_EQ(alerts.seen.size(), 1u);
        BfNames titles;
        for (const auto& button : alerts.seen[0].buttons) titles.push_back(button.title);
        EXPECT_EQ(titles, row.buttons);
    }
}

TEST_F(BrowserFolders, EveryDropOnAVirtualFolderIsNotAllowed)
{
    GS_DragDrop::Session session;
    // Generic is added to the folder operations, so no folder below is refused for lack of an
    // allowed operation.
    dragFiles(session, {user / "Pads" / "Glass.qvp"}, kFolderDragOperations | GS_DragDrop::Generic);
    // "Tags", two of its groups and both search parents refuse the preview, and their drop answers
    // false.
    for (const char* path : {"/Tags", "/Tags/Categories", "/Tags/Character", "/Search History", "/Saved Searches"}) {
        EXPECT_EQ(preview(path, session).mMessage, "Not Allowed") << path;
        EXPECT_FALSE(drop(path, session)) << path;
    }
}

}  // namespace
