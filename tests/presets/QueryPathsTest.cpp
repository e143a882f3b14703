// The marks index (idm) and the row reader's folder mapping are there for speed only: every
// question the preset browser asks gives the same rows, in the same order, with the same file
// folders, whether SQLite takes the index or the table's older index idp.

#include "presets/GS_PresetQueries.h"
#include "presets/GS_Search.h"
#include "tests/presets/PresetScanFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using GS_Presets::SqlQuery;

// Fixture helpers that flatten query answers into comparable values and look at SQLite's chosen
// plan, so one question can be asked with and without an index and the answers compared with ==.
class QueryPaths : public gs::test::PresetScanFixture {
protected:
    using Row = std::tuple<std::int64_t, std::string, std::string, std::string, std::string, std::int32_t>;

    // Each row becomes a tuple of ID, name, extension, disk folder, database folder and tag ID, so
    // two answers are equal only if every field and the row order match.
    std::vector<Row> rowsOf(const SqlQuery& query)
    {
        std::vector<Row> rows;
        for (const auto& row : impl->queryPresetRows(query))
            rows.emplace_back(row->presetID, row->name, row->extension, row->fsFolder.string(), row->dbFolder, row->tagID);
        return rows;
    }

    // Runs the same text and parameters under EXPLAIN QUERY PLAN; column 3 is the plan's detail
    // text, and the trailing space in "INDEX idm " keeps a longer index name that starts with idm
    // from matching.
    bool planUses(const SqlQuery& query, const std::string& index)
    {
        SqlQuery plan{"EXPLAIN QUERY PLAN " + query.text, query.parameters};
        GS_Sqlite::Statement statement = GS_Presets::prepareQuery(impl->connection, plan);
        while (statement.step()) {
            if (statement.getString(3).find("INDEX " + index + " ") != std::string::npos) return true;
        }
        return false;
    }
};

// Builds a preset list query from search text by tokenizing it, turning the tokens into a
// condition, then adding the junk and folder filters.
SqlQuery searchFor(const std::string& text, bool includeJunk, const std::optional<std::string>& folder)
{
    return GS_Presets::makePresetListQuery(GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text)),
                                           includeJunk, folder);
}

TEST_F(QueryPaths, RowsAndCountsAreTheSameWithAndWithoutTheMarksIndex)
{
    gs::test::generatePresets(root.string(), 400);
    // A second root: the folder mapping answers per root.
    impl->addRootFolder("/Factory", (folder / "Factory").string());
    boost::filesystem::create_directories(folder / "Factory");
    makeReady();
    ASSERT_EQ(impl->startScan(false, false, 0), 0);
    ASSERT_TRUE(tickUntilReady());
    // Moves every third preset to the second root: for a path beginning "/User", substr(path, 6)
    // keeps everything after those five characters, so "/User/x" becomes "/Factory/x".
    impl->connection.execute("UPDATE presets SET path = '/Factory' || substr(path, 6) WHERE presetID % 3 = 0;");
    // Marks written out of order, some presets with two or three: an index ordered by tag would
    // list a preset's marks in another order than the table holds them.
    impl->connection.execute("INSERT INTO tagMap SELECT presetID, 5 FROM presets WHERE presetID % 4 = 0;"
                             "INSERT INTO tagMap SELECT presetID, 0 FROM presets WHERE presetID % 6 = 0;"
                             "INSERT INTO tagMap SELECT presetID, 2 FROM presets WHERE presetID % 10 = 0;");

    const std::int64_t hall = impl->connection.queryInt("SELECT tagID FROM tagsDB.tags WHERE name='Big';");
    bool tagsBefore = false;
    // Condition matching presets that carry either the tag named Big or tag 5.
    const std::string anyHall = GS_Presets::buildTagCondition(
        [&] {
            GS_Presets::SearchItem item;
            item.tagsIncluded = {hall, 5};
            return item;
        }(),
        impl->tagDescription, 0, false, tagsBefore);
    const std::string folder07 = gs::test::generatedFolder("/User", 7);
    const std::vector<SqlQuery> lists = {
        GS_Presets::makePresetListQuery({}, true, std::nullopt),
        GS_Presets::makePresetListQuery({}, false, std::nullopt),
        GS_Presets::makePresetListQuery({}, false, std::string("/User")),
        GS_Presets::makePresetListQuery({}, true, folder07),
        GS_Presets::makeTagPresetsQuery(hall, false, std::nullopt),
        GS_Presets::makeTagPresetsQuery(5, true, std::string("/Factory")),
        GS_Presets::makeTagPresetsQuery(0, true, std::nullopt),
        GS_Presets::makePresetListQuery({anyHall, {}}, false, std::nullopt),
        searchFor("hall", false, std::nullopt),
        searchFor("caf\xC3\xA9 OR drums", true, std::nullopt),
        searchFor("author:ada NOT name=*7", false, std::string("/User")),
    };
    const std::vector<SqlQuery> counts = {
        GS_Presets::makePresetCountQuery({}, false, std::string("/User")),
        GS_Presets::makePresetCountQuery({}, true, std::nullopt),
        GS_Presets::makeTagPresetsCountQuery(hall, false, std::nullopt),
        GS_Presets::makeTagPresetsCountQuery(5, false, folder07),
    };

    auto everything = [&] {
        std::vector<std::vector<Row>> answers;
        for (const SqlQuery& query : lists) answers.push_back(rowsOf(query));
        std::vector<Row> single;
        // IDs 0 to 59 are loaded one at a time; an ID with no row is skipped, so both passes skip
        // the same IDs.
        for (std::int64_t id = 0; id < 60; ++id) {
            if (auto row = impl->loadPresetRow(id))
                single.emplace_back(row->presetID, row->name, row->extension, row->fsFolder.string(), row->dbFolder,
                                    row->tagID);
        }
        answers.push_back(single);
        std::vector<Row> numbers;
        // Counts are packed into Row tuples with empty fields only so they fit the same vector
        // type as the other answers.
        for (const SqlQuery& query : counts) numbers.emplace_back(impl->queryCount(query), "", "", "", "", 0);
        answers.push_back(numbers);
        return answers;
    };

    ASSERT_TRUE(impl->connection.tableExists("idm", "index"));
    // Checks that every list question really uses idm before the drop, so the comparison covers
    // two different plans.
    for (const SqlQuery& query : lists) EXPECT_TRUE(planUses(query, "idm")) << query.text;
    const auto withIndex = everything();
    impl->connection.execute("DROP INDEX idm;");
    for (const SqlQuery& query : lists) EXPECT_FALSE(planUses(query, "idm")) << query.text;
    const auto withoutIndex = everything();

    ASSERT_EQ(withIndex.size(), withoutIndex.size());
    for (std::size_t i = 0; i < withIndex.size(); ++i) {
        // An empty answer would make the equality check pass trivially, so each question must
        // return something.
        EXPECT_FALSE(withIndex[i].empty()) << "question " << i << " found nothing to compare";
        EXPECT_EQ(withIndex[i], withoutIndex[i]) << "question " << i;
    }
    // The marks really come in table order: a preset with marks 5, 0 and 2 lists them so.
    const auto all = rowsOf(GS_Presets::makePresetListQuery({}, true, std::nullopt));
    std::vector<std::int32_t> marksOf0;
    for (const Row& row : all) {
        // Preset 0 is divisible by 4, 6 and 10, so it received tags 5, 0 and 2 in that insert
        // order; std::get<5> picks the tag ID from each of its rows.
        if (std::get<0>(row) == 0) marksOf0.push_back(std::get<5>(row));
    }
    EXPECT_EQ(marksOf0, (std::vector<std::int32_t>{5, 0, 2}));
    // Each row's folder on disk is its database folder mapped through its own root.
    std::size_t factoryRows = 0;
    for (const Row& row : all) {
        // The disk folder is rebuilt from the database folder with the current root mapping, which
        // includes the /Factory root added above.
        EXPECT_EQ(std::get<3>(row), GS_Presets::dbPathToFsPath(impl->rootFolders, std::get<4>(row)).string());
        // rfind with position 0 is a prefix test; at least one row must sit under /Factory, or the
        // second root's mapping would go unchecked.
        if (std::get<4>(row).rfind("/Factory/", 0) == 0) ++factoryRows;
    }
    EXPECT_GT(factoryRows, 0u);
}

}  // namespace
