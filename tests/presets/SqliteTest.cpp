#include "presets/GS_Sqlite.h"

#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

namespace {

using namespace GS_Sqlite;

std::string tempFile(const char* name)
{
    return (gs::test::makeTempDir("sqlite") / name).string();
}

// Callers tell errors apart by class, and log the message: each result code must give its own
// class (the whole code compared) and SQLite's own text.
TEST(Sqlite, ThrowErrorGivesOneClassPerPrimaryCode)
{
    struct Case {
        int code;
        std::type_index type;
        const char* message;
    };
    const Case cases[] = {
        {1, typeid(exceptions::error), "SQL logic error"},
        {5, typeid(exceptions::busy), "database is locked"},
        {11, typeid(exceptions::corrupt), "database disk image is malformed"},
        {19, typeid(exceptions::constraint), "constraint failed"},
        {26, typeid(exceptions::notadb), "file is not a database"},
        {0, typeid(sqlite_exception), "not an error"},
        {27, typeid(sqlite_exception), "notification message"},
        {100, typeid(sqlite_exception), "another row available"},
        {101, typeid(sqlite_exception), "no more rows available"},
        {516, typeid(sqlite_exception), "abort due to ROLLBACK"},  // extended code: never its low byte's class
        {9999, typeid(sqlite_exception), "locking protocol"},  // the text of its low byte, 15
        {200, typeid(sqlite_exception), "unknown error"},
    };
    for (const Case& c : cases) {
        int code = c.code;
        try {
            throwError(code);
        } catch (const sqlite_exception& thrown) {
            EXPECT_EQ(std::type_index(typeid(thrown)), c.type) << c.code;
            EXPECT_STREQ(thrown.what(), c.message) << c.code;
        }
    }
    for (int code = 1; code <= 26; ++code) {
        int thrownCode = code;
        try {
            throwError(thrownCode);
        } catch (const sqlite_exception& thrown) {
            EXPECT_NE(std::type_index(typeid(thrown)), std::type_index(typeid(sqlite_exception))) << code;
        }
    }
}

// A file that is not a database opens (SQLite reads lazily) and is refused at its first statement.
TEST(Sqlite, BadFilesAreRefusedWithTheirOwnClass)
{
    const std::string text = tempFile("notes.presetsdb");
    gs::test::writeFile(text, "these are not the pages of a database, just some words long enough\n");
    Database notADatabase(text.c_str());
    EXPECT_THROW(notADatabase.queryInt("SELECT count(*) FROM sqlite_master;"), exceptions::notadb);

    // A path below a regular file cannot be opened at all.
    const std::string below = text + "/inner.presetsdb";
    EXPECT_THROW(Database(below.c_str()), exceptions::cantopen);
}

TEST(Sqlite, QueryIntReadsTheFirstColumnOfTheFirstRow)
{
    Database database(":memory:");
    EXPECT_EQ(database.queryInt("SELECT 42, 7;"), 42);
    EXPECT_EQ(database.queryInt("SELECT NULL;"), 0);
    EXPECT_EQ(database.queryInt("SELECT 9000000000;"), 9000000000);
    try {
        database.queryInt("SELECT 1 WHERE 0;");
        ADD_FAILURE() << "a query without rows answered";
    } catch (const sqlite_exception& error) {
        EXPECT_STREQ(error.what(), "no more rows available");
    }
    EXPECT_THROW(database.queryInt("SELECT nothing FROM nowhere;"), exceptions::error);
}

// Values reach SQL only as parameters: quotes, percent signs and braces are stored and read back
// byte for byte, zero bytes included.
TEST(Sqlite, BoundTextsComeBackByteForByte)
{
    Database database(":memory:");
    database.execute("CREATE TABLE t(v TEXT);");
    const std::string texts[] = {"it's", "100%s {x}", "a\"b'); DROP TABLE t;--", std::string("nul\0inside", 10), ""};
    for (const std::string& text : texts) {
        Statement insert(database, "INSERT INTO t VALUES(?1);");
        insert.bind(1, text);
        EXPECT_FALSE(insert.step());
    }
    Statement insertNull(database, "INSERT INTO t VALUES(?1);");
    insertNull.bindNull(1);
    insertNull.step();

    Statement read(database, "SELECT v FROM t ORDER BY rowid;");
    for (const std::string& text : texts) {
        ASSERT_TRUE(read.step());
        EXPECT_EQ(read.getString(0), text);
    }
    ASSERT_TRUE(read.step());
    EXPECT_TRUE(read.isNull(0));
    EXPECT_EQ(read.getString(0), "");
    EXPECT_EQ(read.getInt64(0), 0);
    EXPECT_FALSE(read.step());
}

// Statements share their connection: it stays open until the last one is finalized.
TEST(Sqlite, StatementKeepsItsConnectionOpen)
{
    const std::string path = tempFile("kept.presetsdb");
    std::unique_ptr<Statement> statement;
    {
        Database database(path.c_str());
        database.execute("CREATE TABLE t(v INT); INSERT INTO t VALUES(5);");
        statement = std::make_unique<Statement>(database, "SELECT v FROM t;");
    }
    ASSERT_TRUE(statement->step());
    EXPECT_EQ(statement->getInt64(0), 5);
}

TEST(Sqlite, CachedStatementPreparesOnceAndRebindsOnEveryReset)
{
    Database database(":memory:");
    const std::string broken = "SELECT FROM;";
    CachedStatement lazy(database, broken);  // nothing is prepared before the first use
    EXPECT_THROW(lazy.reset(), exceptions::error);

    const std::string sql = "SELECT ?1 + ?2, ?3, ?4;";
    CachedStatement sum(database, sql);
    struct Case {
        std::int64_t a, b;
        const char* text;
    };
    for (const Case& c : {Case{2, 3, "x"}, Case{40, 2, "it's"}}) {
        ASSERT_TRUE(sum.reset().bind(c.a).bind(c.b).bind(c.text).step());
        EXPECT_EQ(sum.readInt64(), c.a + c.b);
        EXPECT_EQ(sum.readString(), c.text);
        EXPECT_TRUE(sum.nextIsNull()) << "a reset clears every binding";
    }
    sum.clear();
    ASSERT_TRUE(sum.reset().bindInt(1).bind(std::int64_t{1}).bindNull().step());
    EXPECT_EQ(sum.readInt64(), 2);
}

TEST(Sqlite, TransactionsCommitOrRollBack)
{
    Database database(tempFile("tx.presetsdb").c_str());
    database.execute("CREATE TABLE t(v INT);");
    {
        Transaction transaction(database);
        database.execute("INSERT INTO t VALUES(1);");
        transaction.commit();
    }
    try {
        Transaction transaction(database);
        database.execute("INSERT INTO t VALUES(2);");
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(database.queryInt("SELECT count(*) FROM t;"), 1) << "the failed work was rolled back";

    Transaction outer(database);
    std::string log = gs::test::captureLog([&] { EXPECT_THROW(Transaction inner(database), exceptions::error); });
    EXPECT_EQ(log, "SQLlite error in BEGIN TRANSACTION: #1-cannot start a transaction within a transaction\n");
}

// Program names are looked up in the right catalogue; a name holding a quote stays a value.
TEST(Sqlite, TableExistsLooksInTheNamedCatalogue)
{
    const std::string folder = gs::test::makeTempDir("catalogues").string();
    Database database((folder + "/main.presetsdb").c_str());
    database.execute("CREATE TABLE main.globals(v INT); CREATE INDEX idi ON globals(v);");
    Statement attach(database, "ATTACH DATABASE ?1 AS other;");
    attach.bind(1, folder + "/other.db");
    attach.step();
    database.execute("CREATE TABLE other.things(v INT);");

    struct Case {
        const char* name;
        const char* type;
        bool exists;
    };
    const Case cases[] = {
        {"main.globals", "table", true},
        {"globals", "table", true},
        {"idi", "index", true},
        {"idi", "table", false},
        {"other.things", "table", true},
        {"things", "table", false},          // the plain catalogue is main's
        {"x.y.globals", "table", true},      // more than two pieces: the last one in the plain catalogue
        {"main.nothing", "table", false},
        {"it's", "table", false},
        {"main.x' OR '1'='1", "table", false},
    };
    for (const Case& c : cases) EXPECT_EQ(database.tableExists(c.name, c.type), c.exists) << c.name;
    EXPECT_THROW(database.tableExists("nowhere.globals", "table"), exceptions::error);
}

}  // namespace

// Another connection changes the schema each time this one prepares its statement (after the
// schema was read), more often than SQLite prepares again by itself: SQLite then gives up with
// SQLITE_SCHEMA, and the layer prepares once more (with the statement's bindings) and runs it.
class SchemaChangedUnderneath {
public:
    explicit SchemaChangedUnderneath(const std::string& path, int action) : action(action)
    {
        Database(path.c_str()).execute("PRAGMA journal_mode = WAL; CREATE TABLE t(a); INSERT INTO t VALUES(7);");
        other = std::make_unique<Database>(path.c_str());
        subject = std::make_unique<Database>(path.c_str());
        sqlite3_set_authorizer(subject->handle(), &authorise, this);
    }
    ~SchemaChangedUnderneath() { sqlite3_set_authorizer(subject->handle(), nullptr, nullptr); }

    // The next `count` preparations of statements of `action` each find the schema changed.
    void changeOnPrepares(int count)
    {
        changes = count;
        made = 0;
    }
    int changesMade() const { return made; }

    std::unique_ptr<Database> other, subject;

private:
    static int authorise(void* self, int asked, const char*, const char*, const char*, const char*)
    {
        auto& test = *static_cast<SchemaChangedUnderneath*>(self);
        if (asked == test.action && test.changes > 0) {
            --test.changes;
            test.other->execute("CREATE TABLE changed" + std::to_string(++test.total) + "(x);");
            ++test.made;
        }
        return SQLITE_OK;
    }
    int action;
    int changes = 0;
    int made = 0;
    int total = 0;
};

TEST(Sqlite, AStatementTheSchemaChangedUnderIsPreparedAgainOnce)
{
    const std::string path = tempFile("schema.sqlite");
    {
        SchemaChangedUnderneath setUp(path, SQLITE_READ);
        // SQLite alone gives up after preparing a number of times (its build's retry limit).
        setUp.changeOnPrepares(1000);
        sqlite3_stmt* raw = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(setUp.subject->handle(), "SELECT a FROM t WHERE a = ?;", -1, &raw, nullptr), SQLITE_OK);
        sqlite3_bind_int(raw, 1, 7);
        EXPECT_EQ(sqlite3_step(raw), SQLITE_SCHEMA);
        sqlite3_finalize(raw);
        const int sqlitePrepares = setUp.changesMade();
        ASSERT_GT(sqlitePrepares, 1);

        setUp.changeOnPrepares(sqlitePrepares);
        Statement select(*setUp.subject, "SELECT a FROM t WHERE a = ?;");
        select.bind(1, 7);
        ASSERT_TRUE(select.step()) << "prepared again with its binding";
        EXPECT_EQ(select.getInt64(0), 7);
        EXPECT_FALSE(select.step());

        // Once more than both together: the error reaches the caller.
        setUp.changeOnPrepares(sqlitePrepares + 1);
        Statement failing(*setUp.subject, "SELECT a FROM t;");
        EXPECT_THROW(failing.step(), exceptions::schema);

        // Executed texts: the failing statement alone runs again, not the one before it.
        setUp.changeOnPrepares(sqlitePrepares);
        setUp.subject->execute("INSERT INTO t VALUES(8); SELECT a FROM t WHERE a = 7;");
        EXPECT_EQ(setUp.changesMade(), sqlitePrepares);
        EXPECT_EQ(setUp.subject->queryInt("SELECT COUNT(*) FROM t WHERE a = 8;"), 1);
    }
}

// A writer sets the triggers aside for its own connection only, without a change of the schema,
// and they run again once it is done; another connection runs them all the while.
TEST(Sqlite, TriggersAreSetAsideForOneConnectionOnly)
{
    const std::string path = tempFile("triggers.sqlite");
    Database writer(path.c_str());
    writer.execute("PRAGMA journal_mode = WAL; CREATE TABLE t(a); CREATE TABLE seen(a);"
                   "CREATE TRIGGER follow AFTER INSERT ON t BEGIN INSERT INTO seen VALUES(new.a); END;");
    Database other(path.c_str());
    const std::int64_t schema = writer.queryInt("PRAGMA schema_version;");
    {
        const TriggersAside aside(writer);
        {
            const TriggersAside nested(writer);
            writer.execute("INSERT INTO t VALUES(1);");
        }
        writer.execute("INSERT INTO t VALUES(2);");
        other.execute("INSERT INTO t VALUES(3);");
    }
    writer.execute("INSERT INTO t VALUES(4);");
    EXPECT_EQ(writer.queryInt("SELECT MIN(a) FROM seen;"), 3);
    EXPECT_EQ(writer.queryInt("SELECT COUNT(*) FROM seen;"), 2);
    EXPECT_EQ(writer.queryInt("SELECT MAX(a) FROM seen;"), 4);
    EXPECT_EQ(writer.queryInt("PRAGMA schema_version;"), schema);
}
