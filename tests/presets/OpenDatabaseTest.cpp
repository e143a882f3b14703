// Opening a preset database: new files, files of an older schema, current files with missing
// indexes, the tags database built beside the tag definition (and never left half-built), the
// predefined searches, a second open, and the scan decision. Most cases hold the lock file with a
// second lock in this process, so that the open decides without a scan.

#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetSchema.h"

#include "platform/runloop/ManualClock.h"
#include "tests/presets/PresetScanFixture.h"
#include "tests/support/GS_PresetGenerator.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace bfs = boost::filesystem;

const char* const definition = "Favourites: 4\nCategories:\n'Pads:Soft, Pads:Warm/Cosy, Bass:Sub'\n"
                               "Features:\n'Mono/Monophonic'\nCharacter:\n'Bright, Dark/Cosy'\n";
const char* const mapping = "FX\nNKSVersion=1.5\nType,'Reverb','Hall'\n";
const char* const searches = R"({"predefinedSearches": [
    {"id": "warm", "name": "Warm things", "search": "warm #Pads:any"},
    {"id": "sub", "name": "Sub bass", "search": "#Sub", "extra": 1}]})";

class OpenDatabase : public testing::Test {
protected:
    bfs::path folder = gs::test::makeTempDir("open").string();
    std::string stem = "Quorivane_Presets";
    std::unique_ptr<GS_Presets::Database> database;
    GS_Presets::Database::Impl* impl = nullptr;
    std::unique_ptr<GS_FileLock> elsewhere;  // another holder of the lock file

    void SetUp() override
    {
        gs::test::writeFile(tags().string(), definition);
        gs::test::writeFile(nksmap().string(), mapping);
        gs::test::writeFile((folder / (stem + "_PredefinedSearches.json")).string(), searches);
        bfs::create_directories(folder / "User");
    }

    bfs::path tags() const { return folder / (stem + ".tags"); }
    bfs::path tagsDatabase() const { return folder / (stem + ".tagsdb"); }
    bfs::path nksmap() const { return folder / (stem + ".nksmap"); }
    std::string path() const { return (folder / (stem + ".presetsdb")).string(); }

    void holdLockElsewhere()
    {
        elsewhere = std::make_unique<GS_FileLock>(path() + ".lock");
        ASSERT_TRUE(elsewhere->lock());
    }

    // A new database object opened on the file; the log it wrote.
    std::string open(bool scanOnStartup = false)
    {
        impl = nullptr;
        database.reset();
        database = std::make_unique<GS_Presets::Database>(path());
        impl = database->impl.get();
        impl->addRootFolder("/User", (folder / "User").string());
        return gs::test::captureLog([&] { impl->open(tags().string(), nksmap().string(), false, scanOnStartup, false); });
    }

    bool has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }
    std::int64_t query(const std::string& sql) { return impl->connection.queryInt(sql); }

    // Waits for the scan under way and ticks the timer until it has ended at Ready.
    bool tickUntilReady()
    {
        return gs::test::settleScans(*impl, [&] { impl->timerTick(); },
                                     [&] { return impl->notifiedState == GS_Presets::Ready; });
    }

    void noTemporaryFiles()
    {
        for (const auto& entry : bfs::directory_iterator(folder)) EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
};

TEST_F(OpenDatabase, ANewFileGetsEverything)
{
    holdLockElsewhere();
    const std::string log = open();
    EXPECT_FALSE(has(log, "clean old scan tables")) << log;
    EXPECT_TRUE(has(log, ":database setup in ")) << log;
    EXPECT_EQ(query("SELECT version FROM main.globals;"), GS_Presets::schema::version);
    EXPECT_EQ(query("SELECT scan FROM main.globals;"), 1);
    EXPECT_TRUE(impl->connection.tableExists("main.presets", "table"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM main.favDump;"), 0) << "nothing to dump in a new file";

    // The tags database is built, attached and loaded; the predefined searches are saved searches.
    EXPECT_TRUE(bfs::exists(tagsDatabase()));
    EXPECT_EQ(impl->tagDescription.NKSKind, 1);
    EXPECT_EQ(impl->tagDescription.NKSVersion, 1);
    EXPECT_GE(impl->tagDescription.groups.size(), 5u);
    EXPECT_TRUE(has(log, "  1-id:'warm' name:'Warm things' search:'warm #Pads:any'")) << log;
    EXPECT_TRUE(has(log, "Creating Saved Search: 'sub'-'Sub bass'-'#Sub'")) << log;
    ASSERT_EQ(impl->savedSearches->getItems().size(), 2u);
    EXPECT_EQ(impl->savedSearches->getItems()[1]->name, "Warm things");
    EXPECT_EQ(impl->savedSearches->getItems()[1]->searchString, "warm");
    EXPECT_TRUE(impl->searchHistory->getItems().empty());
    EXPECT_EQ(impl->searchHistory->limit, 10);

    // Without the lock no scan starts; the scan column says a first scan is owed.
    EXPECT_EQ(impl->state, GS_Presets::Rebuilding);
    EXPECT_FALSE(impl->lock.isLocked());
    noTemporaryFiles();
}

TEST_F(OpenDatabase, ASecondOpenOnlyReloadsTheSearchLists)
{
    holdLockElsewhere();
    open();
    gs::test::RecordingDelegate delegate;
    impl->delegates.push_back(&delegate);
    const std::string log = gs::test::captureLog([&] { impl->open(tags().string(), nksmap().string(), false, true, false); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(delegate.count("search list"), 3) << "each list's load, then the open itself";
    EXPECT_EQ(impl->state, GS_Presets::Rebuilding);
    EXPECT_EQ(impl->savedSearches->getItems().size(), 2u);
}

TEST_F(OpenDatabase, PredefinedSearchesInstallOnceAndTheTagsDatabaseOnlyFollowsANewerDefinition)
{
    holdLockElsewhere();
    open();
    impl->savedSearches->removeItem(impl->savedSearches->getItems()[0]->ID);

    std::string log = open();
    EXPECT_FALSE(has(log, "Creating Predefined Searches")) << "the tags database is current";
    EXPECT_FALSE(has(log, "Creating Saved Search")) << log;
    EXPECT_EQ(impl->savedSearches->getItems().size(), 1u) << "a deleted predefined search does not return";
    EXPECT_EQ(query("SELECT count FROM main.globals;"), 2);

    // A newer definition (seconds) rebuilds the tags database and its predefined searches.
    gs::test::writeFile((folder / (stem + "_PredefinedSearches.json")).string(),
                        R"({"predefinedSearches": [{"id": "new", "name": "New", "search": "n"}]})");
    bfs::last_write_time(tags(), bfs::last_write_time(tagsDatabase()) + 10);
    log = open();
    EXPECT_TRUE(has(log, "Creating Predefined Searches from file '" +
                             (folder / (stem + "_PredefinedSearches.json")).string() + "':")) << log;
    EXPECT_TRUE(has(log, "Creating Saved Search: 'new'-'New'-'n'")) << log;
    std::vector<std::string> names;
    for (const auto& item : impl->savedSearches->getItems()) names.push_back(item->name);
    EXPECT_EQ(names, (std::vector<std::string>{"New", "Warm things"})) << log;
    noTemporaryFiles();
}

TEST_F(OpenDatabase, AFailedTagsBuildLeavesNothingHalfBuilt)
{
    const struct {
        const char* what;
        std::string definition;
        std::string searches;
        const char* error;
    } cases[] = {
        {"repeated tag", "Favourites: 4\nCategories:\n'Pads:Soft, Pads:Soft'\n", searches, "tag already registered: Soft"},
        {"invalid JSON", definition, "{\"predefinedSearches\": [", "parse error"},
        {"JSON array", definition, "[]", "not a JSON object"},
        {"member not a string", definition, R"({"predefinedSearches": [{"id": 1, "name": "n", "search": "s"}]})",
         "type must be string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        impl = nullptr;
        database.reset();
        bfs::remove_all(folder);
        bfs::create_directories(folder);
        SetUp();
        holdLockElsewhere();
        open();  // a good tags database first
        const std::int64_t groups = query("SELECT COUNT(*) FROM tagsDB.tagGroups;");
        const std::time_t built = bfs::last_write_time(tagsDatabase());

        gs::test::writeFile(tags().string(), c.definition);
        gs::test::writeFile((folder / (stem + "_PredefinedSearches.json")).string(), c.searches);
        bfs::last_write_time(tags(), built + 10);
        std::string log;
        database.reset();
        database = std::make_unique<GS_Presets::Database>(path());
        impl = database->impl.get();
        log = gs::test::captureLog([&] {
            EXPECT_ANY_THROW(impl->open(tags().string(), nksmap().string(), false, false, false));
        });
        EXPECT_TRUE(has(log, "ERROR: could not build the tags database " + tagsDatabase().string() + " - ")) << log;
        EXPECT_TRUE(has(log, c.error)) << log;
        EXPECT_EQ(impl->state, GS_Presets::Closed) << "a failed open is no open under way";
        EXPECT_EQ(bfs::last_write_time(tagsDatabase()), built) << "the old tags database stays";
        noTemporaryFiles();
        {
            GS_Sqlite::Database old(tagsDatabase().string().c_str());
            EXPECT_EQ(old.queryInt("SELECT COUNT(*) FROM tagGroups;"), groups);
        }

        // Mended, the next open builds it.
        gs::test::writeFile(tags().string(), definition);
        gs::test::writeFile((folder / (stem + "_PredefinedSearches.json")).string(), searches);
        bfs::last_write_time(tags(), built + 20);
        log = open();
        EXPECT_TRUE(has(log, "Creating Predefined Searches")) << log;
        EXPECT_EQ(impl->state, GS_Presets::Rebuilding) << "the first scan is still owed";
        elsewhere.reset();
    }
}

// A file of an earlier schema that can be upgraded keeps its rows, IDs and marks: only what the
// browser's questions read is added, the folders are counted and the text index is filled from
// the rows.
TEST_F(OpenDatabase, EarlierSchemasAreUpgradedInPlace)
{
    const struct {
        std::int64_t version;
        std::string added;  // what that version had beyond the first upgradable one
    } cases[] = {
        {8, ""},
        {9, GS_Presets::schema::marksIndex + GS_Presets::schema::browserTables + GS_Presets::schema::recountFolders},
    };
    for (const auto& c : cases) {
        impl = nullptr;
        database.reset();
        elsewhere.reset();
        bfs::remove(path());
        {
            GS_Sqlite::Database old(path().c_str());
            old.execute(GS_Presets::schema::globalsTable);
            old.execute("INSERT INTO globals VALUES(" + std::to_string(c.version) + ", 'x', 1, 1, 1, 0, 0, 0);");
            old.execute("CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT "
                        "NOT NULL,path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
                        "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
                        "CREATE UNIQUE INDEX idi ON presets(presetID);CREATE INDEX idb ON presets(bank);"
                        "CREATE INDEX idx ON presets(name, format, path);CREATE INDEX idp ON tagMap(presetID);"
                        "CREATE INDEX idt ON tagMap(tagID);");
            old.execute("INSERT INTO presets VALUES(5, 'Warm', 1, '/User', 1, '', '', '', ''),"
                        "(9, 'Cold', 1, '/User/Pads', 1, '', 'dull', '', ''), (12, 'Dull', 1, '/User/Pads', 1, '', '', "
                        "'', '');"
                        "INSERT INTO tagMap VALUES(5, 2), (5, 3), (9, 0), (12, 20001);");
            old.execute(c.added);
        }
        holdLockElsewhere();
        const std::string log = open();
        SCOPED_TRACE("from version " + std::to_string(c.version));
        EXPECT_TRUE(has(log, "NOTE: preset database upgraded in place to schema version " +
                                 std::to_string(GS_Presets::schema::version) + "."))
            << log;
        EXPECT_FALSE(has(log, "clean old scan tables")) << log;
        EXPECT_EQ(query("SELECT version FROM main.globals;"), GS_Presets::schema::version);
        EXPECT_EQ(impl->queryStrings({"SELECT presetID || name FROM presets ORDER BY presetID;"}),
                  (std::vector<std::string>{"5Warm", "9Cold", "12Dull"}));
        EXPECT_EQ(impl->queryStrings({"SELECT presetID || ':' || tagID FROM tagMap ORDER BY rowid;"}),
                  (std::vector<std::string>{"5:2", "5:3", "9:0", "12:20001"}));
        EXPECT_EQ(impl->queryStrings({"SELECT path || ' ' || rows || ' ' || clean FROM folderCounts ORDER BY path;"}),
                  (std::vector<std::string>{"/User 2 2", "/User/Pads 2 1"}));
        EXPECT_EQ(impl->queryCount(GS_Presets::makePresetCountQuery({}, false, std::string("/User"))), 3);
        EXPECT_EQ(impl->findPresetId("WARM", ".qvp", "/User"), std::make_pair(std::int64_t{5}, true));
        EXPECT_EQ(impl->queryStrings({"SELECT rowid FROM presetText WHERE presetText MATCH '\"ull\"' ORDER BY rowid;"}),
                  (std::vector<std::string>{"9", "12"}));
        EXPECT_EQ(impl->state, GS_Presets::BusyElsewhere) << "no rescan is owed for the upgrade";
    }
}

// A current file whose text index or one of its triggers went missing gets them back, filled
// from the rows, without a rescan.
TEST_F(OpenDatabase, AMissingTextIndexIsPutBackFilled)
{
    const char* const losses[] = {
        "DROP TABLE presetText; DROP TRIGGER ptPresetInsert; DROP TRIGGER ptPresetDelete; DROP TRIGGER ptPresetUpdate;",
        "DROP TRIGGER ptPresetInsert;", "DROP TRIGGER ptPresetDelete;", "DROP TRIGGER ptPresetUpdate;"};
    for (const char* loss : losses) {
        impl = nullptr;
        database.reset();
        elsewhere.reset();
        bfs::remove(path());
        holdLockElsewhere();
        open();
        // As a scanned file: no scan is owed.
        impl->connection.execute(std::string(loss) +
                                 "INSERT INTO presets VALUES(5, 'Warm hall', 1, '/User', 1, '', '', '', '');"
                                 "UPDATE main.globals SET scan = 0;");
        elsewhere.reset();
        holdLockElsewhere();
        const std::string log = open();
        EXPECT_EQ(impl->queryStrings({"SELECT rowid FROM presetText WHERE presetText MATCH '\"hal\"';"}),
                  std::vector<std::string>{"5"})
            << loss << log;
        EXPECT_NO_THROW(impl->connection.execute("INSERT INTO presetText(presetText, rank) VALUES('integrity-check', 1);")) << loss;
        for (const char* trigger : {"ptPresetInsert", "ptPresetDelete", "ptPresetUpdate"})
            EXPECT_TRUE(impl->connection.tableExists(trigger, "trigger")) << loss << " " << trigger;
        EXPECT_EQ(impl->state, GS_Presets::BusyElsewhere) << loss;
    }
}

TEST_F(OpenDatabase, AnOlderSchemaIsRebuiltKeepingTheMarks)
{
    {
        GS_Sqlite::Database old(path().c_str());
        old.execute(GS_Presets::schema::globalsTable);
        old.execute("INSERT INTO globals VALUES(7, 'x', 1, 1, 1, 0, 0, 0);");
        old.execute(GS_Presets::schema::presetsTables);
        old.execute("INSERT INTO presets VALUES(5, 'Warm', 1, '/User', 1, '', '', '', '');INSERT INTO tagMap VALUES(5, 2);"
                    "CREATE TABLE main.tags(x);CREATE TABLE main.tagGroups(x);");
    }
    holdLockElsewhere();
    const std::string log = open();
    EXPECT_TRUE(has(log, ":clean old scan tables in ")) << log;
    EXPECT_EQ(query("SELECT version FROM main.globals;"), GS_Presets::schema::version);
    EXPECT_EQ(query("SELECT COUNT(*) FROM main.presets;"), 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM main.favDump;"), 1) << "the mark waits for the scan";
    EXPECT_FALSE(impl->connection.tableExists("main.tags", "table"));
    EXPECT_FALSE(impl->connection.tableExists("main.tagGroups", "table"));
    EXPECT_EQ(impl->state, GS_Presets::Rebuilding);

    // Until that scan has run, later opens keep the dumped marks (tagMap is empty now).
    elsewhere.reset();
    holdLockElsewhere();
    open();
    EXPECT_EQ(query("SELECT COUNT(*) FROM main.favDump;"), 1);
}

TEST_F(OpenDatabase, MissingIndexesAreRecreated)
{
    holdLockElsewhere();
    open();
    impl->connection.execute("DROP INDEX idt; DROP INDEX idb; DROP INDEX idm; UPDATE globals SET scan=0;");
    const std::string log = open();
    EXPECT_TRUE(has(log, "WARNING: index idt didn't exist. Trying to create.")) << log;
    EXPECT_FALSE(has(log, "idi didn't exist")) << log;
    EXPECT_TRUE(impl->connection.tableExists("idt", "index"));
    EXPECT_FALSE(impl->connection.tableExists("idb", "index")) << "idb is not examined";
    EXPECT_EQ(impl->state, GS_Presets::BusyElsewhere);
    // Files made before the marks index get it without a word: its absence is no damage.
    EXPECT_TRUE(impl->connection.tableExists("idm", "index"));
    EXPECT_FALSE(has(log, "idm")) << log;
}

TEST_F(OpenDatabase, WithoutAMappingFileOnlyTheMarks)
{
    bfs::remove(nksmap());
    holdLockElsewhere();
    open();
    ASSERT_EQ(impl->tagDescription.groups.size(), 1u);
    EXPECT_EQ(impl->tagDescription.groups[0]->name, "Favourites");
    EXPECT_EQ(impl->tagDescription.groups[0]->tags.size(), 2u);
    EXPECT_FALSE(impl->connection.tableExists("tagsDB.predefinedSearches", "table"));
    EXPECT_TRUE(impl->savedSearches->getItems().empty());
}

TEST_F(OpenDatabase, APathWithAQuote)
{
    folder /= "it's";
    bfs::create_directories(folder);
    SetUp();
    stem = "Quorivane_Presets";
    holdLockElsewhere();
    open();
    EXPECT_EQ(impl->connection.fileName("tagsDB"), tagsDatabase().string());
    EXPECT_EQ(impl->savedSearches->getItems().size(), 2u);
}

// The other process of the test below: it opens the database in `GS_OPEN_FOLDER` (taking the
// lock), says "ready", and on "change" adds a folder with one preset the way the lock holder's
// file-system events do ("changed"); it ends, releasing the lock, when its input closes.
GS_CHILD_SCENARIO(preset_database_elsewhere)
{
    const bfs::path folder = std::getenv("GS_OPEN_FOLDER");
    const std::string stem = "Quorivane_Presets";
    GS_Presets::Database database((folder / (stem + ".presetsdb")).string());
    GS_Presets::Database::Impl& impl = *database.impl;
    impl.addRootFolder("/User", (folder / "User").string());
    impl.open((folder / (stem + ".tags")).string(), (folder / (stem + ".nksmap")).string(), false, false, false);
    if (!impl.lock.isLocked() || impl.state != GS_Presets::Ready) {
        gs::test::tellParent("state " + std::to_string(impl.state));
        return 1;
    }
    gs::test::tellParent("ready");
    if (gs::test::nextLineFromParent() != "change") return 2;
    bfs::create_directories(folder / "User" / "Fresh");
    gs::test::writeFile((folder / "User" / "Fresh" / "Fresh Pad.qvp").string(),
                        "/*@Meta\nAuthor:\n'Elsewhere'\n*/\n#GS=Quorivane\n#cm=main\n");
    if (!impl.recreateFolderCache()) return 3;
    if (!impl.addPreset(folder / "User" / "Fresh" / "Fresh Pad.qvp", 0, false).second) return 4;
    gs::test::tellParent("changed");
    while (!gs::test::nextLineFromParent().empty()) {
    }
    return 0;
}

// Two processes on one file: while another process holds the lock, an open here only reads
// (BusyElsewhere), leaves file-system events to the holder, and sees the holder's changes through
// the change counter, folder caches included; once the holder ends, the lock is free.
TEST_F(OpenDatabase, AnotherProcessHoldsTheLockAndItsChangesAreSeen)
{
    gs::plat::ManualClock::install(1'000'000'000);
    gs::test::writeFile(tags().string(), gs::test::generatedTagDefinition);
    const gs::test::GeneratedPresets made = gs::test::generatePresets((folder / "User").string(), 20);
    open();
    ASSERT_TRUE(tickUntilReady());
    impl = nullptr;
    database.reset();
    ASSERT_FALSE(bfs::exists(path() + ".lock"));

    gs::test::RunningChild elsewhere("preset_database_elsewhere", {{"GS_OPEN_FOLDER", folder.string()}});
    ASSERT_EQ(elsewhere.readLine(), "ready") << elsewhere.finish().err;

    std::string log = open();
    EXPECT_EQ(impl->state, GS_Presets::BusyElsewhere) << log;
    EXPECT_FALSE(impl->lock.isLocked());
    EXPECT_FALSE(GS_FileLock(path() + ".lock").lock()) << "the lock is held elsewhere";
    EXPECT_FALSE(impl->checkForExternalChanges()) << "nothing changed since this open";

    // Events are the holder's business: this process neither applies nor logs them.
    const bfs::path ignored = folder / "User" / "Ignored.qvp";
    gs::test::writeFile(ignored.string(), "/*@Meta\nAuthor:\n'Here'\n*/\n#GS=Quorivane\n#cm=main\n");
    log = gs::test::captureLog([&] {
        impl->beginEvents();
        impl->fileCreated(ignored.string(), 0);
        impl->endEvents(false);
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(query("SELECT COUNT(*) FROM presets WHERE name='Ignored';"), 0);

    elsewhere.writeLine("change");
    ASSERT_EQ(elsewhere.readLine(), "changed") << elsewhere.finish().err;
    EXPECT_TRUE(impl->checkForExternalChanges());
    EXPECT_FALSE(impl->checkForExternalChanges()) << "each change is news once";
    EXPECT_EQ(query("SELECT COUNT(*) FROM presets WHERE name='Fresh Pad' AND path='/User/Fresh';"), 1);
    EXPECT_EQ(static_cast<std::size_t>(query("SELECT COUNT(*) FROM presets;")), made.rows + 1);
    ASSERT_TRUE(impl->mainFolderCacheReady);
    ASSERT_EQ(impl->mainFolderCache.children.size(), 1u);
    bool fresh = false;
    for (const auto& root : impl->mainFolderCache.children.front().children) {
        for (const auto& child : root.children) fresh = fresh || child.dbPath == "/User/Fresh";
    }
    EXPECT_TRUE(fresh) << "the folder cache was read back from the holder's";

    const gs::test::ChildResult ended = elsewhere.finish();
    EXPECT_EQ(ended.exitCode, 0) << ended.out << ended.err;
    EXPECT_FALSE(bfs::exists(path() + ".lock")) << "the holder released its lock";
    EXPECT_TRUE(impl->lock.lock());
    database.reset();
    gs::plat::ManualClock::uninstall();
}

// The lock holder scans a new file; later opens scan only when asked to or when the tags changed.
TEST_F(OpenDatabase, TheLockHolderScansAndLaterOpensFollowTheTags)
{
    gs::plat::ManualClock::install(1'000'000'000);
    gs::test::writeFile(tags().string(), gs::test::generatedTagDefinition);
    const gs::test::GeneratedPresets made = gs::test::generatePresets((folder / "User").string(), 200);

    std::string log = open();
    EXPECT_FALSE(has(log, "Recovering database")) << "a new file has nothing to recover\n" << log;
    EXPECT_TRUE(impl->lock.isLocked());
    bool ready = false;
    const std::string scanLog = gs::test::captureLog([&] { ready = tickUntilReady(); });
    ASSERT_TRUE(ready);
    // The first scan of a new file has no favourites dump to clear, and says nothing about it.
    EXPECT_FALSE(has(scanLog, "sqlite error")) << scanLog;
    EXPECT_EQ(static_cast<std::size_t>(query("SELECT COUNT(*) FROM presets;")), made.rows);
    EXPECT_EQ(query("SELECT scan FROM globals;"), 0);

    log = open();
    EXPECT_EQ(impl->state, GS_Presets::Ready) << log;
    EXPECT_FALSE(impl->scanRunning);
    EXPECT_FALSE(has(log, "Recovering")) << log;

    // A crash while scanning leaves the mark: the next opening says so, checks the file and scans.
    impl->connection.execute("UPDATE main.globals SET scan=2;");
    log = open();
    EXPECT_TRUE(has(log, "ALERT! Recovering database from crash or misbehaving host...")) << log;
    EXPECT_FALSE(has(log, "is damaged")) << log;
    EXPECT_EQ(impl->state, GS_Presets::Scanning);
    ASSERT_TRUE(tickUntilReady());

    log = open(true);
    EXPECT_EQ(impl->state, GS_Presets::Scanning) << "scan on startup";
    ASSERT_TRUE(tickUntilReady());

    // A newer definition: the tags database is rebuilt (its creation time then differs from the
    // one the last scan saw: the test moves the seen one back, as a rebuild a second later would).
    impl->connection.execute("UPDATE main.globals SET tagCreate = tagCreate - 1;");
    bfs::last_write_time(tags(), bfs::last_write_time(tagsDatabase()) + 10);
    log = open();
    EXPECT_TRUE(has(log, "Creating Predefined Searches")) << log;
    EXPECT_TRUE(has(log, "TagsDB and PresetDB out of sync (tag creation changed). Requires scanning...")) << log;
    EXPECT_EQ(impl->state, GS_Presets::Rebuilding);
    ASSERT_TRUE(tickUntilReady());
    EXPECT_EQ(static_cast<std::size_t>(query("SELECT COUNT(*) FROM presets;")), made.rows);
    database.reset();
    gs::plat::ManualClock::uninstall();
}

std::string damagedBytes(std::string bytes, std::size_t from, std::size_t to)
{
    std::uint32_t seed = 2463534242u;
    for (std::size_t i = from; i < to && i < bytes.size(); ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        bytes[i] = static_cast<char>(seed);
    }
    return bytes;
}

// The databases hold only what the preset files, the tag definition and the copy of the marks
// give back: a damaged file is kept aside (an older copy kept too, under its own name), made
// anew and scanned, and the marks come back from their copy; nothing is ever written beside the
// skin.
TEST_F(OpenDatabase, ADamagedDatabaseIsSetAsideMadeAnewAndScannedWithItsMarks)
{
    gs::plat::ManualClock::install(1'000'000'000);
    struct Case {
        const char* what;
        bool tags;  // the tags database is the damaged one
        std::function<std::string(const std::string&)> damage;
        const char* reason;
        bool metByTheScan = false;  // the opening does not read the damaged page, a scan does
    };
    std::int64_t presetsPage = 0;
    const auto damagedPresetsPage = [&](const std::string& bytes) {
        return damagedBytes(bytes, static_cast<std::size_t>(presetsPage - 1) * 4096 + 8,
                            static_cast<std::size_t>(presetsPage) * 4096);
    };
    const Case cases[] = {
        {"a damaged page", false, [](const std::string& bytes) { return damagedBytes(bytes, 100, 4096); },
         "database disk image is malformed"},
        {"random bytes", false, [](const std::string& bytes) { return damagedBytes(bytes, 0, bytes.size()); },
         "file is not a database"},
        {"truncated", false, [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); },
         "database disk image is malformed"},
        {"the tags database", true, [](const std::string& bytes) { return damagedBytes(bytes, 0, bytes.size()); },
         "file is not a database"},
        {"a damaged page of the presets", false, damagedPresetsPage, "database disk image is malformed", true},
    };
    // The skin's folder: the tag definition, mapping and searches are installed there.
    const bfs::path skin = folder / "skin";
    bfs::create_directories(skin);
    for (const bfs::path& file : {tags(), nksmap(), folder / (stem + "_PredefinedSearches.json")})
        bfs::rename(file, skin / file.filename());
    gs::test::writeFile((skin / (stem + ".tags")).string(), gs::test::generatedTagDefinition);
    auto openWithSkin = [&] {
        impl = nullptr;
        database.reset();
        return gs::test::captureLog([&] {
            database = std::make_unique<GS_Presets::Database>(path());
            impl = database->impl.get();
            impl->addRootFolder("/User", (folder / "User").string());
            impl->open((skin / (stem + ".tags")).string(), (skin / (stem + ".nksmap")).string(), false, false, false);
        });
    };
    auto listing = [](const bfs::path& in) {
        std::vector<std::string> names;
        for (const auto& entry : bfs::directory_iterator(in)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> skinFiles = listing(skin);
    gs::test::writeFile((folder / "User" / "Warm.qvp").string(), "x");
    bfs::create_directories(folder / "User" / "Pads");
    gs::test::writeFile((folder / "User" / "Pads" / "Soft.qvp").string(), "x");
    gs::test::writeFile((folder / "User" / "Pads" / "Dull.qvp").string(), "x");
    const bfs::path marksCopy = folder / (stem + ".nolt-fav");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& file : {path(), path() + ".damaged", path() + ".damaged.2", tagsDatabase().string(),
                                        tagsDatabase().string() + ".damaged", tagsDatabase().string() + ".damaged.2",
                                        marksCopy.string()})
            bfs::remove(file);
        openWithSkin();
        ASSERT_TRUE(tickUntilReady());
        auto idOf = [&](const char* name) {
            GS_Sqlite::Statement find(impl->connection, "SELECT presetID FROM presets WHERE name = ?1;");
            find.bind(1, std::string(name));
            return find.step() ? find.getInt64(0) : -1;
        };
        impl->setFavourite(idOf("Soft"), 2);
        impl->setFavourite(idOf("Dull"), 0);
        impl->timerTick();
        ASSERT_TRUE(bfs::exists(marksCopy)) << "the marks' copy is written at Ready";
        presetsPage = query("SELECT rootpage FROM sqlite_master WHERE name = 'presets';");
        impl = nullptr;
        database.reset();

        const std::string damagedFile = c.tags ? tagsDatabase().string() : path();
        gs::test::writeFile(damagedFile + ".damaged", "an older damaged copy");
        const std::string damaged = c.damage(gs::test::readFile(damagedFile));
        gs::test::writeFile(damagedFile, damaged);

        if (c.metByTheScan) {
            openWithSkin();
            // The scan starts inside the capture: a capture keeps only the lines of the threads
            // started during it.
            const std::string scanLog = gs::test::captureLog([&] {
                ASSERT_EQ(impl->startScan(false, false, 0), 0);
                ASSERT_TRUE(tickUntilReady());
            });
            EXPECT_TRUE(has(scanLog, "ERROR: the preset database is damaged; it is checked and made anew when it is "
                                     "opened next."))
                << scanLog;
            EXPECT_EQ(impl->readScanState(), 3);
        }
        const std::string log = openWithSkin();
        const std::string line = "ERROR: the database " + damagedFile + " is damaged (" + c.reason;
        const std::string kept = "; it is kept as " + damagedFile + ".damaged.2 and made anew.";
        EXPECT_TRUE(has(log, line) && has(log.substr(log.find(line)), kept)) << log;
        EXPECT_EQ(gs::test::readFile(damagedFile + ".damaged"), "an older damaged copy") << "the older copy kept";
        if (!c.metByTheScan) {
            EXPECT_TRUE(gs::test::readFile(damagedFile + ".damaged.2") == damaged);
        }
        EXPECT_FALSE(has(log, "ALERT! Recovering database from crash")) << log;
        EXPECT_EQ(has(log, "the favourite marks are taken back from " + marksCopy.string() + ": 2 presets."), !c.tags)
            << log;
        ASSERT_TRUE(tickUntilReady());
        EXPECT_EQ(query("SELECT COUNT(*) FROM presets;"), 3);
        EXPECT_EQ(impl->getFavourite(idOf("Soft")), std::optional<std::int32_t>(2));
        EXPECT_EQ(impl->getFavourite(idOf("Dull")), std::optional<std::int32_t>(0));
        EXPECT_EQ(impl->getFavourite(idOf("Warm")), std::nullopt);
        EXPECT_EQ(impl->tagDescription.groups.size() > 2, true) << "the tags come from the skin's definition";
        EXPECT_NO_THROW(impl->connection.execute("INSERT INTO presetText(presetText, rank) VALUES('integrity-check', 1);"));
        EXPECT_EQ(listing(skin), skinFiles) << "nothing is written beside the skin";
    }
    impl = nullptr;
    database.reset();
    gs::plat::ManualClock::uninstall();
}

// A file whose first write SQLite refuses as read-only (asked to here; it does so for a file it
// could only open for reading) is set aside and made anew as a damaged one is, keeping what the
// user made in it: the saved searches, the history and the marks (from the file itself when
// their copy is lost). Twice in a row, as under a host run with sudo now and then: the second
// copy gets a name of its own and the first stays as it was.
TEST_F(OpenDatabase, AFileThatRefusesItsFirstWriteIsSetAsideWithWhatTheUserMade)
{
    gs::test::writeFile((folder / "User" / "Warm.qvp").string(), "x");
    open();
    ASSERT_TRUE(tickUntilReady());
    const bfs::path marksCopy = folder / (stem + ".nolt-fav");
    struct Round {
        const char* copy;
        bool marksCopyLost;
    };
    const Round rounds[] = {{".readonly", false}, {".readonly.2", true}};
    std::vector<std::string> savedMade{"Sub bass", "Warm things"};  // the predefined searches
    std::vector<std::string> historyMade;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.copy);
        const std::string n = std::to_string(historyMade.size() + 1);
        ASSERT_NE(impl->savedSearches->addItem("pads " + n, {}, {}, std::nullopt, "Mine " + n), nullptr);
        ASSERT_NE(impl->searchHistory->addItem("warm " + n, {}, {}), nullptr);
        savedMade.push_back("Mine " + n);
        std::sort(savedMade.begin(), savedMade.end());
        historyMade.push_back("warm " + n);
        const std::int32_t mark = static_cast<std::int32_t>(historyMade.size()) + 1;
        impl->setFavourite(query("SELECT presetID FROM presets;"), mark);
        impl = nullptr;
        database.reset();
        if (round.marksCopyLost) bfs::remove(marksCopy);
        const std::string earlierCopy = bfs::exists(path() + ".readonly") ? gs::test::readFile(path() + ".readonly") : "";

        database = std::make_unique<GS_Presets::Database>(path());
        impl = database->impl.get();
        impl->addRootFolder("/User", (folder / "User").string());
        impl->connection.execute("PRAGMA query_only=1;");
        const std::string log =
            gs::test::captureLog([&] { impl->open(tags().string(), nksmap().string(), false, false, false); });
        EXPECT_TRUE(has(log, "ERROR: the database " + path() + " cannot be written (attempt to write a readonly "
                             "database); it is kept as " + path() + round.copy + " and made anew."))
            << log;
        EXPECT_TRUE(bfs::is_regular_file(path() + round.copy));
        if (!earlierCopy.empty()) {
            EXPECT_TRUE(gs::test::readFile(path() + ".readonly") == earlierCopy) << "the earlier copy kept as it was";
        }
        EXPECT_FALSE(bfs::exists(path() + round.copy + "-shm")) << "reading the copy leaves nothing beside it";
        ASSERT_TRUE(tickUntilReady());
        std::vector<std::string> saved, history;
        for (const auto& item : impl->savedSearches->getItems()) saved.push_back(item->name);
        for (const auto& item : impl->searchHistory->getItems()) history.push_back(item->userInput);
        std::sort(saved.begin(), saved.end());
        std::sort(history.begin(), history.end());
        EXPECT_EQ(saved, savedMade) << "each saved search once, the predefined ones not installed again";
        EXPECT_EQ(history, historyMade);
        EXPECT_EQ(query("SELECT COUNT(*) FROM presets;"), 1);
        EXPECT_EQ(impl->getFavourite(query("SELECT presetID FROM presets;")), std::optional<std::int32_t>(mark));
    }
    impl = nullptr;
    database.reset();
}

// The in-memory database the preset manager falls back to keeps its tags database in memory:
// the tag definition's folder belongs to the installation.
TEST_F(OpenDatabase, AnInMemoryDatabaseKeepsItsTagsDatabaseInMemory)
{
    gs::test::writeFile(tags().string(), gs::test::generatedTagDefinition);
    std::vector<std::string> before;
    for (const auto& entry : bfs::directory_iterator(folder)) before.push_back(entry.path().filename().string());
    database = std::make_unique<GS_Presets::Database>(":memory:");
    impl = database->impl.get();
    impl->addRootFolder("/User", (folder / "User").string());
    const std::string log =
        gs::test::captureLog([&] { impl->open(tags().string(), nksmap().string(), false, false, false); });
    std::vector<std::string> after;
    for (const auto& entry : bfs::directory_iterator(folder)) after.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << log;
    EXPECT_EQ(impl->connection.fileName("tagsDB"), "");
    EXPECT_GT(impl->tagDescription.groups.size(), 2u) << log;
    EXPECT_GT(query("SELECT COUNT(*) FROM tagsDB.tags;"), 10);
    impl = nullptr;
    database.reset();
}

}  // namespace
