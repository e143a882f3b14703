// The browser's questions as the database answers them quickly (folder lists through idf, the
// name lookup through idn, counts summed from folderCounts, every list in its written order)
// give the rows, the order and the numbers of the statements they replace. Those statements are
// written out here as they stood, and run on the same seeded library before its file is upgraded
// in place; the counts are then checked again after each kind of change to the rows and marks.

#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetQueries.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_Search.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using GS_Presets::SqlQuery;
using Folder = std::optional<std::string>;

// The tables of a file of the previous schema, as that program made them.
const char* const previousTables =
    "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT NULL,"
    "path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
    "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX idi ON presets(presetID);CREATE INDEX idb ON presets(bank);"
    "CREATE INDEX idx ON presets(name, format, path);CREATE INDEX idp ON tagMap(presetID);"
    "CREATE INDEX idt ON tagMap(tagID);CREATE INDEX idm ON tagMap(presetID) WHERE tagID < 10000;";

// The statements the questions were before: rows, counts and the tag rows.
const std::string markJoin = "LEFT JOIN main.tagMap m ON m.presetID = p.presetID  AND m.tagID < 10000";
const std::string previousJunk = "p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0)";

// `condition`: a search condition's text and parameters, without its questions to the text index.
// It is bracketed as the statements bracket it now: unbracketed, a condition of alternatives took
// the folder and junk terms into its last alternative only, which was the fault, not the order.
SqlQuery previousList(const std::string& head, bool includeJunk, const Folder& folder, const SqlQuery& condition = {})
{
    SqlQuery query{head + markJoin, {}};
    const char* joiner = " WHERE ";
    if (!condition.text.empty()) {
        query.text += joiner + ("(" + condition.text + ")");
        query.parameters = condition.parameters;
        joiner = " AND ";
    }
    if (folder) {
        query.text += joiner;
        query.append(GS_Presets::makePathGlobCondition(*folder, "p.path"));
        joiner = " AND ";
    }
    if (!includeJunk) query.text += joiner + previousJunk;
    query.text += ";";
    return query;
}

SqlQuery previousRows(bool includeJunk, const Folder& folder, const SqlQuery& condition = {})
{
    return previousList("SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p ", includeJunk, folder,
                        condition);
}

SqlQuery previousCount(bool includeJunk, const Folder& folder, const SqlQuery& condition = {})
{
    return previousList("SELECT COUNT(*) FROM main.presets p ", includeJunk, folder, condition);
}

SqlQuery searchCondition(const std::string& text)
{
    return GS_Presets::buildSearchCondition(GS_Presets::tokenizeSearch(text));
}

SqlQuery previousTagRows(std::int64_t tagID, bool includeJunk, const Folder& folder)
{
    SqlQuery query{"SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p " + markJoin + " WHERE ", {}};
    if (folder) {
        query.append(GS_Presets::makePathGlobCondition(*folder, "p.path"));
        query.text += " AND ";
    }
    query.text += "p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=" + std::to_string(tagID) + ")";
    if (!includeJunk) query.text += " AND " + previousJunk;
    query.text += ";";
    return query;
}

// Names that differ only in case, hold LIKE's and GLOB's own characters, are not ASCII (in both
// normal forms) or are one and two characters long; each may get a number after it.
const char* const stems[] = {"Hall", "hall", "HALL", "Hall%", "Hall_1", "Hall[1]", "Caf\xC3\xA9", "Cafe\xCC\x81",
                             ("\xC3\x9C" "ber"), ("\xC3\xBC" "ber"), "a", "ab", "Ab", "Plate", "x*y", "It's",
                             "Say \"hi\"", "back\\slash"};
const char* const folders[] = {"/User", "/User/Pads", "/User/Pads/Soft", "/User/PadsX", "/User/[x]", "/User/A?",
                               "/User/It's", ("/User/\xC3\x9C" "ber"), "/Factory", "/Factory/Bank 1"};
const char* const words[] = {"hall", "Hall", "warm", "caf\xC3\xA9", "50 %", "a_b", "[x]", "ab", ("\xC3\xBC" "ber")};

class BrowserQuestions : public testing::Test {
protected:
    std::string path = (gs::test::makeTempDir("questions") / "Quorivane_Presets.presetsdb").string();
    GS_Presets::Database database{path};
    GS_Presets::Database::Impl& impl = *database.impl;

    // A library of `count` presets in the previous schema, drawn by `seed`.
    void seedPreviousLibrary(int count, std::uint32_t seed)
    {
        impl.connection.execute(previousTables);
        GS_Presets::schema::createGlobals(impl.connection, 1);
        impl.connection.execute("UPDATE main.globals SET version = " +
                                std::to_string(GS_Presets::schema::upgradableVersion) + ";");
        std::mt19937 random(seed);
        auto pick = [&random](const auto& table) { return table[random() % std::size(table)]; };
        GS_Sqlite::Transaction transaction(impl.connection);
        GS_Sqlite::Statement preset(impl.connection, "INSERT INTO presets VALUES(?, ?, ?, ?, 0, ?, ?, ?, ?);");
        GS_Sqlite::Statement tag(impl.connection, "INSERT INTO tagMap VALUES(?, ?);");
        std::vector<std::pair<std::int64_t, std::int64_t>> marks;
        for (std::int64_t id = 0; id < count; ++id) {
            std::string name = pick(stems);
            if (random() % 3 != 0) name.append(1, ' ').append(std::to_string(random() % 4));
            preset.bind(1, id);
            preset.bind(2, name);
            preset.bind(3, static_cast<std::int64_t>(1 + random() % 3));
            preset.bind(4, std::string(pick(folders)));
            for (int column = 5; column <= 8; ++column) {
                if (random() % 5 != 0) preset.bind(column, std::string(pick(words)) + " " + pick(words));
            }
            preset.step();
            preset.reset();
            if (random() % 4 == 0) tags.push_back({id, 20001});
            if (random() % 12 == 0) marks.push_back({id, 0});
            for (std::int64_t mark = 1; mark <= 3; ++mark) {
                if (random() % 8 == 0) marks.push_back({id, mark});
            }
        }
        // Marks written out of order, so that each preset's marks come in their written order.
        std::shuffle(marks.begin(), marks.end(), random);
        marks.insert(marks.end(), tags.begin(), tags.end());
        for (const auto& [id, tagID] : marks) {
            tag.bind(1, id);
            tag.bind(2, tagID);
            tag.step();
            tag.reset();
        }
        transaction.commit();
    }

    using Row = std::tuple<std::int64_t, std::string, std::string, std::string, std::int32_t>;
    std::vector<Row> rowsOf(const SqlQuery& query)
    {
        std::vector<Row> rows;
        for (const auto& row : impl.queryPresetRows(query))
            rows.emplace_back(row->presetID, row->name, row->dbFolder, row->extension, row->tagID);
        return rows;
    }

    bool planSays(const SqlQuery& query, const std::string& words)
    {
        GS_Sqlite::Statement plan = GS_Presets::prepareQuery(impl.connection, {"EXPLAIN QUERY PLAN " + query.text, query.parameters});
        while (plan.step()) {
            if (plan.getString(3).find(words) != std::string::npos) return true;
        }
        return false;
    }

    bool planUses(const SqlQuery& query, const std::string& index) { return planSays(query, "INDEX " + index + " "); }

    std::vector<std::pair<std::int64_t, std::int64_t>> tags;
};

struct Lookup {
    const char* name;
    const char* extension;
    const char* folder;
};

TEST_F(BrowserQuestions, GiveTheRowsOrderAndCountsOfThePreviousStatements)
{
    seedPreviousLibrary(1500, 7);
    std::vector<Folder> asked = {std::nullopt, std::string("/"), std::string("/User/"), std::string("//")};
    for (const char* folder : folders) asked.emplace_back(folder);

    // Lookups: every case variant of a stem that exists, names with LIKE's characters (which a
    // lookup compares exactly), a name of another format, and names no row has.
    const Lookup lookups[] = {
        {"hall", ".qvp", "/User"},       {"HALL", ".nksf", "/User/Pads"}, {"hall 1", ".aupreset", "/Factory"},
        {"hall%", ".qvp", "/User/[x]"},   {"Hall_1", ".nksf", "/User/A?"}, {"HALL[1] 2", ".qvp", "/User/It's"},
        {"caf\xC3\xA9", ".qvp", "/User"}, {"\xC3\x9C" "BER", ".qvp", "/User/Pads"}, {"A", ".nksf", "/Factory/Bank 1"},
        {"h_ll", ".qvp", "/User"},        {"Hall", ".fxp", "/User"},       {"nothing", ".qvp", "/User"},
    };
    // Searches: what their LIKE conditions alone gave before, in that order.
    const char* const searches[] = {"a", "ab", "hall", "%", "_", "[", "caf\xC3\xA9", "name=hall*", "NOT warm", "hall OR ab"};

    struct Answers {
        std::vector<std::vector<Row>> rows;
        std::vector<std::int64_t> counts;
        std::vector<std::pair<std::int64_t, bool>> found;
    };
    auto ask = [&](bool previous) {
        Answers answers;
        for (const Folder& folder : asked) {
            for (const bool junk : {true, false}) {
                answers.rows.push_back(rowsOf(previous ? previousRows(junk, folder)
                                                       : GS_Presets::makePresetListQuery({}, junk, folder)));
                answers.rows.push_back(rowsOf(previous ? previousTagRows(20001, junk, folder)
                                                       : GS_Presets::makeTagPresetsQuery(20001, junk, folder)));
                answers.counts.push_back(impl.queryCount(previous ? previousCount(junk, folder)
                                                                  : GS_Presets::makePresetCountQuery({}, junk, folder)));
            }
        }
        for (const std::int64_t mark : {0, 1, 2}) {
            answers.rows.push_back(rowsOf(previous ? previousTagRows(mark, true, std::nullopt)
                                                   : GS_Presets::makeTagPresetsQuery(mark, true, std::nullopt)));
        }
        for (const char* text : searches) {
            const SqlQuery condition = searchCondition(text);
            answers.rows.push_back(rowsOf(previous ? previousRows(false, std::nullopt, condition)
                                                   : GS_Presets::makePresetListQuery(condition, false, std::nullopt)));
            answers.rows.push_back(rowsOf(previous ? previousRows(true, std::string("/User"), condition)
                                                   : GS_Presets::makePresetListQuery(condition, true, std::string("/User"))));
        }
        for (const Lookup& lookup : lookups) {
            if (!previous) {
                answers.found.push_back(impl.findPresetId(lookup.name, lookup.extension, lookup.folder));
                continue;
            }
            GS_Sqlite::Statement find(impl.connection, "SELECT presetID FROM main.presets WHERE name=? COLLATE NOCASE "
                                                       "AND format=? AND path=?;");
            find.bind(1, std::string(lookup.name));
            find.bind(2, std::int64_t{GS_Presets::formatFromExtension(lookup.extension)});
            find.bind(3, std::string(lookup.folder));
            answers.found.push_back(find.step() ? std::make_pair(find.getInt64(0), true) : std::make_pair(std::int64_t{0}, false));
        }
        return answers;
    };

    const Answers before = ask(true);
    GS_Presets::schema::upgradeInPlace(impl.connection, GS_Presets::schema::upgradableVersion);
    GS_Presets::schema::createScanTables(impl.connection);  // as the opener does
    EXPECT_EQ(impl.connection.queryInt("SELECT version FROM main.globals;"), GS_Presets::schema::version);
    const Answers after = ask(false);

    ASSERT_EQ(before.rows.size(), after.rows.size());
    for (std::size_t i = 0; i < before.rows.size(); ++i) EXPECT_EQ(after.rows[i], before.rows[i]) << "question " << i;
    EXPECT_EQ(after.counts, before.counts);
    EXPECT_EQ(after.found, before.found);
    // The seeded library really asks: case variants in one folder, a junk-free folder of rows,
    // found and missing names.
    EXPECT_GT(impl.connection.queryInt("SELECT COUNT(*) FROM (SELECT 1 FROM presets GROUP BY lower(name), format, path "
                                       "HAVING COUNT(DISTINCT name) > 1);"),
              0);
    EXPECT_GT(std::count(before.found.begin(), before.found.end(), std::make_pair(std::int64_t{0}, false)), 0);
    EXPECT_LT(std::count(before.found.begin(), before.found.end(), std::make_pair(std::int64_t{0}, false)),
              static_cast<std::ptrdiff_t>(std::size(lookups)));
    for (std::size_t i = 0; i < before.rows.size(); ++i) EXPECT_FALSE(before.rows[i].empty()) << "question " << i;

    // The folder list and the lookup read their indexes, not every row.
    EXPECT_TRUE(planUses(GS_Presets::makePresetListQuery({}, false, std::string("/User/Pads")), "idf"));
    EXPECT_TRUE(planUses({"SELECT presetID FROM main.presets WHERE lower(name)=lower(?1) AND name=?1 COLLATE NOCASE "
                          "AND format=?2 AND path=?3 ORDER BY name, presetID LIMIT 1;",
                          {"a", "1", "/User"}},
                         "idn"));
    // A tag's rows come from idr alone; a search on the name keeps its walk over idx.
    EXPECT_TRUE(planUses(GS_Presets::makeTagPresetsQuery(20001, false, std::nullopt), "idr"));
    EXPECT_FALSE(planSays(GS_Presets::makeTagPresetsQuery(20001, false, std::nullopt), "SEARCH p USING INTEGER"));
    EXPECT_FALSE(planUses(GS_Presets::makePresetListQuery(searchCondition("name=hall*"), true, std::nullopt), "idr"));
    EXPECT_FALSE(planUses(GS_Presets::makePresetListQuery({}, true, std::nullopt), "idr"));
}

// Searches as the text index answers them give the rows, order and counts of their LIKE
// conditions alone: case variants, LIKE's own characters, quotes, both normal forms, terms of one
// and two characters (LIKE alone), negated and alternative terms (LIKE alone), keys, patterns.
const char* const textSearches[] = {
    "a", "ab", "Ab", "hal", "hall", "HALL", "hAlL 1", "Hall%", "%", "_", "[", "hall_1", "all_", "[1]", "l[1",
    "caf\xC3\xA9", "cafe\xCC\x81", "\xC3\xBC" "ber", "\xC3\x9C" "BER", "50 %", "a_b", "it's", "x*y", "\"hi\"",
    "say \"hi", "k\\sl", "warm hall", "hall NOT warm", "NOT warm", "hall OR ab", "warm (hall OR ab)", "(hall) warm",
    "\"hall 1\"", "name:hall", "name=hall*", "author:war", "desc=*m ca*", "x=hall*", "hall=", "ber*", "\xFF\xFEhal",
};

TEST_F(BrowserQuestions, TextSearchesGiveTheRowsOfTheirLikeConditions)
{
    seedPreviousLibrary(1500, 13);
    GS_Presets::schema::upgradeInPlace(impl.connection, GS_Presets::schema::upgradableVersion);
    const Folder asked[] = {std::nullopt, std::string("/User")};
    int askedTheIndex = 0;
    for (const char* text : textSearches) {
        const SqlQuery condition = searchCondition(text);
        askedTheIndex += condition.textCandidates.empty() ? 0 : 1;
        for (const Folder& folder : asked) {
            for (const bool junk : {true, false}) {
                const SqlQuery rows = GS_Presets::makePresetListQuery(condition, junk, folder);
                EXPECT_EQ(rowsOf(rows), rowsOf(previousRows(junk, folder, condition)))
                    << text << " " << folder.value_or("(all)") << (junk ? " with junk" : "");
                EXPECT_EQ(impl.queryCount(GS_Presets::makePresetCountQuery(condition, junk, folder)),
                          impl.queryCount(previousCount(junk, folder, condition)))
                    << text << " " << folder.value_or("(all)") << (junk ? " with junk" : "");
            }
        }
    }
    // The library really asks: the index is asked, and answers something.
    EXPECT_GE(askedTheIndex, 20);
    EXPECT_FALSE(rowsOf(GS_Presets::makePresetListQuery(searchCondition("hall"), false, std::nullopt)).empty());
    EXPECT_FALSE(rowsOf(GS_Presets::makePresetListQuery(searchCondition("\"hi\""), false, std::nullopt)).empty());
    EXPECT_TRUE(planSays(GS_Presets::makePresetListQuery(searchCondition("hall"), false, std::nullopt),
                         "presetText VIRTUAL TABLE"));
    EXPECT_FALSE(planSays(GS_Presets::makePresetListQuery(searchCondition("ab"), false, std::nullopt), "presetText"));
}

// The text index is asked only where every row must meet the term, and only for all-field terms
// of three characters or more (in each normal form).
TEST(TextCandidates, OnlyForTermsEveryRowMustMeet)
{
    const std::string hall = "\"hal\" AND \"all\"";
    const struct {
        std::string text;
        std::vector<std::string> questions;
    } cases[] = {
        {"hall", {hall}},
        {"HALL", {"\"HAL\" AND \"ALL\""}},
        {"ab", {}},
        {"hall ab", {hall}},
        {"hall NOT warm", {hall}},
        {"NOT hall", {}},
        {"NOT NOT hall", {}},
        {"hall OR warm", {}},
        {"warm (hall OR ab)", {"\"war\" AND \"arm\""}},
        {"(hall) ab", {}},
        {"name:hall", {}},
        {"x=hall*", {"\"x=h\" AND \"=ha\" AND \"hal\" AND \"all\""}},
        {"100%", {"\"100\" AND \"00%\""}},
        {"a_b_c", {"\"a_b\" AND \"_b_\" AND \"b_c\""}},
        {"caf\xC3\xA9", {"(\"caf\" AND \"af\xC3\xA9\") OR (\"caf\" AND \"afe\" AND \"fe\xCC\x81\")"}},
        {"\xFF\xFEhall", {}},
        {std::string("hal\0l", 5), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(searchCondition(c.text).textCandidates, c.questions) << c.text;
    }
    // A double quote, which no search term keeps, is doubled inside the index's strings.
    EXPECT_EQ(GS_Presets::makeFieldCondition(GS_Presets::AllFields, "%a\"bc%").textCandidates,
              std::vector<std::string>{"\"a\"\"b\" AND \"\"\"bc\""});
}

// Every kind of change to rows and marks keeps the folders' counts equal to counting the rows,
// and the text index in step with the rows' text (its own check reads the rows again).
TEST_F(BrowserQuestions, FolderCountsAndTextIndexFollowEveryChangeOfRowsAndMarks)
{
    seedPreviousLibrary(300, 11);
    GS_Presets::schema::upgradeInPlace(impl.connection, GS_Presets::schema::upgradableVersion);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a junk mark added", [&] { impl.connection.execute("INSERT INTO tagMap VALUES(5, 0);"); }},
        {"a second favourite", [&] { impl.connection.execute("INSERT INTO tagMap VALUES(5, 2), (6, 1), (6, 3);"); }},
        {"a mark replaced", [&] { impl.connection.execute("UPDATE tagMap SET tagID = 0 WHERE presetID = 6 AND tagID = 1;"); }},
        {"a mark moved to another preset", [&] { impl.connection.execute("UPDATE tagMap SET presetID = 7 WHERE presetID = 6 AND tagID = 3;"); }},
        {"a category tag", [&] { impl.connection.execute("INSERT INTO tagMap VALUES(8, 30000);"); }},
        {"a junk mark removed", [&] { impl.connection.execute("DELETE FROM tagMap WHERE presetID = 5 AND tagID = 0;"); }},
        {"a preset moved", [&] { impl.setPresetPath(7, "/User/Pads/Soft"); }},
        {"a folder moved", [&] { impl.movePresetFolder("/User/Pads", "/User/Moved", false); }},
        {"a preset deleted", [&] { impl.deletePreset(6, false); }},
        {"a folder deleted", [&] { impl.deleteFolder("/Factory"); }},
        {"a preset added", [&] { impl.connection.execute("INSERT INTO presets VALUES(900, 'New', 1, '/User/Moved', 0, '', '', '', '');"
                                                         "INSERT INTO tagMap VALUES(900, 0);"); }},
        {"a preset renamed", [&] { impl.renamePreset(9, "Hallway"); }},
        {"a description changed", [&] { impl.setPresetField(10, GS_PresetMetaDataType::Description, "warm hallway"); }},
        {"an author cleared", [&] { impl.connection.execute("UPDATE presets SET author = NULL WHERE presetID = 11;"); }},
        {"a preset renumbered", [&] { impl.connection.execute("UPDATE presets SET presetID = 950 WHERE presetID = 12;"); }},
        {"every row cleared", [&] { impl.connection.execute("DELETE FROM tagMap; DELETE FROM presets;"); }},
        {"rows written again", [&] { impl.connection.execute("INSERT INTO presets VALUES(3, 'Hall 9', 1, '/User', 0, "
                                                             "'warm', NULL, 'hallway', '');"); }},
        {"every row cleared as a rescan clears them", [&] {
             const GS_Sqlite::TriggersAside aside(impl.connection);
             impl.connection.execute(GS_Presets::schema::clearRows);
         }},
        {"rows written after the rescan's clearing", [&] {
             impl.connection.execute("INSERT INTO presets VALUES(4, 'Warm', 1, '/User', 0, 'hall', '', '', '');"
                                     "DELETE FROM presets WHERE presetID = 4;"
                                     "INSERT INTO presets VALUES(5, 'Hallway', 1, '/User', 0, '', '', '', '');");
         }},
    };
    const char* const searches[] = {"hall", "warm", "hallway", "new", "caf\xC3\xA9", "NOT warm"};
    const Folder asked[] = {std::nullopt, std::string("/User"), std::string("/User/Moved"), std::string("/User/Pads/Soft"),
                            std::string("/Factory"), std::string("/User/[x]")};
    for (const Change& change : changes) {
        change.apply();
        for (const Folder& folder : asked) {
            for (const bool junk : {true, false}) {
                EXPECT_EQ(impl.queryCount(GS_Presets::makePresetCountQuery({}, junk, folder)),
                          impl.queryCount(previousCount(junk, folder)))
                    << change.what << " " << folder.value_or("(all)") << (junk ? " with junk" : "");
            }
        }
        for (const char* text : searches) {
            const SqlQuery condition = searchCondition(text);
            EXPECT_EQ(rowsOf(GS_Presets::makePresetListQuery(condition, true, std::nullopt)),
                      rowsOf(previousRows(true, std::nullopt, condition)))
                << change.what << ": " << text;
        }
        EXPECT_NO_THROW(impl.connection.execute("INSERT INTO presetText(presetText, rank) VALUES('integrity-check', 1);"))
            << change.what;
    }
    // The check sees an index that missed a write.
    impl.connection.execute("DROP TRIGGER ptPresetUpdate; UPDATE presets SET name = 'Elsewhere' WHERE presetID = 5;");
    EXPECT_THROW(impl.connection.execute("INSERT INTO presetText(presetText, rank) VALUES('integrity-check', 1);"),
                 GS_Sqlite::sqlite_exception);
}

}  // namespace
