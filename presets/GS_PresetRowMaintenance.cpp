// Keeping single rows in step with single changes in the preset folders, without a full scan.
//
// Folder conditions go through makePathGlobCondition with bound parameters, so a folder named
// "A?" or "[x]*" selects itself and its sub-folders only, and an empty database path (a file
// outside every root) is refused: it would select every preset.

#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetSchema.h"

#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_TagIds.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>
#include <sqlite3.h>

namespace GS_Presets {

namespace {

// The folder path as the tables hold it: no trailing "/" except for the root itself.
std::string folderPath(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool refusedFolder(const char* operation, const std::string& folder)
{
    if (!folder.empty()) return false;
    GS_STD::printf("%s: refused for a folder outside the preset folders.", operation);
    return true;
}

SqlQuery folderStatement(const std::string& head, const std::string& column, const std::string& folder,
                         const std::string& tail)
{
    SqlQuery condition = makePathGlobCondition(folder, column);
    condition.text = head + condition.text + tail;
    return condition;
}

}  // namespace

void Database::Impl::setPresetPath(std::int64_t presetID, const std::string& folder)
{
    const std::string path = folderPath(folder);
    if (refusedFolder("setPresetPath", path)) return;
    try {
        GS_Sqlite::Statement update(connection, "UPDATE main.presets SET path=? WHERE presetID=?;");
        update.bind(1, path);
        update.bind(2, presetID);
        update.step();
        incrementChangeCounter();
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
}

void Database::Impl::movePresetFolder(const std::string& oldFolder, const std::string& newFolder, bool rebuildFolderCache)
{
    const std::string from = folderPath(oldFolder);
    const std::string to = folderPath(newFolder);
    if (refusedFolder("movePresetFolder", from) || refusedFolder("movePresetFolder", to)) return;
    // One UPDATE per distinct folder below the old one, not one per preset.
    std::vector<std::string> paths;
    try {
        GS_Sqlite::Statement select =
            prepareQuery(connection, folderStatement("SELECT path FROM main.presets WHERE ", "path", from, " GROUP BY path;"));
        while (select.step()) paths.push_back(select.getString(0));
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
    paths.push_back(from);
    for (const std::string& path : paths) {
        const bool itself = boost::filesystem::path(path) == boost::filesystem::path(from);
        const std::string newValue = itself ? to : to + path.substr(from.size());
        try {
            GS_Sqlite::Statement update(connection, "UPDATE main.presets SET path=? WHERE path=?;");
            update.bind(1, newValue);
            update.bind(2, itself ? from : path);
            update.stepResult();
        } catch (const std::runtime_error& error) {
            logSqliteError(error);
        }
    }
    if (rebuildFolderCache && !rebuildFolderCacheInSlices(true)) folderCacheRebuildOwed = true;
    incrementChangeCounter();
}

void Database::Impl::renamePreset(std::int64_t presetID, const std::string& name)
{
    GS_Sqlite::Transaction transaction(connection);
    try {
        GS_Sqlite::Statement update(connection, "UPDATE main.presets SET name=? WHERE presetID=?;");
        update.bind(1, name);
        update.bind(2, presetID);
        update.step();
        incrementChangeCounter();
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
        return;  // rolled back by the transaction
    }
    transaction.commit();
}

void Database::Impl::deletePreset(std::int64_t presetID, bool keepFavourites)
{
    GS_Sqlite::Transaction transaction(connection);
    try {
        deletePresetRows(presetID, keepFavourites);
    } catch (const std::runtime_error& error) {
        GS_STD::printf("could not delete preset with id=%d, error: %s\n", static_cast<int>(presetID), error.what());
        return;
    }
    transaction.commit();
}

bool Database::Impl::deletePresetRows(std::int64_t presetID, bool keepFavourites)
{
    static const std::string groupTagsSQL =
        "DELETE FROM main.tagMap WHERE presetID=? AND tagID >= " + std::to_string(GS_TagIds::kFirstGroupTag) + ";";
    GS_Sqlite::Statement tags(connection,
                              keepFavourites ? groupTagsSQL : std::string("DELETE FROM main.tagMap WHERE presetID=?;"));
    tags.bind(1, presetID);
    if (tags.stepResult() != SQLITE_DONE) return false;
    if (insertBatch != nullptr) {
        // The batch has set the triggers aside: the row leaves the text index here (the batch
        // indexes it again when it is written again under its ID).
        GS_Sqlite::Statement unindex(connection, schema::unindexRow);
        unindex.bind(1, presetID);
        if (unindex.stepResult() != SQLITE_DONE) return false;
    }
    GS_Sqlite::Statement row(connection, "DELETE FROM main.presets WHERE presetID=?;");
    row.bind(1, presetID);
    if (row.stepResult() != SQLITE_DONE) return false;
    incrementChangeCounter();
    return true;
}

Database::Impl::Insertion Database::Impl::addPreset(const boost::filesystem::path& path, std::int64_t presetID, bool reinsert)
{
    if (!isVisibleFileName(path)) return {0, false};
    const Insertion inserted = insertPresetFromPath(path, presetID, reinsert);
    incrementChangeCounter();
    if (notifying) {
        // A delegate inserted from inside its state-change handler: it hears of its own change
        // then, and the others on their next list rebuild.
        GS_STD::printf("addPreset: called while the database state is being reported; delegates not told.");
        return inserted;
    }
    forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetsChanged(owner); });
    forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetListChanged(owner); });
    return inserted;
}

void Database::Impl::tellPresetsInstalled()
{
    forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetsChanged(owner); });
    forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetListChanged(owner); });
    forEachDelegate([this](DatabaseUpdatesDelegate& delegate) { delegate.handlePresetsInstalled(owner); });
}

Database::Impl::Insertion Database::Impl::insertPresetFromPath(const boost::filesystem::path& path, std::int64_t presetID,
                                                               bool reinsert)
{
    for (const auto& [rootDbPath, rootFsPath] : rootFolders) {
        if (rootHolds(rootFsPath, path.string()))
            return tagsNoCheck(path, rootDbPath, rootFsPath, *this, presetID, reinsert);
    }
    logLine(fmt::format("preset '{}' lies outside the preset folders.", path.string()));
    return {0, false};
}

Database::Impl::Insertion Database::Impl::insertPresetInFolder(const boost::filesystem::path& folder,
                                                               const std::string& name, const std::string& extension)
{
    const boost::filesystem::path path = folder / (name + extension);
    if (!isVisibleFileName(path)) return {0, false};
    return insertPresetFromPath(path, 0, false);
}

void Database::Impl::addPresetsInFolder(const boost::filesystem::path& folder)
{
    namespace bfs = boost::filesystem;
    for (bfs::recursive_directory_iterator entry(folder), end; entry != end; ++entry) {
        if (bfs::is_regular_file(entry->path())) addPreset(entry->path(), 0, false);
    }
}

void Database::Impl::deleteFolder(const std::string& folder)
{
    const std::string path = folderPath(folder);
    if (refusedFolder("deleteFolder", path)) return;
    std::vector<SqlQuery> statements = {
        folderStatement("DELETE FROM main.tagMap WHERE presetID IN (SELECT presetID FROM main.presets WHERE ", "path",
                        path, ");"),
        folderStatement("DELETE FROM main.presets WHERE ", "path", path, ";"),
    };
    std::optional<GS_Sqlite::Transaction> transaction(std::in_place, connection);
    try {
        // No folder cache was stored yet before the first walk.
        if (connection.tableExists("main.dirCache", "table"))
            statements.push_back(folderStatement("DELETE FROM main.dirCache WHERE ", "dbPath", path, ";"));
        for (const SqlQuery& statement : statements) prepareQuery(connection, statement).stepResult();
        incrementChangeCounter();
    } catch (const std::runtime_error& error) {
        GS_STD::printf("could not delete presets in dir '%s', error: %s\n", path.c_str(), error.what());
        transaction.reset();
    }
    // Inside a batch of events the batch's end rebuilds once; the reload runs before the end of
    // the transaction, on the same connection, so it sees the rows as gone.
    if (!inEventBatch) {
        std::unique_lock<std::mutex> guard(mutex, std::try_to_lock);
        if (guard.owns_lock())
            reloadFolderCaches();
        else
            folderCacheRebuildOwed = true;
    }
    if (transaction) transaction->commit();
}

}  // namespace GS_Presets
