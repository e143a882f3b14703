/*
 * Keeps the search history and the saved searches, each in a table of the presets database and in
 * `items` in memory. SearchList does the shared work: a change goes to the table first and then to
 * `items`, which is re-sorted, after which the database's delegates are told and its change
 * counter is raised. Each subclass gives its table, title, actions, SQL order and in-memory order.
 * The history also drops empty and repeated searches and keeps to its limit. load rebuilds `items`
 * from the table, and SavedSearches adds each predefined search of the tag database once.
 */
#include "presets/GS_SearchLists.h"

#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <tuple>

namespace GS_Presets {

const std::string predefinedSearchesFileSuffix = "_PredefinedSearches.json";
const std::string searchHistoryTable = "main.searchHistory";
const std::string savedSearchesTable = "main.savedSearches";
// The nine columns in the order of bindItem's parameters 1 .. 9 and of load's column indices 0 ..
// 8.
const std::string searchListColumns =
    "ID, created, name, searchString, searchPath, tagsIncluded, tagsExcluded, allInGroup, userInput";
const std::string searchListColumnTypes =
    "(ID INTEGER PRIMARY KEY NOT NULL,created INT NOT NULL,name TEXT,searchString TEXT,searchPath TEXT,tagsIncluded "
    "TEXT,tagsExcluded TEXT,allInGroup TEXT,userInput TEXT);";
// Holds the IDs of the predefined searches already added, so that installPredefinedSearches adds
// each only once.
const std::string installedSearchesTable = "main.installedSearches";
const std::string installedSearchesColumnTypes = "(id TEXT NOT NULL);";

namespace {

void bindText(GS_Sqlite::Statement& statement, int index, const std::string& text)
{
    // Empty text and empty ID lists are stored as NULL.
    if (text.empty())
        statement.bindNull(index);
    else
        statement.bind(index, text);
}

void bindIds(GS_Sqlite::Statement& statement, int index, const IdList& ids)
{
    bindText(statement, index, joinIds(ids, ","));
}

// ?1 ID, ?2 created, ?3 .. ?9 the fields in table order.
void bindItem(GS_Sqlite::Statement& statement, const SearchItem& item)
{
    statement.bind(1, item.ID);
    statement.bind(2, item.created);
    bindText(statement, 3, item.name);
    bindText(statement, 4, item.searchString);
    bindText(statement, 5, item.searchPath);
    bindIds(statement, 6, item.tagsIncluded);
    bindIds(statement, 7, item.tagsExcluded);
    bindIds(statement, 8, item.allInGroup);
    // Bound without bindText, so an empty userInput is stored as empty text, not NULL.
    statement.bind(9, item.userInput);
}

void reportToStandardError(const char* format, const std::exception& error)
{
    std::fprintf(stderr, format, error.what());
}

}  // namespace

SearchList::~SearchList() = default;

GS_Sqlite::Database& SearchList::connection()
{
    return database.impl->connection;
}

void SearchList::notifyListChanged()
{
    for (DatabaseUpdatesDelegate* delegate : database.impl->delegates) delegate->handleSearchListChanged(database);
}

std::shared_ptr<SearchItem> SearchList::addItem(const std::string& userInput, const IdList& includedTags,
                                                const IdList& groups, const std::optional<std::string>&,
                                                const std::optional<std::string>& name)
{
    auto item = std::make_shared<SearchItem>();
    // The smallest ID no item in memory uses: with items 0, 1 and 3 it is 2.
    item->ID = nextFreeSearchItemId(items);
    item->created = static_cast<std::int64_t>(std::time(nullptr));
    item->set(userInput, includedTags, groups, database.impl->tagDescription);
    if (name) item->name = *name;
    // The item is returned only once it is in the table and in `items`.
    return insertItem(item) ? item : nullptr;
}

bool SearchList::insertItem(const std::shared_ptr<SearchItem>& item)
{
    // The anonymous parameters take bindItem's indices 1 .. 9 in the order of searchListColumns.
    GS_Sqlite::Statement insert(connection(), "INSERT INTO " + getTableName() + "(" + searchListColumns +
                                                  ") VALUES(?,?,?,?,?,?,?,?,?);");
    bindItem(insert, *item);
    // On failure neither `items` nor the delegates change.
    if (insert.stepResult() != SQLITE_DONE) {
        GS_STD::printf("Failed to add search item with ID:%d", static_cast<int>(item->ID));
        return false;
    }
    items.push_back(item);
    // enforceLimit removes at most one item, and only one created before this second, so the new
    // item stays. removeEmptyItems spares the new item even when it is empty. Sorting and one
    // notice then cover all three changes.
    enforceLimit();
    removeEmptyItems(item->ID);
    sortItems();
    notifyListChanged();
    database.impl->incrementChangeCounter();
    return true;
}

bool SearchList::updateItem(const std::shared_ptr<SearchItem>& item)
{
    GS_Sqlite::Statement update(connection(), "UPDATE " + getTableName() +
                                                  " SET  created = ?2, name = ?3, searchString = ?4, searchPath = ?5, "
                                                  "tagsIncluded = ?6, tagsExcluded = ?7, allInGroup = ?8, userInput = "
                                                  "?9 WHERE ID = ?1;");
    bindItem(update, *item);
    const bool done = update.stepResult() == SQLITE_DONE;
    // Sorting and notifying happen even when the update failed; only the result shows it.
    sortItems();
    database.impl->incrementChangeCounter();
    for (DatabaseUpdatesDelegate* delegate : database.impl->delegates) delegate->handleSearchItemChanged(database);
    return done;
}

bool SearchList::changeItem(const std::shared_ptr<SearchItem>& item, const std::string& userInput,
                            const IdList& includedTags, const IdList& groups)
{
    // The item in memory is changed before the table, so a failed update leaves the two different.
    item->set(userInput, includedTags, groups, database.impl->tagDescription);
    return updateItem(item);
}

bool SearchList::performAction(const std::string& action)
{
    // Only "Clear" is an action. true means it was handled, even when the DELETE failed and
    // `items` stayed.
    if (action != "Clear") return false;
    try {
        connection().execute("DELETE FROM " + getTableName() + ";");
    } catch (const std::exception& error) {
        reportToStandardError("sqlite error:%s\n", error);
        return true;
    }
    // Unlike insertItem, the change counter is not raised here.
    items.clear();
    notifyListChanged();
    return true;
}

void SearchList::removeItem(std::int64_t ID)
{
    // An ID that is not in memory is not deleted from the table either.
    auto found = std::find_if(items.begin(), items.end(), [ID](const auto& item) { return item->ID == ID; });
    if (found == items.end()) return;
    try {
        connection().execute("DELETE FROM " + getTableName() + " WHERE ID=" + std::to_string(ID) + ";");
    } catch (const std::exception& error) {
        reportToStandardError("error:%s\n", error);
        return;
    }
    // Neither a notice nor a count here; the callers send them after all their removals.
    items.erase(found);
}

void SearchList::load()
{
    std::unique_ptr<GS_Sqlite::Statement> select;
    try {
        // If the statement cannot be prepared, `items` stays as it was.
        select = std::make_unique<GS_Sqlite::Statement>(
            connection(),
            "SELECT " + searchListColumns + " FROM " + getTableName() + " ORDER BY " + getOrderBy() + ";");
    } catch (const std::exception& error) {
        reportToStandardError("sqlite error:%s\n", error);
        return;
    }
    items.clear();
    std::shared_ptr<SearchItem> newest;
    try {
        while (select->stepResult() == SQLITE_ROW) {
            auto item = std::make_shared<SearchItem>();
            item->ID = select->getInt64(0);
            item->created = select->getInt64(1);
            item->name = select->getString(2);
            item->searchString = select->getString(3);
            item->searchPath = select->getString(4);
            item->tagsIncluded = parseIdList(select->getString(5));
            item->tagsExcluded = parseIdList(select->getString(6));
            item->allInGroup = parseIdList(select->getString(7));
            item->userInput = select->getString(8);
            // The strict ">" keeps the first of equal times: of two rows created at 100, the one
            // read first is newest.
            if (!newest || item->created > newest->created) newest = item;
            items.push_back(std::move(item));
        }
    } catch (const std::exception& error) {
        // A damaged ID list: the rows read so far stay, nobody is told.
        reportToStandardError("sqlite error:%s\n", error);
        return;
    }
    // removeDuplicatesOf has already notified when it removed something. An empty table still
    // sends a notice.
    if (newest && removeDuplicatesOf(newest->ID)) return;
    notifyListChanged();
}

void SearchList::createTable()
{
    try {
        // Without IF NOT EXISTS, an existing table gives an error that is only reported.
        connection().execute("CREATE TABLE " + getTableName() + searchListColumnTypes);
    } catch (const std::exception& error) {
        reportToStandardError("sqlite error:%s\n", error);
    }
}

// --- the history --------------------------------------------------------------------------

std::string SearchHistory::getTitle() const { return "Search History"; }
std::vector<std::string> SearchHistory::getActionNames() const { return {"Clear"}; }
std::string SearchHistory::getTableName() const { return searchHistoryTable; }
std::string SearchHistory::getOrderBy() const { return "created DESC"; }

bool SearchHistory::removeDuplicatesOf(std::int64_t ID)
{
    auto found = std::find_if(items.begin(), items.end(), [ID](const auto& item) { return item->ID == ID; });
    // An ID that is not in the list removes nothing.
    if (found == items.end()) return false;
    const std::shared_ptr<SearchItem> original = *found;
    std::vector<std::int64_t> duplicates;
    // IDs are gathered first, because removeItem erases from `items`, which this loop walks.
    for (const auto& item : items) {
        // Empty items are not counted as duplicates; removeEmptyItems deals with them.
        if (item->ID != ID && !item->isEmpty() && item->isSameSearch(*original)) duplicates.push_back(item->ID);
    }
    const std::size_t before = items.size();
    for (const std::int64_t duplicate : duplicates) removeItem(duplicate);
    // removeItem fails silently, so only a smaller list counts as a change.
    if (items.size() == before) return false;
    database.impl->incrementChangeCounter();
    notifyListChanged();
    return true;
}

void SearchHistory::sortItems()
{
    // Newest first; stable, so items with equal times keep their order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->created > b->created; });
}

void SearchHistory::enforceLimit()
{
    // A negative limit counts as 0. With limit 50, a 51st item makes the oldest go.
    if (items.size() <= static_cast<std::size_t>(std::max(limit, 0))) return;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::shared_ptr<SearchItem> oldest;
    for (const auto& item : items) {
        // Only items created strictly before now are candidates, so one made this second or later
        // is never removed.
        if (item->created < now && (!oldest || item->created < oldest->created)) oldest = item;
    }
    if (oldest) removeItem(oldest->ID);
}

void SearchHistory::removeEmptyItems(std::int64_t keepID)
{
    std::vector<std::int64_t> empty;
    for (const auto& item : items) {
        // keepID is spared, so a search just added stays even when empty.
        if (item->ID != keepID && item->isEmpty()) empty.push_back(item->ID);
    }
    for (const std::int64_t ID : empty) removeItem(ID);
}

// --- the saved searches -------------------------------------------------------------------

std::string SavedSearches::getTitle() const { return "Saved Searches"; }
std::vector<std::string> SavedSearches::getActionNames() const { return {}; }
std::string SavedSearches::getTableName() const { return savedSearchesTable; }
// NOCASE order differs from sortItems' byte order: load gives "apple", "Bass", while sortItems
// puts "Bass" before "apple".
std::string SavedSearches::getOrderBy() const { return "name COLLATE NOCASE"; }

void SavedSearches::sortItems()
{
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
}

void SavedSearches::installPredefinedSearches(GS_Sqlite::Database& presets)
{
    // Without a predefined table in the tag database there is nothing to install.
    if (!presets.tableExists("tagsDB.predefinedSearches", "table")) return;
    if (!presets.tableExists(installedSearchesTable, "table"))
        presets.execute("CREATE TABLE " + installedSearchesTable + installedSearchesColumnTypes);

    std::vector<std::tuple<std::string, std::string, std::string>> searches;
    try {
        // All rows are read before any is recorded, so this SELECT, whose subquery reads the
        // installed table, never runs while that table is written.
        GS_Sqlite::Statement select(presets, "SELECT id, name, search FROM tagsDB.predefinedSearches WHERE id NOT IN "
                                              "(SELECT id FROM " + installedSearchesTable + ");");
        while (select.step()) searches.emplace_back(select.getString(0), select.getString(1), select.getString(2));
    } catch (const std::exception& error) {
        GS_STD::printf("sqlite error:%s\n", error.what());
        return;
    }
    if (searches.empty()) return;

    GS_Sqlite::Statement record(presets, "INSERT INTO " + installedSearchesTable + "(id) VALUES(?);");
    for (const auto& [id, name, search] : searches) {
        GS_STD::printf("Creating Saved Search: '%s'-'%s'-'%s'", id.c_str(), name.c_str(), search.c_str());
        try {
            // The search text is read with an empty tag selection. A nullptr result is not
            // checked, so such a search is still recorded as installed.
            addItem(search, {}, {}, std::nullopt, name);
        } catch (const std::exception& error) {
            // Recorded all the same: a search that cannot be stored is not offered again.
            GS_STD::printf("sqlite error:%s\n", error.what());
        }
        try {
            // If the ID cannot be bound, it is not recorded, and the search is offered again on
            // the next call.
            record.bind(1, id);
        } catch (const std::exception& error) {
            GS_STD::printf("sqlite error:%s\n", error.what());
            record.reset();
            continue;
        }
        // The result is not checked; reset readies the statement for the next ID.
        record.stepResult();
        record.reset();
    }
}

}  // namespace GS_Presets
