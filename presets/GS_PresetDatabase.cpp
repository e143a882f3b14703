#include "presets/GS_PresetDatabase.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_FolderWalk.h"
#include "presets/GS_TagIds.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace GS_Presets {

namespace {

const std::string insertPresetSQL = "INSERT INTO main.presets (presetID, name, format, path, last, author, desc, "
                                    "use, bank) VALUES(?, ?, ?, ?, ?,  ?, ?, ?,?);";
const std::string presetRowSQL =
    "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN tagMap m ON m.presetID = "
    "p.presetID AND " + GS_TagIds::markCondition("m.tagID") + " WHERE p.presetID=?;";
const std::string presetMetaSQL = "SELECT author, desc, use, bank FROM main.presets WHERE presetID=?;";
const std::string presetTagsSQL = "SELECT tagID FROM main.tagMap WHERE presetID=? ORDER BY tagID;";

const char* columnOf(GS_PresetMetaDataType type)
{
    switch (type) {
    case GS_PresetMetaDataType::Author: return "author";
    case GS_PresetMetaDataType::Description: return "desc";
    case GS_PresetMetaDataType::Usage: return "use";
    case GS_PresetMetaDataType::Name: return "name";
    case GS_PresetMetaDataType::Bank: return "bank";
    }
    return nullptr;
}

// Folders on disk of the database folders one read has met so far.
using FolderMapping = std::unordered_map<std::string, boost::filesystem::path>;

std::unique_ptr<PresetRow> makeRow(const GS_Sqlite::Statement& statement, const RootFolders& roots,
                                   FolderMapping* folders = nullptr)
{
    auto row = std::make_unique<PresetRow>();
    row->presetID = statement.getInt64(0);
    row->name = statement.getString(1);
    row->dbFolder = statement.getString(2);
    row->extension = extensionOfFormat(statement.getInt64(3));
    row->tagID = statement.isNull(4) ? -1 : static_cast<std::int32_t>(statement.getInt64(4));
    if (folders == nullptr) {
        row->fsFolder = dbPathToFsPath(roots, row->dbFolder);
    } else {
        // Thousands of rows share a few hundred folders: each is mapped once per read.
        auto [known, added] = folders->try_emplace(row->dbFolder);
        if (added) known->second = dbPathToFsPath(roots, row->dbFolder);
        row->fsFolder = known->second;
    }
    return row;
}

void writeFolderRows(GS_Sqlite::Statement& insert, const FolderCacheNode& node, int level)
{
    insert.bindInt(1, level);
    insert.bind(2, node.fsPath.string());
    insert.bind(3, node.dbPath);
    insert.step();
    insert.reset();
    for (const FolderCacheNode& child : node.children) writeFolderRows(insert, child, level + 1);
}

}  // namespace

void logLine(const std::string& line)
{
    GS_STD::printf("%s", line.c_str());
}

void logSqliteError(const std::exception& error)
{
    GS_STD::printf("sqlite error:%s\n", error.what());
}

GS_Sqlite::Statement prepareQuery(GS_Sqlite::Database& database, const SqlQuery& query)
{
    GS_Sqlite::Statement statement(database, query.text);
    for (std::size_t i = 0; i < query.parameters.size(); ++i)
        statement.bind(static_cast<int>(i) + 1, query.parameters[i]);
    return statement;
}

std::string extensionOfFormat(std::int64_t format)
{
    static const char* const extensions[] = {".qvp", ".nksf", ".aupreset", ".fxp", ".vstpreset", ".nksfx", ".tfx"};
    if (format < 1 || format > 7) return {};
    return extensions[format - 1];
}

bool rootHolds(const std::string& root, const std::string& path)
{
    return root.empty() || (boost::starts_with(path, root) &&
                            (path.size() == root.size() || root.back() == '/' || path[root.size()] == '/'));
}

std::string joinDbPath(const std::string& first, const std::string& second)
{
    if (first.empty() || second.empty() || first.back() == '/' || second.front() == '/') return first + second;
    return first + "/" + second;
}

boost::filesystem::path dbPathToFsPath(const RootFolders& roots, const std::string& dbPath)
{
    for (const auto& [rootDbPath, rootFsPath] : roots) {
        if (!rootHolds(rootDbPath, dbPath)) continue;
        boost::filesystem::path folder = rootFsPath;
        const std::string rest = dbPath.substr(rootDbPath.size());
        if (!rest.empty()) folder /= rest;
        return folder;
    }
    return {};
}

std::string fsPathToDbPath(const RootFolders& roots, const boost::filesystem::path& fsPath)
{
    const std::string path = fsPath.string();
    for (const auto& [rootDbPath, rootFsPath] : roots) {
        if (rootHolds(rootFsPath, path)) return joinDbPath(rootDbPath, path.substr(rootFsPath.size()));
    }
    return {};
}

// --- construction -------------------------------------------------------------------------

namespace {

// The lock file beside the database file. An in-memory database is its object's alone, and so
// is its lock: a name of its own in the temporary folder, never one in the current folder that
// every in-memory database of every process would share and wait on.
std::string lockPathFor(const std::string& path)
{
    if (path != ":memory:") return path + ".lock";
    static std::atomic<unsigned> made{0};
    boost::system::error_code error;
    boost::filesystem::path folder = boost::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    return (folder / fmt::format("gs-memory-presetsdb.{}.{}.lock", static_cast<long>(::getpid()), ++made)).string();
}

// Copies of one file set aside, at most; past them no further copy is made.
constexpr int maxSetAsideCopies = 9999;

bool pathTaken(const std::string& path)
{
    boost::system::error_code error;
    return boost::filesystem::exists(boost::filesystem::symlink_status(path, error));
}

// Whether this process may write `path`, by its effective ids (those SQLite opens with); errno
// tells why not.
bool writable(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The connection to `path`. A file there that cannot be opened at all (a folder in its place, a
// file without read permission) is kept aside first, and a new one made. So is one this process
// cannot write: SQLite would open it read-only without a word and refuse the first write, and
// its first read would leave an index ("-shm") of the file's mode behind that refuses writes
// after the file is mended. Such a file is therefore never opened; when it cannot be set aside
// either, readonly is thrown. `setAside` gets the path of the copy kept aside.
GS_Sqlite::Database openOrReplace(const std::string& path, std::string& setAside)
{
    std::optional<std::string> refusal = writeRefusal(path);
    if (!refusal) {
        try {
            GS_Sqlite::Database opened(path.c_str());
            // Made unwritable since it was looked at; nothing has been read yet.
            if (!opened.readOnly()) return opened;
            refusal = sqlite3_errstr(SQLITE_READONLY);
        } catch (const GS_Sqlite::exceptions::cantopen& error) {
            const std::optional<std::string> aside = fileSetAside(path, error.what(), SetAside::damaged);
            if (!aside) throw;
            setAside = *aside;
            return GS_Sqlite::Database(path.c_str());
        }
    }
    const std::optional<std::string> aside = fileSetAside(path, *refusal, SetAside::unwritable);
    if (!aside)
        throw GS_Sqlite::exceptions::readonly(
            fmt::format("{} ({})", sqlite3_errstr(SQLITE_READONLY), *refusal).c_str());
    setAside = *aside;
    return GS_Sqlite::Database(path.c_str());
}

}  // namespace

bool isDamage(const std::exception& error)
{
    return dynamic_cast<const GS_Sqlite::exceptions::corrupt*>(&error) != nullptr ||
           dynamic_cast<const GS_Sqlite::exceptions::notadb*>(&error) != nullptr;
}

bool isReadOnly(const std::exception& error)
{
    return dynamic_cast<const GS_Sqlite::exceptions::readonly*>(&error) != nullptr;
}

std::optional<std::string> writeRefusal(const std::string& path)
{
    struct stat file {};
    if (path.empty() || path == ":memory:" || ::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return std::nullopt;
    if (!writable(path)) return std::string(std::strerror(errno));
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string beside = path + suffix;
        struct stat held {};
        if (::stat(beside.c_str(), &held) != 0 || writable(beside)) continue;
        int why = errno;
        if (held.st_uid == ::geteuid() && S_ISREG(held.st_mode)) {
            if (::chmod(beside.c_str(), file.st_mode & 0777) == 0 && writable(beside)) continue;
            why = errno;
        }
        return fmt::format("{}: {}", beside, std::strerror(why));
    }
    return std::nullopt;
}

std::optional<std::string> fileSetAside(const std::string& path, const std::string& reason, SetAside why)
{
    if (path.empty() || path == ":memory:" || !pathTaken(path)) return std::nullopt;
    const bool damaged = why == SetAside::damaged;
    const std::string first = path + (damaged ? ".damaged" : ".readonly");
    // An earlier copy may hold what the user made and could not be carried over: every copy
    // gets a name of its own, and none is ever replaced.
    std::optional<std::string> aside;
    std::string failure = "no free name";
    for (int number = 1; !aside && number <= maxSetAsideCopies; ++number) {
        const std::string name = number == 1 ? first : fmt::format("{}.{}", first, number);
        if (pathTaken(name) || pathTaken(name + "-wal") || pathTaken(name + "-shm")) continue;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            aside = name;
        } else if (errno == EINVAL && ::rename(path.c_str(), name.c_str()) == 0) {
            // A file system without renames that refuse to replace: the name was free just now.
            aside = name;
        } else if (errno != EEXIST) {
            failure = std::strerror(errno);
            break;
        }
    }
    if (!aside) {
        logLine(damaged ? fmt::format("ERROR: the damaged database {} ({}) cannot be set aside: {}", path, reason,
                                      failure)
                        : fmt::format("ERROR: the database {} cannot be written ({}) nor set aside: {}", path, reason,
                                      failure));
        return std::nullopt;
    }
    // The log belongs to the file set aside and goes with it (its name was free); a new file
    // must not take it up, nor the index.
    boost::system::error_code error;
    boost::filesystem::rename(path + "-wal", *aside + "-wal", error);
    boost::filesystem::remove(path + "-shm", error);
    logLine(fmt::format("ERROR: the database {} {} ({}); it is kept as {} and made anew.", path,
                        damaged ? "is damaged" : "cannot be written", reason, *aside));
    return aside;
}

namespace {

// The settings of every connection of the Impl to its file.
void configure(GS_Sqlite::Database& connection)
{
    connection.execute("PRAGMA foreign_keys=OFF");
    connection.execute("PRAGMA synchronous=3");
    // The browser's questions touch rows all over the file; with SQLite's default 2 MiB page
    // cache a library of ten thousand presets (about 6 MB) is read from the OS on every question.
    connection.execute("PRAGMA cache_size=-8192");
    GS_Sqlite::Statement journalMode(connection, "PRAGMA journal_mode;");
    const bool wal = journalMode.step() && boost::iequals(journalMode.getString(0), "WAL");
    journalMode.reset();
    if (!wal) connection.execute("PRAGMA journal_mode = WAL");
}

}  // namespace

Database::Database(const std::string& path) : impl(std::make_unique<Impl>(path, *this)) {}
Database::~Database() = default;

Database::Impl::Impl(const std::string& path, Database& owner)
    : connection(openOrReplace(path, setAsideCopy)),
      lock(lockPathFor(path)),
      insertPresetStatement(connection, insertPresetSQL),
      presetRowStatement(connection, presetRowSQL),
      presetMetaStatement(connection, presetMetaSQL),
      presetTagsStatement(connection, presetTagsSQL),
      owner(owner)
{
    try {
        configure(connection);
    } catch (const GS_Sqlite::sqlite_exception& error) {
        if (!replaceUnusableFile(error)) throw;
    }
}

bool Database::Impl::replaceUnusableFile(const std::exception& error)
{
    const std::string path = connection.fileName();
    if (path.empty() || !(isDamage(error) || isReadOnly(error))) return false;
    // Nothing may hold the file's connection: it is closed before the file goes.
    insertPresetStatement.clear();
    presetRowStatement.clear();
    presetMetaStatement.clear();
    presetTagsStatement.clear();
    for (auto* kept : {&markFindStatement, &markInsertStatement, &markUpdateStatement, &markDeleteStatement,
                       &presetFindStatement, &maxPresetIdStatement})
        kept->reset();
    connection = GS_Sqlite::Database(":memory:");
    const std::optional<std::string> aside =
        fileSetAside(path, error.what(), isDamage(error) ? SetAside::damaged : SetAside::unwritable);
    connection = GS_Sqlite::Database(path.c_str());
    if (!aside) return false;
    setAsideCopy = *aside;
    configure(connection);
    return true;
}

Database::Impl::~Impl()
{
    if (state == Ready && !scanRunning) writeMarksCopy();
    // The observer may still hold this listener; it must not call a half-destroyed Impl.
    if (observer) {
        observer->removeListener(this);
        observer.reset();
    }
    stopScan();
}

// --- root folders and folder caches -------------------------------------------------------

void Database::Impl::addRootFolder(const std::string& dbPath, const std::string& fsPath)
{
    for (const auto& root : rootFolders) {
        if (boost::filesystem::path(root.first) == boost::filesystem::path(dbPath)) return;
    }
    rootFolders.emplace_back(dbPath, fsPath);
}

void Database::Impl::logTiming(const char* step, std::chrono::steady_clock::time_point start) const
{
    using Seconds = std::chrono::duration<double>;
    const auto now = std::chrono::steady_clock::now();
    const double sinceRequest = Seconds(now - scanRequestTime).count();
    const double duration = Seconds(now - start).count();
    GS_STD::printf("%.2f:%s in %.4f sec.", sinceRequest, step, duration);
}

void Database::Impl::saveFolderCache(const FolderCacheNode& root, GS_Sqlite::Database& database, bool logTimingLine)
{
    const auto start = std::chrono::steady_clock::now();
    GS_Sqlite::Transaction transaction(database);
    if (database.tableExists("dirCache", "table"))
        database.execute("DELETE FROM dirCache;");
    else
        database.execute("CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath TEXT NOT NULL);");
    {
        GS_Sqlite::Statement insert(database, "INSERT INTO main.dirCache (level, fsPath, dbPath) VALUES(?, ?, ?);");
        writeFolderRows(insert, root, 0);
    }
    if (logTimingLine) logTiming("update directory cache", start);
    transaction.commit();
}

void Database::Impl::restoreFolderCache(FolderCacheNode& root, GS_Sqlite::Database& database, bool logTimingLine)
{
    const auto start = std::chrono::steady_clock::now();
    root.children.clear();
    // Parents above the current one. Appending to a node's children may move that node's
    // earlier children, but never a node on this stack (they are ancestors of the parent).
    std::vector<FolderCacheNode*> parents;
    std::int64_t level = 0;
    FolderCacheNode* parent = &root;
    FolderCacheNode* last = &root;
    try {
        GS_Sqlite::Statement rows(database, "SELECT level, fsPath, dbPath FROM main.dirCache");
        while (rows.step()) {
            const std::int64_t rowLevel = rows.getInt64(0);
            if (rowLevel != 0) {
                if (rowLevel < level) {
                    // A damaged table may ask to climb above the root: stop there.
                    for (; level > rowLevel && !parents.empty(); --level) {
                        parent = parents.back();
                        parents.pop_back();
                    }
                    level = rowLevel;
                } else if (rowLevel > level) {
                    parents.push_back(parent);
                    parent = last;
                    ++level;
                }
            }
            parent->children.push_back({rows.getString(1), rows.getString(2), {}, {}});
            last = &parent->children.back();
        }
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
    if (logTimingLine) logTiming("restore directory cache", start);
}

// --- change counter -----------------------------------------------------------------------

void Database::Impl::incrementChangeCounter()
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            connection.execute("UPDATE main.globals SET dbcc = dbcc + 1;");
            ++changeCounter;
            return;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

bool Database::Impl::checkForExternalChanges()
{
    const std::int64_t value = connection.queryInt("SELECT dbcc FROM main.globals;");
    if (value == changeCounter) return false;
    if (inEventBatch) {
        changeCounter = value;
        return true;
    }
    // The scan holds the caches for its whole run; the host's user interface must not wait for it.
    std::unique_lock<std::mutex> guard(mutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    changeCounter = value;
    reloadFolderCaches();
    return true;
}

void Database::Impl::reloadFolderCaches()
{
    storedFolderCacheReady = false;
    restoreFolderCache(storedFolderCache, connection, false);
    storedFolderCacheReady = true;
    mainFolderCacheReady = false;
    restoreFolderCache(mainFolderCache, connection, false);
    mainFolderCacheReady = true;
    restartObserver();
}

void Database::Impl::restartObserver(const std::vector<std::string>* walked)
{
    if (!observer) return;
    try {
        const bool watching = walked != nullptr ? observer->restartWithFolders(*walked) : observer->restart();
        if (!watching) logObserverFailure("the preset folders are not watched");
    } catch (const std::exception& error) {
        logObserverFailure(error.what());
    }
}

void Database::Impl::logObserverFailure(const std::string& reason)
{
    logLine(fmt::format("ERROR: during update of filesystem obsercer: {}", reason));
    logLine("       browser database will require manual updates.");
}

// --- preset rows --------------------------------------------------------------------------

PresetRows Database::Impl::readPresetRows(GS_Sqlite::Statement& statement)
{
    PresetRows rows;
    FolderMapping folders;
    while (statement.stepResult() == SQLITE_ROW) rows.push_back(makeRow(statement, rootFolders, &folders));
    return rows;
}

PresetRows Database::Impl::queryPresetRows(const SqlQuery& query, const PresetRowOrder& order)
{
    GS_Sqlite::Statement statement = prepareQuery(connection, query);
    PresetRows rows = readPresetRows(statement);
    if (order) {
        std::sort(rows.begin(), rows.end(), [&order](const auto& a, const auto& b) { return order(*a, *b); });
    }
    return rows;
}

int Database::Impl::queryCount(const SqlQuery& query)
{
    GS_Sqlite::Statement statement = prepareQuery(connection, query);
    if (statement.stepResult() != SQLITE_ROW) return 0;
    return static_cast<int>(statement.getInt64(0));
}

std::vector<std::string> Database::Impl::queryStrings(const SqlQuery& query)
{
    std::vector<std::string> strings;
    try {
        GS_Sqlite::Statement statement = prepareQuery(connection, query);
        while (statement.step()) strings.push_back(statement.getString(0));
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
    return strings;
}

std::unique_ptr<PresetRow> Database::Impl::loadPresetRow(std::int64_t presetID)
{
    std::unique_ptr<PresetRow> row;
    presetRowStatement.reset().bind(presetID);
    try {
        if (presetRowStatement.step()) row = makeRow(presetRowStatement.prepared(), rootFolders);
    } catch (const GS_Sqlite::sqlite_exception& error) {
        logSqliteError(error);
    }
    presetRowStatement.clear();
    return row;
}

std::unique_ptr<MetaData> Database::Impl::loadMetaData(std::int64_t presetID)
{
    auto meta = std::make_unique<MetaData>();
    presetMetaStatement.reset().bind(presetID);
    presetTagsStatement.reset().bind(presetID);
    try {
        if (presetMetaStatement.step()) {
            meta->author = presetMetaStatement.readString();
            meta->description = presetMetaStatement.readString();
            meta->usage = presetMetaStatement.readString();
            meta->bank = presetMetaStatement.readString();
        }
        while (presetTagsStatement.step()) {
            const std::int64_t tagID = presetTagsStatement.readInt64();
            // Marks (group 0) are not meta data; a tag that no group holds is left out.
            const GS_Tags::TagGroup* group = tagDescription.findGroupOfTag(tagID);
            if (group != nullptr && group->tagGroupID != 0) meta->tagsByGroup[group->tagGroupID].push_back(tagID);
        }
    } catch (const GS_Sqlite::sqlite_exception& error) {
        // A damaged file: what was read so far.
        logSqliteError(error);
    }
    presetMetaStatement.clear();
    presetTagsStatement.clear();
    return meta;
}

void Database::Impl::setPresetField(std::int64_t presetID, GS_PresetMetaDataType type, const std::string& value,
                                    bool countChange)
{
    const char* column = columnOf(type);
    try {
        if (column == nullptr) throw std::runtime_error("no column for this field");
        GS_Sqlite::Statement update(connection, std::string("UPDATE main.presets SET ") + column + "=? WHERE presetID=?;");
        update.bind(1, value);
        update.bind(2, presetID);
        update.step();
        if (countChange) incrementChangeCounter();
    } catch (const std::runtime_error& error) {
        GS_STD::printf("%s", fmt::format("could not change field {} to '{}' for presetID {}, error: {}",
                                         column != nullptr ? column : "", value, presetID, error.what())
                                 .c_str());
    }
}

bool Database::Impl::hasTag(std::int64_t presetID, std::int64_t tagID)
{
    try {
        GS_Sqlite::Statement count(connection, "SELECT COUNT(presetID) FROM main.tagMap WHERE presetID=? AND tagID=?;");
        count.bind(1, presetID);
        count.bind(2, tagID);
        return count.step() && count.getInt64(0) != 0;
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
        return false;
    }
}

bool Database::Impl::addTag(std::int64_t presetID, std::int64_t tagID, bool countChange)
{
    if (tagID == -1) return false;
    bool subGroup = false;
    const GS_Tags::TagGroup* group = tagDescription.findGroupOfTag(tagID, &subGroup);
    if (group != nullptr && subGroup) {
        std::size_t categoryTags = 0;
        const GS_Tags::TagGroup* categories = nullptr;
        for (const auto& candidate : tagDescription.groups) {
            if (candidate->name == presetDatabaseLabels::categories) {
                categories = candidate.get();
                break;
            }
        }
        if (categories != nullptr) {
            const std::unique_ptr<MetaData> meta = loadMetaData(presetID);
            for (const GS_Tags::TagGroup* child : tagDescription.getChildGroups(*categories)) {
                auto tags = meta->tagsByGroup.find(child->tagGroupID);
                if (tags != meta->tagsByGroup.end()) categoryTags += tags->second.size();
            }
        }
        if (categoryTags > 9) return false;
    }
    if (hasTag(presetID, tagID)) return true;
    try {
        GS_Sqlite::Statement insert(connection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
        insert.bind(1, presetID);
        insert.bind(2, tagID);
        insert.step();
        if (countChange) incrementChangeCounter();
        return true;
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
        return false;
    }
}

void Database::Impl::removeTag(std::int64_t presetID, std::int64_t tagID, bool countChange)
{
    try {
        GS_Sqlite::Statement remove(connection, "DELETE FROM main.tagMap WHERE presetID=? AND tagID=?;");
        remove.bind(1, presetID);
        remove.bind(2, tagID);
        remove.step();
        if (countChange) incrementChangeCounter();
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
}

}  // namespace GS_Presets
