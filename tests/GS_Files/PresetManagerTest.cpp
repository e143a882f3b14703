// The process-wide preset manager: the main list's database and domain folders (reuse by file,
// also through a linked folder; the older ".db" name; the in-memory fallback with its alert; no
// database folder; no domain folder), module and tuning lists over their folders with the first
// selection and the shared observer, the migration of an older user module folder, SQLite's log
// and the end of the process with lists still open. The manager lives once per process, so
// each scenario runs in a child with a sandbox of its own.
#include "tests/GS_Files/PresetListFixture.h"

#include "presets/GS_PresetFolderNames.h"
#include "GS_Files/GS_PresetManager.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/fsevents/OwnWrites.h"
#include "tests/GS_View/AlertResponder.h"
#include "tests/support/AsNobody.h"
#include "tests/support/GS_PresetGenerator.h"
#include "tests/support/PresetScanWait.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using gs::test::captureLog;

GS_PresetManagerImpl& manager() { return static_cast<GS_PresetManagerImpl&>(GS_PresetManager::instance()); }

// Counts the failed checks of a child scenario and names each on standard output.
struct Checks {
    int failures = 0;
    void operator()(bool ok, const std::string& what)
    {
        if (ok) return;
        std::printf("failed: %s\n", what.c_str());
        ++failures;
    }
};

// The product's folder names, as the editor's view manager has them.
struct ProductNames {
    explicit ProductNames(const GS_ProcessDescription& description)
        : maker(GS_STD::fieldText(description.manufacturer)), product(GS_STD::fieldText(description.main)),
          module(GS_STD::fieldText(description.sub))
    {
    }
    fs::path folder(SDirectoryType type, int domain) const
    {
        const SFolderNames names{maker, product, module};
        const auto found = SFindPluginDirectory(type, domain, &names, SDirectoryMode::AllowMissing);
        return found ? fs::path(found->string()) : fs::path();
    }
    fs::path moduleFolder(int domain, const std::string& folderName) const
    {
        const auto found = SFindModuleDirectory(domain, maker, product, module, folderName, SDirectoryMode::AllowMissing);
        return found ? fs::path(found->string()) : fs::path();
    }
    fs::path databaseFile(const char* extension = ".presetsdb") const
    {
        return folder(SDirectoryType::PresetDatabase, 0) / (module + "_Presets" + extension);
    }
    std::string maker, product, module;
};

// An editor whose scripts folder holds the product's tag definition and NKS mapping.
struct ManagedEditor : gs::test::ListEditor {
    ManagedEditor()
    {
        scripts = gs::test::makeTempDir("Scripts");
        const ProductNames names(viewMan->getProcessDescription());
        gs::test::writeFile(scripts / (names.module + "_Presets.tags"), gs::test::generatedTagDefinition);
        gs::test::writeFile(scripts / (names.module + ".nksmap"), "FX\nNKSVersion=1.5\nType,'Reverb','Hall'\n");
        viewMan->setPath(3, scripts);
    }
    ~ManagedEditor()
    {
        captureLog([&] { owned.clear(); });
    }
    ModulePresetList& open(const char* module = "Presets", const char* shortName = "main", std::int32_t kind = 0,
                           std::uint64_t length = 64, std::string* log = nullptr)
    {
        ModulePresetList* list = nullptr;
        const std::string said = captureLog(
            [&] { list = GS_PresetManager::instance().createModulePresetList(viewMan.get(), module, shortName, kind, length); });
        if (log != nullptr) *log = said;
        owned.emplace_back(list);
        return *list;
    }
    // Waits for the list's database's scans and ticks the editor's timer clients until the list
    // has heard it ready.
    bool settle(ModulePresetList& list)
    {
        if (list.getDatabase() == nullptr) return false;
        return gs::test::settleScans(
            *list.getDatabase()->impl, [&] { captureLog([&] { viewMan->tickTimerClients(); }); },
            [&] { return list.getDatabaseState() == GS_Presets::Ready; });
    }
    ProductNames names() const { return ProductNames(viewMan->getProcessDescription()); }

    fs::path scripts;
    std::vector<std::unique_ptr<ModulePresetList>> owned;
};

std::vector<std::string> childNames(const PresetFolder& folder)
{
    std::vector<std::string> names;
    for (const PresetFolder* child : folder.getChildren()) names.push_back(child->getName());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

// --- the main list ---------------------------------------------------------------------------------

GS_CHILD_SCENARIO(manager_main_list_database)
{
    Checks check;
    ManagedEditor first;
    const ProductNames names = first.names();
    const fs::path local = names.folder(SDirectoryType::ProductPresets, 1);
    const fs::path user = names.folder(SDirectoryType::ProductPresets, 0);
    gs::test::touch(local / "Factory" / "Warm Pad.qvp", "// Quorivane preset\n");

    ModulePresetList& list = first.open();
    check(list.maxNameLength == 64, "maximum name length");
    check(list.getPresetFolderName() == "Presets", "folder name " + list.getPresetFolderName());
    check(fs::is_regular_file(names.databaseFile()), "database file " + names.databaseFile().string());
    check(fs::exists(names.databaseFile(".tagsdb")), "tags database beside the database");
    check(!fs::exists(first.scripts / (names.module + "_Presets.tagsdb")), "nothing written into the scripts folder");
    check(fs::is_directory(user), "user folder made");
    // The domain folders, then the browser folders the database fills.
    check(joined(childNames(*list.getRootFolder())) ==
              "Local,User,Search History,Saved Searches,Bank,Favourites,Junk,Tags,Author",
          "root folders " + joined(childNames(*list.getRootFolder())));
    for (const char* domain : {"/Local", "/User"})
        check(list.findFolder(domain) != nullptr && !list.findFolder(domain)->isDraggable(0),
              std::string(domain) + " is not draggable");
    check(manager().getDatabases().size() == 1, "one database");
    check(list.getDatabase() == manager().getDatabases().front(), "the list holds it");
    const auto& roots = list.getDatabase()->impl->rootFolders;
    check(roots.size() == 2 && roots[0].first == "/Local" && roots[1].first == "/User", "root folders registered");
    check(first.settle(list), "database ready");
    // "Local" holds no presets of its own: once the database has read them, its factory folder opens.
    check(list.getSelectedFolderPath() == "/Local/Factory", "Local's factory selected: " + list.getSelectedFolderPath());
    check(first.viewMan->databaseReadyReported(), "the editor heard the database is ready");

    // A second editor reuses the database, through a linked data folder too, with a tree of its own.
    const fs::path linked = gs::test::makeTempDir("linked") / "data";
    fs::create_directory_symlink(std::getenv("XDG_DATA_HOME"), linked);
    setenv("XDG_DATA_HOME", linked.c_str(), 1);
    ManagedEditor second;
    ModulePresetList& again = second.open();
    check(manager().getDatabases().size() == 1, "still one database: " + std::to_string(manager().getDatabases().size()));
    check(again.getDatabase() == list.getDatabase(), "the same database");
    check(again.getRootFolder() != list.getRootFolder(), "a tree of its own");
    check(second.settle(again), "second list ready");
    check(again.getSelectedFolderPath() == "/Local/Factory", "opened on the factory folder: " + again.getSelectedFolderPath());
    const auto rowsOf = [](ModulePresetList& of) {
        std::vector<std::string> rows;
        if (PresetFolder* factory = of.findFolder("/Local/Factory"))
            for (const PresetListItem& row : factory->getPresets()) rows.push_back(row.getFullPath());
        return rows;
    };
    check(rowsOf(again).size() == 1 && rowsOf(again) == rowsOf(list), "the same rows");
    check(list.getDatabase()->impl->delegates.size() == 2, "both lists registered");

    // No editor left: the database stops watching (no timer of it stays in the loop); the next
    // editor makes it watch again and rescan what changed meanwhile.
    const std::shared_ptr<GS_Presets::Database> database = list.getDatabase();
    check(database->impl->observer != nullptr, "watching while shown");
    captureLog([&] {
        first.owned.clear();
        second.owned.clear();
    });
    check(database->impl->observer == nullptr && database->impl->delegates.empty(), "not watching without lists");
    gs::test::touch(local / "Factory" / "Added While Closed.qvp", "// Quorivane preset\n");
    ModulePresetList& third = second.open();
    check(third.getDatabase() == database && database->impl->observer != nullptr, "watching again");
    check(second.settle(third), "third list ready");
    check(rowsOf(third).size() == 2, "the file added meanwhile is listed: " + std::to_string(rowsOf(third).size()));

    // The manager closes: every list hears it and the registries are emptied.
    ModulePresetList& fourth = first.open();
    captureLog([&] { manager().closeAll(); });
    check(third.getDatabase() == nullptr && fourth.getDatabase() == nullptr, "lists left the database");
    check(manager().getDatabases().empty(), "registry emptied");
    return check.failures;
}

TEST(PresetManager, MainListOpensOneDatabaseForEveryEditor)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_main_list_database");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// Opening the editor removes from both preset roots what an install or unpack killed half-way
// left there, but nothing of a job that still runs.
GS_CHILD_SCENARIO(manager_stale_temporaries_removed)
{
    Checks check;
    ManagedEditor editor;
    const ProductNames names = editor.names();
    std::vector<fs::path> roots;
    for (const int domain : {0, 1}) {
        roots.push_back(names.folder(SDirectoryType::ProductPresets, domain));
        fs::create_directories(roots.back());
    }
    // A job that stages in both roots and ends without tidying up, as a kill ends it.
    int told[2] = {-1, -1};
    if (::pipe(told) != 0) return 1;
    const pid_t ended = ::fork();
    if (ended == 0) {
        std::list<gs::plat::fsevents::TemporaryClaim> claims;
        for (const fs::path& root : roots) {
            const auto& claim = claims.emplace_back(root.string(), "install");
            gs::test::touch(fs::path(claim.path()) / "Bank" / "Half.qvp", "// Quorivane preset\n");
            const std::string line = claim.path() + "\n";
            if (::write(told[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(told[1]);
    ::waitpid(ended, nullptr, 0);
    std::vector<fs::path> stale;
    {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::read(told[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
        ::close(told[0]);
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) stale.emplace_back(line);
    }
    check(stale.size() == roots.size(), "the ended job staged in both roots");
    std::list<gs::plat::fsevents::TemporaryClaim> running;
    for (const fs::path& root : roots) fs::create_directories(running.emplace_back(root.string(), "install").path());
    std::string log;
    editor.open("Presets", "main", 0, 64, &log);
    for (const fs::path& path : stale) {
        check(!fs::exists(path), "removed " + path.string());
        check(log.find("removed '" + path.string() + "', left by a job that ended before it was done") != std::string::npos,
              "the line for " + path.string());
    }
    for (const auto& claim : running) check(fs::is_directory(claim.path()), "kept " + claim.path());
    return check.failures;
}

TEST(PresetManager, OpeningRemovesWhatEndedJobsLeftInThePresetRoots)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_stale_temporaries_removed");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

GS_CHILD_SCENARIO(manager_older_database_renamed)
{
    Checks check;
    ManagedEditor editor;
    const ProductNames names = editor.names();
    fs::create_directories(names.databaseFile().parent_path());
    {
        GS_Sqlite::Database older(names.databaseFile(".db").c_str());
        older.execute("CREATE TABLE marker (x INTEGER); INSERT INTO marker VALUES (7);");
    }
    ModulePresetList& list = editor.open();
    check(!fs::exists(names.databaseFile(".db")), "older name gone");
    check(fs::exists(names.databaseFile()), "current name present");
    check(list.getDatabase() != nullptr && list.getDatabase()->impl->connection.queryInt("SELECT x FROM marker;") == 7,
          "the older file's contents are kept");
    return check.failures;
}

TEST(PresetManager, OlderDatabaseNameIsRenamedOnce)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_older_database_renamed");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// GS_UNOPENABLE says what lies where the database file must be: a "folder", "garbage" bytes, or
// nothing but a database folder where no file can be made ("unwritable": linked to a folder of
// the kernel's). The first two are kept aside and a new file made; only the last falls back to a
// database in memory, with an alert, whose tags database stays in memory too. Either way the
// editor lists the presets, and nothing is written beside the skin.
GS_CHILD_SCENARIO(manager_unopenable_database)
{
    Checks check;
    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
    ManagedEditor editor;
    const ProductNames names = editor.names();
    gs::test::touch(names.folder(SDirectoryType::ProductPresets, 1) / "Factory" / "Warm Pad.qvp", "// Quorivane preset\n");
    const std::string spoil = std::getenv("GS_UNOPENABLE") != nullptr ? std::getenv("GS_UNOPENABLE") : "";
    const bool unwritable = spoil == "unwritable";
    std::string garbageBytes;
    for (int i = 0; i < 4096; ++i) garbageBytes += static_cast<char>((i * 131 + 7) % 251);
    if (spoil == "garbage") {
        gs::test::touch(names.databaseFile(), garbageBytes);
    } else if (spoil == "folder") {
        fs::create_directories(names.databaseFile() / "inside");
    } else {
        const fs::path folder = names.folder(SDirectoryType::PresetDatabase, 0);
        fs::create_directories(folder.parent_path());
        fs::create_directory_symlink("/proc/self", folder);
    }
    const auto skinFiles = [&] {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(editor.scripts)) files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> skin = skinFiles();
    std::string log;
    ModulePresetList& list = editor.open("Presets", "main", 0, 64, &log);
    const std::string fallback = "ERROR: Preset Database not accessable at " + names.databaseFile().string();
    check((log.find(fallback) != std::string::npos) == unwritable, "the fallback logged only for no file: " + log);
    check(alerts.seen.size() == (unwritable ? 1u : 0u), "an alert only for the fallback");
    if (unwritable) {
        check(alerts.seen.size() == 1 && alerts.seen[0].message == "Preset Database not accessable" &&
                  alerts.seen[0].informative.find("Please fix permission, then restart. path: ") == 0,
              "alert shown");
        check(list.getDatabase() != nullptr && list.getDatabase()->impl->connection.fileName().empty(), "in memory");
        check(list.getDatabase() != nullptr && list.getDatabase()->impl->connection.fileName("tagsDB").empty(),
              "its tags database in memory");
    } else {
        const fs::path aside = names.databaseFile(".presetsdb.damaged");
        check(log.find("ERROR: the database " + names.databaseFile().string() + " is damaged (") != std::string::npos,
              "the damage logged: " + log);
        check(spoil == "garbage" ? gs::test::readFile(aside) == garbageBytes : fs::is_directory(aside / "inside"),
              "the user's entry is kept aside");
        check(list.getDatabase() != nullptr && list.getDatabase()->impl->connection.fileName() == names.databaseFile().string(),
              "a new file");
    }
    check(skinFiles() == skin, "nothing written beside the skin");
    check(editor.settle(list), "the database becomes ready");
    check(list.getDatabase() != nullptr && list.getDatabase()->impl->connection.queryInt("SELECT COUNT(*) FROM presets;") == 1,
          "the presets are listed");

    if (unwritable) {
        ModulePresetList& again = editor.open();
        check(alerts.seen.size() == 2, "every new main list tries the file again");
        check(manager().getDatabases().size() == 2, "each attempt registers its memory database");
        check(again.getDatabase() != list.getDatabase(), "memory databases are not shared");
    }
    return check.failures;
}

// The fallbacks of two editors (or two processes) never wait on one lock: each in-memory
// database locks a file of its own, outside the current folder.
TEST(PresetManager, InMemoryDatabasesEachHoldTheirOwnLock)
{
    GS_Presets::Database first(":memory:");
    GS_Presets::Database second(":memory:");
    EXPECT_TRUE(first.impl->lock.lock());
    EXPECT_TRUE(second.impl->lock.lock());
    EXPECT_NE(first.impl->lock.getPath(), second.impl->lock.getPath());
    EXPECT_FALSE(fs::exists(fs::current_path() / ":memory:.lock"));
}

TEST(PresetManager, UnopenableDatabaseFallsBackToMemoryWithAnAlert)
{
    for (const char* spoil : {"folder", "garbage", "unwritable"}) {
        const gs::test::ChildResult child = gs::test::runChild("manager_unopenable_database", {{"GS_UNOPENABLE", spoil}});
        EXPECT_EQ(child.exitCode, 0) << spoil << "\n" << child.out << child.err;
    }
}

// A database file the user cannot write, in the ways a user meets one: made read-only, left
// owned by root by a host once run under sudo (with the folder too, when that run made it), or
// mended after a read-only open left its log and index read-only beside it; and a tags database
// made read-only. GS_UNWRITABLE names the case. The presets are listed either way, with their
// favourite mark (in memory too, from the file's copy of the marks), and a file made anew keeps
// the saved search and the history of the one set aside; once the user mends what was wrong the
// next open uses the file again without a word, the favourite mark kept.
GS_CHILD_SCENARIO(manager_unwritable_database)
{
    Checks check;
    gs::test::AsNobody nobody;
    gs::test::AlertResponderGuard alerts(gs::test::pressButtonTitled("OK"));
    ManagedEditor editor;
    const ProductNames names = editor.names();
    gs::test::touch(names.folder(SDirectoryType::ProductPresets, 1) / "Factory" / "Warm Pad.qvp", "// Quorivane preset\n");
    const std::string spoil = std::getenv("GS_UNWRITABLE");
    const bool inMemory = spoil == "root's file in root's folder";
    const bool foreign = inMemory || spoil == "root's file";
    const bool tags = spoil == "read-only tags database";
    const bool staleIndex = spoil == "stale read-only -shm";
    if (foreign && !nobody.root) {
        std::printf("skipped: only root can give a file to another user\n");
        return 0;
    }
    const fs::path database = names.databaseFile();
    const fs::path spoilt = tags ? names.databaseFile(".tagsdb") : database;
    const fs::path folder = database.parent_path();
    const auto presetID = [](ModulePresetList& list) {
        return list.getDatabase()->impl->connection.queryInt("SELECT presetID FROM presets WHERE name = 'Warm Pad';");
    };
    const auto close = [&] {
        captureLog([&] {
            editor.owned.clear();
            manager().closeAll();
        });
    };
    const auto giveTo = [&](uid_t owner) {
        nobody.asRoot([&] {
            check(::chown(spoilt.c_str(), owner, owner) == 0, "the file given away");
            if (inMemory) check(::chown(folder.c_str(), owner, owner) == 0, "the folder given away");
        });
    };
    {
        ModulePresetList& list = editor.open();
        check(editor.settle(list), "the first open becomes ready");
        list.getDatabase()->impl->setFavourite(presetID(list), 2);
        captureLog([&] {
            list.getDatabase()->impl->savedSearches->addItem("pads", {}, {}, std::nullopt, "Mine");
            list.getDatabase()->impl->searchHistory->addItem("warm", {}, {});
            editor.viewMan->tickTimerClients();
        });
        close();
    }

    if (foreign) giveTo(0);
    else fs::permissions(spoilt, fs::perms(0444));
    if (staleIndex) {
        // What a read-only open leaves, before the user makes the file writable again.
        GS_Sqlite::Database(database.c_str()).queryInt("SELECT COUNT(*) FROM presets;");
        check(fs::status(database.string() + "-shm").permissions() == fs::perms(0444), "a read-only index is left");
        fs::permissions(database, fs::perms(0644));
    }

    std::string log;
    ModulePresetList& list = editor.open("Presets", "main", 0, 64, &log);
    const std::string pathText = database.string();
    const bool fallback = log.find("ERROR: Preset Database not accessable at " + pathText + ", ") != std::string::npos &&
                          log.find("Please fix permission, then restart. path: " + pathText + ", error: ") !=
                              std::string::npos;
    check(fallback == inMemory, "the two lines of the fallback only when no file can be used: " + log);
    check(alerts.seen.size() == (inMemory ? 1u : 0u), "an alert only with them");
    check(list.getDatabase() != nullptr &&
              list.getDatabase()->impl->connection.fileName() == (inMemory ? std::string() : pathText),
          inMemory ? "in memory" : "a file");
    if (inMemory) {
        check(!fs::exists(pathText + "-shm") && !fs::exists(pathText + "-wal"), "nothing opened beside the file");
    } else if (staleIndex) {
        check(log.find("ERROR") == std::string::npos, "a mended file is used without a word: " + log);
    } else {
        const std::string aside = spoilt.string() + ".readonly";
        check(log.find("ERROR: the database " + spoilt.string() + " cannot be written (") != std::string::npos &&
                  log.find("; it is kept as " + aside + " and made anew.") != std::string::npos,
              "set aside and made anew: " + log);
        check(fs::is_regular_file(aside) && fs::is_regular_file(spoilt), "kept aside, and a new one");
    }
    check(editor.settle(list), "the database becomes ready");
    check(list.getDatabase() != nullptr && list.getDatabase()->impl->connection.queryInt("SELECT COUNT(*) FROM presets;") == 1,
          "the presets are listed");
    check(list.getDatabase() != nullptr &&
              list.getDatabase()->impl->getFavourite(presetID(list)) == std::optional<std::int32_t>(2),
          "the mark shown: " + log);
    if (!inMemory) {
        const auto& saved = list.getDatabase()->impl->savedSearches->getItems();
        const auto& history = list.getDatabase()->impl->searchHistory->getItems();
        check(std::count_if(saved.begin(), saved.end(), [](const auto& item) { return item->name == "Mine"; }) == 1 &&
                  history.size() == 1 && history.front()->userInput == "warm",
              "the saved search and the history kept: " + log);
    }
    close();

    // The user mends what is left: owner, permissions.
    if (foreign) giveTo(gs::test::AsNobody::nobody);
    fs::permissions(spoilt, fs::perms(0644));
    ModulePresetList& again = editor.open("Presets", "main", 0, 64, &log);
    check(log.find("ERROR") == std::string::npos, "the next open is clean: " + log);
    check(again.getDatabase() != nullptr && again.getDatabase()->impl->connection.fileName() == pathText &&
              !again.getDatabase()->impl->connection.readOnly(),
          "a file again");
    check(editor.settle(again) && again.getDatabase()->impl->connection.queryInt("SELECT COUNT(*) FROM presets;") == 1,
          "the presets are listed again");
    check(again.getDatabase() != nullptr &&
              again.getDatabase()->impl->getFavourite(presetID(again)) == std::optional<std::int32_t>(2),
          "the mark kept");
    return check.failures;
}

TEST(PresetManager, UnwritableDatabaseIsMadeAnewOrReadFromMemoryUntilMended)
{
    for (const char* spoil : {"read-only file", "root's file", "root's file in root's folder", "stale read-only -shm",
                              "read-only tags database"}) {
        const gs::test::ChildResult child = gs::test::runChild("manager_unwritable_database", {{"GS_UNWRITABLE", spoil}});
        EXPECT_EQ(child.exitCode, 0) << spoil << "\n" << child.out << child.err;
    }
}

// The file opens but its opening fails (here the predefined searches of the tags database it
// builds are no JSON):
// the list shows its domain folders without a database, nothing stays registered as opening,
// and the next editor opens the file again.
GS_CHILD_SCENARIO(manager_database_open_fails)
{
    Checks check;
    ManagedEditor editor;
    const ProductNames names = editor.names();
    gs::test::touch(names.folder(SDirectoryType::ProductPresets, 1) / "Factory" / "Warm Pad.qvp", "// Quorivane preset\n");
    const fs::path tagsDatabase = names.databaseFile(".tagsdb");
    const fs::path searches = editor.scripts / (names.module + "_PredefinedSearches.json");
    gs::test::writeFile(searches, "{ no JSON");
    std::string log;
    ModulePresetList& list = editor.open("Presets", "main", 0, 64, &log);
    const std::string line = "ERROR: the preset database " + names.databaseFile().string() + " could not be opened - ";
    const std::size_t at = log.find(line);
    check(at != std::string::npos && log.find(line, at + 1) == std::string::npos, "logged once: " + log);
    check(log.find("could not be built") == std::string::npos, "the failure is handled where it happens: " + log);
    check(list.getDatabase() == nullptr && list.getDatabaseState() == GS_Presets::Closed, "the list has no database");
    check(manager().getDatabases().empty(), "nothing stays registered");
    check(joined(childNames(*list.getRootFolder())) == "Local,User", "domain folders " + joined(childNames(*list.getRootFolder())));
    check(list.getSelectedFolderPath() == "/Local", "Local selected: " + list.getSelectedFolderPath());
    captureLog([&] { editor.viewMan->tickTimerClients(); });

    fs::remove(searches);
    ManagedEditor next;
    ModulePresetList& again = next.open("Presets", "main", 0, 64, &log);
    check(log.find(line) == std::string::npos, "opened the second time: " + log);
    check(manager().getDatabases().size() == 1 && again.getDatabase() == manager().getDatabases().front(),
          "registered once it opened");
    check(next.settle(again), "the database becomes ready");
    check(fs::is_regular_file(tagsDatabase), "the tags database is built");
    check(list.getDatabase() == nullptr, "the first list stays without");
    return check.failures;
}

TEST(PresetManager, DatabaseWhoseOpeningFailsIsLeftClosedAndTriedAgain)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_database_open_fails");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// Missing pieces leave the list with fewer folders, never a failed editor.
GS_CHILD_SCENARIO(manager_missing_folders)
{
    Checks check;
    {
        ManagedEditor editor;
        const ProductNames names = editor.names();
        // A file where the database folder must be.
        const fs::path databaseFolder = names.folder(SDirectoryType::PresetDatabase, 0);
        gs::test::touch(databaseFolder);
        std::string log;
        ModulePresetList& list = editor.open("Presets", "main", 0, 64, &log);
        check(log.find("Failed to initialize the database") != std::string::npos, "no database folder logged");
        check(list.getDatabase() == nullptr && list.getRootFolder()->childCount() == 0, "empty root, no database");
        check(manager().getDatabases().empty(), "nothing registered");
        fs::remove(databaseFolder);
    }
    {
        ManagedEditor editor;
        const ProductNames names = editor.names();
        // No machine folder, and a file where the user's must be.
        const fs::path user = names.folder(SDirectoryType::ProductPresets, 0);
        fs::remove_all(user);
        gs::test::touch(user);
        std::string log;
        ModulePresetList& list = editor.open("Presets", "main", 0, 64, &log);
        check(log.find("createDomainFolder failed") != std::string::npos, "domain folders missing logged");
        check(manager().getDatabases().size() == 1, "the database is registered");
        check(list.getDatabase() == nullptr, "but not given to the list");
    }
    {
        ManagedEditor editor;
        editor.viewMan->clearPath(3);
        ModulePresetList& list = editor.open();
        check(list.getRootFolder()->childCount() == 0 && list.getDatabase() == nullptr, "no scripts folder: no tree");
        check(list.maxNameLength == 64, "the length is kept");
    }
    return check.failures;
}

TEST(PresetManager, MissingFoldersLeaveTheListWithFewerFolders)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_missing_folders");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// The product's own tag definition and NKS mapping, as the Scripts folder stages them, build a
// tags database without a complaint.
TEST(PresetManager, ProductTagFilesBuildATagsDatabase)
{
    const fs::path scripts = fs::path(GS_SOURCE_DIR) / "resources" / "Scripts";
    const fs::path target = gs::test::makeTempDir("tags") / "Quorivane_Presets.tagsdb";
    const std::string log = captureLog([&] {
        GS_Presets::Database::Impl::buildTagsDatabase(target.string(), (scripts / "Quorivane_Presets.tags").string(),
                                                      (scripts / "Quorivane.nksmap").string());
    });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    GS_Sqlite::Database tags(target.c_str());
    EXPECT_GT(tags.queryInt("SELECT count(*) FROM tags;"), 20);
    EXPECT_GT(tags.queryInt("SELECT count(*) FROM NKSTypes;"), 0);
    EXPECT_GT(tags.queryInt("SELECT count(*) FROM NKSFeatureApplicationModes;"), 0);
}

// --- module and tuning lists -----------------------------------------------------------------

GS_CHILD_SCENARIO(manager_module_lists)
{
    Checks check;
    ManagedEditor editor;
    const ProductNames names = editor.names();
    // The first selection of a module list: a "Factory" sub-folder with presets, else the first
    // sub-folder with presets, else "Local" itself.
    const struct {
        const char* module;
        const char* shortName;
        std::vector<const char*> files;  // below the module's folder
        const char* selected;
    } cases[] = {
        {"Osc 2/Filter", "Osc2", {"Basics/a.qvp", "Factory Sounds/b.qvp"}, "/Local/Factory Sounds"},
        {"Lfo", "Lfo", {"Basics/a.qvp", "Empty/readme", "Factory Empty/x.txt"}, "/Local/Basics"},
        {"Arp", "Arp", {"own.qvp", "Factory/b.qvp"}, "/Local"},
        {"Delay", "Delay", {"Nothing/readme"}, "/Local"},
        {"Chorus", "Chorus", {"Alpha/a.qvp", "factory z/b.qvp"}, "/Local/Alpha"},  // the rule minds case
    };
    for (const auto& c : cases) {
        const std::string folderName = presetFolderNameForModule(c.module);
        const fs::path folder = names.moduleFolder(1, folderName);
        for (const char* file : c.files) gs::test::touch(folder / file);
        ModulePresetList& list = editor.open(c.module, c.shortName, ModulePresetList::kModuleStateKind, 16);
        check(joined(childNames(*list.getRootFolder())) == "Local", std::string(c.module) + " tree");
        check(list.getSelectedFolderPath() == c.selected, std::string(c.module) + " selects " + list.getSelectedFolderPath());
        check(manager().getObservers().count(folderName) == 1 && manager().getObservers().at(folderName) != nullptr,
              std::string(c.module) + " observer");
    }
    // A second list of a folder name shares its observer; the first short name stays.
    const auto observers = manager().getObservers().size();
    const auto shared = manager().getObservers().at("Osc");
    editor.open("Osc 1", "OscA", ModulePresetList::kModuleStateKind, 16);
    check(manager().getObservers().size() == observers && manager().getObservers().at("Osc") == shared, "observer shared");
    check(presetFolderShortNames().at("Osc") == "Osc", "first short name kept: " + presetFolderShortNames().at("Osc"));
    check(manager().getDatabases().empty(), "module lists open no database");

    // A module without a machine folder gets an empty tree.
    ModulePresetList& bare = editor.open("Reverb", "Rev", ModulePresetList::kModuleStateKind, 16);
    check(bare.getRootFolder()->childCount() == 0, "no folder, no Local");

    // The tuning list looks at the maker's tune files.
    const fs::path tunes = names.folder(SDirectoryType::Tunefiles, 1);
    gs::test::touch(tunes / "Werckmeister.tun");
    ModulePresetList& tuning = editor.open("Tuning", "Tuning", ModulePresetList::kTuningKind, 0);
    auto* local = dynamic_cast<PresetFileFolder*>(tuning.findFolder("/Local"));
    check(local != nullptr && local->getDirectory() == tunes, "tuning Local over the tune files");
    check(local != nullptr && local->hasPresets(), "the tune file is a preset");
    return check.failures;
}

TEST(PresetManager, ModuleListsWatchTheirFolderAndSelectFirst)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_module_lists");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// An older user folder of a module's presets: moved into "Local/User" when it holds anything
// worth keeping (and no "User" is there), otherwise to the Trash; never when both domains are
// one folder.
GS_CHILD_SCENARIO(manager_user_folder_migration)
{
    Checks check;
    ManagedEditor editor;
    const ProductNames names = editor.names();
    const struct {
        const char* module;
        std::vector<const char*> oldFiles;  // in the user domain
        bool userPresent;                   // "Local/User" exists already
        const char* expect;                 // "moved", "kept" or "trashed"
    } cases[] = {
        {"Osc", {"Mine/a.qvp"}, false, "moved"},
        {"Lfo", {"named.qvp"}, false, "moved"},
        {"Arp", {"Mine/a.qvp"}, true, "kept"},
        {"Delay", {"leftover"}, false, "trashed"},
    };
    for (const auto& c : cases) {
        const fs::path local = names.moduleFolder(1, c.module);
        const fs::path old = names.moduleFolder(0, c.module);
        fs::create_directories(local / "Factory");
        if (c.userPresent) fs::create_directories(local / "User");
        for (const char* file : c.oldFiles) gs::test::touch(old / file);
        ModulePresetList& list = editor.open(c.module, c.module, ModulePresetList::kModuleStateKind, 16);
        const std::string what = std::string(c.module) + " " + c.expect;
        if (std::string(c.expect) == "moved") {
            check(!fs::exists(old) && fs::exists(local / "User" / c.oldFiles[0]), what);
            check(list.findFolder("/Local/User") != nullptr, what + ": the tree shows it");
        } else if (std::string(c.expect) == "kept") {
            check(fs::exists(old / c.oldFiles[0]), what);
        } else {
            check(!fs::exists(old), what);
            check(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files" / c.module / c.oldFiles[0]) ||
                      fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files" / c.oldFiles[0]),
                  what + ": in the Trash");
        }
    }
    // Both domains are one folder: nothing moves and nothing goes.
    setenv("XDG_DATA_DIRS", std::getenv("XDG_DATA_HOME"), 1);
    const fs::path same = names.moduleFolder(0, "Chorus");
    gs::test::touch(same / "leftover");
    fs::create_directories(same / "Sub");
    gs::test::touch(same / "Sub" / "a.qvp");
    ModulePresetList& list = editor.open("Chorus", "Chorus", ModulePresetList::kModuleStateKind, 16);
    check(fs::exists(same / "leftover") && fs::exists(same / "Sub" / "a.qvp") && !fs::exists(same / "User"),
          "one folder for both domains is left alone");
    check(list.getSelectedFolderPath() == "/Local/Sub", "and listed: " + list.getSelectedFolderPath());
    return check.failures;
}

TEST(PresetManager, OlderUserModuleFolderIsMigrated)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_user_folder_migration");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// --- SQLite's log and the end of the process -------------------------------------------------

TEST(PresetManager, SqliteLogCallbackSkipsRecoveryNotices)
{
    const struct {
        int code;
        const char* message;
        std::string logged;
    } cases[] = {
        {283, "recovered 3 frames from WAL", ""},
        {284, "recovered pages", ""},
        {26, "file is not a database", "sqlite log: (26) file is not a database\n"},
        {1, "100%s {x}", "sqlite log: (1) 100%s {x}\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureLog([&] { sqliteLogCallback(nullptr, c.code, c.message); }), c.logged) << c.code;
}

GS_CHILD_SCENARIO(manager_sqlite_log)
{
    Checks check;
    const std::string made = captureLog([] { GS_PresetManager::instance(); });
    check(made.empty(), "installed quietly: " + made);
    const std::string heard = captureLog([] {
        sqlite3_log(SQLITE_NOTICE_RECOVER_WAL, "recovered");
        sqlite3_log(SQLITE_CORRUPT, "page %d", 7);
    });
    check(heard == "sqlite log: (11) page 7\n", "SQLite's own messages reach the log: " + heard);
    return check.failures;
}

TEST(PresetManager, SqliteReportsToTheProgramsLog)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_sqlite_log");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
}

// Lists still open when the process ends: the manager goes first (it was made later) and tells
// them. The editor itself is left to the process's end, as a host that never closes it leaves
// it: the editor's own statics are gone by then.
GS_CHILD_SCENARIO(manager_process_end)
{
    struct Report {
        ~Report()
        {
            if (list == nullptr) return;
            std::printf("at exit the list %s its database\n", list->getDatabase() == nullptr ? "left" : "kept");
            std::fflush(stdout);
        }
        ModulePresetList* list = nullptr;
    };
    static Report report;
    auto* editor = new ManagedEditor();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(editor);
#endif
    std::string log;
    report.list = &editor->open("Presets", "main", 0, 64, &log);
    // The scan may still run when the process ends.
    if (report.list->getDatabase() != nullptr) return 0;
    std::printf("no database:\n%s", log.c_str());
    return 1;
}

TEST(PresetManager, ProcessEndClosesTheDatabasesOfOpenLists)
{
    const gs::test::ChildResult child = gs::test::runChild("manager_process_end");
    EXPECT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_NE(child.out.find("at exit the list left its database"), std::string::npos) << child.out << child.err;
}

}  // namespace
