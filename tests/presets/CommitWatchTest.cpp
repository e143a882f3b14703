// A commit watch answers "unchanged" only while no connection has committed since its mark: a
// commit of another connection, of its own, a checkpoint's restart of the log, all show; reads,
// and writes that leave every page as it was, do not. Without a shared-memory file to read it always answers "maybe committed".

#include "presets/GS_CommitWatch.h"
#include "presets/GS_Sqlite.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class CommitWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GS_Sqlite::Database setUp(file.c_str());
        setUp.execute("PRAGMA journal_mode = WAL;");
        setUp.execute("CREATE TABLE globals(scan INTEGER); INSERT INTO globals VALUES(0);");
    }

    fs::path folder = gs::test::makeTempDir("commits");
    std::string file = (folder / "watched.db").string();
};

TEST_F(CommitWatchTest, EveryCommitShowsAndReadsDoNot)
{
    GS_Sqlite::Database mine(file.c_str());
    GS_Sqlite::Database elsewhere(file.c_str());
    ASSERT_EQ(mine.queryInt("SELECT scan FROM globals;"), 0);
    GS_Presets::CommitWatch watch(file);
    EXPECT_FALSE(watch.unchangedSinceMark()) << "never marked";
    watch.mark();
    EXPECT_TRUE(watch.unchangedSinceMark());
    EXPECT_EQ(elsewhere.queryInt("SELECT scan FROM globals;"), 0);
    EXPECT_TRUE(watch.unchangedSinceMark()) << "a read commits nothing";

    struct Case {
        const char* what;
        const char* sql;
        bool byElsewhere;
        bool shows;
    };
    const Case cases[] = {
        {"another connection's commit", "UPDATE globals SET scan=2;", true, true},
        {"the same value written again leaves every page as it was", "UPDATE globals SET scan=2;", true, false},
        {"a commit of the marking connection", "UPDATE globals SET scan=0;", false, true},
        {"a transaction of several statements", "BEGIN; UPDATE globals SET scan=1; UPDATE globals SET scan=0; COMMIT;", true,
         true},
        {"a checkpoint that empties the log, then a commit",
         "PRAGMA wal_checkpoint(TRUNCATE); UPDATE globals SET scan=3;", true, true},
    };
    for (const Case& c : cases) {
        watch.mark();
        ASSERT_TRUE(watch.unchangedSinceMark()) << c.what;
        (c.byElsewhere ? elsewhere : mine).execute(c.sql);
        EXPECT_EQ(watch.unchangedSinceMark(), !c.shows) << c.what;
        EXPECT_EQ(watch.unchangedSinceMark(), !c.shows) << c.what << ": until marked again";
    }
    watch.mark();
    EXPECT_TRUE(watch.unchangedSinceMark());
    EXPECT_EQ(mine.queryInt("SELECT scan FROM globals;"), 3);
}

TEST_F(CommitWatchTest, WithoutASharedIndexEveryQuestionAnswersMaybe)
{
    const std::string rollback = (folder / "rollback.db").string();
    {
        GS_Sqlite::Database database(rollback.c_str());
        database.execute("CREATE TABLE t(x);");
    }
    const std::string cases[] = {"", (folder / "missing.db").string(), rollback};
    for (const std::string& database : cases) {
        GS_Presets::CommitWatch watch(database);
        watch.mark();
        EXPECT_FALSE(watch.unchangedSinceMark()) << database;
    }

    // A shared-memory file too short to hold the index is not mapped.
    gs::test::writeFile((folder / "short.db-shm").string(), "abc");
    GS_Presets::CommitWatch shortFile((folder / "short.db").string());
    shortFile.mark();
    EXPECT_FALSE(shortFile.unchangedSinceMark());
}

}  // namespace
