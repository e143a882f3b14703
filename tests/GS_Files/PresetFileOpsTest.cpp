// What a preset list does to preset files and to its selection: the selection operations, the
// two browser switches, renaming (names refused, taken, case-only, too long), the Trash (and a
// Trash that fails, and a file on another device), duplicating and new folders. Each case runs
// on a main list over a ready database of "Local" and "User" in its own sandbox folder.
#include "tests/GS_Files/PresetListFixture.h"

#include "GlimmersetFrame/GS_TextUtils.h"
#include "tests/support/GS_PresetGenerator.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using gs::test::touch;
using Heard = std::vector<std::string>;
using Boxes = std::vector<std::string>;

// One editor with a main list "Presets" over a ready database of the roots "Local" and "User",
// and a second list on the same database to hear the fan-out.
class FileOpsSandbox {
public:
    explicit FileOpsSandbox(const std::string& tags = gs::test::generatedTagDefinition,
                            const fs::path& userRoot = {})
    {
        folder = gs::test::makeTempDir("preset-file-ops");
        local = folder / "Local";
        user = userRoot.empty() ? folder / "User" : userRoot;
        fs::create_directories(local / "Factory");
        fs::create_directories(user / "Pads");
        editor = std::make_unique<gs::test::ListEditor>();
        captureLog([&] {
            const std::vector<std::uint8_t> state = editor->view->setModuleSelect("Presets");
            presetText.assign(state.begin(), state.end());
        });
        // The store holds the browser's entries before the lists come, as an editor's does.
        const PreferenceRecord* records = presetBrowserPreferenceRecords();
        captureLog([&] {
            for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i)
                editor->viewMan->setPreference(kPresetBrowserGroup, records[i].key, records[i].defaultValue, 0, 1, false);
        });
        database = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}}, tags);
        captureLog([&] { database->impl->recreateFolderCache(); });
        list = &editor->makeDatabaseList(database, local, user);
        other = &editor->makeDatabaseList(database, local, user);
        list->maxNameLength = 8;
    }
    ~FileOpsSandbox()
    {
        captureLog([&] {
            list->setDatabase(nullptr);
            other->setDatabase(nullptr);
        });
    }

    // A preset file with its row in the database folder `dbFolder` ("/User/Pads"); its presetID.
    std::int64_t preset(const std::string& name, const std::string& dbFolder)
    {
        touch(directoryOf(dbFolder) / (name + ".qvp"), presetText);
        return gs::test::insertRow(*database, name, dbFolder);
    }
    fs::path directoryOf(const std::string& dbFolder) const
    {
        const bool inUser = dbFolder.rfind("/User", 0) == 0;
        const std::size_t rootLength = inUser ? 5 : 6;
        const fs::path root = inUser ? user : local;
        return dbFolder.size() > rootLength + 1 ? root / dbFolder.substr(rootLength + 1) : root;
    }
    // Selects the folder and gives back its rows.
    const std::vector<PresetListItem>& show(const std::string& dbFolder)
    {
        captureLog([&] { list->setSelectedFolder(list->findFolder(dbFolder), false); });
        return list->getShownPresets();
    }
    const PresetListItem& row(const std::string& name)
    {
        for (const PresetListItem& item : list->getShownPresets())
            if (item.getName() == name) return item;
        throw std::runtime_error("no row " + name);
    }
    // The preset names of the folder on disk, sorted.
    static std::vector<std::string> filesIn(const fs::path& directory)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::int64_t count(const std::string& sql) { return database->impl->connection.queryInt(sql); }
    std::optional<std::int32_t> mark(std::int64_t presetID) { return database->impl->getFavourite(presetID); }
    Boxes boxes() { return editor->viewMan->takeBoxes(); }

    fs::path folder, local, user;
    std::string presetText;
    std::unique_ptr<gs::test::ListEditor> editor;
    std::shared_ptr<GS_Presets::Database> database;
    ModulePresetList* list = nullptr;
    ModulePresetList* other = nullptr;
};

bool contains(const Heard& heard, const std::string& message)
{
    return std::find(heard.begin(), heard.end(), message) != heard.end();
}

// selectAll takes every shown row in order; removing a row that is not selected changes
// nothing but still tells; the selected presets leave out paths without a shown row; a path is
// found by its parts compared as paths, never by a name of other letter case.
TEST(PresetSelection, SelectionFollowsTheShownRows)
{
    FileOpsSandbox box;
    for (const char* name : {"Alpha", "Beta", "Gamma.v2"}) box.preset(name, "/User/Pads");
    const auto& rows = box.show("/User/Pads");
    ASSERT_EQ(rows.size(), 3u);
    const fs::path pads = box.user / "Pads";
    box.editor->recorder->take();

    captureLog([&] { box.list->selectAll(); });
    EXPECT_EQ(box.list->getSelectedPaths(), (std::vector<std::string>{(pads / "Alpha.qvp").string(), (pads / "Beta.qvp").string(),
                                                                      (pads / "Gamma.v2.qvp").string()}));
    EXPECT_EQ(box.editor->recorder->take(), (Heard{"126 0 list"}));

    const PresetListItem beta = box.row("Beta");
    captureLog([&] { box.list->removeFromSelection(&beta); });
    captureLog([&] { box.list->removeFromSelection(&beta); });
    captureLog([&] { box.list->removeFromSelection(nullptr); });
    EXPECT_EQ(box.list->getSelectedPaths(), (std::vector<std::string>{(pads / "Alpha.qvp").string(), (pads / "Gamma.v2.qvp").string()}));
    EXPECT_EQ(box.editor->recorder->take(), (Heard{"126 0 list", "126 0 list"})) << "a missing row tells nothing";

    captureLog([&] { box.list->addToSelection(gs::test::makeRow("Gone", ".qvp", pads)); });
    box.editor->recorder->take();
    std::vector<std::string> names;
    for (const PresetListItem& item : box.list->getSelectedPresets()) names.push_back(item.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Gamma.v2"}));

    const struct {
        std::string path;
        const char* found;  // the row's name, or none
    } lookups[] = {
        {(pads / "Alpha.qvp").string(), "Alpha"},
        {pads.string() + "//Beta.qvp", "Beta"},
        {(pads / "Gamma.v2.qvp").string(), "Gamma.v2"},
        {(pads / "alpha.qvp").string(), nullptr},
        {(pads / "Alpha.fxp").string(), nullptr},
        {(box.user / "Alpha.qvp").string(), nullptr},
        {"Alpha.qvp", nullptr},
    };
    for (const auto& l : lookups) {
        const PresetListItem* found = box.list->findPresetForPath(l.path);
        EXPECT_EQ(found != nullptr ? found->getName() : "-", l.found != nullptr ? l.found : "-") << l.path;
    }

    captureLog([&] { box.list->clearSelection(); });
    EXPECT_TRUE(box.list->getSelectedPaths().empty());
    EXPECT_EQ(box.editor->recorder->take(), (Heard{"126 0 list"}));
}

// "Hide empty folders" stores "NO" whatever was stored, runs the callback and tells every list;
// the tag inspector switch toggles, except that one tag group always switches it on, and 'v'
// goes out either way.
TEST(PresetSelection, TheBrowserSwitches)
{
    {
        FileOpsSandbox box;
        captureLog([&] { box.editor->viewMan->setPreference(kPresetBrowserGroup, "ShowEmptyFolders", "YES", 0, 1, false); });
        ASSERT_TRUE(box.list->getPreferences().showEmptyFolders.value);
        std::vector<bool> heard;
        box.list->getPreferences().showEmptyFolders.onChange = [&](bool on) { heard.push_back(on); };
        box.editor->recorder->take();
        captureLog([&] { box.list->hideEmptyFolders(); });
        captureLog([&] { box.list->hideEmptyFolders(); });
        EXPECT_STREQ(box.editor->viewMan->getPreference(kPresetBrowserGroup, "ShowEmptyFolders", 0), "NO");
        EXPECT_FALSE(box.other->getPreferences().showEmptyFolders.value);
        EXPECT_EQ(heard, (std::vector<bool>{false, false})) << "the callback runs once per call";
        const Heard messages = box.editor->recorder->take();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "72 0 Presets"), 4) << "both lists, both calls";
    }

    const struct {
        const char* what;
        std::string tags;
        bool database;
        const char* stored;
        const char* expected;
    } cases[] = {
        {"four groups: on to off", gs::test::generatedTagDefinition, true, "YES", "NO"},
        {"four groups: off to on", gs::test::generatedTagDefinition, true, "NO", "YES"},
        {"one group stays on", "Favourites: 4\n", true, "YES", "YES"},
        {"one group switches on", "Favourites: 4\n", true, "NO", "YES"},
        {"no database: on to off", gs::test::generatedTagDefinition, false, "YES", "NO"},
    };
    for (const auto& c : cases) {
        FileOpsSandbox box(c.tags);
        if (!c.database) captureLog([&] { box.list->setDatabase(nullptr); });
        captureLog([&] { box.editor->viewMan->setPreference(kPresetBrowserGroup, "ShowTagInspector", c.stored, 0, 1, false); });
        box.editor->recorder->take();
        captureLog([&] { box.list->toggleShowTagInspector(); });
        EXPECT_STREQ(box.editor->viewMan->getPreference(kPresetBrowserGroup, "ShowTagInspector", 0), c.expected) << c.what;
        EXPECT_EQ(box.list->getPreferences().showTagInspector.value, std::string(c.expected) == "YES") << c.what;
        EXPECT_EQ(box.editor->recorder->take(), (Heard{"118 0 Presets"})) << c.what;
    }
}

// Renaming "Pad" in "/User/Pads" beside "PAD" (another file: the same name in other letter case
// on a volume that keeps case) with names of at most 7 characters.
TEST(PresetFileOps, RenamingRefusesWhatItMust)
{
    const struct {
        const char* what;
        std::string name;
        bool result;
        Boxes boxes;  // "<old path>" stands for the old path
        std::vector<std::string> files;
        bool removeFirst = false;
    } cases[] = {
        {"refused character", "Bad:Name", false, {"Renaming preset failed | The name 'Bad:Name' can't be used."}, {"PAD.qvp", "Pad.qvp"}},
        {"empty after trimming", "   ", false, {"Renaming preset failed | The name '' can't be used."}, {"PAD.qvp", "Pad.qvp"}},
        {"as long as the limit", "Longname", false,
         {"Renaming preset failed | The name 'Longname' is too long. A maximum of 7 characters are allowed."},
         {"PAD.qvp", "Pad.qvp"}},
        {"one shorter", "Lengthy", true, {}, {"Lengthy.qvp", "PAD.qvp"}},
        {"characters, not bytes", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "de", true, {}, {"PAD.qvp", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "de.qvp"}},
        {"trimmed", "  Warm ", true, {}, {"PAD.qvp", "Warm.qvp"}},
        {"only the case differs", "PAD", true,
         {"Rename Preset Error | Can not rename preset from '<old path>' to 'PAD'. Preset already exists."},
         {"PAD.qvp", "Pad.qvp"}},
        {"the same name", "Pad", false, {}, {"PAD.qvp", "Pad.qvp"}},
        {"the file is gone", "Warm", false, {"Files/Folder Changed Error | File at <old path> could not be found. Will refresh now."},
         {"PAD.qvp"}, true},
    };
    for (const auto& c : cases) {
        FileOpsSandbox box;
        const std::int64_t pad = box.preset("Pad", "/User/Pads");
        box.preset("PAD", "/User/Pads");
        box.show("/User/Pads");
        const PresetListItem item = box.row("Pad");
        const std::string oldPath = item.getFullPath();
        if (c.removeFirst) fs::remove(oldPath);
        bool result = !c.result;
        captureLog([&] { result = box.list->renamePreset(item, c.name); });
        EXPECT_EQ(result, c.result) << c.what;
        Boxes expected = c.boxes;
        for (std::string& text : expected)
            if (const auto at = text.find("<old path>"); at != std::string::npos) text.replace(at, 10, oldPath);
        EXPECT_EQ(box.boxes(), expected) << c.what;
        EXPECT_EQ(FileOpsSandbox::filesIn(box.user / "Pads"), c.files) << c.what;
        const std::string renamed = GS_STD::trim(c.name);
        EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE presetID=" + std::to_string(pad) + " AND name='" +
                            (c.result && c.boxes.empty() ? renamed : std::string("Pad")) + "';"),
                  1)
            << c.what;
    }
}

// A rename keeps the row (same presetID, same mark), keeps the row selected under its new path,
// gives the current preset its new name in the engine and tells both lists.
TEST(PresetFileOps, ARenamedPresetKeepsItsRowAndSelection)
{
    FileOpsSandbox box;
    const std::int64_t pad = box.preset("Pad", "/User/Pads");
    box.preset("Bass", "/User/Pads");
    captureLog([&] { box.database->impl->setFavourite(pad, 3); });
    box.show("/User/Pads");
    captureLog([&] { box.list->setCurrentPreset("Pad", "qvp", pad, true); });
    captureLog([&] { box.list->addToSelection(box.row("Bass")); });
    ASSERT_EQ(box.list->getSelectedPaths().size(), 2u);
    box.editor->recorder->take();

    bool result = false;
    captureLog([&] { result = box.list->renamePreset(box.row("Pad"), "Warm"); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(box.boxes().empty());
    EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE name='Warm' AND presetID=" + std::to_string(pad) + ";"), 1);
    EXPECT_EQ(box.mark(pad), 3);
    EXPECT_EQ(box.list->getCurrentPresetName(), "Warm");
    EXPECT_EQ(box.editor->text("PFile"), "Warm.qvp");
    const fs::path pads = box.user / "Pads";
    EXPECT_EQ(box.list->getSelectedPaths(),
              (std::vector<std::string>{(pads / "Bass.qvp").string(), (pads / "Warm.qvp").string()}));
    const Heard heard = box.editor->recorder->take();
    EXPECT_GE(std::count(heard.begin(), heard.end(), "72 0 Presets"), 2) << "both lists rebuild their folders";
    EXPECT_TRUE(contains(heard, "70 1 Presets"));
    EXPECT_TRUE(contains(heard, "63 0 Warm"));
    ASSERT_NE(box.other->findFolder("/User/Pads"), nullptr);
}

// A rename the file system refuses (a name longer than a directory entry takes) is shown with
// the system's reason and leaves the file, the row and the selection's other rows alone.
TEST(PresetFileOps, ARefusedRenameChangesNothing)
{
    FileOpsSandbox box;
    box.list->maxNameLength = 0;  // no limit of the list's own
    const std::int64_t pad = box.preset("Pad", "/User/Pads");
    box.show("/User/Pads");
    const PresetListItem item = box.row("Pad");
    const std::string name(300, 'n');
    bool result = false;
    const std::string log = captureLog([&] { result = box.list->renamePreset(item, name); });
    EXPECT_TRUE(result) << "the rename was tried";
    EXPECT_EQ(box.boxes(), (Boxes{"Rename Preset Error | Can not rename preset from '" + item.getFullPath() + "' to '" + name +
                                  "'. OS Error: '" + std::strerror(ENAMETOOLONG) + "'."}));
    EXPECT_NE(log.find("Rename preset from '" + (box.user / "Pads").string() + "' to '" + name + "' error: "),
              std::string::npos)
        << log;
    EXPECT_EQ(FileOpsSandbox::filesIn(box.user / "Pads"), (std::vector<std::string>{"Pad.qvp"}));
    EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE name='Pad' AND presetID=" + std::to_string(pad) + ";"), 1);
}

// A rename while the database scans touches neither file nor row.
TEST(PresetFileOps, NothingIsRenamedWhileTheDatabaseIsBusy)
{
    FileOpsSandbox box;
    box.preset("Pad", "/User/Pads");
    box.show("/User/Pads");
    const PresetListItem item = box.row("Pad");
    box.database->impl->state = GS_Presets::Scanning;
    bool result = true;
    const std::string log = captureLog([&] { result = box.list->renamePreset(item, "Warm"); });
    EXPECT_FALSE(result);
    EXPECT_EQ(FileOpsSandbox::filesIn(box.user / "Pads"), (std::vector<std::string>{"Pad.qvp"}));
    EXPECT_NE(log.find("not ready"), std::string::npos) << log;
    box.database->impl->state = GS_Presets::Ready;
}

// The Trash: both files go and take their rows and marks with them, and the current preset
// loses its presetID; a Trash that fails (a regular file where it must be) keeps every file,
// row, mark and the current preset and says so once; a missing file stops everything first.
TEST(PresetFileOps, MovingPresetsToTheTrash)
{
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    enum Outcome { Trashed, TrashBlocked, OneMissing };
    for (const Outcome outcome : {Trashed, TrashBlocked, OneMissing}) {
        fs::remove_all(trash);
        if (outcome == TrashBlocked) touch(trash, "a file where the Trash must be");
        FileOpsSandbox box;
        const std::int64_t a = box.preset("A", "/User/Pads");
        const std::int64_t b = box.preset("B", "/User/Pads");
        captureLog([&] {
            box.database->impl->setFavourite(a, 2);
            box.database->impl->setFavourite(b, 1);
        });
        box.show("/User/Pads");
        const std::vector<PresetListItem> rows = {box.row("A"), box.row("B")};
        captureLog([&] { box.list->setCurrentPreset("A", "qvp", a, true); });
        if (outcome == OneMissing) fs::remove(box.user / "Pads" / "B.qvp");

        bool result = outcome != Trashed;
        captureLog([&] { result = box.list->moveToTrash(rows); });
        EXPECT_EQ(result, outcome == Trashed) << outcome;
        const Boxes boxes = box.boxes();
        const auto rowsLeft = box.count("SELECT COUNT(*) FROM presets;");
        const auto marksLeft = box.count("SELECT COUNT(*) FROM tagMap;");
        switch (outcome) {
        case Trashed:
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(FileOpsSandbox::filesIn(box.user / "Pads").empty());
            EXPECT_TRUE(fs::exists(trash / "files" / "A.qvp"));
            EXPECT_TRUE(fs::exists(trash / "info" / "B.qvp.trashinfo"));
            EXPECT_EQ(rowsLeft, 0);
            EXPECT_EQ(marksLeft, 0);
            EXPECT_FALSE(box.list->hasCurrentPresetID());
            EXPECT_TRUE(box.list->getShownPresets().empty());
            break;
        case TrashBlocked:
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("Move to Trash failed | Could not move 'A.qvp' to the Trash: ", 0), 0u) << boxes[0];
            EXPECT_NE(boxes[0].find("(and 1 more presets)"), std::string::npos) << boxes[0];
            EXPECT_EQ(FileOpsSandbox::filesIn(box.user / "Pads"), (std::vector<std::string>{"A.qvp", "B.qvp"}));
            EXPECT_EQ(rowsLeft, 2);
            EXPECT_EQ(marksLeft, 2);
            EXPECT_TRUE(box.list->hasCurrentPresetID());
            break;
        case OneMissing:
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("Files/Folder Changed Error", 0), 0u) << boxes[0];
            EXPECT_EQ(FileOpsSandbox::filesIn(box.user / "Pads"), (std::vector<std::string>{"A.qvp"}));
            EXPECT_FALSE(fs::exists(trash / "files" / "A.qvp"));
            EXPECT_EQ(rowsLeft, 2);
            EXPECT_TRUE(box.list->hasCurrentPresetID());
            break;
        }
    }
    fs::remove_all(trash);
}

// A preset on another device than the home Trash: it goes to that device's own Trash folder or
// stays where it is with its row, never into the home Trash by a copy.
TEST(PresetFileOps, APresetOnAnotherDeviceIsNeverCopiedToTheTrash)
{
    const fs::path shm = "/dev/shm";
    const fs::path home = fs::path(std::getenv("XDG_DATA_HOME"));
    struct stat shmInfo {};
    struct stat homeInfo {};
    fs::create_directories(home);
    if (stat(shm.c_str(), &shmInfo) != 0 || stat(home.c_str(), &homeInfo) != 0 || shmInfo.st_dev == homeInfo.st_dev ||
        access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "/dev/shm is not a second writable device here";
    std::string pattern = (shm / "gs-file-ops-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const fs::path topTrash = shm / (".Trash-" + std::to_string(getuid()));
    const bool trashExisted = fs::exists(topTrash);
    {
        FileOpsSandbox box(gs::test::generatedTagDefinition, root / "User");
        const std::int64_t id = box.preset("Far", "/User/Pads");
        box.show("/User/Pads");
        bool result = false;
        captureLog([&] { result = box.list->moveToTrash({box.row("Far")}); });
        const bool gone = !fs::exists(root / "User" / "Pads" / "Far.qvp");
        EXPECT_EQ(result, gone);
        EXPECT_FALSE(fs::exists(home / "Trash" / "files" / "Far.qvp"));
        EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets WHERE presetID=" + std::to_string(id) + ";"), gone ? 0 : 1);
        if (gone) {
            EXPECT_TRUE(fs::exists(topTrash / "files" / "Far.qvp"));
        } else {
            EXPECT_EQ(box.boxes().size(), 1u);
        }
    }
    std::error_code ignored;
    fs::remove(topTrash / "files" / "Far.qvp", ignored);
    fs::remove(topTrash / "info" / "Far.qvp.trashinfo", ignored);
    if (!trashExisted) {
        fs::remove(topTrash / "files", ignored);
        fs::remove(topTrash / "info", ignored);
        fs::remove(topTrash, ignored);
    }
    fs::remove_all(root, ignored);
}

// A module's list has no database: the same operations work on its folder on disk alone, and the
// current preset is followed by name, extension and folder.
TEST(PresetFileOps, AListWithoutDatabaseWorksOnTheDiskAlone)
{
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    fs::remove_all(trash);
    const fs::path local = gs::test::makeTempDir("module-presets");
    touch(local / "Soft.qvp");
    touch(local / "Hard.qvp");
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList("Filter", ModulePresetList::kModuleStateKind);
    list.maxNameLength = 64;
    PresetFolder* files = list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local));
    captureLog([&] { list.setSelectedFolder(files, false); });
    captureLog([&] { list.setCurrentPreset("Soft", "qvp", 0, false); });
    auto shown = [&](const std::string& name) {
        for (const PresetListItem& item : list.getShownPresets())
            if (item.getName() == name) return item;
        throw std::runtime_error("no row " + name);
    };

    bool result = false;
    captureLog([&] { result = list.renamePreset(shown("Soft"), "Gentle"); });
    EXPECT_TRUE(result);
    EXPECT_EQ(list.getCurrentPresetName(), "Gentle");
    captureLog([&] { result = list.duplicatePresets({shown("Hard")}); });
    EXPECT_TRUE(result);
    EXPECT_EQ(list.getCurrentPresetName(), "Hard 2");
    captureLog([&] { result = list.moveToTrash({shown("Gentle")}); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(fs::exists(trash / "files" / "Gentle.qvp"));
    EXPECT_EQ(FileOpsSandbox::filesIn(local), (std::vector<std::string>{"Hard 2.qvp", "Hard.qvp"}));
    PresetFileFolder* made = nullptr;
    captureLog([&] { made = list.createFolder(list.findFolder("/Local"), "Sub", false, false); });
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(fs::is_directory(local / "Sub"));
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/Sub");
    EXPECT_TRUE(editor.viewMan->takeBoxes().empty());
    fs::remove_all(trash);
}

// Which rows duplicate into "User": only for the list "Presets" with the preference on.
TEST(PresetFileOps, WhatLiesInTheUserFolder)
{
    FileOpsSandbox box;
    box.preset("Pad", "/User/Pads");
    box.preset("Hall", "/Local/Factory");
    const PresetListItem pad = box.show("/User/Pads").front();
    const PresetListItem hall = box.show("/Local/Factory").front();
    const PresetListItem lost = gs::test::makeRow("Lost", ".qvp", box.folder, 0, nullptr, "/Nowhere");
    const struct {
        std::vector<PresetListItem> rows;
        bool preference;
        bool inUser;
    } cases[] = {
        {{pad}, true, true}, {{pad, hall}, true, false}, {{hall}, false, true}, {{lost}, true, false}, {{}, true, true},
    };
    for (const auto& c : cases) {
        captureLog([&] {
            box.editor->viewMan->setPreference(kPresetBrowserGroup, "Always Save Into User Folder", c.preference ? "YES" : "NO",
                                               0, 1, false);
        });
        EXPECT_EQ(box.list->allInUserFolder(c.rows), c.inUser) << c.rows.size() << " " << c.preference;
    }
    gs::test::ListEditor editor;
    EXPECT_TRUE(editor.makeList("Filter", ModulePresetList::kModuleStateKind).allInUserFolder({hall}));
}

// Duplicates: numbered on from the source's number, copied into "User" from outside it while the
// preference is on, with the source's mark; the first copy is loaded and the others selected; a
// source that vanished gets no copy and no row.
TEST(PresetFileOps, DuplicatingPresets)
{
    const struct {
        const char* what;
        std::vector<std::string> sources;  // "<folder>|<name>"
        bool preference;
        const char* vanished;  // a source removed from disk before
        std::vector<std::string> made;   // database folder + "/" + name of every new row
        const char* current;
        std::vector<std::string> selected;  // names
        const char* selectedFolder;
        std::size_t boxes;
    } cases[] = {
        {"beside their sources", {"/User/Pads|Pad 2", "/User/Pads|Bass"}, true, nullptr,
         {"/User/Pads/Bass 2", "/User/Pads/Pad 3"}, "Pad 3", {"Pad 3", "Bass 2"}, "/User/Pads", 0},
        {"into User", {"/Local/Factory|Hall"}, true, nullptr, {"/User/Hall 2"}, "Hall 2", {"Hall 2"}, "/User", 0},
        {"beside it with the preference off", {"/Local/Factory|Hall"}, false, nullptr, {"/Local/Factory/Hall 2"}, "Hall 2",
         {"Hall 2"}, "/Local/Factory", 0},
        {"a vanished source", {"/User/Pads|Bass", "/User/Pads|Pad 2"}, true, "Bass", {"/User/Pads/Pad 3"}, "Pad 3",
         {"Pad 3"}, "/User/Pads", 1},
    };
    for (const auto& c : cases) {
        FileOpsSandbox box;
        box.list->maxNameLength = 64;
        const std::int64_t pad = box.preset("Pad 2", "/User/Pads");
        box.preset("Bass", "/User/Pads");
        box.preset("Hall", "/Local/Factory");
        captureLog([&] { box.database->impl->setFavourite(pad, 5); });
        captureLog([&] {
            box.editor->viewMan->setPreference(kPresetBrowserGroup, "Always Save Into User Folder", c.preference ? "YES" : "NO",
                                               0, 1, false);
        });
        std::vector<PresetListItem> rows;
        for (const std::string& source : c.sources) {
            const std::size_t bar = source.find('|');
            box.show(source.substr(0, bar));
            rows.push_back(box.row(source.substr(bar + 1)));
        }
        if (c.vanished != nullptr) fs::remove(box.user / "Pads" / (std::string(c.vanished) + ".qvp"));
        const auto before = box.count("SELECT COUNT(*) FROM presets;");

        bool result = false;
        captureLog([&] { result = box.list->duplicatePresets(rows); });
        EXPECT_TRUE(result) << c.what;
        EXPECT_EQ(box.boxes().size(), c.boxes) << c.what;
        std::vector<std::string> made;
        const auto added = box.count("SELECT COUNT(*) FROM presets;") - before;
        for (const std::string& entry : c.made) {
            const std::size_t slash = entry.rfind('/');
            const std::string folder = entry.substr(0, slash);
            const std::string name = entry.substr(slash + 1);
            EXPECT_TRUE(fs::exists(box.directoryOf(folder) / (name + ".qvp"))) << c.what << " " << entry;
            const auto [id, found] = box.database->impl->findPresetId(name, ".qvp", folder);
            EXPECT_TRUE(found) << c.what << " " << entry;
            if (name == "Pad 3") {
                EXPECT_EQ(box.mark(id), 5) << c.what;
            }
        }
        EXPECT_EQ(added, static_cast<std::int64_t>(c.made.size())) << c.what;
        EXPECT_EQ(box.list->getCurrentPresetName(), c.current) << c.what;
        std::vector<std::string> selected;
        for (const std::string& path : box.list->getSelectedPaths()) selected.push_back(fs::path(path).stem().string());
        EXPECT_EQ(selected, c.selected) << c.what;
        EXPECT_EQ(box.list->getSelectedFolderPath(), c.selectedFolder) << c.what;
    }

    FileOpsSandbox box;
    bool result = true;
    captureLog([&] { result = box.list->duplicatePresets({}); });
    EXPECT_FALSE(result);

    // A folder where the preset was is not copied: one box, no copy, no row.
    box.list->maxNameLength = 64;
    box.preset("Odd", "/User/Pads");
    const PresetListItem odd = box.show("/User/Pads").front();
    fs::remove(box.user / "Pads" / "Odd.qvp");
    fs::create_directories(box.user / "Pads" / "Odd.qvp" / "inside");
    const auto rows = box.count("SELECT COUNT(*) FROM presets;");
    captureLog([&] { result = box.list->duplicatePresets({odd}); });
    EXPECT_FALSE(result);
    const Boxes boxes = box.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Duplicate Preset Error | Could not copy '", 0), 0u) << boxes[0];
    EXPECT_FALSE(fs::exists(box.user / "Pads" / "Odd 2.qvp"));
    EXPECT_EQ(box.count("SELECT COUNT(*) FROM presets;"), rows);
}

// New folders in "User": refused names, existing names (also in the other Unicode form),
// numbered and trimmed names, a parent that is no directory; a new folder is selected and every
// list has it.
TEST(PresetFileOps, CreatingFolders)
{
    const std::string composed = "Caf\xC3\xA9";       // NFC
    const std::string decomposed = "Cafe\xCC\x81";    // NFD
    const struct {
        const char* what;
        std::string name;
        bool makeUnique;
        bool lenient;
        const char* made;  // the folder made below "User", none when none
        Boxes boxes;
    } cases[] = {
        {"a plain name", "New", false, false, "New", {}},
        {"a refused character", "Bad:Name", false, false, nullptr, {"Creating folder failed | The name 'Bad:Name' can't be used."}},
        {"leniently", "Bad:Name", false, true, "Bad Name", {}},
        {"trimmed leniently", "  Trim  ", false, true, "Trim", {}},
        {"empty", "", false, false, nullptr, {}},
        {"existing", "Pads", false, false, nullptr, {"Create Folder Error | Folder 'Pads' already exists."}},
        {"numbered", "Pads", true, false, "Pads 2", {}},
        {"the other form exists", composed, false, false, nullptr,
         {"Create Folder Error | Folder '" + composed + "' already exists."}},
        {"the same form exists", decomposed, false, false, nullptr,
         {"Create Folder Error | Folder '" + composed + "' already exists."}},
        {"kept composed", decomposed, true, false, "Caf\xC3\xA9 2", {}},
        {"not UTF-8", "Bad\xFF", false, false, nullptr, {"Creating folder failed | The name 'Bad\xFF' can't be used."}},
    };
    for (const auto& c : cases) {
        FileOpsSandbox box;
        // A twin made elsewhere, decomposed as some systems store names.
        fs::create_directories(box.user / decomposed);
        captureLog([&] { box.database->impl->recreateFolderCache(); });
        captureLog([&] { box.list->handleDatabaseStateChanged(*box.database, GS_Presets::Ready, true); });
        box.editor->recorder->take();
        PresetFileFolder* result = nullptr;
        captureLog([&] { result = box.list->createFolder(box.list->findFolder("/User"), c.name, c.makeUnique, c.lenient); });
        EXPECT_EQ(box.boxes(), c.boxes) << c.what;
        const Heard heard = box.editor->recorder->take();
        if (c.made == nullptr) {
            EXPECT_EQ(result, nullptr) << c.what;
            std::size_t folders = 0;
            for (const auto& entry : fs::directory_iterator(box.user)) folders += entry.is_directory() ? 1 : 0;
            EXPECT_EQ(folders, 2u) << c.what;
            continue;
        }
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_TRUE(fs::is_directory(box.user / c.made)) << c.what;
        EXPECT_EQ(result->getDirectory(), box.user / c.made) << c.what;
        EXPECT_EQ(box.list->getSelectedFolderPath(), "/User/" + std::string(c.made)) << c.what;
        EXPECT_NE(box.other->findFolder("/User/" + std::string(c.made)), nullptr) << c.what;
        EXPECT_TRUE(contains(heard, "116 0 main")) << c.what;
    }

    // A parent that is a regular file, and a parent that is no file folder.
    FileOpsSandbox box;
    touch(box.folder / "Plain", "a file where a folder should be");
    ModulePresetList& files = box.editor->makeList("Filter", ModulePresetList::kModuleStateKind);
    PresetFolder* plain = files.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Plain", box.folder / "Plain"));
    PresetFileFolder* result = nullptr;
    const std::string log = captureLog([&] { result = files.createFolder(plain, "Inner", false, false); });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(box.boxes(), (Boxes{"Create Folder Error | Could not access directory " + (box.folder / "Plain").string() + "."}));
    EXPECT_NE(log.find("Error: Could not create folder: "), std::string::npos) << log;
    PresetFolder virtualFolder("Tags");
    EXPECT_EQ(files.createFolder(&virtualFolder, "Inner", false, false), nullptr);
    EXPECT_EQ(files.createFolder(nullptr, "Inner", false, false), nullptr);
}

}  // namespace
