// Stepping through the presets of a list over the product engine: next and previous across
// folders (empty and collapsed ones too), the wrap-around searches, the way back to the current
// preset's folder, deleted folders, search folders and a database that answers no queries; the
// restore point; the folder list after changes on disk and in another process (the database's
// lock held by a second lock object); and the small lookups for the views and the folders.
#include "tests/GS_Files/PresetListFixture.h"

#include "GS_View/GS_UndoObject.h"
#include "GS_View/GS_View_Interface.h"
#include "presets/GS_FileLock.h"
#include "presets/GS_PresetFileKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using Heard = std::vector<std::string>;

// An editor interface that hands each state to the engine, as the bridges do, and counts them.
class StateView : public gs::test::InProcessView {
public:
    using InProcessView::InProcessView;
    void setStateInfo(const void* bytes, std::size_t size, const char*) override
    {
        ++statesHanded;
        engine->setStateInfo(static_cast<const char*>(bytes), static_cast<std::int32_t>(size), false);
    }
    std::int32_t statesHanded = 0;
};

gs::test::ListEditor::ViewMaker stateViews()
{
    return [](GS_AudioMan* engine) { return std::make_unique<StateView>(engine); };
}

// A virtual folder showing the rows it is given.
class RowsFolder : public PresetFolder {
public:
    using PresetFolder::PresetFolder;
    std::vector<PresetListItem> getPresets() override { return rows; }
    std::vector<PresetListItem> rows;
};

// A folder standing for one search.
class SearchResults : public RowsFolder {
public:
    explicit SearchResults(std::string name) : RowsFolder(std::move(name)), item(std::make_shared<GS_Presets::SearchItem>())
    {
        item->ID = 1;
        item->searchString = "a";
    }
    std::shared_ptr<GS_Presets::SearchItem> getSearchItem() const override { return item; }
    std::shared_ptr<GS_Presets::SearchItem> item;
};

// A group whose folders are made anew whenever the lists' rows change, as virtual folders filled
// from the database are: an empty "G1", then "G2" showing the preset `file`.
class RebuildingGroup : public PresetFolder {
public:
    RebuildingGroup(std::string name, fs::path file) : PresetFolder(std::move(name)), file(std::move(file)) { build(); }
    void handlePresetListChanged() override
    {
        ++rebuilds;
        build();
    }
    void build()
    {
        clearChildren();
        addChild(std::make_unique<PresetFolder>("G1"));
        auto* shown = static_cast<RowsFolder*>(addChild(std::make_unique<RowsFolder>("G2")));
        shown->rows.push_back(
            gs::test::makeRow(file.stem().string(), file.extension().string(), file.parent_path(), 5, shown, "/Group/G2"));
    }
    fs::path file;
    std::int32_t rebuilds = 0;
};

// A main list over two file-system domains on disk, in tree order:
//   Local: A (a1, a2), B (empty), C (c1); User: U (u1).
// Every folder starts collapsed; each file holds the engine's default state.
class PresetStepping : public testing::Test {
protected:
    void SetUp() override
    {
        editor = std::make_unique<gs::test::ListEditor>(stateViews());
        folder = gs::test::makeTempDir("stepping");
        std::vector<std::uint8_t> state;
        captureLog([&] { state = editor->view->setModuleSelect("Presets"); });
        const std::string preset(state.begin(), state.end());
        for (const char* file : {"Local/A/a1.qvp", "Local/A/a2.qvp", "Local/C/c1.qvp", "User/U/u1.qvp"})
            gs::test::touch(folder / file, preset);
        fs::create_directories(folder / "Local" / "B");
        list = &editor->makeList();
        captureLog([&] {
            list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", folder / "Local"));
            list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", folder / "User"));
        });
    }

    StateView& view() { return static_cast<StateView&>(*editor->view); }

    // Makes the preset `name` of the folder at `dbPath` current, as a click on its row does.
    void makeCurrent(const char* dbPath, const char* name)
    {
        PresetFolder* at = list->findFolder(dbPath);
        ASSERT_NE(at, nullptr) << dbPath;
        captureLog([&] { list->setSelectedFolder(at, true); });
        const auto& rows = list->getShownPresets();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const PresetListItem& r) { return r.getName() == name; });
        ASSERT_NE(row, rows.end()) << name;
        captureLog([&] { list->loadPreset(*row); });
    }
    std::int32_t step(bool next)
    {
        std::int32_t result = -2;
        captureLog([&] { result = next ? list->loadNextPreset() : list->loadPreviousPreset(); });
        return result;
    }
    // "<current preset> in <selected folder>".
    std::string where() const { return list->getCurrentPresetName() + " in " + list->getSelectedFolderPath(); }

    std::unique_ptr<gs::test::ListEditor> editor;
    fs::path folder;
    ModulePresetList* list = nullptr;
};

// Each direction from each kind of place: within a folder, over an empty folder into a collapsed
// one, from one domain to the next, and the wrap-around at both ends of the tree.
TEST_F(PresetStepping, StepsFollowTheTreeAndWrapAround)
{
    struct Case {
        const char* why;
        const char* folder;
        const char* name;
        bool next;
        std::int32_t result;
        const char* after;
    } cases[] = {
        {"the next row", "/Local/A", "a1", true, 1, "a2 in /Local/A"},
        {"an empty folder is passed, a collapsed one entered", "/Local/A", "a2", true, 0, "c1 in /Local/C"},
        {"from one domain into the next", "/Local/C", "c1", true, 0, "u1 in /User/U"},
        {"past the last preset: the first from Local on", "/User/U", "u1", true, -1, "a1 in /Local/A"},
        {"the previous row", "/Local/A", "a2", false, 0, "a1 in /Local/A"},
        {"back over the empty folder to the last row", "/Local/C", "c1", false, 1, "a2 in /Local/A"},
        {"before the first preset: the last of the tree", "/Local/A", "a1", false, -1, "u1 in /User/U"},
    };
    for (const Case& c : cases) {
        makeCurrent(c.folder, c.name);
        for (PresetFolder* each : {list->findFolder("/Local/C"), list->findFolder("/User/U")}) each->setExpanded(false);
        const std::int32_t handed = view().statesHanded;
        EXPECT_EQ(step(c.next), c.result) << c.why;
        EXPECT_EQ(where(), c.after) << c.why;
        EXPECT_EQ(view().statesHanded, handed + 1) << c.why << ": one preset loaded";
        EXPECT_EQ(editor->text("PFile"), list->getCurrentPresetName() + ".qvp") << c.why;
        EXPECT_EQ(list->getSelectedPaths().size(), 1u) << c.why;
    }
}

// Without a current preset, or with the current preset's folder gone from the tree, each
// direction takes its search: forward the first preset from "Local" on, back the last preset
// of the file folders following "Local".
TEST_F(PresetStepping, WithoutAStartTheSearchesLoad)
{
    struct Case {
        const char* why;
        bool next;
        const char* after;
    } cases[] = {
        {"forward", true, "a1 in /Local/A"},
        {"back", false, "u1 in /User/U"},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(step(c.next), -1) << c.why;
        EXPECT_EQ(where(), c.after) << c.why;
    }
}

// A tree without "Local" (a machine without the product's own presets) searches from the first
// folder of the tree instead.
TEST_F(PresetStepping, WithoutLocalTheFirstFolderStandsIn)
{
    list->getRootFolder()->removeChild(list->findFolder("/Local"));
    EXPECT_EQ(step(true), -1);
    EXPECT_EQ(where(), "u1 in /User/U");
    EXPECT_EQ(step(true), -1) << "the only preset wraps to itself";
    EXPECT_EQ(where(), "u1 in /User/U");
}

// While another folder is selected, a step goes from the current preset in its own folder,
// which is selected again.
TEST_F(PresetStepping, AStepReturnsToTheCurrentPresetsFolder)
{
    makeCurrent("/Local/A", "a1");
    captureLog([&] { list->setSelectedFolder(list->findFolder("/User/U"), true); });
    EXPECT_EQ(step(true), 1);
    EXPECT_EQ(where(), "a2 in /Local/A");
}

// The selected folder's directory was deleted: its rows (still shown) are not stepped through;
// the searches take over.
TEST_F(PresetStepping, ADeletedFolderSendsStepsToTheSearches)
{
    struct Case {
        bool next;
        const char* after;
    } cases[] = {
        {true, "c1 in /Local/C"},
        {false, "u1 in /User/U"},
    };
    for (const Case& c : cases) {
        SetUp();
        makeCurrent("/Local/A", "a1");
        fs::remove_all(folder / "Local" / "A");
        ASSERT_EQ(list->getShownPresets().size(), 2u);
        EXPECT_EQ(step(c.next), -1);
        EXPECT_EQ(where(), c.after);
    }
}

// At the end of a search's results the views hear 's' and then 't' before the step goes on.
TEST_F(PresetStepping, TheEndOfASearchIsAnnounced)
{
    PresetFolder* searches = list->getRootFolder()->addChild(std::make_unique<PresetFolder>("Searches"));
    auto* results = static_cast<SearchResults*>(searches->addChild(std::make_unique<SearchResults>("a")));
    results->rows.push_back(gs::test::makeRow("a2", ".qvp", folder / "Local" / "A", 77, results, "/Local/A"));
    makeCurrent("/Searches/a", "a2");
    editor->recorder->take();
    EXPECT_EQ(step(true), -1);
    EXPECT_EQ(where(), "a1 in /Local/A");
    Heard heard = editor->recorder->take();
    std::erase_if(heard, [](const std::string& m) { return !m.starts_with("115 ") && !m.starts_with("116 "); });
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(Heard(heard.begin(), heard.begin() + 2), (Heard{"115 0 main", "116 0 main"}));
}

// Folders made anew while a step selects them (every selection tells every folder) are found
// again by their path: the step goes on in the new tree, never through a deleted folder.
TEST_F(PresetStepping, FoldersMadeAnewDuringAStepAreFoundAgain)
{
    auto* group = static_cast<RebuildingGroup*>(list->getRootFolder()->addChild(
        std::make_unique<RebuildingGroup>("Group", folder / "User" / "U" / "u1.qvp")));
    makeCurrent("/User/U", "u1");
    const std::int32_t rebuilds = group->rebuilds;
    EXPECT_EQ(step(true), 0);
    EXPECT_EQ(where(), "u1 in /Group/G2");
    EXPECT_GT(group->rebuilds, rebuilds) << "the group's folders were made anew during the step";
    EXPECT_EQ(step(false), 0) << "back from G2 over G1 and the group to the last row of U";
    EXPECT_EQ(where(), "u1 in /User/U");
}

// A database in a state that answers no queries stops both directions before anything loads.
TEST_F(PresetStepping, ADatabaseThatCannotAnswerStopsSteps)
{
    makeCurrent("/Local/A", "a1");
    auto database = gs::test::makePresetDatabase({{"/Local", folder / "Local"}});
    list->setDatabase(database);
    for (const GS_Presets::DatabaseState state : {GS_Presets::Closed, GS_Presets::Opening, GS_Presets::BusyElsewhere,
                                                  GS_Presets::Rebuilding}) {
        database->impl->state = state;
        const std::int32_t handed = view().statesHanded;
        EXPECT_EQ(step(true), -1) << state;
        EXPECT_EQ(step(false), -1) << state;
        EXPECT_EQ(view().statesHanded, handed) << state;
        EXPECT_EQ(where(), "a1 in /Local/A") << state;
    }
    list->setDatabase(nullptr);
}

// Database folders: a step queries each folder it passes, empty ones too.
TEST_F(PresetStepping, DatabaseFoldersAreSteppedThrough)
{
    const fs::path user = folder / "Db";
    for (const char* file : {"P1/x.qvp", "P1/y.qvp", "P3/z.qvp"}) gs::test::touch(user / file);
    fs::create_directories(user / "P2");
    auto database = gs::test::makePresetDatabase({{"/User", user}});
    gs::test::insertRow(*database, "x", "/User/P1");
    gs::test::insertRow(*database, "y", "/User/P1");
    gs::test::insertRow(*database, "z", "/User/P3");
    captureLog([&] { database->impl->recreateFolderCache(); });
    gs::test::ListEditor other(stateViews());
    ModulePresetList& dbList = other.makeList();
    dbList.setDatabase(database);
    captureLog([&] {
        dbList.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", user));
        dbList.rescanFolderTree();
    });
    list = &dbList;
    makeCurrent("/User/P1", "y");
    EXPECT_EQ(step(true), 0);
    EXPECT_EQ(where(), "z in /User/P3");
    EXPECT_EQ(step(false), 1);
    EXPECT_EQ(where(), "y in /User/P1");
    dbList.setDatabase(nullptr);
}

// The restore point brings back the state, the name and the folder after three other presets,
// with one undo record and the messages of a load, and stays for the next time.
TEST_F(PresetStepping, TheRestorePointBringsBackThePreset)
{
    makeCurrent("/Local/A", "a1");
    const GS_parameter* wet = editor->view->findParameter("FDN", "Wet");
    ASSERT_NE(wet, nullptr);
    const float kept = 33.0f;
    captureLog([&] { editor->view->view_setParameter(wet->ParamID, &kept); });
    captureLog([&] { list->setRestorePoint(); });
    ASSERT_NE(list->getRestorePoint(), nullptr);
    for (int i = 0; i < 3; ++i) step(true);
    ASSERT_EQ(where(), "u1 in /User/U");
    captureLog([&] { list->setSelectedFolder(list->findFolder("/User/U"), true); });
    ASSERT_NE(editor->view->getParameterValue(wet->ParamID, false), kept);

    captureLog([&] { editor->viewMan->flushUndoHistory(); });
    editor->recorder->take();
    captureLog([&] { list->restoreFromRestorePoint(); });
    EXPECT_FLOAT_EQ(editor->view->getParameterValue(wet->ParamID, false), kept);
    EXPECT_EQ(where(), "a1 in /Local/A");
    EXPECT_EQ(editor->text("PFile"), "a1.qvp");
    EXPECT_EQ(editor->text("PFold"), "/Local/A");
    GS_UndoObject* open = editor->viewMan->getOpenUndoObject();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(1 + open->countChildren(), 1) << "one undo record";
    Heard heard = editor->recorder->take();
    for (const char* message : {"116 0 main", "126 0 list", "70 1 Presets", "63 0 a1"})
        EXPECT_NE(std::find(heard.begin(), heard.end(), message), heard.end()) << message;
    EXPECT_EQ(list->getSelectedPaths(), std::vector<std::string>{(folder / "Local" / "A" / "a1.qvp").string()});
    EXPECT_NE(list->getRestorePoint(), nullptr) << "the point stays";

    // Without a restore point nothing happens.
    list->resetRestorePoint(nullptr);
    const std::int32_t handed = view().statesHanded;
    captureLog([&] { list->restoreFromRestorePoint(); });
    EXPECT_EQ(view().statesHanded, handed);
}

// The folder list after changes on disk: the tree is read again and timed; without a database
// "Local" is selected, with one a scan starts; the counts are recounted either way.
TEST_F(PresetStepping, TheFolderListIsUpdated)
{
    fs::create_directories(folder / "Local" / "New");
    list->setFolderListOutdated(true);
    list->setCountUpdateState(0);
    const std::string log = captureLog([&] { list->updateFolderList(); });
    EXPECT_NE(log.find("update folder list in "), std::string::npos) << log;
    EXPECT_FALSE(list->isFolderListOutdated());
    EXPECT_EQ(list->getSelectedFolderPath(), "/Local");
    EXPECT_NE(list->findFolder("/Local/New"), nullptr);
    EXPECT_EQ(list->getCountUpdateState(), 1);

    auto database = gs::test::makePresetDatabase({{"/Local", folder / "Local"}});
    database->impl->connection.execute("UPDATE main.globals SET scan=0;");
    list->setDatabase(database);
    list->setFolderListOutdated(true);
    list->setCountUpdateState(0);
    captureLog([&] { list->updateFolderList(); });
    EXPECT_FALSE(list->isFolderListOutdated());
    EXPECT_TRUE(database->impl->scanRunning || database->impl->scanThread.joinable()) << "a scan started";
    EXPECT_EQ(list->getCountUpdateState(), 1);
    captureLog([&] { database->impl->stopScan(); });
    list->setDatabase(nullptr);
}

// What rescanIfNeeded does by who holds the database's lock, what the scan column says and
// whether another process changed the database: only a change refreshes the two lists of the
// database (folders, rows, presets, searches), only an interrupted scan of the lock's holder
// starts a scan, and a counter that cannot be read is logged and changes nothing.
TEST(PresetRescan, TheLockAndTheScanColumnDecide)
{
    struct Case {
        const char* why;
        bool heldElsewhere;
        bool heldHere;
        bool globalsGone;
        std::int64_t scanColumn;
        bool changedElsewhere;
        bool lockTaken;
        bool refreshed;
        bool scanStarted;
    } cases[] = {
        {"free lock, nothing changed", false, false, false, 0, false, true, false, false},
        {"free lock, another process changed the rows", false, false, false, 0, true, true, true, false},
        {"free lock, a scan stopped in its writing phase", false, false, false, 3, true, true, false, true},
        {"free lock, a scan is marked as running", false, false, false, 1, true, true, false, false},
        {"free lock, a scan is marked as parsing", false, false, false, 2, true, true, false, false},
        {"held here already, changed elsewhere", false, true, false, 0, true, true, true, false},
        {"held elsewhere, nothing changed", true, false, false, 3, false, false, false, false},
        {"held elsewhere, changed there", true, false, false, 3, true, false, true, false},
        {"held elsewhere, the counter cannot be read", true, false, true, 0, true, false, false, false},
    };
    for (const Case& c : cases) {
        const fs::path folder = gs::test::makeTempDir("rescan");
        fs::create_directories(folder / "User" / "Pads");
        auto database = gs::test::makePresetDatabase({{"/User", folder / "User"}});
        GS_Presets::Database::Impl& impl = *database->impl;
        captureLog([&] { impl.recreateFolderCache(); });
        impl.changeCounter = impl.connection.queryInt("SELECT dbcc FROM main.globals;");
        impl.connection.execute("UPDATE main.globals SET scan=" + std::to_string(c.scanColumn) + ";");
        std::optional<GS_FileLock> elsewhere;
        if (c.heldElsewhere) {
            ASSERT_TRUE(elsewhere.emplace(impl.lock.getPath()).lock()) << c.why;
        }
        if (c.heldHere) {
            ASSERT_TRUE(impl.lock.lock()) << c.why;
        }
        if (c.changedElsewhere) impl.connection.execute("UPDATE main.globals SET dbcc=dbcc+1;");
        if (c.globalsGone) impl.connection.execute("DROP TABLE main.globals;");

        gs::test::ListEditor editor;
        ModulePresetList& first = editor.makeList();
        ModulePresetList& second = editor.makeList();
        for (ModulePresetList* list : {&first, &second}) {
            list->setDatabase(database);
            list->getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", folder / "User"));
            list->setFolderListOutdated(true);
        }
        editor.recorder->take();
        const std::string log = captureLog([&] { first.rescanIfNeeded(); });
        EXPECT_EQ(impl.lock.isLocked(), c.lockTaken) << c.why;
        const Heard heard = editor.recorder->take();
        const auto times = [&](const char* message) {
            return std::count_if(heard.begin(), heard.end(), [&](const std::string& m) { return m.starts_with(message); });
        };
        EXPECT_EQ(times("72 0 "), c.refreshed ? 2 : 0) << c.why << ": folders, each list";
        EXPECT_GE(times("71 0 "), c.refreshed ? 2 : 0) << c.why << ": rows";
        EXPECT_GE(times("70 0 "), c.refreshed ? 2 : 0) << c.why << ": presets";
        EXPECT_EQ(times("114 0 "), c.refreshed ? 2 : 0) << c.why << ": searches";
        if (!c.refreshed) {
            EXPECT_TRUE(heard.empty() || c.scanStarted) << c.why;
        }
        EXPECT_EQ(first.isFolderListOutdated(), !c.refreshed) << c.why;
        EXPECT_EQ(log.find("update folder list in ") != std::string::npos, c.refreshed) << c.why;
        EXPECT_EQ(impl.scanRunning || impl.scanThread.joinable(), c.scanStarted) << c.why;
        EXPECT_EQ(log.find("Error: looking for changes of the preset database failed") != std::string::npos,
                  c.globalsGone)
            << c.why;
        captureLog([&] { impl.stopScan(); });
        for (ModulePresetList* list : {&first, &second}) list->setDatabase(nullptr);
    }

    // This process's own scan in its writing phase is not a scan left unfinished: restarting it
    // on every press would keep the database from ever finishing its first scan.
    {
        const fs::path folder = gs::test::makeTempDir("rescan");
        fs::create_directories(folder / "User");
        auto database = gs::test::makePresetDatabase({{"/User", folder / "User"}});
        GS_Presets::Database::Impl& impl = *database->impl;
        captureLog([&] { impl.recreateFolderCache(); });
        impl.connection.execute("UPDATE main.globals SET scan=3;");
        gs::test::ListEditor editor;
        ModulePresetList& list = editor.makeList();
        list.setDatabase(database);
        impl.scanRunning = true;
        captureLog([&] { list.rescanIfNeeded(); });
        EXPECT_FALSE(impl.scanThread.joinable()) << "no second scan";
        impl.scanRunning = false;
        list.setDatabase(nullptr);
    }

    // No database: nothing to look at.
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList();
    editor.recorder->take();
    captureLog([&] { list.rescanIfNeeded(); });
    EXPECT_TRUE(editor.recorder->take().empty());
}

// The shown row of a file name: name and extension both match, the extension from the last dot.
TEST_F(PresetStepping, ARowIsFoundByItsFileName)
{
    PresetFolder* a = list->findFolder("/Local/A");
    list->getShownPresets() = {
        gs::test::makeRow("Pad", ".qvp", folder, 1, a),
        gs::test::makeRow("Pad", ".fxp", folder, 2, a),
        gs::test::makeRow("Pad.v2", ".qvp", folder, 3, a),
        gs::test::makeRow("Plain", "", folder, 4, a),
    };
    struct Case {
        const char* path;
        std::int32_t index;
    } cases[] = {
        {"/x/Pad.qvp", 0}, {"Pad.fxp", 1}, {"/y/Pad.v2.qvp", 2}, {"/z/Plain", 3},
        {"/x/pad.qvp", -1},  // the case counts
        {"/x/Pad.v2", -1},   {"/x/Pad", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        const auto [row, index] = list->findPresetIndexByFileName(c.path);
        EXPECT_EQ(index, c.index) << c.path;
        EXPECT_EQ(row != nullptr, c.index >= 0) << c.path;
        if (row != nullptr) {
            EXPECT_EQ(row->getPresetID(), c.index + 1) << c.path;
        }
    }
}

// The proposed save name: numbered after a taken name only with "Generational Save" on and the
// tagger hidden; an empty name falls back to the preset folder's name, then to "...".
TEST_F(PresetStepping, AProposedNameIsNumberedAfterTakenOnes)
{

    struct Case {
        const char* why;
        bool unique;
        const char* generational;
        bool tagger;
        const char* folderName;
        const char* name;
        std::string proposed;
    } cases[] = {
        {"a taken name", true, "YES", false, "Presets", "Pad", "Pad 2"},
        {"the number after the taken ones", true, "YES", false, "Presets", "Lead", "Lead 3"},
        {"a free name", true, "YES", false, "Presets", "Keys", "Keys"},
        {"no unique name asked for", false, "YES", false, "Presets", "Pad", "Pad"},
        {"Generational Save off", true, "NO", false, "Presets", "Pad", "Pad"},
        {"the tagger is shown", true, "YES", true, "Presets", "Pad", "Pad"},
        {"no name: the folder's name", false, "YES", false, "Presets", "", "Presets"},
        {"no name, no folder name", true, "YES", false, "", "", "..."},
    };
    // A list hears a preference whose entry was there when it was made.
    captureLog([&] { editor->viewMan->setPreference(kPresetBrowserGroup, "Generational Save", "YES", 0, 1, false); });
    list = &editor->makeList();
    captureLog([&] { list->getRootFolder()->addChild(std::make_unique<PresetFSFolder>("User", folder / "User")); });
    // Names are taken in the folder a save goes to.
    const PresetFileFolder* const saveFolder = list->getDefaultSaveFolder();
    ASSERT_NE(saveFolder, nullptr);
    const fs::path userFolder(saveFolder->getDirectory().string());
    EXPECT_EQ(saveFolder->getDBPath(), "/User");
    gs::test::touch(userFolder / "Pad.qvp");
    gs::test::touch(userFolder / "Lead.qvp");
    gs::test::touch(userFolder / "Lead 2.qvp");
    for (const Case& c : cases) {
        captureLog([&] { editor->viewMan->setPreference(kPresetBrowserGroup, "Generational Save", c.generational, 0, 1, false); });
        list->presetTaggerVisible(c.tagger);
        list->setPresetFolderName(c.folderName);
        std::string proposed;
        captureLog([&] { proposed = list->proposePresetName(c.unique, c.name); });
        EXPECT_EQ(proposed, c.proposed) << c.why;
    }

    // The current preset's extension decides which name is taken.
    list->presetTaggerVisible(false);
    captureLog([&] {
        editor->viewMan->setPreference(kPresetBrowserGroup, "Generational Save", "YES", 0, 1, false);
        list->setCurrentPreset("Other", ".fxp", 0, true);
    });
    EXPECT_EQ(list->proposePresetName(true, "Pad"), "Pad") << "no Pad.fxp yet";
    gs::test::touch(userFolder / "Pad.fxp");
    EXPECT_EQ(list->proposePresetName(true, "Pad"), "Pad 2");
}

// The dropped paths the tree knows: folders by their directory, preset files by the folder of
// their directory; other files and unknown places do not count.
TEST_F(PresetStepping, KnownPathsAreCounted)
{
    gs::test::touch(folder / "Local" / "A" / "notes.txt");
    gs::test::touch(folder / "Elsewhere" / "e.qvp");
    const auto isPreset = [](const fs::path& path) { return GS_Presets::isPatchFile(boost::filesystem::path(path.string())); };
    struct Case {
        const char* why;
        std::vector<fs::path> paths;
        std::int32_t known;
    } cases[] = {
        {"a folder of the tree", {folder / "Local" / "C"}, 1},
        {"a folder with a trailing separator", {(folder / "Local" / "C").string() + "/"}, 1},
        {"a preset in a folder of the tree", {folder / "Local" / "A" / "a1.qvp"}, 1},
        {"a file that is no preset", {folder / "Local" / "A" / "notes.txt"}, 0},
        {"a preset elsewhere", {folder / "Elsewhere" / "e.qvp"}, 0},
        {"a folder elsewhere", {folder / "Elsewhere"}, 0},
        {"several", {folder / "User" / "U", folder / "User" / "U" / "u1.qvp", folder / "Elsewhere"}, 2},
        {"none", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(list->countKnownPaths(c.paths, isPreset), c.known) << c.why;
    EXPECT_EQ(list->countKnownPaths({folder / "Local" / "A" / "a1.qvp"}, {}), 0) << "no test: no file counts";
}

}  // namespace
