/*
 * Wraps the SQLite C interface in objects that throw on failure. A Database holds the connection
 * in a shared_ptr whose deleter closes it. Each Statement keeps a share of that pointer, so the
 * connection is closed only after its last statement has been finalized. Statements step through
 * stepResult, which prepares a statement again once when it fails with SQLITE_SCHEMA;
 * Database::execute runs its text through the same path, one statement at a time. CachedStatement,
 * Transaction and TriggersAside build on these, and every failing result code becomes an exception
 * through throwError.
 */
#include "presets/GS_Sqlite.h"

#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <utility>
#include <vector>

namespace GS_Sqlite {

// The exception keeps only the text it is given; the result code itself is not stored.
sqlite_exception::sqlite_exception(const char* message) : std::runtime_error(message) {}
sqlite_exception::~sqlite_exception() = default;

namespace exceptions {
// For each class declared by the macro of the same name in the header, this defines the
// constructor, which passes the message on to sqlite_exception, and a defaulted destructor.
#define GS_SQLITE_EXCEPTION(name)                                       \
    name::name(const char* message) : sqlite_exception(message) {}      \
    name::~name() = default;
GS_SQLITE_EXCEPTION(error)
GS_SQLITE_EXCEPTION(internal)
GS_SQLITE_EXCEPTION(perm)
GS_SQLITE_EXCEPTION(abort)
GS_SQLITE_EXCEPTION(busy)
GS_SQLITE_EXCEPTION(locked)
GS_SQLITE_EXCEPTION(nomem)
GS_SQLITE_EXCEPTION(readonly)
GS_SQLITE_EXCEPTION(interrupt)
GS_SQLITE_EXCEPTION(ioerr)
GS_SQLITE_EXCEPTION(corrupt)
GS_SQLITE_EXCEPTION(notfound)
GS_SQLITE_EXCEPTION(full)
GS_SQLITE_EXCEPTION(cantopen)
GS_SQLITE_EXCEPTION(protocol)
GS_SQLITE_EXCEPTION(empty)
GS_SQLITE_EXCEPTION(schema)
GS_SQLITE_EXCEPTION(toobig)
GS_SQLITE_EXCEPTION(constraint)
GS_SQLITE_EXCEPTION(mismatch)
GS_SQLITE_EXCEPTION(misuse)
GS_SQLITE_EXCEPTION(nolfs)
GS_SQLITE_EXCEPTION(auth)
GS_SQLITE_EXCEPTION(format)
GS_SQLITE_EXCEPTION(range)
GS_SQLITE_EXCEPTION(notadb)
#undef GS_SQLITE_EXCEPTION
}  // namespace exceptions

// The message comes from sqlite3_errstr, not from the connection, so it gives the general meaning
// of the code and never the text of the statement that failed.
void throwError(int& code)
{
    const char* message = sqlite3_errstr(code);
    using namespace exceptions;
    switch (code) {
    case 1: throw error(message);
    case 2: throw internal(message);
    case 3: throw perm(message);
    case 4: throw abort(message);
    case 5: throw busy(message);
    case 6: throw locked(message);
    case 7: throw nomem(message);
    case 8: throw readonly(message);
    case 9: throw interrupt(message);
    case 10: throw ioerr(message);
    case 11: throw corrupt(message);
    case 12: throw notfound(message);
    case 13: throw full(message);
    case 14: throw cantopen(message);
    case 15: throw protocol(message);
    case 16: throw empty(message);
    case 17: throw schema(message);
    case 18: throw toobig(message);
    case 19: throw constraint(message);
    case 20: throw mismatch(message);
    case 21: throw misuse(message);
    case 22: throw nolfs(message);
    case 23: throw auth(message);
    case 24: throw format(message);
    case 25: throw range(message);
    case 26: throw notadb(message);
    default: throw sqlite_exception(message);
    }
}

namespace {

// Only SQLITE_OK passes, so this suits calls that answer OK on success; a SQLITE_ROW or
// SQLITE_DONE given here would throw.
void check(int result)
{
    if (result != SQLITE_OK) throwError(result);
}

// A schema name as an SQL identifier: double-quoted, inner quotes doubled.
std::string quotedIdentifier(const std::string& name)
{
    // Example: the name a"b becomes "a""b", so a quote inside the name cannot end the identifier.
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

}  // namespace

// --- Database -----------------------------------------------------------------------------

Database::Database(const char* path, Access access)
{
    sqlite3* handle = nullptr;
    // readOnly leaves out SQLITE_OPEN_CREATE, so a missing file makes the open fail instead of
    // creating it.
    const int mode = access == Access::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // FULLMUTEX makes the connection serialized; PRIVATECACHE keeps it out of any shared cache in
    // the process.
    int result = sqlite3_open_v2(path, &handle, mode | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr);
    if (result != SQLITE_OK) {
        // SQLite hands back a handle even for a failed open; it must not leak.
        sqlite3_close_v2(handle);
        throwError(result);
    }
    // Every Statement holds a share of this pointer, so by the time the deleter runs, each
    // statement of this layer has already been finalized.
    connection = std::shared_ptr<sqlite3>(handle, [](sqlite3* open) { sqlite3_close_v2(open); });
}

void Database::execute(const std::string& sql)
{
    // Statement by statement, as sqlite3_exec runs them, so that one that fails with
    // SQLITE_SCHEMA is prepared again and run once more on its own (never one before it twice).
    const char* next = sql.c_str();
    while (*next != '\0') {
        sqlite3_stmt* prepared = nullptr;
        const char* tail = nullptr;
        // Only the statement at `next` is prepared; `tail` points just past it, into the rest of
        // the text.
        const int result = sqlite3_prepare_v2(connection.get(), next, -1, &prepared, &tail);
        if (result != SQLITE_OK) {
            // Finalizing a null statement does nothing, so this is harmless when the failed
            // prepare left none; check then throws.
            sqlite3_finalize(prepared);
            check(result);
        }
        next = tail;
        if (prepared == nullptr) continue;  // white space or a comment
        // The Statement takes ownership here, so the prepared statement is finalized at the end of
        // each pass, even when throwError leaves the loop.
        Statement statement(connection, prepared);
        int step = SQLITE_ROW;
        while (step == SQLITE_ROW) step = statement.stepResult();
        // Any result other than SQLITE_DONE, such as a constraint failure, throws and stops the
        // remaining statements from running.
        if (step != SQLITE_DONE) throwError(step);
    }
}

bool Database::tableExists(const std::string& name, const std::string& type)
{
    // Split by hand, not by a static pattern: the scan thread asks this, and at the process's
    // end a function-local static may already be gone while a scan is being stopped.
    std::vector<std::string> pieces;
    // Example: "aux.presets" gives the pieces "aux" and "presets", looked up as presets in
    // "aux".sqlite_master; "presets" alone uses sqlite_master; "a.b.c" has three pieces and looks
    // for c in sqlite_master.
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        // When there is no further dot, npos takes the rest of the name.
        pieces.push_back(name.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // A trailing separator gives no empty last piece, as the pattern split did.
    if (pieces.size() > 1 && pieces.back().empty()) pieces.pop_back();
    std::string catalogue = "sqlite_master";
    if (pieces.size() == 2) catalogue = quotedIdentifier(pieces[0]) + ".sqlite_master";
    Statement query(*this, "SELECT count(*) FROM " + catalogue + " WHERE type=?1 AND name=?2;");
    query.bind(1, type);
    query.bind(2, pieces.back());
    // count(*) always returns one row, so the check for NULL only guards getInt64.
    return query.step() && !query.isNull(0) && query.getInt64(0) != 0;
}

std::int64_t Database::queryInt(const std::string& sql)
{
    Statement query(*this, sql);
    // stepResult is used instead of step, so a query that returns no rows reaches throwError with
    // SQLITE_DONE and throws sqlite_exception.
    int result = query.stepResult();
    if (result != SQLITE_ROW) throwError(result);
    return query.getInt64(0);
}

std::string Database::errorMessage() const
{
    // The text is copied at once, because the pointer SQLite returns is replaced by its next call
    // on this connection.
    return sqlite3_errmsg(connection.get());
}

std::string Database::fileName(const char* schemaName) const
{
    const char* name = sqlite3_db_filename(connection.get(), schemaName);
    // A schema name that is not attached gives null, which reads as an empty string here as well.
    return name != nullptr ? name : "";
}

std::int64_t Database::changes() const
{
    return sqlite3_changes64(connection.get());
}

bool Database::readOnly(const char* schemaName) const
{
    // sqlite3_db_readonly answers -1 for an unknown schema, and that reads as false.
    return sqlite3_db_readonly(connection.get(), schemaName) == 1;
}

// --- Statement ----------------------------------------------------------------------------

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

Statement::Statement(const Database& database, const std::string& sql) : connection(database.connection)
{
    sqlite3_stmt* prepared = nullptr;
    // A null tail pointer means only the first statement in `sql` is prepared; any text after it
    // is ignored.
    int result = sqlite3_prepare_v2(connection.get(), sql.c_str(), -1, &prepared, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(prepared);
        throwError(result);
    }
    // The handle is owned only after preparing has succeeded; a failure has already thrown above.
    statement.reset(prepared);
}

Statement::Statement(std::shared_ptr<sqlite3> connection, sqlite3_stmt* prepared)
    : connection(std::move(connection)), statement(prepared)
{
}

// The statement is finalized before the connection's share is released (member order).
Statement::~Statement()
{
    statement.reset();
}

void Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(statement.get(), index, value));
}

void Statement::bindInt(int index, int value)
{
    check(sqlite3_bind_int(statement.get(), index, value));
}

void Statement::bind(int index, std::string_view text)
{
    // An explicit length keeps every byte: a text is never cut at an embedded zero byte.
    check(sqlite3_bind_text64(statement.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindNull(int index)
{
    check(sqlite3_bind_null(statement.get(), index));
}

void Statement::bindColumn(int index, const Statement& source, int column)
{
    // The source row must be current at the moment of this call; the value is bound with its own
    // type.
    check(sqlite3_bind_value(statement.get(), index, sqlite3_column_value(source.statement.get(), column)));
}

bool Statement::step()
{
    int result = stepResult();
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    // throwError never returns, so no return value is needed after it.
    throwError(result);
}

int Statement::stepResult()
{
    const int result = sqlite3_step(statement.get());
    // Every result other than SQLITE_SCHEMA passes through unchanged.
    if (result != SQLITE_SCHEMA) return result;
    // SQLite prepares a statement again by itself when another connection changed the schema
    // since; one that still fails so (the schema changed again while it was being prepared, or
    // under a statement that runs inside another) is prepared once more here, with its bindings,
    // and run again. It failed before reading or writing anything, so running it again is safe.
    sqlite3_stmt* again = nullptr;
    // The statement is prepared again from its own SQL text; if that fails or yields no statement,
    // the old statement stays and the original SQLITE_SCHEMA is returned.
    if (sqlite3_prepare_v2(connection.get(), sqlite3_sql(statement.get()), -1, &again, nullptr) != SQLITE_OK ||
        again == nullptr) {
        sqlite3_finalize(again);
        return result;
    }
    // The bindings are moved to the new statement before the reset below finalizes the old one.
    sqlite3_transfer_bindings(statement.get(), again);
    statement.reset(again);
    // There is only one retry here: a second SQLITE_SCHEMA is returned as it is.
    return sqlite3_step(statement.get());
}

void Statement::reset()
{
    // The result of sqlite3_reset is ignored; clearing the bindings sets every parameter back to
    // NULL.
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(statement.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::getInt64(int column) const
{
    return isNull(column) ? 0 : sqlite3_column_int64(statement.get(), column);
}

std::string Statement::getString(int column) const
{
    if (isNull(column)) return {};
    // The text is fetched before its byte count is read, so the count matches the UTF-8 form that
    // was just returned.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
    int length = sqlite3_column_bytes(statement.get(), column);
    if (text == nullptr || length <= 0) return {};
    return std::string(text, static_cast<std::size_t>(length));
}

// --- CachedStatement ----------------------------------------------------------------------

CachedStatement::CachedStatement(Database& database, const std::string& sql) : database(&database), sql(&sql) {}

Statement& CachedStatement::prepared()
{
    // The statement is prepared from the Database and the string given to the constructor, both
    // held by address, so each must outlive this object.
    if (!statement) statement = std::make_unique<Statement>(*database, *sql);
    return *statement;
}

CachedStatement& CachedStatement::reset()
{
    if (statement)
        statement->reset();
    else
        prepared();
    cursor = 1;
    return *this;
}

CachedStatement& CachedStatement::bind(std::int64_t value)
{
    // Example: after reset(), bind(a) then bind(b) fill parameters 1 and 2.
    prepared().bind(cursor++, value);
    return *this;
}

CachedStatement& CachedStatement::bindInt(int value)
{
    prepared().bindInt(cursor++, value);
    return *this;
}

CachedStatement& CachedStatement::bind(std::string_view text)
{
    prepared().bind(cursor++, text);
    return *this;
}

CachedStatement& CachedStatement::bindNull()
{
    prepared().bindNull(cursor++);
    return *this;
}

bool CachedStatement::step()
{
    // After step(), readInt64() reads column 0 and a following readString() reads column 1.
    cursor = 0;
    return prepared().step();
}

std::int64_t CachedStatement::readInt64()
{
    return prepared().getInt64(cursor++);
}

std::string CachedStatement::readString()
{
    return prepared().getString(cursor++);
}

bool CachedStatement::nextIsNull() const
{
    // With no prepared statement, the answer is true.
    return !statement || statement->isNull(cursor);
}

void copyDatabase(Database& source, Database& target, const char* targetSchema)
{
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), targetSchema, source.handle(), "main");
    if (backup == nullptr) {
        // A failed backup_init records its error on the target connection, so the code is read
        // from there.
        int result = sqlite3_errcode(target.handle());
        throwError(result);
    }
    // -1 copies all pages in one step; this result is not checked, because backup_finish reports
    // any error from the backup.
    sqlite3_backup_step(backup, -1);
    int result = sqlite3_backup_finish(backup);
    check(result);
}

TriggersAside::TriggersAside(Database& database) : database(database)
{
    // -1 only reads the current trigger switch, storing it in `previous`.
    sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, -1, &previous);
    int now = 0;
    sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &now);
}

TriggersAside::~TriggersAside()
{
    int now = 0;
    // The setting that was found comes back, so an outer TriggersAside that is still alive keeps
    // its triggers off.
    sqlite3_db_config(database.handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, previous, &now);
}

// --- Transaction --------------------------------------------------------------------------

Transaction::Transaction(Database& database) : database(database)
{
    char* message = nullptr;
    int result = sqlite3_exec(database.handle(), "BEGIN TRANSACTION", nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        GS_STD::printf("%s", fmt::format("SQLlite error in BEGIN TRANSACTION: #{}-{}", result,
                                         message != nullptr ? message : sqlite3_errstr(result))
                                 .c_str());
        // The message is freed before the throw; freeing null does nothing.
        sqlite3_free(message);
        throwError(result);
    }
}

void Transaction::commit()
{
    // If END throws, `open` stays true, so the destructor rolls back.
    database.execute("END TRANSACTION");
    open = false;
}

Transaction::~Transaction()
{
    // SQLite may already have rolled back on its own (a full disk, an interrupted statement).
    if (!open || sqlite3_get_autocommit(database.handle()) != 0) return;
    char* message = nullptr;
    if (sqlite3_exec(database.handle(), "ROLLBACK TRANSACTION", nullptr, nullptr, &message) != SQLITE_OK) {
        // A failed rollback is only logged, because the destructor does not throw.
        GS_STD::printf("%s", fmt::format("sqlite error:{}", message != nullptr ? message : "rollback failed").c_str());
    }
    sqlite3_free(message);
}

}  // namespace GS_Sqlite
