#pragma once
// The two lists of searches a preset database keeps: the search history (the last searches the
// user started, newest first, at most `limit` of them by the time rule) and the saved searches
// (named by the user, sorted by name), each held in memory and mirrored in one table of the
// preset database. The saved searches also take over, once per database, the predefined searches
// a product ships beside its NKS mapping file.
//
// Every value reaches SQL as a bound parameter; table names are the lists' own constants.
//
// Threads: the main thread (the lists take no lock). Never the audio thread.

#include "presets/GS_Search.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace GS_Sqlite {
class Database;
}

namespace GS_Presets {

class Database;

using SearchItems = std::vector<std::shared_ptr<SearchItem>>;

class SearchList {
public:
    explicit SearchList(Database& database) : database(database) {}
    virtual ~SearchList();
    SearchList(const SearchList&) = delete;
    SearchList& operator=(const SearchList&) = delete;

    // A new item from the user's input and the tag filter's selection, stored and announced; null
    // when the row was not written. Preparing or binding errors throw the SQLite layer's exceptions.
    virtual std::shared_ptr<SearchItem> addItem(const std::string& userInput, const IdList& includedTags,
                                                const IdList& groups, const std::optional<std::string>& folder = {},
                                                const std::optional<std::string>& name = {});
    // True when the row was written; the list is then tidied, sorted and announced.
    virtual bool insertItem(const std::shared_ptr<SearchItem>& item);
    // Writes the item's fields to its row; true when the statement completed.
    virtual bool updateItem(const std::shared_ptr<SearchItem>& item);
    // Sets the item from new input, then updates it.
    virtual bool changeItem(const std::shared_ptr<SearchItem>& item, const std::string& userInput,
                            const IdList& includedTags, const IdList& groups);
    virtual std::string getTitle() const = 0;
    virtual std::vector<std::string> getActionNames() const = 0;
    // "Clear" empties the list and its table; true for a known action.
    virtual bool performAction(const std::string& action);
    virtual bool removeDuplicatesOf(std::int64_t ID) = 0;
    virtual void sortItems() = 0;
    virtual std::string getTableName() const = 0;
    virtual std::string getOrderBy() const = 0;
    virtual void enforceLimit() = 0;
    virtual void removeEmptyItems(std::int64_t keepID) = 0;

    // Replaces the items with the table's rows; an error is written to standard error and stops
    // the load at that row.
    void load();
    void createTable();
    // Deletes the item's row and the item; nobody is told (callers do that).
    void removeItem(std::int64_t ID);

    const SearchItems& getItems() const { return items; }

protected:
    GS_Sqlite::Database& connection();
    void notifyListChanged();

    Database& database;
    SearchItems items;
};

class SearchHistory : public SearchList {
public:
    SearchHistory(Database& database, std::int32_t limit) : SearchList(database), limit(limit) {}

    std::string getTitle() const override;
    std::vector<std::string> getActionNames() const override;
    // Removes the other non-empty items of the same search; true (after telling the delegates)
    // when one was removed.
    bool removeDuplicatesOf(std::int64_t ID) override;
    void sortItems() override;  // newest first
    std::string getTableName() const override;
    std::string getOrderBy() const override;
    // Over the limit, drops the oldest item made before the current second (one per call).
    void enforceLimit() override;
    void removeEmptyItems(std::int64_t keepID) override;

    std::int32_t limit;
};

class SavedSearches : public SearchList {
public:
    using SearchList::SearchList;

    std::string getTitle() const override;
    std::vector<std::string> getActionNames() const override;
    bool removeDuplicatesOf(std::int64_t) override { return false; }
    void sortItems() override;  // by name, byte order
    std::string getTableName() const override;
    std::string getOrderBy() const override;
    void enforceLimit() override {}
    void removeEmptyItems(std::int64_t) override {}

    // Adds every predefined search of the attached tags database that this database has not
    // installed before, and records it as installed (even when adding failed). Without the table
    // nothing happens; a failed read is logged and ends the installation.
    void installPredefinedSearches(GS_Sqlite::Database& connection);
};

// The tables of the two lists.
extern const std::string searchHistoryTable;
extern const std::string savedSearchesTable;
// The columns of a search list's table, in the order the lists read and write them.
extern const std::string searchListColumns;
// What follows a search list's table name in the statement that creates the table.
extern const std::string searchListColumnTypes;
// The table of the predefined searches a database has installed (their ids), so that each is
// offered once, and what follows its name in the statement that creates it.
extern const std::string installedSearchesTable;
extern const std::string installedSearchesColumnTypes;

// "_PredefinedSearches.json": beside the NKS mapping file, after its stem.
extern const std::string predefinedSearchesFileSuffix;

}  // namespace GS_Presets
