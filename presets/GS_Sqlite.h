#pragma once
// The small layer through which every part of the preset database talks to SQLite: a shared
// connection, prepared statements that keep their connection alive, a lazily prepared statement
// reused across calls, a transaction that rolls back unless it was committed, and one exception
// class per SQLite primary result code.
//
// Every value from outside (names, paths, texts typed by the user) reaches SQL only as a bound
// parameter: SQL texts handed to this layer are the program's own constants.
//
// No process-wide SQLite setting or callback is ever registered here (no sqlite3_config, no log
// callback, no auto extension): the SQLite library is shared with the host, which may outlive
// the plug-in, so nothing of ours may stay behind in it. Every callback-free connection dies with
// its last holder.
//
// Threads: connections are opened serialized, so one connection may be used by several threads
// at once; each Statement, CachedStatement and Transaction object belongs to one thread at a time.
// Never the audio thread.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace GS_Sqlite {

// The base of every error of this layer; holds only SQLite's text for the result code.
class sqlite_exception : public std::runtime_error {
public:
    explicit sqlite_exception(const char* message);
    ~sqlite_exception() override;
};

namespace exceptions {
#define GS_SQLITE_EXCEPTION(name)                       \
    class name : public sqlite_exception {              \
    public:                                             \
        explicit name(const char* message);             \
        ~name() override;                               \
    };
GS_SQLITE_EXCEPTION(error)       // 1
GS_SQLITE_EXCEPTION(internal)    // 2
GS_SQLITE_EXCEPTION(perm)        // 3
GS_SQLITE_EXCEPTION(abort)       // 4
GS_SQLITE_EXCEPTION(busy)        // 5
GS_SQLITE_EXCEPTION(locked)      // 6
GS_SQLITE_EXCEPTION(nomem)       // 7
GS_SQLITE_EXCEPTION(readonly)    // 8
GS_SQLITE_EXCEPTION(interrupt)   // 9
GS_SQLITE_EXCEPTION(ioerr)       // 10
GS_SQLITE_EXCEPTION(corrupt)     // 11
GS_SQLITE_EXCEPTION(notfound)    // 12
GS_SQLITE_EXCEPTION(full)        // 13
GS_SQLITE_EXCEPTION(cantopen)    // 14
GS_SQLITE_EXCEPTION(protocol)    // 15
GS_SQLITE_EXCEPTION(empty)       // 16
GS_SQLITE_EXCEPTION(schema)      // 17
GS_SQLITE_EXCEPTION(toobig)      // 18
GS_SQLITE_EXCEPTION(constraint)  // 19
GS_SQLITE_EXCEPTION(mismatch)    // 20
GS_SQLITE_EXCEPTION(misuse)      // 21
GS_SQLITE_EXCEPTION(nolfs)       // 22
GS_SQLITE_EXCEPTION(auth)        // 23
GS_SQLITE_EXCEPTION(format)      // 24
GS_SQLITE_EXCEPTION(range)       // 25
GS_SQLITE_EXCEPTION(notadb)      // 26
#undef GS_SQLITE_EXCEPTION
}  // namespace exceptions

// Throws the class of `code` (the whole code compared: 1 to 26), or sqlite_exception for any
// other value (0, 100, 101, extended codes such as 516). The message is sqlite3_errstr(code).
[[noreturn]] void throwError(int& code);

class Statement;

// A connection, shared by every copy and by every statement prepared on it; closed when the last
// holder lets go.
class Database {
public:
    enum class Access { readWrite, readOnly };
    // Opens (creating when missing) the file at `path`, or an in-memory database for ":memory:",
    // read-write and serialized with a private cache. A failed open closes the handle and throws.
    // readOnly opens an existing file for reading only: nothing in it changes, though SQLite may
    // make the log and index beside a WAL file to read it.
    explicit Database(const char* path, Access access = Access::readWrite);

    // Runs SQL text (one or more statements, rows passed over). Throws on any error; a statement
    // that fails with SQLITE_SCHEMA is prepared again and run once more, as Statement::step does.
    void execute(const std::string& sql);

    // True when the catalogue holds an object of `type` ("table" or "index") named by the last
    // "."-separated piece of `name`; a name of exactly two pieces looks in the first piece's
    // schema. Both are bound or quoted, never pasted into SQL. Throws on SQL errors.
    bool tableExists(const std::string& name, const std::string& type);

    // Column 0 of the first row as an integer (0 for NULL). A query without rows throws
    // sqlite_exception "no more rows available".
    std::int64_t queryInt(const std::string& sql);

    // SQLite's text for the connection's last error (for log lines).
    std::string errorMessage() const;
    // The file name of schema `schemaName` ("main" by default); empty for an in-memory database.
    std::string fileName(const char* schemaName = "main") const;
    // Rows changed by the last INSERT, UPDATE or DELETE on this connection.
    std::int64_t changes() const;
    // True when SQLite opened schema `schemaName` read-only (it does so, without failing, for a
    // file this process may not write).
    bool readOnly(const char* schemaName = "main") const;

    sqlite3* handle() const { return connection.get(); }

private:
    friend class Statement;
    std::shared_ptr<sqlite3> connection;
};

// One prepared statement; finalized when destroyed. Holds its connection open.
class Statement {
public:
    Statement(const Database& database, const std::string& sql);
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    ~Statement();

    // Parameters count from 1. Every failure throws.
    void bind(int index, std::int64_t value);
    void bindInt(int index, int value);
    void bind(int index, std::string_view text);
    void bindNull(int index);
    // The value in `column` of `source`'s current row, with its own type (NULL, integer, real,
    // text or blob); `source` may belong to another connection.
    void bindColumn(int index, const Statement& source, int column);

    // Steps once: true when a row is ready, false when the statement is done; throws otherwise.
    // A step that fails with SQLITE_SCHEMA (another connection changed the schema, and SQLite's
    // own preparing again did not get past it) prepares the statement again with its bindings and
    // steps once more.
    bool step();
    // Steps once (with the same retry) and answers SQLite's raw result (for callers that decide
    // themselves).
    int stepResult();
    // Rewinds and drops every binding.
    void reset();

    // Columns count from 0. NULL reads as 0 or "".
    bool isNull(int column) const;
    std::int64_t getInt64(int column) const;
    // Every byte of the text, embedded zero bytes included.
    std::string getString(int column) const;

    sqlite3_stmt* handle() const { return statement.get(); }

private:
    friend class Database;
    // Takes over a statement prepared on `connection`.
    Statement(std::shared_ptr<sqlite3> connection, sqlite3_stmt* prepared);
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::shared_ptr<sqlite3> connection;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement;
};

// A statement prepared on first use and reused after. Usage: reset(), bind at the cursor
// upwards, step() (which moves the cursor to column 0), read columns at the cursor upwards.
class CachedStatement {
public:
    CachedStatement(Database& database, const std::string& sql);

    // Prepares when empty, else rewinds and clears the bindings; the cursor becomes 1.
    CachedStatement& reset();
    // Drops the prepared statement; the next reset prepares afresh.
    void clear() { statement.reset(); }

    CachedStatement& bind(std::int64_t value);
    CachedStatement& bindInt(int value);
    CachedStatement& bind(std::string_view text);
    CachedStatement& bindNull();

    // Sets the cursor to 0 and steps: true for a row, false when done; throws otherwise.
    bool step();
    std::int64_t readInt64();
    std::string readString();
    bool nextIsNull() const;
    // The prepared statement itself (prepared now when empty), for readers of whole rows.
    Statement& prepared();

private:

    std::unique_ptr<Statement> statement;
    Database* database;
    int cursor = 1;
    const std::string* sql;
};

// Copies every page of `source`'s main database into the schema `targetSchema` of `target` (an
// attached database), replacing what it held. Throws the SQLite layer's exceptions.
void copyDatabase(Database& source, Database& target, const char* targetSchema);

// Sets the triggers aside for this one connection while it lives (sqlite3_db_config's trigger
// switch); the setting it found comes back when it goes, so that they nest. Changes no schema:
// every other connection and program keeps running the triggers, and no other connection's
// prepared statement finds the file changed. This connection's statements are prepared anew,
// without the triggers and, afterwards, with them again.
class TriggersAside {
public:
    explicit TriggersAside(Database& database);
    ~TriggersAside();
    TriggersAside(const TriggersAside&) = delete;
    TriggersAside& operator=(const TriggersAside&) = delete;

private:
    Database& database;
    int previous = 1;
};

// "BEGIN TRANSACTION" on construction; commit() runs "END TRANSACTION". A transaction that was
// not committed is rolled back when it goes out of scope, so an exception never leaves half of
// an operation's rows behind.
class Transaction {
public:
    // A refused BEGIN logs "SQLlite error in BEGIN TRANSACTION: #<code>-<message>" and throws.
    explicit Transaction(Database& database);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    // Throws when END fails; the transaction then still rolls back on destruction.
    void commit();

private:
    Database& database;
    bool open = true;
};

}  // namespace GS_Sqlite
