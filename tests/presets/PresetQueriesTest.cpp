#include "presets/GS_PresetQueries.h"

#include "presets/GS_PresetSchema.h"
#include "presets/GS_Sqlite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GS_Presets::SqlQuery;
using Texts = std::vector<std::string>;

TEST(PresetQueries, GlobPatternsKeepEveryCharacterLiteral)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"/Local/Pads", "/Local/Pads"},
        {"/It's", "/It's"},  // a bound value: quotes need nothing
        {"/A[1]", "/A[[]1[]]"},
        {"/A?", "/A[?]"},
        {"/x*", "/x[*]"},
        {"100%s {x}", "100%s {x}"},
    };
    for (const Case& c : cases) EXPECT_EQ(GS_Presets::escapeForGlob(c.text), c.escaped) << c.text;
}

TEST(PresetQueries, PathConditions)
{
    struct Case {
        const char* folder;
        const char* text;
        Texts parameters;
    };
    const Case cases[] = {
        {"/Local/Pads", "(p.path GLOB ? OR p.path = ?)", {"/Local/Pads/*", "/Local/Pads"}},
        {"/Local/Pads/", "(p.path GLOB ? OR p.path = ?)", {"/Local/Pads/*", "/Local/Pads"}},
        {"/A?", "(p.path GLOB ? OR p.path = ?)", {"/A[?]/*", "/A?"}},
        {"/", "p.path GLOB ?", {"/*"}},
        {"//", "p.path GLOB ?", {"/*"}},
    };
    for (const Case& c : cases) {
        SqlQuery condition = GS_Presets::makePathGlobCondition(c.folder, "p.path");
        EXPECT_EQ(condition.text, c.text) << c.folder;
        EXPECT_EQ(condition.parameters, c.parameters) << c.folder;
    }
}

TEST(PresetQueries, ListTextsJoinTheirClauses)
{
    const std::string head = "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN "
                             "main.tagMap m ON m.presetID = p.presetID  AND m.tagID < 10000";
    const std::string junk = "p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0)";
    // Without a condition of the caller's, the rows keep the order of the name index.
    const std::string byName = " ORDER BY p.name, p.format, p.path, p.presetID, m.rowid";
    struct Case {
        SqlQuery extra;
        bool includeJunk;
        std::optional<std::string> folder;
        std::string text;
        Texts parameters;
    };
    const Case cases[] = {
        {{}, true, {}, head + byName + ";", {}},
        {{}, false, {}, head + " WHERE " + junk + byName + ";", {}},
        {{"p.author = ?", {"Me"}}, false, "/U", head + " WHERE (p.author = ?) AND (p.path GLOB ? OR p.path = ?) AND " + junk + ";",
         {"Me", "/U/*", "/U"}},
        {{}, true, "/", head + " WHERE p.path GLOB ?" + byName + ";", {"/*"}},
    };
    for (const Case& c : cases) {
        SqlQuery query = GS_Presets::makePresetListQuery(c.extra, c.includeJunk, c.folder);
        EXPECT_EQ(query.text, c.text);
        EXPECT_EQ(query.parameters, c.parameters);
    }
    EXPECT_EQ(GS_Presets::makeTagPresetsCountQuery(-12345678901, true, {}).text,
              "SELECT COUNT(p.presetID) FROM main.presets p WHERE p.presetID IS NOT NULL AND p.presetID IN (SELECT "
              "m.presetID FROM main.tagMap m WHERE m.tagID=-12345678901);");
    EXPECT_EQ(GS_Presets::makeTagPresetsCountQuery(20000, false, {}).text,
              "SELECT COUNT(p.presetID) FROM main.presets p WHERE p.presetID IS NOT NULL AND p.presetID IN (SELECT "
              "m.presetID FROM main.tagMap m WHERE m.tagID=20000 EXCEPT SELECT m.presetID FROM main.tagMap m WHERE "
              "m.tagID=0);");
}

// Runs the queries on a real database: folders with quotes, brackets and wildcards select
// themselves and their sub-folders only; junk and marks are joined as the lists expect.
class PresetQueriesOnRows : public testing::Test {
protected:
    GS_Sqlite::Database database{":memory:"};

    void SetUp() override
    {
        database.execute(GS_Presets::schema::presetsTables);
        const char* paths[] = {"/U/It's", "/U/It's/sub", "/U/A?", "/U/AB", "/U/AB/sub", "/U/[x]", "/U/x",
                               "/U/100%s {x}", "/U/Pads", "/U/PadsX"};
        std::int64_t id = 0;
        for (const char* path : paths) {
            GS_Sqlite::Statement insert(database, "INSERT INTO presets(presetID, name, format, path, last) VALUES(?1, ?2, 1, ?3, 0);");
            insert.bind(1, id);
            insert.bind(2, std::string("P") + std::to_string(id));
            insert.bind(3, path);
            insert.step();
            ++id;
        }
        // Preset 1 is junk, preset 0 a favourite (1) with a category tag, preset 8 a favourite (2).
        database.execute("INSERT INTO tagMap VALUES(1, 0); INSERT INTO tagMap VALUES(0, 1); "
                         "INSERT INTO tagMap VALUES(0, 20000); INSERT INTO tagMap VALUES(8, 2);");
    }

    std::vector<std::int64_t> ids(const SqlQuery& query)
    {
        GS_Sqlite::Statement statement(database, query.text);
        for (std::size_t i = 0; i < query.parameters.size(); ++i) statement.bind(int(i) + 1, query.parameters[i]);
        std::vector<std::int64_t> found;
        while (statement.step()) found.push_back(statement.getInt64(0));
        return found;
    }

    std::int64_t count(const SqlQuery& query) { return ids(query).at(0); }
};

TEST_F(PresetQueriesOnRows, FoldersSelectThemselvesAndTheirSubFolders)
{
    struct Case {
        const char* folder;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {"/U/It's", {0, 1}}, {"/U/A?", {2}},        {"/U/AB", {3, 4}},  {"/U/[x]", {5}},
        {"/U/100%s {x}", {7}}, {"/U/Pads/", {8}}, {"/U/Nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(GS_Presets::makePresetListQuery({}, true, std::string(c.folder))), c.ids) << c.folder;
    EXPECT_EQ(ids(GS_Presets::makePresetListQuery({}, true, std::string("/"))).size(), 10u);
}

TEST_F(PresetQueriesOnRows, JunkMarksAndCountsAgreeWithTheLists)
{
    EXPECT_EQ(ids(GS_Presets::makePresetListQuery({}, false, std::string("/U/It's"))), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(count(GS_Presets::makePresetCountQuery({}, false, std::string("/U/It's"))), 1);
    EXPECT_EQ(count(GS_Presets::makePresetCountQuery({}, true, {})), 10);

    SqlQuery favourite = GS_Presets::makeTagPresetsQuery(1, true, {});
    GS_Sqlite::Statement rows(database, favourite.text);
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.getInt64(0), 0);
    EXPECT_EQ(rows.getInt64(4), 1) << "the mark is joined, the category tag is not";
    EXPECT_FALSE(rows.step());

    EXPECT_EQ(count(GS_Presets::makeTagPresetsCountQuery(0, false, {})), 0) << "junk without junk";
    EXPECT_EQ(count(GS_Presets::makeTagPresetsCountQuery(0, true, {})), 1);
    EXPECT_EQ(count(GS_Presets::makeTagPresetsCountQuery(2, true, std::string("/U/PadsX"))), 0);
    EXPECT_EQ(count(GS_Presets::makeTagPresetsCountQuery(2, true, std::string("/U/Pads"))), 1);

    SqlQuery byName{"p.name = ?", {"P3"}};
    EXPECT_EQ(ids(GS_Presets::makePresetListQuery(byName, false, std::string("/U"))), (std::vector<std::int64_t>{3}));
}

// A search of alternatives stays inside the folder and leaves junk out for each alternative, not
// only for its last one.
TEST_F(PresetQueriesOnRows, AlternativesKeepTheFolderAndJunkTerms)
{
    const SqlQuery either{"p.name = ? OR p.name = ?", {"P1", "P8"}};
    EXPECT_EQ(ids(GS_Presets::makePresetListQuery(either, true, std::string("/U/Pads"))), (std::vector<std::int64_t>{8}));
    EXPECT_EQ(ids(GS_Presets::makePresetListQuery(either, false, {})), (std::vector<std::int64_t>{8})) << "preset 1 is junk";
    EXPECT_EQ(count(GS_Presets::makePresetCountQuery(either, true, std::string("/U/It's"))), 1);
}

}  // namespace
