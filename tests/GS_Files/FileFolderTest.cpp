// Folders backed by directories: which files a folder lists and how it numbers them, database
// folders with awkward names, what the folder menu offers by level and name, renaming (names
// refused, taken, case-only), the Trash (and a Trash that fails), links back up the tree and
// folders that cannot be listed.
#include "platform/runloop/ManualClock.h"
#include "tests/GS_Files/PresetListFixture.h"

#include "GlimmersetFrame/GS_FilesystemSupport.h"
#include "platform/text/ListingOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::touch;

class FileFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = gs::test::makeTempDir("file-folders");
        local = folder / "Local";
        user = folder / "User";
        fs::create_directories(local);
        fs::create_directories(user);
    }
    std::vector<std::string> names(const std::vector<PresetListItem>& items)
    {
        std::vector<std::string> list;
        for (const auto& item : items) list.push_back(item.getName() + item.getExtension() + "#" + std::to_string(item.getPresetID()));
        return list;
    }
    fs::path folder, local, user;
};

// A module's file-system folder lists its exact ".qvp" regular files (a link to one too, not a
// link to a folder or to nothing), numbered in listing order and then sorted by name; a tuning
// list takes ".tun"; a list of another kind takes nothing.
TEST_F(FileFolderTest, AFileSystemFolderListsThePresetsOfItsKind)
{
    for (const char* name : {"b.qvp", "A.qvp", "c.QVP", "d.fxp", "e.tun", "._x.qvp"}) touch(local / name);
    fs::create_directories(local / "dir.qvp");
    fs::create_symlink(local / "A.qvp", local / "f.qvp");
    fs::create_symlink(local / "nothing", local / "g.qvp");
    fs::create_directory_symlink(local / "dir.qvp", local / "h.qvp");
    const struct {
        std::int32_t kind;
        std::vector<std::string> rows;
    } cases[] = {
        {ModulePresetList::kModuleStateKind, {"A#0", "b#1", "f#2"}},
        {ModulePresetList::kTuningKind, {"e#0"}},
        {0, {"A#0", "b#1", "d (VST)#2", "f#3"}},
        {3, {}},
    };
    for (const auto& c : cases) {
        gs::test::ListEditor editor;
        ModulePresetList& list = editor.makeList("Filter", c.kind);
        PresetFolder* files = list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local));
        std::vector<std::string> rows;
        for (const auto& item : files->getPresets()) rows.push_back(item.getShownName() + "#" + std::to_string(item.getPresetID()));
        EXPECT_EQ(rows, c.rows) << c.kind;
        EXPECT_EQ(files->countPresets(), static_cast<std::int32_t>(c.rows.size())) << c.kind;
        EXPECT_EQ(files->hasPresets(), !c.rows.empty()) << c.kind;
    }
}

// A file-system folder's rows are those of the plain way of making them: list the folder, keep
// the regular files (links followed) of the list's kind, number them in listing order, then
// sort them by shown name in the folder name order, equal shown names in listing order. Each
// case is one folder; every row field and the order are compared.
TEST_F(FileFolderTest, FileRowsMatchTheListingSortedByShownName)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> links;  // (link, target)
    };
    const Case cases[] = {
        {"numbers by value",
         {"Preset 10.qvp", "Preset 9.qvp", "Preset 010.qvp", "Preset 1.qvp", "Preset 2b.qvp", "preset 2a.qvp",
          "Preset 1 0.qvp", "Preset 99999999999999999999.qvp", "Preset 100000000000000000000.qvp"},
         {}},
        {"case", {"b.qvp", "B.qvp", "a.qvp", "A.qvp", "Ab.qvp", "aB.qvp"}, {}},
        {"accents and widths",
         {"\xC3\x89" "cole.qvp", "ecole.qvp", "e\xCC\x81" "cole.qvp", "Zebra.qvp", "\xEF\xBC\xA1.qvp", "a.qvp",
          "\xC3\x9F.qvp", "ss.qvp", "Caf\xE9.qvp", "\xFF\xFE.qvp"},
         {}},
        {"names against extensions",
         {"a (AU).qvp", "a.aupreset", "a b.qvp", "a.qvp", "a.b.qvp", "x.fxp", "x (VST).qvp", "noext", "a.", "y.nksf",
          "y (NKS).qvp", "z.tun", "z.QVP", "z.vstpreset", "z (VST3).tfx"},
         {}},
        {"hidden files and links",
         {".hidden.qvp", "._a.qvp", "a.qvp", "c.qvp"},
         {{"b.qvp", "a.qvp"}, {"d.qvp", "missing.qvp"}, {"e.qvp", "sub.qvp"}, {".f.qvp", "c.qvp"}}},
    };
    for (const Case& c : cases) {
        const fs::path dir = folder / "Cases" / c.what;
        for (const std::string& name : c.files) touch(dir / name);
        fs::create_directories(dir / "sub.qvp");
        for (const auto& [link, target] : c.links) fs::create_symlink(dir / target, dir / link);

        for (const std::int32_t kind : {0, ModulePresetList::kModuleStateKind, ModulePresetList::kTuningKind}) {
            gs::test::ListEditor editor;
            ModulePresetList& list = editor.makeList("Filter", kind);
            PresetFolder* files = list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Case", dir));

            std::vector<PresetListItem> plain;
            for (const auto& listed : GS_FilesystemSupport::listDirectory(boost::filesystem::path(dir.string()))) {
                const fs::path file(listed.string());
                if (!fs::is_regular_file(file) || !PresetFileFolder::acceptsForKind(kind, file.extension().string()))
                    continue;
                GS_Presets::PresetRow row;
                row.presetID = static_cast<std::int64_t>(plain.size());
                row.name = file.stem().string();
                row.extension = file.extension().string();
                row.fsFolder = file.parent_path().string();
                row.dbFolder = files->getDBPath();
                plain.emplace_back(std::move(row), files);
            }
            std::stable_sort(plain.begin(), plain.end(), [](const PresetListItem& a, const PresetListItem& b) {
                return gs::plat::compareForListing(a.getShownName(), b.getShownName()) < 0;
            });

            const auto fields = [](const std::vector<PresetListItem>& items) {
                std::vector<std::string> rows;
                for (const PresetListItem& item : items)
                    rows.push_back(item.getShownName() + "|" + item.getName() + "|" + item.getExtension() + "|#" +
                                   std::to_string(item.getPresetID()) + "|" + item.getRow().fsFolder.string() + "|" +
                                   item.getDBFolder() + "|" + std::to_string(item.getTag()) + "|" + item.getFullPath());
                return rows;
            };
            const std::vector<PresetListItem> rows = files->getPresets();
            EXPECT_EQ(fields(rows), fields(plain)) << c.what << ", kind " << kind;
            for (const PresetListItem& row : rows) EXPECT_EQ(row.getFolder(), files) << c.what;
            EXPECT_EQ(files->countPresets(), static_cast<std::int32_t>(plain.size())) << c.what << ", kind " << kind;
        }
    }
}

// A database folder lists and counts its own rows by a bound path: quotes, brackets and stars
// in its name select only that folder; junk is left out unless shown; no rows while the
// database is not usable.
TEST_F(FileFolderTest, ADatabaseFolderListsItsRows)
{
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList();
    const std::string odd = "It's [a] *";
    fs::create_directories(user / odd);
    auto database = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}});
    list.setDatabase(database);
    PresetFolder* userFolder = list.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
    static_cast<PresetDBFolder*>(userFolder)->readChildren();
    PresetFolder* oddFolder = list.findFolder("/User/" + odd);
    ASSERT_NE(oddFolder, nullptr);
    gs::test::insertRow(*database, "Zeta", "/User/" + odd);
    gs::test::insertRow(*database, "alpha", "/User/" + odd);
    const std::int64_t junk = gs::test::insertRow(*database, "Junk", "/User/" + odd);
    gs::test::insertRow(*database, "Other", "/User/It's [a] *x");
    gs::test::insertRow(*database, "Below", "/User/" + odd + "/Sub");
    database->impl->connection.execute("INSERT INTO main.tagMap (presetID, tagID) VALUES (" + std::to_string(junk) + ", 0);");

    EXPECT_EQ(static_cast<PresetDBFolder*>(oddFolder)->getCondition().text, "p.path = ?");
    EXPECT_EQ(names(oddFolder->getPresets()).size(), 2u);
    EXPECT_EQ(oddFolder->getPresets()[0].getName(), "alpha") << "in the folder name order";
    EXPECT_EQ(oddFolder->countPresets(), 2);
    captureLog([&] { editor.viewMan->setPreference(kPresetBrowserGroup, "ShowJunk", "YES", 0, 1, false); });
    list.getShowJunk().value = true;
    EXPECT_EQ(oddFolder->countPresets(), 3);

    database->impl->state = GS_Presets::BusyElsewhere;
    EXPECT_TRUE(oddFolder->getPresets().empty());
    EXPECT_EQ(oddFolder->countPresets(), 0);
    database->impl->state = GS_Presets::Ready;
}

// What the folder menu offers, by level, name and whether the directory is there.
TEST_F(FileFolderTest, TheMenuFollowsLevelAndName)
{
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList();
    fs::path deep = local;
    PresetFolder* parent = list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local));
    std::vector<PresetFolder*> levels{parent};
    for (int level = 2; level <= 6; ++level) {
        deep /= "L" + std::to_string(level);
        fs::create_directories(deep);
        levels.push_back(static_cast<PresetFileFolder*>(levels.back())->createSubFolder(deep.filename().string()));
    }
    fs::create_directories(local / "MIDI Programs");
    fs::create_directories(local / "midi programs");
    auto* midi = static_cast<PresetFileFolder*>(parent)->createSubFolder("MIDI Programs");
    auto* lower = static_cast<PresetFileFolder*>(parent)->createSubFolder("midi programs");
    auto* missing = static_cast<PresetFileFolder*>(parent)->createSubFolder("Missing");
    const struct {
        const char* label;
        PresetFolder* folder;
        bool rename, move, remove, subfolder;
    } cases[] = {
        {"top level", levels[0], false, false, false, true},
        {"level 2", levels[1], true, true, true, true},
        {"level 5", levels[4], true, true, true, true},
        {"level 6", levels[5], true, true, true, false},
        {"MIDI Programs", midi, false, true, true, true},
        {"midi programs", lower, true, true, true, true},
        {"directory missing", missing, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.folder->canRename(), c.rename) << c.label;
        EXPECT_EQ(c.folder->isMovable(), c.move) << c.label;
        EXPECT_EQ(c.folder->canRemove(), c.remove) << c.label;
        EXPECT_EQ(c.folder->canCreateSubfolder(), c.subfolder) << c.label;
    }
}

// Renaming: blanks trimmed; refused characters, taken names (a twin differing only in case
// too: Linux volumes tell case apart) and the same name change nothing; a rename moves the rows
// and rewrites the selected path by whole components, then tells every list.
TEST_F(FileFolderTest, RenamingAFolder)
{
    // The database rebuilds its folder tree in slices of a few milliseconds; on a loaded
    // machine the rebuild a rename starts would be left to later ticks. A clock that stands
    // still lets it finish at once, so the rescan that follows sees the renamed folder.
    struct StillClock {
        StillClock() { gs::plat::ManualClock::install(); }
        ~StillClock() { gs::plat::ManualClock::uninstall(); }
    } stillClock;
    struct Case {
        const char* label;
        const char* newName;
        const char* twin;  // another folder made beside "Pads", or none
        std::vector<std::string> boxes;
        const char* directoryAfter;
    } cases[] = {
        {"colon refused", "a:b", nullptr, {"Renaming folder failed | The name 'a:b' can't be used."}, "Pads"},
        {"taken", "Strings", "Strings",
         {"Rename Preset Folder Error | Can not rename folder from 'Pads' to 'Strings'. Folder already exists."}, "Pads"},
        {"a twin in another case", "PADS", "PADS",
         {"Rename Preset Folder Error | Can not rename folder from 'Pads' to 'PADS'. Folder already exists."}, "Pads"},
        {"case only", "PADS", nullptr, {}, "PADS"},
        {"same name", "Pads", nullptr, {}, "Pads"},
        {"blanks trimmed", "  Soft Pads ", nullptr, {}, "Soft Pads"},
    };
    for (const Case& c : cases) {
        fs::remove_all(user);
        fs::create_directories(user / "Pads" / "Inner");
        if (c.twin != nullptr) fs::create_directories(user / c.twin);
        if (c.twin != nullptr && std::string(c.twin) == "PADS" && !fs::exists(user / "Pads" / "Inner"))
            continue;  // a volume that folds case made one folder of the two
        gs::test::ListEditor editor, other;
        auto database = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}});
        ModulePresetList& list = editor.makeList();
        ModulePresetList& second = other.makeList();
        for (ModulePresetList* each : {&list, &second}) {
            each->setDatabase(database);
            each->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
        }
        captureLog([&] { database->impl->recreateFolderCache(); });
        captureLog([&] { list.rescanFolderTree(); });
        captureLog([&] { second.rescanFolderTree(); });
        const std::int64_t id = gs::test::insertRow(*database, "Warm", "/User/Pads/Inner");
        list.setSelectedFolderPath("/User/Pads/Inner");
        other.recorder->take();
        ASSERT_NE(list.findFolder("/User/Pads"), nullptr) << c.label;
        const std::string log = captureLog([&] { list.findFolder("/User/Pads")->rename(c.newName); });
        EXPECT_EQ(editor.viewMan->takeBoxes(), c.boxes) << c.label;
        const std::string after = c.directoryAfter;
        EXPECT_TRUE(fs::is_directory(user / after / "Inner")) << c.label;
        if (after != "Pads") {
            EXPECT_FALSE(fs::exists(user / "Pads")) << c.label;
            EXPECT_EQ(list.getSelectedFolderPath(), "/User/" + after + "/Inner") << c.label;
            EXPECT_NE(list.findFolder("/User/" + after + "/Inner"), nullptr) << c.label;
            EXPECT_NE(second.findFolder("/User/" + after + "/Inner"), nullptr) << "the other list follows: " << c.label;
            const auto row = database->impl->loadPresetRow(id);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->dbFolder, "/User/" + after + "/Inner") << c.label;
            EXPECT_NE(log.find("update folder list in"), std::string::npos) << log;
            const auto heard = other.recorder->take();
            EXPECT_EQ(std::count(heard.begin(), heard.end(), "72 0 Presets"), 1) << c.label;
        } else {
            EXPECT_EQ(list.getSelectedFolderPath(), "/User/Pads/Inner") << c.label;
            if (c.twin != nullptr) {
                EXPECT_TRUE(fs::is_directory(user / c.twin)) << "the other folder stays: " << c.label;
            }
        }
        list.setDatabase(nullptr);
        second.setDatabase(nullptr);
    }
}

// "Move to Trash": the selected folder gives way to its neighbour, the directory goes to the
// home Trash with its record, the rows and the folder object go. A Trash that fails changes
// nothing and tells the user; the only folder of the tree is never removed.
TEST_F(FileFolderTest, MovingAFolderToTheTrash)
{
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    for (const bool trashBlocked : {false, true}) {
        fs::remove_all(trash);
        if (trashBlocked) touch(trash, "a file where the Trash must be");
        fs::remove_all(user);
        fs::create_directories(user / "A");
        fs::create_directories(user / "B");
        gs::test::ListEditor editor;
        auto database = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}});
        ModulePresetList& list = editor.makeList();
        list.setDatabase(database);
        list.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
        captureLog([&] { database->impl->recreateFolderCache(); });
        captureLog([&] { list.rescanFolderTree(); });
        gs::test::insertRow(*database, "Warm", "/User/B");
        captureLog([&] { list.setSelectedFolder(list.findFolder("/User/B"), false); });
        PresetFolder* b = list.findFolder("/User/B");
        captureLog([&] { b->performFolderAction("Move to Trash", {}); });
        const auto rows = database->impl->connection.queryInt("SELECT COUNT(*) FROM presets WHERE path='/User/B';");
        if (trashBlocked) {
            EXPECT_TRUE(fs::is_directory(user / "B"));
            EXPECT_EQ(rows, 1);
            EXPECT_NE(list.findFolder("/User/B"), nullptr);
            EXPECT_EQ(list.getSelectedFolderPath(), "/User/B");
            const auto boxes = editor.viewMan->takeBoxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("Move to Trash failed | Could not move 'B' to the Trash: ", 0), 0u) << boxes[0];
        } else {
            EXPECT_FALSE(fs::exists(user / "B"));
            EXPECT_TRUE(fs::is_directory(trash / "files" / "B"));
            EXPECT_TRUE(fs::exists(trash / "info" / "B.trashinfo"));
            EXPECT_EQ(rows, 0);
            EXPECT_EQ(list.findFolder("/User/B"), nullptr);
            EXPECT_EQ(list.getSelectedFolderPath(), "/User/A") << "the previous folder";
        }
        list.setDatabase(nullptr);
    }

    // The only folder below the root stays.
    fs::remove_all(trash);
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList("Filter", ModulePresetList::kModuleStateKind);
    PresetFolder* only = list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local));
    captureLog([&] { list.setSelectedFolder(only, false); });
    captureLog([&] { only->performFolderAction("Move to Trash", {}); });
    EXPECT_TRUE(fs::is_directory(local));
    EXPECT_EQ(list.findFolder("/Local"), only);
}

// Links back up the tree are not followed, wherever they point.
TEST_F(FileFolderTest, LinksAndUnreadableFoldersEndTheWalk)
{
    fs::create_directories(local / "Pads");
    fs::create_directory_symlink(local, local / "Pads" / "Up");
    fs::create_directory_symlink(local / "Pads", local / "Pads" / "Self");
    fs::create_directories(folder / "Elsewhere");
    fs::create_directory_symlink(folder / "Elsewhere", local / "Pads" / "Linked");
    for (const bool database : {false, true}) {
        gs::test::ListEditor editor;
        ModulePresetList& list = editor.makeList("Filter", ModulePresetList::kModuleStateKind);
        if (database) {
            auto* top = static_cast<PresetDBFolder*>(
                list.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", local)));
            captureLog([&] { top->readChildren(); });
        } else {
            captureLog([&] { list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local)); });
        }
        EXPECT_NE(list.findFolder("/Local/Pads/Linked"), nullptr) << database;
        EXPECT_EQ(list.findFolder("/Local/Pads/Up"), nullptr) << database;
        EXPECT_EQ(list.findFolder("/Local/Pads/Self"), nullptr) << database;
    }

}

// A folder that cannot be listed keeps no children, marks the list outdated and lets nothing
// escape.
TEST_F(FileFolderTest, AnUnreadableFolderStaysEmpty)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    fs::create_directories(user / "Locked" / "Inner");
    fs::permissions(user / "Locked", fs::perms::none);
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList("Filter", ModulePresetList::kModuleStateKind);
    const std::string log =
        captureLog([&] { list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", user)); });
    PresetFolder* locked = list.findFolder("/User/Locked");
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->childCount(), 0u);
    EXPECT_TRUE(list.isFolderListOutdated());
    EXPECT_NE(log.find("Can't access directory"), std::string::npos) << log;
    fs::permissions(user / "Locked", fs::perms::owner_all);
}

}  // namespace
