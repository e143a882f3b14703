// The search history and the saved searches: rows and memory in step, the history's limit and
// duplicate rules, sorting, clearing, damaged rows, and the predefined searches installed once.

#include "presets/GS_SearchLists.h"

#include "tests/presets/PresetScanFixture.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

namespace {

// Fixture holding a search history capped at ten items and a saved-searches list over the same
// database, with a recording delegate to count notifications.
class SearchLists : public gs::test::PresetDatabaseFixture {
protected:
    gs::test::RecordingDelegate delegate;
    std::unique_ptr<GS_Presets::SearchHistory> history;
    std::unique_ptr<GS_Presets::SavedSearches> saved;

    // The base SetUp must run first, because it creates `impl`; the delegate is registered before
    // the lists exist so that every notification they send is counted.
    void SetUp() override
    {
        PresetDatabaseFixture::SetUp();
        impl->delegates.push_back(&delegate);
        history = std::make_unique<GS_Presets::SearchHistory>(*database, 10);
        saved = std::make_unique<GS_Presets::SavedSearches>(*database);
        history->createTable();
        saved->createTable();
    }

    // Builds an item with a chosen ID and creation time, bypassing addItem, so tests control the
    // ordering and ID reuse; `set` parses the text against the tag vocabulary.
    std::shared_ptr<GS_Presets::SearchItem> item(std::int64_t id, std::int64_t created, const std::string& text)
    {
        auto made = std::make_shared<GS_Presets::SearchItem>();
        made->ID = id;
        made->created = created;
        made->set(text, {}, {}, impl->tagDescription);
        return made;
    }

    std::vector<std::int64_t> ids(const GS_Presets::SearchList& list)
    {
        std::vector<std::int64_t> found;
        for (const auto& i : list.getItems()) found.push_back(i->ID);
        return found;
    }

    std::int64_t rows(const char* table) { return impl->connection.queryInt(std::string("SELECT COUNT(*) FROM ") + table); }
    std::int64_t dbcc() { return impl->connection.queryInt("SELECT dbcc FROM globals;"); }
};

TEST_F(SearchLists, AddingStoresTheRowAndTellsTheDelegates)
{
    // addItem splits "warm #Soft" into the search string "warm" and the included tag Soft; the
    // first item gets ID 0, one list notification and a change counter of 1.
    const auto first = history->addItem("warm #Soft", {}, {});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ID, 0);
    EXPECT_EQ(first->searchString, "warm");
    EXPECT_EQ(first->tagsIncluded, GS_Presets::IdList{tag("Soft")});
    EXPECT_EQ(delegate.count("search list"), 1);
    EXPECT_EQ(dbcc(), 1);

    // Unset fields are stored as NULL, included tags as decimal text, and userInput keeps the text
    // exactly as typed.
    GS_Sqlite::Statement row(impl->connection, "SELECT name IS NULL, searchString, searchPath IS NULL, tagsIncluded, "
                                               "tagsExcluded IS NULL, allInGroup IS NULL, userInput FROM searchHistory;");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.getInt64(0), 1);
    EXPECT_EQ(row.getString(1), "warm");
    EXPECT_EQ(row.getInt64(2), 1);
    EXPECT_EQ(row.getString(3), std::to_string(tag("Soft")));
    EXPECT_EQ(row.getInt64(4), 1);
    EXPECT_EQ(row.getInt64(5), 1);
    EXPECT_EQ(row.getString(6), "warm #Soft");

    // A row SQLite refuses: the ID is taken.
    std::string log = gs::test::captureLog([&] { EXPECT_FALSE(history->insertItem(item(0, 1, "x"))); });
    // The failure is logged with the clashing ID, and the in-memory list stays at one item.
    EXPECT_NE(log.find("Failed to add search item with ID:0"), std::string::npos) << log;
    EXPECT_EQ(history->getItems().size(), 1u);

    const auto changed = history->getItems().front();
    // A change is announced as a single item change, not a list change; reloading reads "cold"
    // back from the row, which proves it was written.
    EXPECT_TRUE(history->changeItem(changed, "cold", {}, {}));
    EXPECT_EQ(delegate.count("search item"), 1);
    history->load();
    EXPECT_EQ(history->getItems().front()->searchString, "cold");
}

TEST_F(SearchLists, HistoryKeepsTheNewestByTheTimeRule)
{
    const std::int64_t now = std::time(nullptr);
    // Ten items created 100 to 91 seconds ago; the eleventh, from 50 seconds ago, is the newest,
    // so the oldest (ID 0) is dropped and the list runs 10, 9 down to 1.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(history->insertItem(item(i, now - 100 + i, fmt::format("s{}", i))));
    ASSERT_TRUE(history->insertItem(item(10, now - 50, "eleventh")));
    EXPECT_EQ(history->getItems().size(), 10u);
    EXPECT_EQ(ids(*history), (std::vector<std::int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1})) << "newest first, oldest gone";
    EXPECT_EQ(rows("searchHistory"), 10);
    // The next new item takes the freed ID.
    EXPECT_EQ(history->addItem("new", {}, {})->ID, 0);

    // Made within the current second, none is removed: the history then keeps eleven.
    history->performAction("Clear");
    // All eleven are created within the current second, so the time rule removes none and the cap
    // of ten is not enforced.
    for (int i = 0; i < 11; ++i) history->addItem(fmt::format("n{}", i), {}, {});
    EXPECT_GE(history->getItems().size(), 10u);
}

TEST_F(SearchLists, HistoryDuplicatesAndEmptyItems)
{
    // Created at 100, 200 and 300: the empty item 1 is removed when item 2 is inserted, but the
    // older duplicate "pad" with ID 0 stays for now.
    ASSERT_TRUE(history->insertItem(item(0, 100, "pad")));
    ASSERT_TRUE(history->insertItem(item(1, 200, "")));
    ASSERT_TRUE(history->insertItem(item(2, 300, "pad")));
    EXPECT_EQ(ids(*history), (std::vector<std::int64_t>{2, 0})) << "the empty item went at the next insertion";
    // Not at insertion, but at the next load the older copies of the newest search go.
    const int before = delegate.count("search list");
    // The load deletes the older duplicate's row as well, and sends one list notification.
    history->load();
    EXPECT_EQ(ids(*history), std::vector<std::int64_t>{2});
    EXPECT_EQ(rows("searchHistory"), 1);
    EXPECT_EQ(delegate.count("search list"), before + 1);
}

TEST_F(SearchLists, SavedSearchesSortByNameBytes)
{
    // Names are ordered by byte value: the empty name comes first, then uppercase before
    // lowercase, since 'A' is 0x41 and 'a' is 0x61.
    saved->addItem("a", {}, {}, std::nullopt, std::string("beta"));
    saved->addItem("b", {}, {}, std::nullopt, std::string("Alpha"));
    saved->addItem("c", {}, {}, std::nullopt, std::string("alpha"));
    saved->addItem("d", {}, {}, std::nullopt, std::string());
    std::vector<std::string> names;
    for (const auto& i : saved->getItems()) names.push_back(i->name);
    EXPECT_EQ(names, (std::vector<std::string>{"", "Alpha", "alpha", "beta"}));
    // An empty name is stored as NULL.
    EXPECT_EQ(impl->connection.queryInt("SELECT COUNT(*) FROM savedSearches WHERE name IS NULL;"), 1);
    EXPECT_EQ(saved->getTitle(), "Saved Searches");
    EXPECT_TRUE(saved->getActionNames().empty());
    EXPECT_EQ(history->getActionNames(), std::vector<std::string>{"Clear"});

    // Action names are matched case-sensitively; Clear works on saved searches even though they
    // list no actions.
    EXPECT_FALSE(saved->performAction("clear"));
    EXPECT_TRUE(saved->performAction("Clear"));
    EXPECT_TRUE(saved->getItems().empty());
    EXPECT_EQ(rows("savedSearches"), 0);
}

TEST_F(SearchLists, RemovingAndDamagedRows)
{
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(saved->insertItem(item(i, 1, "s")));
    // Removing ID 2 frees it for reuse, and removing the absent ID 9 does nothing.
    saved->removeItem(2);
    saved->removeItem(9);  // no such item: nothing
    EXPECT_EQ(rows("savedSearches"), 3);
    EXPECT_EQ(saved->addItem("x", {}, {})->ID, 2);

    // The ',,' in tagsIncluded cannot be converted by stoll, so the load stops at row 7 with a log
    // line, keeps the four rows read before it and sends no list notification.
    impl->connection.execute("INSERT INTO savedSearches VALUES(7, 1, 'zz', 's', NULL, ',,', NULL, NULL, '');");
    const int before = delegate.count("search list");
    std::string log = gs::test::captureLog([&] { saved->load(); });
    EXPECT_NE(log.find("sqlite error:stoll"), std::string::npos) << log;
    EXPECT_EQ(saved->getItems().size(), 4u) << "the rows before the damaged one";
    EXPECT_EQ(delegate.count("search list"), before);

    // A list whose table is missing keeps its items.
    impl->connection.execute("DROP TABLE savedSearches;");
    // With the table gone the load fails, and the items already in memory stay.
    log = gs::test::captureLog([&] { saved->load(); });
    EXPECT_NE(log.find("sqlite error:"), std::string::npos);
    EXPECT_EQ(saved->getItems().size(), 4u);
}

TEST_F(SearchLists, PredefinedSearchesInstallOnce)
{
    // Without the table nothing happens.
    saved->installPredefinedSearches(impl->connection);
    EXPECT_FALSE(impl->connection.tableExists("main.installedSearches", "table"));

    // Four entries, one id used twice and a name holding a quote and a percent sign, to check that
    // texts pass through unaltered.
    impl->connection.execute("CREATE TABLE tagsDB.predefinedSearches(id TEXT NOT NULL, name TEXT NOT NULL, search TEXT "
                             "NOT NULL);INSERT INTO tagsDB.predefinedSearches VALUES('soft', 'Soft pads', '#Soft'),"
                             "('dup', 'One', 'x'),('dup', 'Two', 'y'),('q', 'It''s 100%', 'name:{x}');");
    std::string log = gs::test::captureLog([&] { saved->installPredefinedSearches(impl->connection); });
    EXPECT_NE(log.find("Creating Saved Search: 'soft'-'Soft pads'-'#Soft'"), std::string::npos) << log;
    EXPECT_NE(log.find("Creating Saved Search: 'q'-'It's 100%'-'name:{x}'"), std::string::npos) << log;
    ASSERT_EQ(saved->getItems().size(), 4u);
    EXPECT_EQ(rows("installedSearches"), 4) << "a repeated id is recorded twice";
    const auto soft = std::find_if(saved->getItems().begin(), saved->getItems().end(),
                                   [](const auto& i) { return i->name == "Soft pads"; });
    ASSERT_NE(soft, saved->getItems().end());
    // The predefined '#Soft' is parsed into an included tag, just as a user's text would be.
    EXPECT_EQ((*soft)->tagsIncluded, GS_Presets::IdList{tag("Soft")});

    // The user deletes one: it does not come back; a new id does.
    saved->removeItem((*soft)->ID);
    impl->connection.execute("INSERT INTO tagsDB.predefinedSearches VALUES('new', 'New', 'n');");
    saved->installPredefinedSearches(impl->connection);
    std::vector<std::string> names;
    for (const auto& i : saved->getItems()) names.push_back(i->name);
    EXPECT_EQ(names, (std::vector<std::string>{"It's 100%", "New", "One", "Two"}));
}

}  // namespace
