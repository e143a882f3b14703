// Opening a preset database: schema check and rebuild, indexes, the tags database beside the tag
// definition (built into a temporary file and renamed into place only when complete), its
// attachment, the tag description, the search lists with the predefined searches, and the scan
// decision.

#include "presets/GS_PresetDatabase.h"

#include "GlimmersetFrame/GS_FileReplace.h"
#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_MetaHeader.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagsDatabase.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace GS_Presets {

namespace {

namespace bfs = boost::filesystem;

bool present(const bfs::path& path)
{
    boost::system::error_code ignored;
    return !path.empty() && bfs::exists(path, ignored);
}

std::int64_t now()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The indexes an open keeps complete (idb is not examined).
struct IndexStatement {
    const char* name;
    const char* sql;
};
const IndexStatement checkedIndexes[] = {
    {"idi", "CREATE UNIQUE INDEX idi ON presets(presetID);"},
    {"idx", "CREATE INDEX idx ON presets(name, format, path);"},
    {"idp", "CREATE INDEX idp ON tagMap(presetID);"},
    {"idt", "CREATE INDEX idt ON tagMap(tagID);"},
};

void readPredefinedSearches(GS_Sqlite::Database& tags, const bfs::path& file)
{
    tags.execute("DROP TABLE IF EXISTS predefinedSearches;");
    if (!present(file)) {
        GS_STD::printf("No file @ '%s' - Predefined Searches are not created.", file.string().c_str());
        return;
    }
    GS_STD::printf("Creating Predefined Searches from file '%s':", file.string().c_str());
    tags.execute("CREATE TABLE predefinedSearches(id TEXT NOT NULL, name TEXT NOT NULL, search TEXT NOT NULL);");
    std::string refusal;
    const std::unique_ptr<GS_FileView::Buffer::Impl> view =
        GS_FileView::FileMap::Impl::load(file, GS_FileView::kSettingsFileCap, &refusal);
    if (!view) throw std::runtime_error(refusal);
    const nlohmann::json document = nlohmann::json::parse(view->data(), view->data() + view->size());
    if (!document.is_object()) throw std::runtime_error("the predefined searches are not a JSON object");
    const auto searches = document.find("predefinedSearches");
    if (searches == document.end()) return;
    GS_Sqlite::Statement insert(tags, "INSERT INTO predefinedSearches(id, name, search) VALUES(?,?,?);");
    int number = 0;
    for (const nlohmann::json& search : searches->get_ref<const nlohmann::json::array_t&>()) {
        const std::string id = search.at("id").get<std::string>();
        const std::string name = search.at("name").get<std::string>();
        const std::string text = search.at("search").get<std::string>();
        GS_STD::printf("  %d-id:'%s' name:'%s' search:'%s'", ++number, id.c_str(), name.c_str(), text.c_str());
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bind(3, text);
        insert.stepResult();
        insert.reset();
    }
}

// The tables of a tags database from the definition, mapping and predefined-searches files
// (whichever exist), written through `tags`. Throws on any failure.
void fillTagsDatabase(GS_Sqlite::Database& tags, const std::string& tagsPath, const std::string& nksmapPath)
{
    const bfs::path definition = tagsPath;
    const bfs::path mapping = nksmapPath;
    GS_Tags::createTagDatabase(tags, definition.stem().string());
    boost::system::error_code ignored;
    // The definition is read only with a mapping file beside it; otherwise the marks alone.
    if (!present(mapping) || tagsPath.empty() || !bfs::is_regular_file(definition, ignored)) {
        GS_Tags::createFavouriteTags(tags, 2);
        return;
    }
    std::string refusal;
    const std::unique_ptr<GS_FileView::Buffer::Impl> view =
        GS_FileView::FileMap::Impl::load(definition, GS_FileView::kSettingsFileCap, &refusal);
    if (!view) throw std::runtime_error(refusal);
    {
        GS_Tags::DatabaseCreationDelegate delegate(tags);
        GS_Parser::parse(view->data(), static_cast<std::size_t>(view->size()), delegate);
    }
    GS_Tags::loadNKSMapping(mapping, tags);
    readPredefinedSearches(tags, mapping.parent_path() / (mapping.stem().string() + predefinedSearchesFileSuffix));
}

// Why a tags database cannot be used as it is (SQLite finds it damaged, or it lacks what every
// build writes), or nothing. It holds only what its files give back, so any such file is made
// anew.
std::optional<std::string> unusableTagsDatabase(const bfs::path& path)
{
    try {
        GS_Sqlite::Database tags(path.string().c_str());
        GS_Sqlite::Statement check(tags, "PRAGMA quick_check;");
        if (check.step() && check.getString(0) != "ok") return check.getString(0);
        tags.queryInt("SELECT creation FROM tagGlobals;");
        tags.queryInt("SELECT COUNT(*) FROM tagGroups;");
        tags.queryInt("SELECT COUNT(*) FROM tags;");
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// One part of a set-aside copy carried into the new file: what it is (for the log), the statement
// that reads it from the copy, the one that writes a row of it (its parameters in the reading's
// column order) and, for a table the new file may not have yet, the one that makes it.
struct CarriedPart {
    const char* what;
    std::string copyTable;  // read only when the copy holds this table
    std::string select;
    std::string insert;
    int columns;
    std::string create;
};

// Copies the part's rows from `copy` into `target` in one transaction; rows read before a
// failure stay. Answers the rows written; `failure` gets the error that stopped it.
std::int64_t carryPart(GS_Sqlite::Database& copy, GS_Sqlite::Database& target, const CarriedPart& part,
                       std::string& failure)
{
    std::int64_t written = 0;
    try {
        if (!copy.tableExists(part.copyTable, "table")) return 0;
        if (!part.create.empty()) target.execute(part.create);
        GS_Sqlite::Transaction transaction(target);
        try {
            GS_Sqlite::Statement rows(copy, part.select);
            GS_Sqlite::Statement insert(target, part.insert);
            while (rows.step()) {
                for (int column = 0; column < part.columns; ++column) insert.bindColumn(column + 1, rows, column);
                insert.step();
                written += target.changes();
                insert.reset();
            }
        } catch (const std::exception& error) {
            failure = error.what();
        }
        transaction.commit();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    return written;
}

std::string searchListPart(const std::string& table)
{
    return "INSERT INTO " + table + "(" + searchListColumns + ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9);";
}

}  // namespace

void Database::Impl::carryOverSetAsideCopy()
{
    const std::string copyPath = std::exchange(setAsideCopy, std::string());
    boost::system::error_code ignored;
    // A folder or other non-file set aside holds nothing to carry.
    if (copyPath.empty() || !bfs::is_regular_file(copyPath, ignored)) return;
    // Reading a WAL file makes its log and index beside it: those made here go again.
    const bool hadLog = present(copyPath + "-wal");
    const bool hadIndex = present(copyPath + "-shm");
    const CarriedPart parts[] = {
        {"saved searches", savedSearchesTable, "SELECT " + searchListColumns + " FROM " + savedSearchesTable + ";",
         searchListPart(savedSearchesTable), 9,
         "CREATE TABLE IF NOT EXISTS " + savedSearchesTable + searchListColumnTypes},
        {"installed predefined searches", installedSearchesTable, "SELECT id FROM " + installedSearchesTable + ";",
         "INSERT INTO " + installedSearchesTable + "(id) VALUES(?1);", 1,
         "CREATE TABLE IF NOT EXISTS " + installedSearchesTable + installedSearchesColumnTypes},
        {"search history", searchHistoryTable, "SELECT " + searchListColumns + " FROM " + searchHistoryTable + ";",
         searchListPart(searchHistoryTable), 9,
         "CREATE TABLE IF NOT EXISTS " + searchHistoryTable + searchListColumnTypes},
        // The marks on the presets first; those a scan that did not end still held in the dump
        // next, for the presets that have none.
        {"favourite marks", "main.tagMap", schema::markedPresets + ";", schema::dumpMarkOfUnmarked, 4, {}},
        {"favourite marks", "main.favDump", "SELECT path, name, format, tagID FROM main.favDump;",
         schema::dumpMarkOfUnmarked, 4, {}},
    };
    std::int64_t carried[std::size(parts)] = {};
    try {
        GS_Sqlite::Database copy(copyPath.c_str(), GS_Sqlite::Database::Access::readOnly);
        // A file that is no database at all fails here, once, rather than at every part.
        copy.queryInt("SELECT COUNT(*) FROM main.sqlite_master;");
        for (std::size_t i = 0; i < std::size(parts); ++i) {
            std::string failure;
            carried[i] = carryPart(copy, connection, parts[i], failure);
            if (!failure.empty())
                logLine(fmt::format("ERROR: the {} could not all be carried over from {} - {}", parts[i].what,
                                    copyPath, failure));
        }
        logLine(fmt::format("carried over from {}: {} saved searches, {} searches of the history, {} favourite marks.",
                            copyPath, carried[0], carried[2], carried[3] + carried[4]));
    } catch (const std::exception& error) {
        logLine(fmt::format("ERROR: nothing could be carried over from {} - {}", copyPath, error.what()));
    }
    if (!hadLog) bfs::remove(copyPath + "-wal", ignored);
    if (!hadIndex) bfs::remove(copyPath + "-shm", ignored);
}

void Database::Impl::buildTagsDatabase(const bfs::path& target, const std::string& tagsPath,
                                       const std::string& nksmapPath)
{
    GS_FileReplace::replaceViaTemporary(target, [&](const bfs::path& temporary) {
        GS_Sqlite::Database tags(temporary.string().c_str());
        fillTagsDatabase(tags, tagsPath, nksmapPath);
    });
}

void Database::Impl::attachTagsDatabase(const std::string& tagsPath, const std::string& nksmapPath)
{
    const std::string databaseFile = connection.fileName();
    if (databaseFile.empty()) {
        // An in-memory database keeps its tags database in memory too: the folder of the tag
        // definition belongs to the installation, where the user may not write.
        GS_Sqlite::Database built(":memory:");
        fillTagsDatabase(built, tagsPath, nksmapPath);
        connection.execute("ATTACH DATABASE ':memory:' AS tagsDB;");
        GS_Sqlite::copyDatabase(built, connection, "tagsDB");
        return;
    }
    // Beside the preset database, in the user's folder: the definition is installed with the
    // product, where the user may not write. Rebuilt when missing, unusable, or when the
    // definition changed since it was built (compared in seconds) and a mapping file exists.
    const bfs::path tagsDatabase = bfs::path(databaseFile).parent_path() / (bfs::path(tagsPath).filename().string() + "db");
    bool rebuild = !present(tagsDatabase);
    // Only read once built, but one this process cannot write is made anew as the preset
    // database would be: it is not opened read-only, and nothing of a read-only open stays.
    if (!rebuild) {
        if (const std::optional<std::string> refusal = writeRefusal(tagsDatabase.string()))
            rebuild = fileSetAside(tagsDatabase.string(), *refusal, SetAside::unwritable).has_value();
    }
    if (!rebuild && present(nksmapPath) && present(tagsPath)) {
        rebuild = bfs::last_write_time(tagsDatabase) < bfs::last_write_time(tagsPath);
    }
    if (!rebuild) {
        if (const std::optional<std::string> refusal = unusableTagsDatabase(tagsDatabase)) {
            fileSetAside(tagsDatabase.string(), *refusal, SetAside::damaged);
            rebuild = true;
        }
    }
    if (rebuild) {
        try {
            buildTagsDatabase(tagsDatabase, tagsPath, nksmapPath);
        } catch (const std::exception& error) {
            GS_STD::printf("%s", fmt::format("ERROR: could not build the tags database {} - {}", tagsDatabase.string(),
                                             error.what())
                                     .c_str());
            throw;
        }
    }
    // The path is bound: a quote in it cannot end the text.
    GS_Sqlite::Statement attach(connection, "ATTACH DATABASE ? AS tagsDB;");
    attach.bind(1, tagsDatabase.string());
    attach.step();
}

int Database::Impl::openSchema(bool profile)
{
    int schemaOrigin = 0;
    if (connection.tableExists("main.globals", "table")) {
        std::int64_t version = connection.queryInt("SELECT version FROM main.globals;");
        if (version >= schema::upgradableVersion && version < schema::version) {
            // The rows, marks and searches of the previous schema stay; only what the browser's
            // questions read is added. A file that cannot take it is rebuilt below, as any older one.
            try {
                schema::upgradeInPlace(connection, version);
                version = schema::version;
                GS_STD::printf("%s", fmt::format("NOTE: preset database upgraded in place to schema version {}.",
                                                 schema::version)
                                         .c_str());
            } catch (const GS_Sqlite::sqlite_exception& error) {
                GS_STD::printf("%s", fmt::format("ERROR: could not upgrade the preset database from schema version "
                                                 "{}, it is rebuilt. {}",
                                                 version, error.what())
                                         .c_str());
            }
        }
        if (version >= schema::version) {
            schemaOrigin = 2;
            try {
                const std::int64_t count = connection.queryInt("SELECT count FROM main.globals;");
                connection.execute(fmt::format("UPDATE main.globals SET lastUp={}, count={};", now(), count + 1));
            } catch (const GS_Sqlite::exceptions::readonly&) {
                // The first write: a file that refuses it is not used at all (the caller sets it
                // aside), rather than failing at every write after.
                throw;
            } catch (const GS_Sqlite::sqlite_exception& error) {
                GS_STD::printf("could not create tables, error: %s\n", error.what());
            }
            try {
                schemaVersion = connection.queryInt("SELECT version FROM globals;");
            } catch (const GS_Sqlite::sqlite_exception& error) {
                GS_STD::printf("could not find version, error: %s\n", error.what());
            }
            // While a scan is owed (a scan failed, was stopped or crashed), main.favDump holds the
            // marks that scan puts back and tagMap may not: dumping again would lose them.
            std::int64_t owedScan = 0;
            try {
                owedScan = connection.queryInt("SELECT scan FROM main.globals;");
            } catch (const GS_Sqlite::sqlite_exception& error) {
                GS_STD::printf("sqlite exception: %s", error.what());
            }
            if (owedScan < 1 || owedScan > 3) {
                dumpFavourites(profile);
            } else {
                // A scan that did not end (a crash, a stop, a failure such as a damaged page it
                // met) leaves the file checked whole before it is used again.
                GS_Sqlite::Statement check(connection, "PRAGMA quick_check;");
                if (check.step() && check.getString(0) != "ok") {
                    std::string found = check.getString(0);
                    while (found.size() < 300 && check.step()) found += "; " + check.getString(0);
                    std::replace(found.begin(), found.end(), '\n', ' ');
                    throw GS_Sqlite::exceptions::corrupt(("database disk image is malformed: " + found).c_str());
                }
            }
            for (const IndexStatement& index : checkedIndexes) {
                try {
                    if (!connection.tableExists(index.name, "index")) {
                        GS_STD::printf("WARNING: index %s didn't exist. Trying to create.", index.name);
                        connection.execute(index.sql);
                    }
                } catch (const std::exception& error) {
                    GS_STD::printf("%s", fmt::format("ERROR: could not create index {}. {}", index.name, error.what()).c_str());
                }
            }
            // Files older than the marks index lack it; that is no damage, so nothing is said.
            try {
                connection.execute(schema::marksIndex);
            } catch (const std::exception& error) {
                GS_STD::printf("%s", fmt::format("ERROR: could not create index idm. {}", error.what()).c_str());
            }
            // Counts whose table went missing are counted afresh; the indexes and triggers that
            // keep them are put back.
            try {
                const bool recount = !connection.tableExists("main.folderCounts", "table");
                GS_Sqlite::Transaction transaction(connection);
                connection.execute(recount ? schema::browserTables + schema::recountFolders : schema::browserTables);
                transaction.commit();
            } catch (const std::exception& error) {
                GS_STD::printf("%s", fmt::format("ERROR: could not create the folder counts. {}", error.what()).c_str());
            }
            // A text index or trigger gone missing is put back and filled afresh: an index that
            // missed writes would hide presets from searches.
            try {
                const bool whole = connection.tableExists("main.presetText", "table") &&
                                   connection.tableExists("ptPresetInsert", "trigger") &&
                                   connection.tableExists("ptPresetDelete", "trigger") &&
                                   connection.tableExists("ptPresetUpdate", "trigger");
                GS_Sqlite::Transaction transaction(connection);
                connection.execute(whole ? schema::textTables : schema::textTables + schema::rebuildText);
                transaction.commit();
            } catch (const std::exception& error) {
                GS_STD::printf("%s", fmt::format("ERROR: could not create the text index. {}", error.what()).c_str());
            }
            if (storedFolderCache.children.empty()) validateFolderCacheRoots(true);
        } else {
            connection.execute("DROP TABLE IF EXISTS main.globals;");
            schemaOrigin = 1;
            // Tag tables of older files would shadow the attached tags database's.
            connection.execute("DROP TABLE IF EXISTS main.tags; DROP TABLE IF EXISTS main.tagGroups;");
        }
    }

    if (schemaOrigin != 2) {
        try {
            schema::createGlobals(connection, now());
        } catch (const GS_Sqlite::sqlite_exception& error) {
            GS_STD::printf("could not create tables, error: %s\n", error.what());
        }
        // The rebuild renumbers every preset; the scan after it puts the marks back.
        if (schemaOrigin == 1) dumpFavourites(profile);
        try {
            if (connection.tableExists("main.presets", "table")) {
                const auto start = std::chrono::steady_clock::now();
                connection.execute("DROP TABLE IF EXISTS main.tagMap; DROP TABLE IF EXISTS main.search; DROP TABLE "
                                   "IF EXISTS main.presetText; DROP TABLE IF EXISTS main.presets;");
                logTiming("clean old scan tables", start);
            }
            const auto start = std::chrono::steady_clock::now();
            connection.execute(schema::presetsTables);
            logTiming("database setup", start);
        } catch (const GS_Sqlite::sqlite_exception& error) {
            GS_STD::printf("could not create tables, error: %s\n", error.what());
            throw;
        }
    }

    return schemaOrigin;
}

void Database::Impl::open(const std::string& tagsPath, const std::string& nksmapPath, bool profile,
                          bool scanOnStartup, bool slow)
{
    scanRequestTime = std::chrono::steady_clock::now();
    if (state != Closed) {
        if (savedSearches) savedSearches->load();
        if (searchHistory) searchHistory->load();
        for (DatabaseUpdatesDelegate* delegate : delegates) delegate->handleSearchListChanged(owner);
        return;
    }
    state = Opening;
    // A failed open leaves the database closed rather than opening for good: its lists then see
    // no database at work, and the next open starts again from the beginning.
    struct ClosedUnlessOpened {
        std::atomic<std::int32_t>& state;
        bool opened = false;
        ~ClosedUnlessOpened()
        {
            if (!opened) state = Closed;
        }
    } outcome{state};

    int schemaOrigin = 0;
    try {
        schemaOrigin = openSchema(profile);
    } catch (const GS_Sqlite::sqlite_exception& error) {
        // The database holds only what the preset files, the tag definition and the copy of the
        // marks give back: a damaged file, or one that refuses to be written, is set aside and
        // made anew, then scanned.
        if (!replaceUnusableFile(error)) throw;
        schemaOrigin = openSchema(profile);
    }
    try {
        schema::createScanTables(connection);
    } catch (const std::exception& error) {
        GS_STD::printf("%s", fmt::format("ERROR: could not create the tables of the scan. {}", error.what()).c_str());
    }

    // A new file takes over what the user made in the file it replaces, and the marks from their
    // copy for the presets that file gave none (a damaged page may hide them without an error);
    // the scan puts the marks on the presets it finds.
    if (schemaOrigin == 0) {
        carryOverSetAsideCopy();
        restoreMarksFromCopy();
    }

    attachTagsDatabase(tagsPath, nksmapPath);
    tagDescription.load(connection);

    if (!searchHistory) {
        searchHistory = std::make_shared<SearchHistory>(owner, 10);
        if (connection.tableExists(searchHistory->getTableName(), "table"))
            searchHistory->load();
        else
            searchHistory->createTable();
    }
    savedSearches = std::make_shared<SavedSearches>(owner);
    if (connection.tableExists(savedSearches->getTableName(), "table")) {
        // Loaded first: new items take IDs the stored ones do not use, so a predefined search
        // added to an existing list is stored instead of refused (and then never offered again).
        savedSearches->load();
        savedSearches->installPredefinedSearches(connection);
    } else {
        savedSearches->createTable();
        savedSearches->installPredefinedSearches(connection);
    }

    // A file of marks from before their copy was kept gets one.
    if (!marksCopyPath().empty() && !present(marksCopyPath())) marksChanged = true;
    decideScanAtOpen(schemaOrigin, profile, scanOnStartup, slow);
    outcome.opened = true;
}

void Database::Impl::decideScanAtOpen(int schemaOrigin, bool profile, bool scanOnStartup, bool slow)
{
    if (!lock.lock()) {
        // Another process scans and follows the folders; this one only reads.
        const std::int64_t scan = readScanState();
        state = (scan == 1 || scan == 3) ? Rebuilding : BusyElsewhere;
        return;
    }
    if (connection.tableExists("main.globals", "table")) connection.execute("UPDATE main.globals SET dbcc = 0;");
    const bool newTables = schemaOrigin != 2;
    std::int32_t scanState = Scanning;
    switch (readScanState()) {
    case 1:
    case 2:
        // Tables made just now carry the mark of their first scan: no crash came before them.
        if (!newTables) GS_STD::printf("ALERT! Recovering database from crash or misbehaving host...");
        break;
    case 3: GS_STD::printf("Recovering database from quitting while scanning..."); break;
    default: {
        bool inStep = false;
        try {
            inStep = connection.queryInt("SELECT creation FROM tagsDB.tagGlobals;") ==
                     connection.queryInt("SELECT tagCreate FROM main.globals;");
        } catch (const GS_Sqlite::sqlite_exception& error) {
            // A tags database without its row cannot be compared: scanned as changed.
            GS_STD::printf("sqlite error:%s\n", error.what());
        }
        if (!inStep) {
            GS_STD::printf("TagsDB and PresetDB out of sync (tag creation changed). Requires scanning...");
            scanState = Rebuilding;
        } else if (!scanOnStartup && !newTables) {
            state = Ready;
            return;
        }
    }
    }
    if (newTables) {
        connection.execute("UPDATE main.globals SET scan=1;");
        if (state != Rebuilding) {
            state = Rebuilding;
            notifyStateChange();
        }
    } else {
        connection.execute("UPDATE main.globals SET scan=2;");
        state = scanState;
        notifyStateChange();
    }
    startScanThread(schemaOrigin, profile, slow, 0);
}

}  // namespace GS_Presets
