// The scan thread and the state machine: a full scan of a generated tree reaches Ready through
// the timer, marks survive it, an abort or a failed write leaves the rows as they were, and
// startScan refuses while another scan is marked.

#include "tests/presets/PresetScanFixture.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using gs::test::PresetScanFixture;
namespace bfs = boost::filesystem;

class PresetScan : public PresetScanFixture {};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(PresetScan, FullScanOfAGeneratedTreeReachesReadyThroughTheTimer)
{
    const gs::test::GeneratedPresets made = gs::test::generatePresets(root.string(), 2000);
    preset("Pads/Pad.dark.qvp", "/*@Meta\nCharacter:\n'Warm'\n*/\n");
    preset("Pads/100%s {x}.qvp", "/*@Meta\nCharacter:\n'Cold'\n*/\n");
    makeReady();
    const std::string log = gs::test::captureLog([&] {
        ASSERT_EQ(impl->startScan(false, false, 0), 0);
        ASSERT_TRUE(tickUntilReady());
    });

    EXPECT_EQ(rows(), static_cast<std::int64_t>(made.rows) + 2);
    // Two categories, two characters and a feature per text preset; the unknown tag is dropped.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagMap;"), static_cast<std::int64_t>(5 * made.textPresets) + 2);
    EXPECT_TRUE(contains(log, "Dropping tag 'Categories:Hall:Cathedral' " + std::to_string(made.unknownTags) + " times."))
        << log;
    EXPECT_TRUE(contains(log, "preset scan completed in")) << log;
    EXPECT_FALSE(contains(log, "preset library stats"));
    EXPECT_EQ(column("SELECT path FROM presets WHERE name=?1;", "Preset 00057"), gs::test::generatedFolder("/User", 57));
    EXPECT_EQ(column("SELECT path FROM presets WHERE name=?1;", "Pad.dark"), "/User/Pads");
    EXPECT_EQ(column("SELECT path FROM presets WHERE name=?1;", "100%s {x}"), "/User/Pads");
    EXPECT_EQ(count("SELECT COUNT(*) FROM presets WHERE format=4;"), static_cast<std::int64_t>(made.rows - made.textPresets));
    EXPECT_EQ(impl->scanProgress.load(), 100.0f);
    EXPECT_EQ(impl->readScanState(), 0);
    EXPECT_NE(count("SELECT tagCreate FROM globals;"), 0);

    // Reported on this thread only: Scanning at once, Ready last, and the observer made once.
    ASSERT_FALSE(recorder.heard.empty());
    EXPECT_EQ(recorder.heard.front(), "state 2");
    EXPECT_EQ(recorder.heard.back(), "state 6");
    ASSERT_NE(impl->observer, nullptr);
    const GS_FilesystemObserver::Observer* observer = impl->observer.get();
    ASSERT_EQ(impl->startScan(false, false, 1), 0);
    ASSERT_TRUE(tickUntilReady());
    EXPECT_EQ(impl->observer.get(), observer);
    EXPECT_EQ(rows(), static_cast<std::int64_t>(made.rows) + 2);
}

// Hostile headers in a full scan: a few lines per file and kind, and the unknown tags of the
// whole scan listed up to a limit, the rest counted in one line.
TEST_F(PresetScan, HostileHeadersWriteAFewLinesEach)
{
    std::string manyUnknownTags = "/*@Meta\nCharacter:\n'";
    for (int i = 0; i < 400; ++i) manyUnknownTags += fmt::format("{}Unheard{}", i == 0 ? "" : ", ", i);
    manyUnknownTags += "'\n*/\n";
    preset("Pads/Unknown keys.qvp", gs::test::presetWithUnknownKeys(200000));
    preset("Pads/Repeated key.qvp", gs::test::presetWithRepeatedKey(200000));
    preset("Pads/Unknown tags.qvp", manyUnknownTags);
    makeReady();
    const std::string log = gs::test::captureLog([&] {
        ASSERT_EQ(impl->startScan(false, false, 0), 0);
        ASSERT_TRUE(tickUntilReady());
    });
    EXPECT_EQ(rows(), 3);
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 40) << log.substr(0, 4000);
    int dropped = 0;
    for (std::size_t at = log.find("Dropping tag '"); at != std::string::npos; at = log.find("Dropping tag '", at + 1)) ++dropped;
    EXPECT_EQ(dropped, 20);
    EXPECT_TRUE(contains(log, "Dropping 380 more unknown tags, not listed.")) << log;
}

TEST_F(PresetScan, ProfiledScanLogsStatisticsAndTimings)
{
    gs::test::generatePresets(root.string(), 12);
    makeReady();
    const std::string log = gs::test::captureLog([&] {
        ASSERT_EQ(impl->startScan(true, false, 0), 0);
        ASSERT_TRUE(tickUntilReady());
    });
    for (const char* line : {"preset library stats", "  presets:0", "    fav:0", "  soundbanks cnt:0", "scanning presets:",
                             "scan directories in", "scan qvp preset '", "preset inserted in:", "tags inserted in:",
                             "favourites restore in", "  scan   time min", "  parse  time min"})
        EXPECT_TRUE(contains(log, line)) << line << "\n" << log;
}

TEST_F(PresetScan, MarksComeBackAfterAFullRescanByFolderNameAndFormat)
{
    gs::test::generatePresets(root.string(), 40);
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    impl->setFavourite(idOf("Preset 00001"), 3);
    impl->setFavourite(idOf("Preset 00002"), 0);
    impl->setFavourite(idOf("Preset 00003"), 2);
    // Renamed between dump and restore: the mark has nothing to come back to.
    bfs::rename(root / "Bank 03/Folder 0/Preset 00003.qvp", root / "Bank 03/Folder 0/Renamed.qvp");
    bfs::remove(root / "Bank 00/Folder 0/Preset 00000.qvp");  // renumbers every later row

    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    EXPECT_EQ(impl->getFavourite(idOf("Preset 00001")), std::optional<std::int32_t>(3));
    EXPECT_EQ(impl->getFavourite(idOf("Preset 00002")), std::optional<std::int32_t>(0));
    EXPECT_EQ(impl->getFavourite(idOf("Renamed")), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagMap WHERE tagID < 10000;"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM favDump;"), 0);
}

TEST_F(PresetScan, RestoreMatchesDumpRowsByTheirOwnRules)
{
    bfs::create_directories(root / "Pads/Deep");
    preset("Pads/Soft.qvp", "x");
    preset("Pads/Deep/Low.qvp", "x");
    preset("Pads/Airy.qvp", "x");
    impl->connection.execute("CREATE TABLE IF NOT EXISTS main.favDump(path TEXT, name TEXT, format INT, tagID INT);");
    struct Case {
        const char* why;
        const char* path;
        const char* name;
        std::int64_t tagID;
    };
    const Case cases[] = {
        {"a plain row comes back", "/User/Pads", "Soft", 2},
        {"backslashes match the slashes of the rows", "\\User\\Pads\\Deep", "Low", 3},
        {"a mark the favourites group lacks is dropped", "/User/Pads", "Airy", 8},
        {"a preset that is gone is dropped", "/User/Pads", "Gone", 1},
    };
    for (const Case& c : cases) {
        GS_Sqlite::Statement insert(impl->connection, "INSERT INTO favDump VALUES(?1, ?2, 1, ?3);");
        insert.bind(1, c.path);
        insert.bind(2, c.name);
        insert.bind(3, c.tagID);
        insert.step();
    }
    makeReady();
    impl->scanPresets(2, false, false, 0);  // on this thread: the dump must not be taken afresh

    EXPECT_EQ(impl->getFavourite(idOf("Soft")), std::optional<std::int32_t>(2)) << cases[0].why;
    EXPECT_EQ(impl->getFavourite(idOf("Low")), std::optional<std::int32_t>(3)) << cases[1].why;
    EXPECT_EQ(impl->getFavourite(idOf("Airy")), std::nullopt) << cases[2].why;
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagMap WHERE tagID < 10000;"), 2) << cases[3].why;
}

TEST_F(PresetScan, StopScanAbortsWithoutTouchingTheRows)
{
    preset("Pads/Old.qvp", "x");
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    preset("Pads/New.qvp", "x");

    // A slow scan waits a minute after parsing; the abort ends that wait: a scan that ran its
    // course instead would have written the new row and marked the scan done.
    ASSERT_EQ(impl->startScan(false, true, 0), 0);
    const std::string log = gs::test::captureLog([&] { impl->stopScan(); });
    EXPECT_TRUE(contains(log, "waiting for preset scan to abort...")) << log;
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(impl->readScanState(), 3);
    EXPECT_EQ(impl->state.load(), GS_Presets::Ready);
    EXPECT_FALSE(impl->scanRunning.load());
    EXPECT_TRUE(impl->pendingFiles.empty());

    // Without a thread it does nothing and says nothing; a marked abort lets the next scan run.
    EXPECT_EQ(gs::test::captureLog([&] { impl->stopScan(); }), "");
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    EXPECT_EQ(rows(), 2);
}

// The timer reads globals.scan again only when some connection may have committed since its
// last read: a tick with nothing committed reads nothing, and another connection's scan mark,
// its start and its end, is still seen at the next tick.
TEST_F(PresetScan, TheTimerReadsTheScanMarkOnlyAfterACommit)
{
    makeReady();
    GS_Sqlite::Database elsewhere(impl->connection.fileName().c_str());
    const auto readsOfOneTick = [&] {
        const std::uint64_t before = impl->scanStateReads;
        impl->timerTick();
        return impl->scanStateReads - before;
    };

    EXPECT_EQ(readsOfOneTick(), 1u) << "the first tick marks";
    EXPECT_EQ(readsOfOneTick(), 0u);
    EXPECT_EQ(readsOfOneTick(), 0u);
    EXPECT_EQ(impl->state.load(), GS_Presets::Ready);

    elsewhere.execute("UPDATE main.globals SET scan=2;");
    EXPECT_EQ(readsOfOneTick(), 1u);
    EXPECT_EQ(impl->state.load(), GS_Presets::BusyElsewhere);
    EXPECT_EQ(readsOfOneTick(), 0u);
    elsewhere.execute("UPDATE main.globals SET scan=0;");
    EXPECT_EQ(readsOfOneTick(), 1u);
    EXPECT_EQ(impl->state.load(), GS_Presets::Ready);
    impl->connection.execute("UPDATE main.globals SET dbcc = dbcc + 1;");
    EXPECT_EQ(readsOfOneTick(), 1u) << "a commit of this process's own";
    EXPECT_EQ(readsOfOneTick(), 0u);

    // A state the read did not set is read over at once, with nothing committed.
    impl->state = GS_Presets::BusyElsewhere;
    EXPECT_EQ(readsOfOneTick(), 1u);
    EXPECT_EQ(impl->state.load(), GS_Presets::Ready);
    EXPECT_EQ(recorder.count("state 4"), 1) << "the foreign scan told once";
}

// The end mark of a job of this process (a scan, an install) that another writer keeps out is
// owed, not lost: the timer writes it before it reads globals.scan again, and meanwhile does not
// take the stale mark for another process's scan.
TEST_F(PresetScan, AnEndMarkThatCannotBeWrittenIsWrittenByTheTimer)
{
    makeReady();
    impl->connection.execute("UPDATE main.globals SET scan=2;");
    GS_Sqlite::Database elsewhere(impl->connection.fileName().c_str());
    elsewhere.execute("BEGIN IMMEDIATE;");
    const std::string log = gs::test::captureLog([&] { impl->setScanMark(impl->connection, 0); });
    EXPECT_TRUE(contains(log, "ERROR: the preset database's scan mark 0 could not be written, it is tried again - "
                              "database is locked"))
        << log;
    EXPECT_EQ(impl->owedScanMark.load(), 0);
    impl->timerTick();
    EXPECT_EQ(impl->state.load(), GS_Presets::Ready) << "the stale mark is not read";
    elsewhere.execute("COMMIT;");
    EXPECT_TRUE(contains(gs::test::captureLog([&] { impl->timerTick(); }), "the preset database's scan mark 0 is written now"));
    EXPECT_EQ(impl->owedScanMark.load(), -1);
    EXPECT_EQ(impl->readScanState(), 0);
    EXPECT_EQ(impl->state.load(), GS_Presets::Ready);
}

TEST_F(PresetScan, StartScanAnswersWhyItDidNotStart)
{
    struct Case {
        const char* why;
        std::int32_t state;
        std::int64_t marked;  // globals.scan
        int expected;
        bool starts;
    };
    const Case cases[] = {
        {"a closed database starts nothing and answers its state", GS_Presets::Closed, 0, 0, false},
        {"another process scans", GS_Presets::BusyElsewhere, 0, 4, false},
        {"a scan is marked by another connection", GS_Presets::Ready, 2, 2, false},
        {"a first scan of new tables is marked", GS_Presets::Ready, 1, 1, false},
        {"an aborted scan is taken up", GS_Presets::Ready, 3, 0, true},
        {"an opening database scans", GS_Presets::Opening, 0, 0, true},
    };
    ASSERT_TRUE(impl->lock.lock());
    for (const Case& c : cases) {
        impl->state = c.state;
        impl->connection.execute("UPDATE main.globals SET scan=" + std::to_string(c.marked) + ";");
        EXPECT_EQ(impl->startScan(false, false, 0), c.expected) << c.why;
        EXPECT_EQ(impl->scanThread.joinable(), c.starts) << c.why;
        if (c.starts) {
            ASSERT_TRUE(tickUntilReady()) << c.why;
        }
    }
}

TEST_F(PresetScan, AppendOnlyScanKeepsRowsAndNumbersNewOnesFromTheLargest)
{
    preset("Pads/A.qvp", "x");
    preset("Pads/B.qvp", "x");
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    impl->connection.execute("UPDATE presets SET presetID = presetID + 40;");
    impl->connection.execute("CREATE TABLE IF NOT EXISTS main.favDump(path TEXT, name TEXT, format INT, tagID INT);"
                             "INSERT INTO favDump VALUES('/User/Pads', 'A', 1, 2);");
    const std::int64_t a = idOf("A"), b = idOf("B");
    preset("Pads/C.qvp", "x");

    ASSERT_EQ(impl->startScan(false, false, 1), 0);
    ASSERT_TRUE(tickUntilReady());
    EXPECT_EQ(idOf("A"), a);
    EXPECT_EQ(idOf("B"), b);
    EXPECT_EQ(idOf("C"), std::max(a, b) + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM favDump;"), 1);
}

// A row the scan cannot write takes its whole transaction back. (The scan's connection runs no
// trigger, so the refusal is a unique index of the test's: the new file and an old one share it.)
TEST_F(PresetScan, AFailedRowWriteKeepsTheOldRowsAndTheMarks)
{
    gs::test::generatePresets(root.string(), 30);
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    impl->setFavourite(idOf("Preset 00011"), 2);
    const std::int64_t before = rows();
    impl->connection.execute("CREATE UNIQUE INDEX refuse ON presets(format) WHERE name IN ('Extra', 'Preset 00013');");
    preset("Pads/Extra.qvp", "x");
    const std::string log = gs::test::captureLog([&] {
        ASSERT_EQ(impl->startScan(false, false, 0), 0);
        ASSERT_TRUE(tickUntilReady());
    });
    EXPECT_TRUE(contains(log, "sqlite error:constraint failed")) << log;
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(impl->getFavourite(idOf("Preset 00011")), std::optional<std::int32_t>(2));
    EXPECT_EQ(count("SELECT COUNT(*) FROM favDump;"), 1) << "the dump is the marks' only copy";
    EXPECT_EQ(impl->readScanState(), 3) << "the next lock holder scans again";
}

// A scan writes its rows with the triggers set aside for its own connection, and counts the
// folders and indexes the rows once at its end: after every kind of scan the counts equal
// counting the rows afresh, the text index is whole, the triggers follow the next change of a
// mark, and the file's schema is the one it had (no other connection's prepared statement finds
// it changed).
TEST_F(PresetScan, FolderCountsAfterAScanEqualCountingTheRows)
{
    gs::test::generatePresets(root.string(), 120);
    makeReady();
    auto counts = [&] {
        // A folder emptied by a trigger keeps a row of zeros; counting afresh makes none.
        return impl->queryStrings({"SELECT path || ' ' || rows || ' ' || clean FROM folderCounts WHERE rows != 0 OR "
                                  "clean != 0 ORDER BY path;"});
    };
    auto recounted = [&] {
        GS_Sqlite::Transaction undone(impl->connection);
        impl->connection.execute(GS_Presets::schema::recountFolders);
        return counts();
    };
    struct Case {
        const char* why;
        std::function<void()> before;
        int appendOnly;
        bool refreshFailed = false;  // the scan ended without updating the database
    };
    const Case cases[] = {
        {"a first scan", [] {}, 0},
        {"a rescan that puts the dumped marks back",
         [&] {
             impl->setFavourite(idOf("Preset 00001"), 0);
             impl->setFavourite(idOf("Preset 00002"), 3);
         },
         0},
        {"an append-only scan beside the rows it keeps",
         [&] {
             preset("Bank 00/Folder 0/Added.qvp", "x");
             impl->setFavourite(idOf("Preset 00004"), 0);
         },
         1},
        {"a scan whose rows are refused and rolled back",
         [&] {
             preset("Bank 00/Folder 0/Refused.qvp", "x");
             impl->connection.execute("CREATE UNIQUE INDEX refuse ON presets(format) WHERE name IN ('Refused', "
                                      "'Preset 00013');");
         },
         0, true},
    };
    std::int32_t mark = 0;
    for (const Case& c : cases) {
        c.before();
        const std::int64_t schema = count("PRAGMA schema_version;");
        gs::test::captureLog([&] {
            ASSERT_EQ(impl->startScan(false, false, c.appendOnly), 0) << c.why;
            ASSERT_TRUE(tickUntilReady()) << c.why;
        });
        EXPECT_EQ(count("PRAGMA schema_version;"), schema) << c.why;
        EXPECT_EQ(impl->refreshFailed.exchange(false), c.refreshFailed) << c.why;
        EXPECT_FALSE(counts().empty()) << c.why;
        EXPECT_EQ(counts(), recounted()) << c.why;
        EXPECT_NO_THROW(impl->connection.execute("INSERT INTO presetText(presetText, rank) VALUES('integrity-check', 1);"))
            << c.why;
        EXPECT_EQ(count("SELECT COUNT(*) FROM presetText WHERE presetText MATCH '\"set\"';"),
                  count("SELECT COUNT(*) FROM presets WHERE name LIKE '%set%' OR author LIKE '%set%' OR desc LIKE "
                        "'%set%' OR use LIKE '%set%' OR bank LIKE '%set%';"))
            << c.why << ": the rows are indexed";
        mark = mark == 0 ? -1 : 0;
        impl->setFavourite(idOf("Preset 00005"), mark);
        EXPECT_EQ(counts(), recounted()) << c.why << ", then a mark changed";
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM presets WHERE name = 'Added';"), 1) << "the append-only scan ran";
}

// A folder that changes while it is scanned: files deleted, emptied or replaced by folders
// between the listing and the read get no rows and are counted in a line per kind, not logged one
// by one; the files still empty at the end and those that cannot be read are named, a few of
// each, so that a user can find them. A later scan reads what was written meanwhile.
TEST_F(PresetScan, FilesGoneOrEmptiedAfterTheListingAreCountedAndAFewNamed)
{
    const std::string header = "/*@Meta\nCharacter:\n'Warm'\n*/\n";
    std::vector<bfs::path> pads;
    for (int i = 0; i < 300; ++i) pads.push_back(preset(fmt::format("Pads/Pad {}.qvp", i), header));
    const bfs::path empty = preset("Pads/Empty.qvp", "");
    const bfs::path filledLater = preset("Pads/Filled later.qvp", "");
    std::vector<bfs::path> links;  // read as files by the walk, refused by the reader
    for (int i = 0; i < 4; ++i) {
        links.push_back(root / "Pads" / fmt::format("Link {}.qvp", i));
        bfs::create_symlink(pads[299], links.back());
    }
    GS_Presets::FolderCacheNode top;
    impl->scanDirectory(top, root, "/User", root.string(), "/User", true, top);
    ASSERT_EQ(impl->pendingFiles.size(), 304u);
    for (int i = 0; i < 250; ++i) bfs::remove(pads[i]);
    for (int i = 250; i < 270; ++i) gs::test::writeFile(pads[i].string(), "");
    bfs::remove(pads[270]);
    bfs::create_directory(pads[270]);
    gs::test::writeFile(filledLater.string(), header);

    GS_Presets::Database::Impl::ScanStatistics statistics;
    const std::string log = gs::test::captureLog([&] { impl->parsePendingFiles(impl->connection, false, statistics); });
    const auto named = [](const bfs::path& path, const char* why = nullptr) {
        return "'" + path.string() + "'" + (why != nullptr ? std::string(" (") + why + ")" : "");
    };
    EXPECT_EQ(log, "250 preset files went away during the scan.\n"
                   "1 preset files were replaced by folders during the scan.\n"
                   "22 preset files were empty during the scan and got no rows. Still empty: " +
                       named(empty) + ", " + named(pads[250]) + ", " + named(pads[251]) + " and 18 more.\n" +
                       "ERROR: 4 preset files could not be read during the scan and got no rows: " +
                       named(links[0], "a symbolic link") + ", " + named(links[1], "a symbolic link") + ", " +
                       named(links[2], "a symbolic link") + " and 1 more.\n");
    EXPECT_EQ(std::count_if(impl->pendingFiles.begin(), impl->pendingFiles.end(),
                            [](const auto& file) { return file.format != 0; }),
              29);
    EXPECT_EQ(statistics.files, 29);

    bfs::remove(pads[270]);
    for (int i = 250; i < 270; ++i) gs::test::writeFile(pads[i].string(), header);
    makeReady();
    const std::string rescan = gs::test::captureLog([&] {
        ASSERT_EQ(impl->startScan(false, false, 0), 0);
        ASSERT_TRUE(tickUntilReady());
    });
    EXPECT_EQ(rows(), 50);
    EXPECT_FALSE(contains(rescan, "went away")) << rescan;
    EXPECT_TRUE(contains(rescan, "\n1 preset files were empty during the scan and got no rows. Still empty: " + named(empty) + ".\n"))
        << "counted afresh: " << rescan;
}

// Links in a preset folder that lead back to it or above it (a shortcut to the home folder), or
// into a kernel file system, are not followed: every preset gets one row, and one line of the
// scan says how many links were left out. A link to a folder beside the preset folder, whose name
// only begins like the preset folder's, is followed.
TEST_F(PresetScan, LinksBackUpOrIntoTheKernelAreLeftOutWithOneLine)
{
    bfs::create_directories(root / "Loops");
    bfs::create_directories(folder / "Presets 2");
    for (int i = 0; i < 20; ++i) preset(fmt::format("Loops/Loop {}.qvp", i), "/*@Meta\n*/\n");
    gs::test::writeFile((folder / "Presets 2" / "Beside.qvp").string(), "/*@Meta\n*/\n");
    bfs::create_directory_symlink(folder, root / "Loops" / "home");
    bfs::create_directory_symlink(folder / "Presets 2", root / "Loops" / "beside");
    int leftOut = 1;
    for (const char* kernel : {"/proc/sys", "/sys/fs"})
        if (bfs::is_directory(kernel)) {
            bfs::create_directory_symlink(kernel, root / "Loops" / bfs::path(kernel).filename());
            ++leftOut;
        }
    makeReady();
    const std::string log = gs::test::captureLog([&] {
        ASSERT_EQ(impl->startScan(false, false, 0), 0);
        ASSERT_TRUE(tickUntilReady());
    });
    EXPECT_EQ(rows(), 21);
    EXPECT_EQ(column("SELECT path FROM presets WHERE name=?1;", "Beside"), "/User/Loops/beside");
    const std::string line = fmt::format("{} linked folders were left out of the scan: they lead into a preset folder or "
                                         "above one, or into a kernel file system (such as /proc).\n",
                                         leftOut);
    EXPECT_TRUE(contains(log, line)) << log;
    EXPECT_EQ(log.find("linked folders"), log.rfind("linked folders")) << "one line: " << log;
}

// A folder churned while it is scanned and watched, the observer's batches delivered by hand:
// each round deletes every file, scans while they are gone (every other round), writes most of
// them again and only then delivers the batch, so that a file deleted and written again arrives
// as one event. Rows and files agree after every round, each row read from the last write.
TEST_F(PresetScan, AChurnedFolderEndsEveryRoundWithOneRowPerFile)
{
    constexpr int kFiles = 60;
    const auto pathOf = [this](int i) { return root / "Churn" / fmt::format("Preset {}.qvp", i); };
    const auto write = [this](int i, int round) {
        preset(fmt::format("Churn/Preset {}.qvp", i),
               fmt::format("/*@Meta\nDescription:\n'round {}'\n*/\n#GS=Quorivane\n#cm=main\n", round));
    };
    bfs::create_directories(root / "Churn");
    for (int i = 0; i < kFiles; ++i) write(i, 0);
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    ASSERT_EQ(rows(), kFiles);
    for (int round = 1; round <= 6; ++round) {
        for (int i = 0; i < kFiles; ++i) bfs::remove(pathOf(i));
        if (round % 2 == 1) {
            ASSERT_EQ(impl->startScan(false, false, 0), 0);
            ASSERT_TRUE(tickUntilReady());
            ASSERT_EQ(rows(), 0) << "round " << round << ": the scan found the folder empty";
        }
        int files = 0;
        for (int i = 0; i < kFiles; ++i)
            if ((i + round) % 3 != 0) {
                write(i, round);
                ++files;
            }
        deliverEvents();
        EXPECT_EQ(rows(), files) << "round " << round;
        EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM presets WHERE desc='round {}';", round)), files)
            << "round " << round;
    }
}

TEST_F(PresetScan, FirstChangeToRebuildingIsNotReportedAndMissingRootsAreSkippedSilently)
{
    impl->addRootFolder("/Gone", (folder / "missing").string());
    impl->addRootFolder("/File", (folder / "Test.tagsdb").string());
    ASSERT_TRUE(impl->lock.lock());
    impl->state = GS_Presets::Rebuilding;
    impl->notifyStateChange();
    EXPECT_TRUE(recorder.heard.empty());
    impl->connection.execute("UPDATE main.globals SET scan=2;");
    const std::string log = gs::test::captureLog([&] {
        impl->startScanThread(1, false, false, 0);
        ASSERT_TRUE(tickUntilReady());
    });
    EXPECT_EQ(recorder.heard, std::vector<std::string>{"state 6"});
    // One walked root (the fixture's), none for the missing folder or the file.
    std::size_t lines = 0;
    for (std::size_t at = log.find("scan directories"); at != std::string::npos; at = log.find("scan directories", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

}  // namespace
