#include "presets/GS_PresetDatabase.h"

#include "presets/GS_PresetSchema.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using GS_Presets::FolderCacheNode;
namespace fs = std::filesystem;

std::string journalMode(GS_Sqlite::Database& database)
{
    GS_Sqlite::Statement mode(database, "PRAGMA journal_mode;");
    mode.step();
    return mode.getString(0);
}

std::string newDatabasePath()
{
    return (gs::test::makeTempDir("presetsdb") / "Quorivane_Presets.presetsdb").string();
}

// A database file with the tables the opener creates.
std::string preparedDatabase()
{
    const std::string path = newDatabasePath();
    GS_Sqlite::Database database(path.c_str());
    database.execute(GS_Presets::schema::presetsTables);
    GS_Presets::schema::createGlobals(database, 1700000000);
    return path;
}

TEST(PresetDatabase, ConstructionSwitchesTheFileToWal)
{
    const std::string path = newDatabasePath();
    {
        GS_Sqlite::Database plain(path.c_str());
        plain.execute("PRAGMA journal_mode = DELETE; CREATE TABLE t(v INT);");
        EXPECT_EQ(journalMode(plain), "delete");
    }
    GS_Presets::Database database(path);
    EXPECT_EQ(journalMode(database.impl->connection), "wal");
    EXPECT_EQ(database.impl->connection.queryInt("PRAGMA synchronous;"), 3);
    EXPECT_EQ(database.impl->state, GS_Presets::Closed);
    EXPECT_EQ(database.impl->notifiedState, GS_Presets::Rebuilding);
    EXPECT_EQ(&database.impl->owner, &database);
    EXPECT_EQ(database.impl->lock.getPath(), path + ".lock");

    GS_Presets::Database again(path);  // already WAL: left alone
    EXPECT_EQ(journalMode(again.impl->connection), "wal");
}

// A file that is not a database is kept aside as it was, and a new database made in its place.
TEST(PresetDatabase, ConstructionSetsAFileThatIsNotADatabaseAside)
{
    const std::string path = newDatabasePath();
    const std::string words = "a text file that some other program wrote where the database should be\n";
    gs::test::writeFile(path, words);
    const std::string log = gs::test::captureLog([&] {
        GS_Presets::Database database(path);
        EXPECT_EQ(journalMode(database.impl->connection), "wal");
    });
    EXPECT_EQ(gs::test::readFile(path + ".damaged"), words);
    EXPECT_NE(log.find("ERROR: the database " + path + " is damaged (file is not a database); it is kept as " + path +
                       ".damaged and made anew."),
              std::string::npos)
        << log;
}

TEST(PresetDatabase, RootFoldersKeepTheFirstRegistration)
{
    GS_Presets::Database database(":memory:");
    database.impl->addRootFolder("/User", "/home/me/Presets");
    database.impl->addRootFolder("/Local", "/usr/local/share/Presets");
    database.impl->addRootFolder("/User", "/elsewhere");
    EXPECT_EQ(database.impl->rootFolders,
              (GS_Presets::RootFolders{{"/User", "/home/me/Presets"}, {"/Local", "/usr/local/share/Presets"}}));
}

// --- the lock file ---------------------------------------------------------------------------

TEST(FileLock, OneHolderAtATimeAndTheFileGoesWithIt)
{
    const std::string path = newDatabasePath() + ".lock";
    auto first = std::make_unique<GS_FileLock>(path);
    GS_FileLock second(path);
    ASSERT_TRUE(first->lock());
    EXPECT_FALSE(first->lock()) << "a held lock is not taken twice";
    EXPECT_TRUE(first->isLocked());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    EXPECT_FALSE(second.lock());
    EXPECT_FALSE(second.isLocked());

    first.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(second.lock());
    EXPECT_TRUE(fs::exists(path));
}

// A lock file below a regular file cannot exist: no lock, no crash.
TEST(FileLock, UnopenableLockFileRefuses)
{
    const fs::path file = gs::test::makeTempDir("lockdir") / "file";
    gs::test::writeFile(file, "x");
    GS_FileLock lock((file / "db.presetsdb.lock").string());
    EXPECT_FALSE(lock.lock());
    EXPECT_FALSE(lock.isLocked());
}

GS_CHILD_SCENARIO(preset_lock_try)
{
    GS_FileLock lock(std::getenv("GS_LOCK_PATH"));
    return lock.lock() ? 0 : 1;
}

GS_CHILD_SCENARIO(preset_lock_and_die)
{
    static GS_FileLock lock(std::getenv("GS_LOCK_PATH"));
    if (!lock.lock()) return 1;
    std::raise(SIGKILL);
    return 2;
}

// Between processes: the holder keeps others out; a holder that died leaves its file, which the
// next process takes over.
TEST(FileLock, OtherProcessesWaitTheirTurn)
{
    const std::string path = newDatabasePath() + ".lock";
    {
        GS_FileLock held(path);
        ASSERT_TRUE(held.lock());
        EXPECT_EQ(gs::test::runChild("preset_lock_try", {{"GS_LOCK_PATH", path}}).exitCode, 1);
    }
    EXPECT_EQ(gs::test::runChild("preset_lock_try", {{"GS_LOCK_PATH", path}}).exitCode, 0);

    EXPECT_EQ(gs::test::runChild("preset_lock_and_die", {{"GS_LOCK_PATH", path}}).exitCode, 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(path)) << "the dead holder's file stays";
    GS_FileLock next(path);
    EXPECT_TRUE(next.lock());
}

// Two database objects on one file (two instances of the plug-in): one holds the lock, and the
// other takes it over once the first is gone.
TEST(FileLock, TwoDatabasesOnOneFileTakeTurns)
{
    const std::string path = preparedDatabase();
    auto first = std::make_unique<GS_Presets::Database>(path);
    GS_Presets::Database second(path);
    ASSERT_TRUE(first->impl->lock.lock());
    EXPECT_FALSE(second.impl->lock.lock());
    first->impl->incrementChangeCounter();
    first.reset();
    EXPECT_FALSE(fs::exists(path + ".lock"));
    EXPECT_TRUE(second.impl->lock.lock());
    GS_Sqlite::Statement integrity(second.impl->connection, "PRAGMA integrity_check;");
    ASSERT_TRUE(integrity.step());
    EXPECT_EQ(integrity.getString(0), "ok");
    EXPECT_EQ(second.impl->connection.queryInt("SELECT dbcc FROM globals;"), 1);
}

// --- folder caches ---------------------------------------------------------------------------

FolderCacheNode node(const std::string& fs, const std::string& db, std::vector<FolderCacheNode> children = {})
{
    return {fs, db, fs, std::move(children)};
}

struct Level {
    std::int64_t level;
    std::string dbPath;
};

std::vector<Level> dirCacheRows(GS_Sqlite::Database& database)
{
    std::vector<Level> rows;
    GS_Sqlite::Statement read(database, "SELECT level, dbPath FROM main.dirCache;");
    while (read.step()) rows.push_back({read.getInt64(0), read.getString(1)});
    return rows;
}

TEST(FolderCache, SavedInPreOrderAndRestoredAsATree)
{
    GS_Presets::Database database(preparedDatabase());
    GS_Presets::Database::Impl& impl = *database.impl;
    FolderCacheNode root;
    root.children = {node("/home/me/P", "/User", {node("/home/me/P/Pads", "/User/Pads")}),
                     node("/usr/P", "/Local", {node("/usr/P/it's [x]", "/Local/it's [x]")})};
    impl.saveFolderCache(root, impl.connection, false);
    impl.saveFolderCache(root, impl.connection, false);  // replaces, never appends

    std::vector<Level> rows = dirCacheRows(impl.connection);
    ASSERT_EQ(rows.size(), 5u);
    const std::int64_t levels[] = {0, 1, 2, 1, 2};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].level, levels[i]) << i;
    EXPECT_EQ(rows[4].dbPath, "/Local/it's [x]");

    FolderCacheNode restored;
    restored.children.push_back(node("/old", "/old"));
    impl.restoreFolderCache(restored, impl.connection, false);
    ASSERT_EQ(restored.children.size(), 1u);
    const FolderCacheNode& top = restored.children[0];
    EXPECT_EQ(top.dbPath, "/");
    ASSERT_EQ(top.children.size(), 2u);
    EXPECT_EQ(top.children[0].dbPath, "/User");
    ASSERT_EQ(top.children[0].children.size(), 1u);
    EXPECT_EQ(top.children[0].children[0].fsPath, "/home/me/P/Pads");
    EXPECT_TRUE(top.children[0].children[0].canonicalPath.empty());
    EXPECT_EQ(top.children[1].children.at(0).dbPath, "/Local/it's [x]");
}

// Damaged level columns: a jump down by two goes one level deeper only, climbs above the root
// stop at the root, and nothing reads outside the tree.
TEST(FolderCache, OddLevelsRestoreWithoutHarm)
{
    GS_Presets::Database database(preparedDatabase());
    GS_Presets::Database::Impl& impl = *database.impl;
    impl.connection.execute(
        "CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath TEXT NOT NULL);"
        "INSERT INTO dirCache VALUES(0, '/', '/'); INSERT INTO dirCache VALUES(1, '/a', '/a');"
        "INSERT INTO dirCache VALUES(3, '/a/b/c', '/a/b/c'); INSERT INTO dirCache VALUES(-5, '/z', '/z');"
        "INSERT INTO dirCache VALUES(9, '/y', '/y');");
    FolderCacheNode restored;
    impl.restoreFolderCache(restored, impl.connection, false);
    ASSERT_EQ(restored.children.size(), 2u);
    const FolderCacheNode& a = restored.children[0].children.at(0);
    EXPECT_EQ(a.dbPath, "/a");
    EXPECT_EQ(a.children.at(0).dbPath, "/a/b/c") << "one level deeper only";
    EXPECT_EQ(restored.children[1].dbPath, "/z");
    EXPECT_EQ(restored.children[1].children.at(0).dbPath, "/y");
}

TEST(FolderCache, UnreadableCacheIsLoggedAndKeepsNothing)
{
    GS_Presets::Database database(preparedDatabase());
    GS_Presets::Database::Impl& impl = *database.impl;
    FolderCacheNode restored;
    const std::string log = gs::test::captureLog([&] { impl.restoreFolderCache(restored, impl.connection, false); });
    EXPECT_EQ(log, "sqlite error:SQL logic error\n");
    EXPECT_TRUE(restored.children.empty());
}

// A row that fails leaves the old cache whole.
TEST(FolderCache, AFailedSaveKeepsTheOldRows)
{
    GS_Presets::Database database(preparedDatabase());
    GS_Presets::Database::Impl& impl = *database.impl;
    FolderCacheNode root;
    root.children = {node("/p", "/User")};
    impl.saveFolderCache(root, impl.connection, false);
    impl.connection.execute("CREATE TRIGGER refuse BEFORE INSERT ON dirCache WHEN NEW.level = 2 "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    root.children[0].children = {node("/p/x", "/User/x")};
    EXPECT_THROW(impl.saveFolderCache(root, impl.connection, false), GS_Sqlite::exceptions::constraint);
    EXPECT_EQ(dirCacheRows(impl.connection).size(), 2u);
}

TEST(FolderCache, TimingLinesNameTheStep)
{
    GS_Presets::Database database(preparedDatabase());
    GS_Presets::Database::Impl& impl = *database.impl;
    FolderCacheNode root;
    std::string log = gs::test::captureLog([&] {
        impl.saveFolderCache(root, impl.connection, true);
        impl.restoreFolderCache(root, impl.connection, true);
    });
    EXPECT_NE(log.find(":update directory cache in "), std::string::npos) << log;
    EXPECT_NE(log.find(":restore directory cache in "), std::string::npos) << log;
    EXPECT_NE(log.find(" sec.\n"), std::string::npos) << log;
}

// --- the change counter ----------------------------------------------------------------------

TEST(ChangeCounter, OtherProcessesSeeEachChangeOnce)
{
    const std::string path = preparedDatabase();
    GS_Presets::Database mine(path);
    GS_Presets::Database theirs(path);
    FolderCacheNode root;
    root.children = {node("/p", "/User")};
    mine.impl->saveFolderCache(root, mine.impl->connection, false);

    mine.impl->incrementChangeCounter();
    EXPECT_EQ(mine.impl->changeCounter, 1);
    EXPECT_FALSE(mine.impl->checkForExternalChanges()) << "own changes are no news";

    EXPECT_TRUE(theirs.impl->checkForExternalChanges());
    EXPECT_TRUE(theirs.impl->mainFolderCacheReady);
    EXPECT_EQ(theirs.impl->mainFolderCache.children.at(0).children.at(0).dbPath, "/User");
    EXPECT_FALSE(theirs.impl->checkForExternalChanges());

    mine.impl->incrementChangeCounter();
    theirs.impl->inEventBatch = true;
    theirs.impl->mainFolderCache.children.clear();
    EXPECT_TRUE(theirs.impl->checkForExternalChanges());
    EXPECT_TRUE(theirs.impl->mainFolderCache.children.empty()) << "no reload during a batch of events";

    // While the scan holds the caches the check waits for the next call.
    mine.impl->incrementChangeCounter();
    {
        std::lock_guard<std::mutex> scanning(theirs.impl->mutex);
        theirs.impl->inEventBatch = false;
        EXPECT_FALSE(theirs.impl->checkForExternalChanges());
    }
    EXPECT_TRUE(theirs.impl->checkForExternalChanges());
}

TEST(ChangeCounter, RefusedIncrementsLeaveTheCopyAlone)
{
    GS_Presets::Database database(preparedDatabase());
    GS_Presets::Database::Impl& impl = *database.impl;
    impl.connection.execute("CREATE TRIGGER refuse BEFORE UPDATE ON globals BEGIN SELECT RAISE(ABORT, 'x'); END;");
    EXPECT_EQ(gs::test::captureLog([&] { impl.incrementChangeCounter(); }), "");
    EXPECT_EQ(impl.changeCounter, 0);
    EXPECT_FALSE(impl.checkForExternalChanges());

    GS_Presets::Database empty(newDatabasePath());
    EXPECT_THROW(empty.impl->checkForExternalChanges(), GS_Sqlite::exceptions::error);
}

// Records what the database asks of its observer; the journal outlives the observer.
struct RecordingObserver : GS_FilesystemObserver::Observer {
    explicit RecordingObserver(std::vector<std::string>& journal) : journal(journal) {}
    ~RecordingObserver() override { journal.push_back("deleted"); }
    bool observe(const std::vector<std::string>&) override
    {
        journal.push_back("observe");
        return true;
    }
    bool stop() override { return true; }
    void addListener(GS_FilesystemObserver::Listener*) override { journal.push_back("add"); }
    void removeListener(GS_FilesystemObserver::Listener* listener) override
    {
        journal.push_back("remove");
        removedListener = listener;
    }
    bool restart() override
    {
        journal.push_back("restart");
        return true;
    }
    std::vector<std::string>& journal;
    static inline GS_FilesystemObserver::Listener* removedListener = nullptr;
};

TEST(PresetDatabase, ListensToEventBatchesAndLeavesItsObserverFirst)
{
    const std::string path = preparedDatabase();
    std::vector<std::string> journal;
    GS_FilesystemObserver::Listener* listener = nullptr;
    {
        GS_Presets::Database mine(path);
        GS_Presets::Database theirs(path);
        GS_Presets::Database::Impl& impl = *theirs.impl;
        ASSERT_TRUE(impl.lock.lock());  // only the lock holder applies events
        GS_TimerClient& client = impl;
        EXPECT_TRUE(client.timerTick());
        listener = &impl;
        impl.observer = std::make_unique<RecordingObserver>(journal);

        // A change from elsewhere during a batch is reported without reloading or restarting.
        mine.impl->incrementChangeCounter();
        listener->beginEvents();
        EXPECT_TRUE(impl.inEventBatch);
        listener->fileCreated("/x/a.qvp", 0);
        EXPECT_TRUE(impl.checkForExternalChanges());
        listener->endEvents(false);
        EXPECT_FALSE(impl.inEventBatch);
        EXPECT_TRUE(journal.empty());

        mine.impl->incrementChangeCounter();
        EXPECT_TRUE(impl.checkForExternalChanges());
        EXPECT_EQ(journal, (std::vector<std::string>{"restart"}));
        journal.clear();
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"remove", "deleted"}));
    EXPECT_EQ(RecordingObserver::removedListener, listener);
}

}  // namespace
