// The module preset list in an editor: its name functions, the database states and the
// messages they give, the fan-out to the lists of one database, file events, the pending
// preset handed over from another thread, the current preset and its presetID rule, the
// browser preferences and the expansion level, selection and the display root.
#include "tests/GS_Files/PresetListFixture.h"

#include "presets/GS_PresetFolderNames.h"
#include "GS_View/GS_PreferencesView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;
using Heard = std::vector<std::string>;

// Names of a module's preset folder and its base name.
TEST(PresetListNames, ModuleNamesGiveFolderNames)
{
    const struct {
        const char* module;
        std::string folder;
        std::string base;
    } cases[] = {
        {"Osc 2/Filter", "Osc", "Osc 2"},
        {"Amp Envelope 3", "Envelope", "Amp Envelope 3"},
        {"Mod Envelope", "Envelope", "Mod Envelope"},
        {"Presets", "Presets", "Presets"},
        {"Lfo\t7", "Lfo", "Lfo\t7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(presetFolderNameForModule(c.module), c.folder) << c.module;
        EXPECT_EQ(moduleBaseName(c.module), c.base) << c.module;
    }
    EXPECT_EQ(presetFolderNameForModuleShortName("ModEnv"), "Env");
    EXPECT_EQ(presetFolderNameForModuleShortName("AmpEnv 2"), "Env");
}

class PresetListTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = gs::test::makeTempDir("preset-list");
        local = folder / "Local";
        user = folder / "User";
        fs::create_directories(local / "Factory");
        fs::create_directories(user / "Pads");
    }
    // A database over the two roots with the folder cache read from the disk.
    std::shared_ptr<GS_Presets::Database> makeDatabase()
    {
        auto database = gs::test::makePresetDatabase({{"/Local", local}, {"/User", user}});
        captureLog([&] { database->impl->recreateFolderCache(); });
        return database;
    }
    // The tree a main list gets: "Local" and "User" database folders under the root.
    static void addDomainFolders(ModulePresetList& list, const fs::path& localPath, const fs::path& userPath)
    {
        list.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", localPath));
        list.getRootFolder()->addChild(std::make_unique<PresetDBFolder>("User", userPath));
    }
    // A main list of `editor` over `database` with the domain folders.
    ModulePresetList& mainListOver(gs::test::ListEditor& editor, const std::shared_ptr<GS_Presets::Database>& database)
    {
        ModulePresetList& list = editor.makeList();
        list.setDatabase(database);
        addDomainFolders(list, local, user);
        return list;
    }
    void state(ModulePresetList& list, GS_Presets::Database& database, int value, bool report = false)
    {
        captureLog([&] { list.handleDatabaseStateChanged(database, value, report); });
    }

    fs::path folder, local, user;
};

// A new list: "..."/"host", a timer client, an empty root "/" selected and shown as root.
TEST_F(PresetListTest, ANewListStartsEmpty)
{
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList();
    EXPECT_EQ(list.getCurrentPresetName(), "...");
    EXPECT_EQ(list.getCurrentPresetExtension(), "host");
    EXPECT_EQ(list.getSelectedFolderPath(), "/");
    EXPECT_EQ(list.getDisplayRootPath(), "/");
    EXPECT_FALSE(list.getShowJunk().value);
    EXPECT_TRUE(list.getPreferences().showTagInspector.value);
    EXPECT_FALSE(list.getPreferences().consolidateLibrary.value);
    list.setPendingPreset("Hall", "qvp");
    captureLog([&] { editor.viewMan->tickTimerClients(); });
    EXPECT_EQ(list.getCurrentPresetName(), "Hall") << "the view manager ticks the list";
}

// States 2, 3, 4 give 'y' 0, 1, 2; 5 gives 'z'; the next 6 runs the full update and one 'x';
// a second 6 gives 'x' only when a report is asked; every 6 marks the database ready.
TEST_F(PresetListTest, DatabaseStatesGiveTheirMessages)
{
    gs::test::ListEditor editor;
    auto database = makeDatabase();
    ModulePresetList& list = mainListOver(editor, database);
    editor.recorder->take();
    const struct {
        int state;
        bool report;
        Heard heard;
    } steps[] = {
        {2, false, {"121 0 Presets"}},
        {3, false, {"121 1 Presets"}},
        {4, false, {"121 2 Presets"}},
        {5, false, {"122 0 Presets"}},
        {1, false, {}},
        {6, false, {"126 0 list", "120 0 Presets"}},
        {6, false, {}},
        {6, true, {"120 0 Presets"}},
    };
    for (const auto& s : steps) {
        state(list, *database, s.state, s.report);
        EXPECT_EQ(editor.recorder->take(), s.heard) << s.state << (s.report ? " reported" : "");
    }
    EXPECT_TRUE(editor.viewMan->databaseReadyReported());
    // The full update read the domain folders from the database's folder cache.
    EXPECT_NE(list.findFolder("/Local/Factory"), nullptr);
    EXPECT_NE(list.findFolder("/User/Pads"), nullptr);
}

// The expansion level of the tree after the full update, from the stored text.
TEST_F(PresetListTest, TheExpansionLevelOpensTheTree)
{
    const struct {
        const char* stored;  // null: none stored
        std::int32_t level;
        bool localOpen;
        bool factoryOpen;
    } cases[] = {
        {nullptr, 1, true, false}, {"none", 0, false, false},  {"top level only", 1, true, false},
        {"two down", 3, true, true}, {"all levels", 999, true, true}, {"2", 2, true, true},
        {"12", 999, true, true},     {"2x", -1, false, false},
    };
    for (const auto& c : cases) {
        gs::test::ListEditor editor;
        if (c.stored != nullptr)
            captureLog([&] { editor.viewMan->setPreference(kPresetManagerGroup, kFolderExpansionKey, c.stored, 1, 1, false); });
        ModulePresetList& list = editor.makeList();
        EXPECT_EQ(list.getFolderExpansionLevel(), c.level) << (c.stored ? c.stored : "none stored");
        auto database = makeDatabase();
        list.setDatabase(database);
        addDomainFolders(list, local, user);
        fs::create_directories(local / "Factory" / "Deep");
        captureLog([&] { database->impl->recreateFolderCache(); });
        state(list, *database, 6);
        EXPECT_TRUE(list.getRootFolder()->isExpanded());
        EXPECT_EQ(list.findFolder("/Local")->isExpanded(), c.localOpen) << (c.stored ? c.stored : "none");
        EXPECT_EQ(list.findFolder("/Local/Factory")->isExpanded(), c.factoryOpen) << (c.stored ? c.stored : "none");
        list.setDatabase(nullptr);
        fs::remove_all(local / "Factory" / "Deep");
    }
}

// Two lists on one database: a change passed to "the lists" reaches both, but only the
// notified one while the database tells its lists of a state change.
TEST_F(PresetListTest, TheFanOutHonoursTheNotifyingMark)
{
    gs::test::ListEditor first, second;
    auto database = makeDatabase();
    ModulePresetList& a = first.makeList();
    ModulePresetList& b = second.makeList();
    a.setDatabase(database);
    b.setDatabase(database);
    first.recorder->take();
    second.recorder->take();

    a.tellLists([](ModulePresetList& list) { list.presetsChanged(); });
    EXPECT_EQ(first.recorder->take(), Heard{"70 0 Presets"});
    EXPECT_EQ(second.recorder->take(), Heard{"70 0 Presets"});

    database->impl->notifying = true;
    a.tellLists([](ModulePresetList& list) { list.presetsChanged(); });
    a.tellEveryList([](ModulePresetList& list) { list.presetsChanged(); });
    database->impl->notifying = false;
    EXPECT_EQ(first.recorder->take(), (Heard{"70 0 Presets", "70 0 Presets"}));
    EXPECT_EQ(second.recorder->take(), Heard{"70 0 Presets"}) << "every registered list ignores the mark";

    b.setDatabase(nullptr);
    EXPECT_EQ(database->impl->delegates.size(), 1u);
}

// File events of a list: modified presets only 'F'; a new preset rebuilds the rows ('G') and
// 'F'; a new folder rescans and sends 'H' on every list of the database.
TEST_F(PresetListTest, FileEventsTellWhatChanged)
{
    gs::test::ListEditor first, second;
    auto database = makeDatabase();
    ModulePresetList& a = first.makeList();
    ModulePresetList& b = second.makeList();
    for (ModulePresetList* list : {&a, &b}) {
        list->setDatabase(database);
        addDomainFolders(*list, local, user);
    }
    struct Case {
        const char* label;
        std::function<void(ModulePresetList&)> events;
        Heard first;
        bool secondHearsFolders;
    } cases[] = {
        {"a preset modified", [&](ModulePresetList& l) { l.fileModified((user / "Pads" / "x.qvp").string(), 0); },
         {"70 0 Presets"}, false},
        {"a preset created", [&](ModulePresetList& l) { l.fileCreated((user / "Pads" / "x.qvp").string(), 0); },
         {"71 0 Presets", "70 0 Presets"}, false},
        {"a folder created",
         [&](ModulePresetList& l) {
             fs::create_directories(user / "Strings");
             l.fileCreated((user / "Strings").string(), 1);
         },
         {"72 0 Presets"}, true},
    };
    for (const Case& c : cases) {
        first.recorder->take();
        second.recorder->take();
        captureLog([&] {
            a.beginEvents();
            c.events(a);
            a.endEvents(false);
        });
        Heard heard = first.recorder->take();
        std::erase(heard, "116 0 main");
        std::erase(heard, "126 0 list");
        EXPECT_EQ(heard, c.first) << c.label;
        const Heard other = second.recorder->take();
        EXPECT_EQ(std::count(other.begin(), other.end(), "72 0 Presets"), c.secondHearsFolders ? 1 : 0) << c.label;
    }
    EXPECT_NE(a.findFolder("/User/Strings"), nullptr) << "the folder cache was made again";
    EXPECT_NE(b.findFolder("/User/Strings"), nullptr);
}

// The pending preset is written on another thread; the next tick makes it current, refreshes
// and tells the view manager. While an echo scope lives, nothing changes and nothing is sent.
TEST_F(PresetListTest, APendingPresetBecomesCurrentOnTheNextTick)
{
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList();
    std::thread writer([&] { list.setPendingPreset("Hall", "qvp"); });
    writer.join();
    EXPECT_TRUE(list.isPresetPending());
    EXPECT_EQ(list.getCurrentPresetName(), "...") << "nothing happens before the tick";
    editor.recorder->take();
    captureLog([&] { list.timerTick(); });
    EXPECT_EQ(list.getCurrentPresetName(), "Hall");
    EXPECT_EQ(list.getCurrentPresetExtension(), ".qvp");
    EXPECT_EQ(editor.viewMan->nameChanges, 1);
    EXPECT_EQ(editor.recorder->take(), (Heard{"126 0 list", "70 0 Presets", "63 0 Hall"}));
    ASSERT_NE(list.getRestorePoint(), nullptr) << "the first current preset is the restore point";
    EXPECT_EQ(list.getRestorePoint()->name, "Hall");
    EXPECT_FALSE(list.getRestorePoint()->state.empty());

    {
        ModulePresetList::EchoScope echo(list);
        list.setPendingPreset("Room", "fxp");
        captureLog([&] { list.timerTick(); });
    }
    EXPECT_EQ(list.getCurrentPresetName(), "Hall");
    EXPECT_TRUE(editor.recorder->take().empty());
    list.resetRestorePoint(nullptr);
    EXPECT_EQ(list.getRestorePoint(), nullptr);
}

// A list that counts its timer steps.
class StepCountingList : public ModulePresetList {
public:
    using ModulePresetList::ModulePresetList;
    void applyPendingPreset() override
    {
        ++steps;
        ModulePresetList::applyPendingPreset();
    }
    std::int32_t steps = 0;
};

// With nothing handed over the list leaves the view manager's rounds after one step; a hand-over
// from another thread brings it back for the round that makes the preset current, and one
// written while the rounds run still arrives. A list removed while parked stays out.
TEST_F(PresetListTest, AnIdleListLeavesTheRoundsUntilAHandOverWakesIt)
{
    gs::test::ListEditor editor;
    std::unique_ptr<StepCountingList> list;
    captureLog([&] { list = std::make_unique<StepCountingList>(editor.viewMan.get(), "Presets", 0); });
    const auto rounds = [&](std::int32_t n) {
        captureLog([&] {
            for (std::int32_t i = 0; i < n; ++i) editor.viewMan->tickTimerClients();
        });
    };
    rounds(3);
    EXPECT_EQ(list->steps, 1) << "parked after its first step";

    std::thread writer([&] { list->setPendingPreset("Hall", "qvp"); });
    writer.join();
    rounds(1);
    EXPECT_EQ(list->getCurrentPresetName(), "Hall");
    rounds(2);
    EXPECT_EQ(list->steps, 2) << "woken once, parked again";

    // Written beside the rounds: whichever round the hand-over meets, the last name arrives.
    std::atomic<bool> written{false};
    std::thread beside([&] {
        list->setPendingPreset("Room", "qvp");
        list->setPendingPreset("Plate", "qvp");
        written = true;
    });
    captureLog([&] {
        while (!written) editor.viewMan->tickTimerClients();
    });
    beside.join();
    rounds(1);
    EXPECT_EQ(list->getCurrentPresetName(), "Plate");
    EXPECT_FALSE(list->isPresetPending());

    editor.viewMan->removeTimerClient(list.get());
    const std::int32_t before = list->steps;
    list->setPendingPreset("Hall", "qvp");
    rounds(2);
    EXPECT_EQ(list->steps, before) << "removed: a wake brings it back no more";
    EXPECT_TRUE(list->isPresetPending());
}

// The current preset's row: with a known presetID only the row of that ID; "fxp" is stored
// with its dot.
TEST_F(PresetListTest, TheCurrentRowFollowsThePresetID)
{
    gs::test::ListEditor editor;
    auto database = makeDatabase();
    ModulePresetList& list = mainListOver(editor, database);
    const std::int64_t first = gs::test::insertRow(*database, "Hall", "/User/Pads");
    const std::int64_t second = gs::test::insertRow(*database, "Hall", "/Local/Factory");
    state(list, *database, 6);
    captureLog([&] { list.setSelectedFolder(list.findFolder("/Local/Factory"), false); });

    captureLog([&] { list.setCurrentPreset("Hall", ".qvp", first, true); });
    EXPECT_EQ(list.findCurrentPreset(), nullptr) << "the row of another ID is not the current one";
    captureLog([&] { list.setCurrentPreset("Hall", "qvp", second, true); });
    std::int32_t index = -2;
    ASSERT_NE(list.findCurrentPreset(&index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.getSelectedPaths(), (std::vector<std::string>{(local / "Factory" / "Hall.qvp").string()}));
    captureLog([&] { list.setCurrentPreset("Hall", "fxp", 0, false); });
    EXPECT_EQ(list.getCurrentPresetExtension(), ".fxp");
}

// Preferences: "YES" alone means on; a change calls the list once; another group's key of the
// same name changes nothing; without a store the default stays, with the store's log line.
TEST_F(PresetListTest, PreferencesFollowTheStore)
{
    const struct {
        const char* stored;
        bool on;
    } cases[] = {{"YES", true}, {"yes", false}, {"1", false}, {"NO", false}};
    for (const auto& c : cases) {
        gs::test::ListEditor editor;
        captureLog([&] { editor.viewMan->setPreference(kPresetBrowserGroup, "ShowJunk", c.stored, 0, 1, false); });
        EXPECT_EQ(editor.makeList().getShowJunk().value, c.on) << c.stored;
    }

    gs::test::ListEditor editor;
    captureLog([&] { editor.viewMan->setPreference(kPresetBrowserGroup, "ShowJunk", "NO", 0, 1, false); });
    ModulePresetList& list = editor.makeList();
    int heard = 0;
    list.getShowJunk().onChange = [&](bool) { ++heard; };
    captureLog([&] { editor.viewMan->setPreference("OtherGroup", "ShowJunk", "YES", 0, 1, false); });
    EXPECT_FALSE(list.getShowJunk().value) << "another group";
    captureLog([&] { editor.viewMan->setPreference(kPresetBrowserGroup, "ShowJunk", "YES", 0, 1, false); });
    captureLog([&] { editor.viewMan->setPreference(kPresetBrowserGroup, "ShowJunk", "YES", 0, 1, false); });
    EXPECT_TRUE(list.getShowJunk().value);
    EXPECT_EQ(heard, 1) << "only a real change is heard";

    const PreferenceRecord* records = presetBrowserPreferenceRecords();
    for (std::int32_t i = 0; i < kPresetBrowserPreferenceCount; ++i) EXPECT_EQ(records[i].flag, 1) << records[i].key;
}

// Selection: re-selecting keeps the selected rows still shown; adding a selected row only
// tells; "PFold" is found with its leading '/' added or by its last component; the display
// root takes only file folders and the root.
TEST_F(PresetListTest, SelectionAndTheDisplayRoot)
{
    gs::test::ListEditor editor;
    auto database = makeDatabase();
    ModulePresetList& list = mainListOver(editor, database);
    gs::test::insertRow(*database, "Alpha", "/User/Pads");
    gs::test::insertRow(*database, "Beta", "/User/Pads");
    state(list, *database, 6);
    PresetFolder* pads = list.findFolder("/User/Pads");
    ASSERT_NE(pads, nullptr);
    captureLog([&] { list.setSelectedFolder(pads, false); });
    ASSERT_EQ(list.getShownPresets().size(), 2u);
    EXPECT_EQ(list.getShownPresets()[0].getName(), "Alpha");
    editor.recorder->take();
    captureLog([&] {
        list.addToSelection(list.getShownPresets()[1]);
        list.addToSelection(list.getShownPresets()[1]);
    });
    EXPECT_EQ(list.getSelectedPaths().size(), 1u);
    EXPECT_EQ(editor.recorder->take(), (Heard{"126 0 list", "126 0 list"}));
    list.addToSelection(gs::test::makeRow("Gone", ".qvp", user / "Pads"));
    captureLog([&] { list.setSelectedFolder(pads, false); });
    EXPECT_EQ(list.getSelectedPaths(), (std::vector<std::string>{(user / "Pads" / "Beta.qvp").string()}));

    // "PFold" lookups while a file folder is selected and the root is the display root.
    const struct {
        const char* pfold;
        const char* selected;
    } lookups[] = {
        {"Local/Factory", "/Local/Factory"},
        {"/User/Pads", "/User/Pads"},
        {"/Elsewhere/Factory", "/Local/Factory"},
        {"/Nowhere/Unknown", "/User/Pads"},
    };
    for (const auto& l : lookups) {
        captureLog([&] { list.setSelectedFolder(pads, false); });
        editor.setText("PFold", l.pfold);
        captureLog([&] { list.setDisplayRootFolderFromAudioMan(); });
        EXPECT_EQ(list.getSelectedFolderPath(), l.selected) << l.pfold;
        EXPECT_TRUE(list.getSelectedPaths().empty()) << l.pfold;
    }

    editor.recorder->take();
    PresetFolder virtualFolder("Tags");
    captureLog([&] { list.setDisplayRootFolder(&virtualFolder, true); });
    EXPECT_EQ(list.getDisplayRootPath(), "/");
    EXPECT_TRUE(editor.recorder->take().empty()) << "a virtual folder is no display root";
    captureLog([&] { list.setDisplayRootFolder(list.findFolder("/User"), true); });
    EXPECT_EQ(list.getDisplayRootPath(), "/User");
    EXPECT_EQ(editor.text("DFold"), "/User");
    EXPECT_EQ(list.getCountUpdateState(), 1);
    const Heard heard = editor.recorder->take();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "72 0 Presets"), 1);
}

// When the database is ready again (after a scan) the folder the engine keeps is selected, not
// the one selected before it, its current preset's row is selected among the rows read now, and
// the folders the user opened stay open whatever the expansion level. What an earlier editor
// left open opens too.
TEST_F(PresetListTest, TheDatabaseReadyKeepsTheEnginesFolderAndWhatTheUserOpened)
{
    gs::test::ListEditor editor;
    auto database = makeDatabase();
    ModulePresetList& list = mainListOver(editor, database);
    fs::create_directories(user / "Pads" / "Soft");
    captureLog([&] { database->impl->recreateFolderCache(); });
    state(list, *database, 6);
    captureLog([&] { list.setSelectedFolder(list.findFolder("/User"), false); });
    ASSERT_NE(list.findFolder("/User/Pads"), nullptr);
    list.findFolder("/User/Pads")->setExpanded(true);
    list.expandAgain({"/Local/Factory", "/User/Pads/Soft"});
    EXPECT_TRUE(list.findFolder("/Local/Factory")->isExpanded());
    list.findFolder("/Local/Factory")->setExpanded(false);

    gs::test::insertRow(*database, "Alpha", "/User/Pads");
    gs::test::insertRow(*database, "Beta", "/User/Pads");
    captureLog([&] { list.setCurrentPreset("Beta", "qvp", 0, false); });
    EXPECT_EQ(list.getSelectedFolderPath(), "/User");
    editor.setText("PFold", "/User/Pads");  // as a state restored meanwhile holds it
    state(list, *database, 2);
    state(list, *database, 6);
    EXPECT_EQ(list.getSelectedFolderPath(), "/User/Pads");
    EXPECT_EQ(list.getSelectedPaths(), (std::vector<std::string>{(user / "Pads" / "Beta.qvp").string()}));
    EXPECT_TRUE(list.findFolder("/User/Pads")->isExpanded()) << "opened by the user, below the level";
    EXPECT_TRUE(list.findFolder("/User/Pads/Soft")->isExpanded()) << "left open by an earlier editor";
    EXPECT_TRUE(list.findFolder("/Local/Factory")->isExpanded()) << "left open by an earlier editor";
    // Once applied, what the earlier editor left open no longer reopens a folder closed since.
    list.findFolder("/User/Pads/Soft")->setExpanded(false);
    state(list, *database, 2);
    state(list, *database, 6);
    EXPECT_FALSE(list.findFolder("/User/Pads/Soft")->isExpanded());
}

// A missing file tells the user and marks the folder list outdated; a dangling link only
// answers false.
TEST_F(PresetListTest, CheckFileExistsTellsOfWhatIsGone)
{
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList();
    EXPECT_TRUE(list.checkFileExists(user));
    fs::create_symlink(folder / "nothing", folder / "dangling");
    EXPECT_FALSE(list.checkFileExists(folder / "dangling"));
    EXPECT_TRUE(editor.viewMan->takeBoxes().empty());
    EXPECT_FALSE(list.isFolderListOutdated());
    const fs::path gone = folder / "gone.qvp";
    EXPECT_FALSE(list.checkFileExists(gone));
    EXPECT_EQ(editor.viewMan->takeBoxes(), (std::vector<std::string>{"Files/Folder Changed Error | File at " +
                                                                     gone.string() +
                                                                     " could not be found. Will refresh now."}));
    EXPECT_TRUE(list.isFolderListOutdated());
}

// A rescan rebuilds "Local" and keeps expanded folders expanded, collapsed ones collapsed; a
// tree without "User" rebuilds "Local" only; without a database "Local" is read from disk.
TEST_F(PresetListTest, ARescanKeepsTheExpandedFolders)
{
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList("Filter", ModulePresetList::kModuleStateKind);
    list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local));
    fs::create_directories(local / "Factory" / "Inner");
    fs::create_directories(local / "Closed");
    captureLog([&] { list.rescanFolderTree(); });
    list.findFolder("/Local")->setExpanded(true);
    list.findFolder("/Local/Factory")->setExpanded(true);
    fs::create_directories(local / "New");
    captureLog([&] { list.rescanFolderTree(); });
    EXPECT_TRUE(list.findFolder("/Local")->isExpanded());
    EXPECT_TRUE(list.findFolder("/Local/Factory")->isExpanded());
    EXPECT_FALSE(list.findFolder("/Local/Closed")->isExpanded());
    EXPECT_NE(list.findFolder("/Local/New"), nullptr);
}

// A folder standing for one search of a test.
class SearchItemFolder : public PresetFolder {
public:
    SearchItemFolder(std::string name, std::shared_ptr<GS_Presets::SearchItem> item)
        : PresetFolder(std::move(name)), item(std::move(item))
    {
    }
    std::shared_ptr<GS_Presets::SearchItem> getSearchItem() const override { return item; }
    std::shared_ptr<GS_Presets::SearchItem> item;
};

// The parent of the search folders: makes them anew from `items` when the searches change.
class SearchParent : public PresetFolder {
public:
    using PresetFolder::PresetFolder;
    void handleSearchListChanged() override
    {
        clearChildren();
        for (const auto& [name, item] : items) addChild(std::make_unique<SearchItemFolder>(name, item));
    }
    std::vector<std::pair<std::string, std::shared_ptr<GS_Presets::SearchItem>>> items;
};

std::shared_ptr<GS_Presets::SearchItem> search(std::int64_t id, const char* text)
{
    auto item = std::make_shared<GS_Presets::SearchItem>();
    item->ID = id;
    item->searchString = text;
    return item;
}

// While the searches are made anew, a selected search stays selected: the same item by id and
// name, else another item of the same search, else "Local".
TEST_F(PresetListTest, ASelectedSearchFollowsTheRebuild)
{
    const auto first = search(1, "pad");
    const auto twin = search(2, "pad");
    const auto other = search(3, "bass");
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::shared_ptr<GS_Presets::SearchItem>>> after;
        const char* selected;
    } cases[] = {
        {"still there", {{"pad", first}, {"pad ", twin}}, "/Searches/pad"},
        {"only the same search left", {{"pad ", twin}, {"bass", other}}, "/Searches/pad "},
        {"nothing like it left", {{"bass", other}}, "/Local"},
    };
    for (const Case& c : cases) {
        gs::test::ListEditor editor;
        ModulePresetList& list = editor.makeList();
        list.getRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", local));
        auto* parent = static_cast<SearchParent*>(list.getRootFolder()->addChild(std::make_unique<SearchParent>("Searches")));
        parent->items = {{"pad", first}, {"pad ", twin}, {"bass", other}};
        parent->handleSearchListChanged();
        captureLog([&] { list.setSelectedFolder(list.findFolder("/Searches/pad"), false); });
        parent->items = c.after;
        editor.recorder->take();
        GS_Presets::Database reporter(":memory:");
        captureLog([&] { list.handleSearchListChanged(reporter); });
        EXPECT_EQ(list.getSelectedFolderPath(), c.selected) << c.label;
        const Heard heard = editor.recorder->take();
        EXPECT_EQ(std::count(heard.begin(), heard.end(), "114 0 main"), 1) << c.label;
    }
}

// --- the folder tree view's rows and the lazy recount --------------------------------------------

// "indent name" of each row.
Heard rowTexts(const std::vector<ModulePresetList::FolderRow>& rows)
{
    Heard texts;
    for (const auto& row : rows) texts.push_back(std::to_string(row.indent) + " " + row.folder->getName());
    return texts;
}

// The rows under the display root: its subtree indented from it, collapsed folders only when
// asked, "Junk" only while "ShowJunk" is on, and under a deeper root the other top-level folders
// that are not file folders.
TEST_F(PresetListTest, TheFolderTreeRowsFollowTheDisplayRoot)
{
    gs::test::ListEditor editor;
    ModulePresetList& list = editor.makeList();
    addDomainFolders(list, local, user);
    PresetFolder* localFolder = list.findFolder("/Local");
    PresetFolder* a = localFolder->addChild(std::make_unique<PresetDBFolder>("A", local / "A"));
    a->addChild(std::make_unique<PresetDBFolder>("A1", local / "A" / "A1"));
    localFolder->addChild(std::make_unique<PresetDBFolder>("Junk", local / "Junk"));
    PresetFolder* userFolder = list.findFolder("/User");
    userFolder->addChild(std::make_unique<PresetDBFolder>("U", user / "U"));
    PresetFolder* tags = list.getRootFolder()->addChild(std::make_unique<PresetFolder>("Tags"));
    tags->addChild(std::make_unique<PresetFolder>("T1"));
    list.getRootFolder()->addChild(std::make_unique<PresetFolder>("Junk"));

    struct Case {
        const char* displayRoot;
        bool includeCollapsed;
        bool showJunk;
        Heard rows;
    } cases[] = {
        {"/", false, false, {"1 Local", "2 A", "1 User", "1 Tags", "2 T1"}},
        {"/", true, false, {"1 Local", "2 A", "3 A1", "1 User", "2 U", "1 Tags", "2 T1"}},
        {"/", false, true, {"1 Local", "2 A", "2 Junk", "1 User", "1 Tags", "2 T1", "1 Junk"}},
        {"/Local/A", false, false, {"1 A1", "1 Tags", "2 T1"}},  // a collapsed root is opened
        {"/Tags", false, true, {"1 T1", "1 Junk"}},
        {"/Local", true, false, {"1 A", "2 A1", "1 Tags", "2 T1"}},
        {"", false, false, {}},
        {"/Nowhere", false, false, {}},
    };
    for (const Case& c : cases) {
        for (PresetFolder* folder : {localFolder, tags}) folder->setExpanded(true);
        for (PresetFolder* folder : {a, userFolder}) folder->setExpanded(false);
        list.setDisplayRootPath(c.displayRoot);
        list.getShowJunk().value = c.showJunk;
        EXPECT_EQ(rowTexts(list.collectVisibleFolders(c.includeCollapsed)), c.rows) << c.displayRoot;
    }
    a->setExpanded(false);
    list.setDisplayRootPath("/Local/A");
    list.collectVisibleFolders(false);
    EXPECT_TRUE(a->isExpanded()) << "a display root is shown open";
}

// The recount goes in slices of the injected clock (4 ms a reading, so three recounts a slice):
// only stale folders whose rows were shown are counted. One never shown does not keep the
// recount going, so that an idle tick walks no rows: it is counted once the view draws its row
// and asks for a recount, as the folder tree view does when it draws a stale row.
TEST_F(PresetListTest, FolderCountsAreRecountedInSlices)
{
    gs::test::ListEditor editor;
    auto database = makeDatabase();
    ModulePresetList& list = mainListOver(editor, database);
    PresetFolder* localFolder = list.findFolder("/Local");
    for (const char* name : {"L1", "L2", "L3", "L4", "L5"})
        localFolder->addChild(std::make_unique<PresetDBFolder>(name, local / name));
    auto clock = std::chrono::steady_clock::time_point{};
    list.setCountClockForTesting([&clock] { return clock += std::chrono::milliseconds(4); });
    list.setDisplayRootPath("/");
    PresetFolder::visitAll(list.getRootFolder(), [](PresetFolder& folder) { folder.setShown(folder.getName() != "L5"); });
    list.setCountUpdateState(1);
    const auto stale = [&] {
        Heard names;
        for (const auto& row : list.collectVisibleFolders(true))
            if (row.folder->isCountStale()) names.push_back(row.folder->getName());
        return names;
    };

    struct Step {
        const char* show;  // a folder whose row the view draws before the step
        bool recounted;
        std::int32_t state;
        Heard staleAfter;
    } steps[] = {
        {"", true, 2, {"L3", "L4", "L5", "User"}},
        {"", true, 0, {"L5"}},  // L5 waits to be shown, and the recount with it
        {"", false, 0, {"L5"}},
        {"L5", true, 0, {}},
        {"", false, 0, {}},
    };
    for (const Step& s : steps) {
        if (*s.show != '\0') {
            list.findFolder(std::string("/Local/") + s.show)->setShown(true);
            list.setCountUpdateState(1);
        }
        EXPECT_EQ(list.updateFolderCounts(true), s.recounted) << s.show;
        EXPECT_EQ(list.getCountUpdateState(), s.state);
        EXPECT_EQ(stale(), s.staleAfter);
    }
}

// The recount waits for a ready database and an enabled view; folders leaving the tree while it
// runs make it collect its rows again instead of counting a deleted folder.
TEST_F(PresetListTest, TheRecountWaitsAndFollowsTheTree)
{
    gs::test::ListEditor editor;
    auto database = makeDatabase();
    ModulePresetList& list = mainListOver(editor, database);
    ModulePresetList& withoutDatabase = editor.makeList("Other", 2);
    PresetFolder* localFolder = list.findFolder("/Local");
    for (const char* name : {"L1", "L2", "L3", "L4", "L5"})
        localFolder->addChild(std::make_unique<PresetDBFolder>(name, local / name));
    auto clock = std::chrono::steady_clock::time_point{};
    list.setCountClockForTesting([&clock] { return clock += std::chrono::milliseconds(4); });
    PresetFolder::visitAll(list.getRootFolder(), [](PresetFolder& folder) { folder.setShown(true); });
    list.setCountUpdateState(1);

    // Each refusal leaves the request as it was.
    EXPECT_FALSE(list.updateFolderCounts(false)) << "not enabled";
    database->impl->state = GS_Presets::Parsing;
    EXPECT_FALSE(list.updateFolderCounts(true)) << "the database is scanning";
    database->impl->state = GS_Presets::Ready;
    EXPECT_FALSE(withoutDatabase.updateFolderCounts(true)) << "no database";
    EXPECT_EQ(list.getCountUpdateState(), 1);

    ASSERT_TRUE(list.updateFolderCounts(true));
    ASSERT_EQ(list.getCountUpdateState(), 2);
    localFolder->removeChild(list.findFolder("/Local/L4"));
    EXPECT_EQ(list.getCountUpdateState(), 1) << "the rows of the old tree are dropped";
    while (list.updateFolderCounts(true)) {
    }
    EXPECT_EQ(list.getCountUpdateState(), 0);
    PresetFolder::visitAll(list.getRootFolder(), [](PresetFolder& folder) {
        EXPECT_TRUE(folder.isRoot() || !folder.isCountStale()) << folder.getName();
    });
}

}  // namespace
