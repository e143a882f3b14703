#include "presets/GS_PresetDatabase.h"

#include "presets/GS_PresetSchema.h"
#include "tests/support/GS_TestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GS_Presets::PresetRow;
using GS_Presets::SqlQuery;
using IDs = std::vector<std::int64_t>;

TEST(PresetRows, DatabasePathsMapThroughWholeRootComponents)
{
    const GS_Presets::RootFolders roots = {{"/User", "/Users/me/Presets"}, {"/Factory", "/Library/Presets"}};
    struct Case {
        const char* dbPath;
        const char* fsPath;
    };
    const Case cases[] = {
        {"/User/Pads", "/Users/me/Presets/Pads"},
        {"/User", "/Users/me/Presets"},
        {"/Factory", "/Library/Presets"},
        {"/Factory/a/b c", "/Library/Presets/a/b c"},
        {"/Other/x", ""},
        {"/UserX/y", ""},  // a root holds whole components only
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GS_Presets::dbPathToFsPath(roots, c.dbPath).string(), c.fsPath) << c.dbPath;
    EXPECT_EQ(GS_Presets::dbPathToFsPath({{"", "/any"}}, "/x").string(), "/any/x") << "an empty root holds everything";
}

TEST(PresetRows, FormatCodesNameTheirExtensions)
{
    const char* extensions[] = {"", ".qvp", ".nksf", ".aupreset", ".fxp", ".vstpreset", ".nksfx", ".tfx", ""};
    for (int format = 0; format <= 8; ++format) EXPECT_EQ(GS_Presets::extensionOfFormat(format), extensions[format]);
    EXPECT_EQ(GS_Presets::extensionOfFormat(-1), "");
}

// A database with rows and a small vocabulary: group 0 favourites, 1 Categories with the
// sub-groups 2 and 3, 4 Features (top level).
class PresetRowsOnDatabase : public testing::Test {
protected:
    std::string path = (gs::test::makeTempDir("rows") / "Quorivane_Presets.presetsdb").string();
    GS_Presets::Database database{path};
    GS_Presets::Database::Impl& impl = *database.impl;

    void SetUp() override
    {
        impl.connection.execute(GS_Presets::schema::presetsTables);
        GS_Presets::schema::createGlobals(impl.connection, 1);
        impl.addRootFolder("/User", "/home/me/Presets");
        group(0, "Favourites", {}, {0, 1, 2, 3});
        group(1, "Categories", {}, {});
        group(2, "Pad", 1, {20000, 20001, 20002, 20003, 20004, 20005, 20006, 20007});
        group(3, "Bass", 1, {30000, 30001, 30002, 30003});
        group(4, "Features", {}, {40000, 40001});
        row(1, "Warm Hall", 1, "/User/Pads");
        row(2, "Odd", 9, "/User");
        row(3, "100%s {x}", 3, "/Elsewhere");
    }

    void group(std::int64_t id, const char* name, std::optional<std::int64_t> parent, IDs tags)
    {
        auto g = std::make_unique<GS_Tags::TagGroup>();
        g->tagGroupID = id;
        g->name = g->displayName = name;
        g->parentID = parent;
        for (std::int64_t tag : tags) {
            std::string tagName = "t";
            tagName += std::to_string(tag);
            g->tags.push_back({tag, tagName, {}});
            g->minTagID = std::min(g->minTagID, tag);
            g->maxTagID = std::max(g->maxTagID, tag);
        }
        impl.tagDescription.groups.push_back(std::move(g));
    }

    void row(std::int64_t id, const std::string& name, int format, const std::string& folder)
    {
        GS_Sqlite::Statement insert(impl.connection,
                                    "INSERT INTO presets VALUES(?1, ?2, ?3, ?4, 0, 'Me', 'Long', 'Play it', 'B1');");
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bindInt(3, format);
        insert.bind(4, folder);
        insert.step();
    }

    void tag(std::int64_t preset, std::int64_t tag)
    {
        GS_Sqlite::Statement insert(impl.connection, "INSERT INTO tagMap VALUES(?1, ?2);");
        insert.bind(1, preset);
        insert.bind(2, tag);
        insert.step();
    }

    std::int64_t dbcc() { return impl.connection.queryInt("SELECT dbcc FROM globals;"); }
};

TEST_F(PresetRowsOnDatabase, RowQueriesFillEveryField)
{
    tag(1, 0);
    tag(1, 20001);
    const SqlQuery all = GS_Presets::makePresetListQuery({}, true, {});
    GS_Presets::PresetRows rows =
        impl.queryPresetRows(all, [](const PresetRow& a, const PresetRow& b) { return a.name < b.name; });
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->name, "100%s {x}");
    EXPECT_EQ(rows[0]->extension, ".aupreset");
    EXPECT_TRUE(rows[0]->fsFolder.empty()) << "no root holds /Elsewhere";
    EXPECT_EQ(rows[0]->tagID, -1);
    EXPECT_EQ(rows[1]->name, "Odd");
    EXPECT_EQ(rows[1]->extension, "");
    EXPECT_EQ(rows[1]->fsFolder, "/home/me/Presets");
    EXPECT_EQ(rows[2]->presetID, 1);
    EXPECT_EQ(rows[2]->dbFolder, "/User/Pads");
    EXPECT_EQ(rows[2]->fsFolder, "/home/me/Presets/Pads");
    EXPECT_EQ(rows[2]->tagID, 0) << "the junk mark";

    EXPECT_EQ(impl.queryPresetRows({"SELECT presetID, name, path, format, NULL FROM presets WHERE name = ?;", {"100%s {x}"}})
                  .at(0)
                  ->presetID,
              3);
    EXPECT_THROW(impl.queryPresetRows({"SELECT nothing;", {}}), GS_Sqlite::exceptions::error);

    EXPECT_EQ(impl.queryCount(GS_Presets::makePresetCountQuery({}, false, {})), 2);
    EXPECT_EQ(impl.queryCount({"SELECT 1 WHERE 0;", {}}), 0);
    EXPECT_EQ(impl.queryCount({"SELECT NULL;", {}}), 0);
    EXPECT_EQ(impl.queryStrings({"SELECT name FROM presets ORDER BY presetID;"}),
              (std::vector<std::string>{"Warm Hall", "Odd", "100%s {x}"}));
    EXPECT_EQ(gs::test::captureLog([&] { EXPECT_TRUE(impl.queryStrings({"SELECT x FROM nowhere;"}).empty()); }),
              "sqlite error:SQL logic error\n");
}

TEST_F(PresetRowsOnDatabase, SingleRowsAndMetaData)
{
    tag(1, 3);
    tag(1, 20005);
    tag(1, 20001);
    tag(1, 30002);
    tag(1, 40001);
    tag(1, 99999);  // no group holds it
    std::unique_ptr<PresetRow> row = impl.loadPresetRow(1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->name, "Warm Hall");
    EXPECT_EQ(row->tagID, 3);
    EXPECT_EQ(impl.loadPresetRow(77), nullptr);

    std::unique_ptr<GS_Presets::MetaData> meta = impl.loadMetaData(1);
    EXPECT_EQ(meta->author, "Me");
    EXPECT_EQ(meta->description, "Long");
    EXPECT_EQ(meta->usage, "Play it");
    EXPECT_EQ(meta->bank, "B1");
    using Groups = std::map<std::int64_t, IDs>;
    EXPECT_EQ(meta->tagsByGroup, (Groups{{2, {20001, 20005}}, {3, {30002}}, {4, {40001}}}));
    EXPECT_TRUE(impl.loadMetaData(77)->author.empty());
}

TEST_F(PresetRowsOnDatabase, FieldsChangeOneColumn)
{
    using Type = GS_PresetMetaDataType;
    impl.setPresetField(1, Type::Name, "It's new");
    impl.setPresetField(1, Type::Bank, "100%s {x}");
    EXPECT_EQ(impl.loadPresetRow(1)->name, "It's new");
    EXPECT_EQ(impl.loadMetaData(1)->bank, "100%s {x}");
    EXPECT_EQ(dbcc(), 2);

    const std::string log = gs::test::captureLog([&] { impl.setPresetField(1, Type(5), "100%s {x}"); });
    EXPECT_EQ(log, "could not change field  to '100%s {x}' for presetID 1, error: no column for this field\n");
    EXPECT_EQ(dbcc(), 2);
}

TEST_F(PresetRowsOnDatabase, TagsAddRemoveAndTheCategoryLimit)
{
    EXPECT_FALSE(impl.addTag(1, -1));
    EXPECT_TRUE(impl.addTag(1, 40000));
    EXPECT_EQ(dbcc(), 1);
    EXPECT_TRUE(impl.addTag(1, 40000)) << "already there";
    EXPECT_EQ(dbcc(), 1) << "nothing inserted, nothing counted";
    EXPECT_TRUE(impl.hasTag(1, 40000));

    for (std::int64_t t = 20000; t <= 20007; ++t) ASSERT_TRUE(impl.addTag(2, t));
    ASSERT_TRUE(impl.addTag(2, 30000));
    ASSERT_TRUE(impl.addTag(2, 30001));  // the 10th category tag
    EXPECT_FALSE(impl.addTag(2, 30002)) << "an 11th category tag is refused";
    EXPECT_FALSE(impl.hasTag(2, 30002));
    EXPECT_TRUE(impl.addTag(2, 40001)) << "top-level tags are not limited";

    impl.removeTag(1, 40000);
    EXPECT_FALSE(impl.hasTag(1, 40000));
    const std::int64_t before = dbcc();
    impl.removeTag(1, 40000);
    EXPECT_EQ(dbcc(), before + 1) << "removing a missing pair still counts";

    impl.connection.execute("CREATE TRIGGER refuse BEFORE INSERT ON tagMap BEGIN SELECT RAISE(ABORT, 'x'); END;");
    std::string log = gs::test::captureLog([&] { EXPECT_FALSE(impl.addTag(3, 1)); });
    EXPECT_EQ(log, "sqlite error:constraint failed\n");
}

}  // namespace

namespace {

// A database file damaged on disk: every read is refused with a log line, nothing crashes.
TEST(PresetRowsOnADamagedFile, ReadsAreRefusedWithALogLine)
{
    const std::string path = (gs::test::makeTempDir("damaged") / "Quorivane_Presets.presetsdb").string();
    std::int64_t schemaBytes = 0;
    {
        GS_Presets::Database database(path);
        GS_Presets::Database::Impl& impl = *database.impl;
        impl.connection.execute(GS_Presets::schema::presetsTables);
        GS_Presets::schema::createGlobals(impl.connection, 1);
        impl.connection.execute("PRAGMA journal_mode = DELETE;");
        schemaBytes = impl.connection.queryInt("PRAGMA page_count;") * impl.connection.queryInt("PRAGMA page_size;");
        GS_Sqlite::Transaction transaction(impl.connection);
        GS_Sqlite::Statement insert(impl.connection, "INSERT INTO presets VALUES(?1, 'P', 1, '/User', 0, 'A', ?2, '', '');");
        for (std::int64_t id = 0; id < 2000; ++id) {
            insert.bind(1, id);
            insert.bind(2, std::string(300, 'd'));
            insert.step();
            insert.reset();
        }
        transaction.commit();
    }
    // Scramble every page the rows took after the tables were made (the header, the catalogue
    // and the tables' first pages stay readable).
    std::string bytes = gs::test::readFile(path);
    ASSERT_GT(bytes.size(), static_cast<std::size_t>(schemaBytes));
    for (std::size_t i = static_cast<std::size_t>(schemaBytes); i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7919);
    gs::test::writeFile(path, bytes);

    GS_Presets::Database database(path);
    GS_Presets::Database::Impl& impl = *database.impl;
    std::string log = gs::test::captureLog([&] {
        impl.queryStrings({"SELECT desc FROM presets;"});
        impl.loadMetaData(1500);
        EXPECT_EQ(impl.loadPresetRow(1500), nullptr);
        EXPECT_FALSE(impl.hasTag(1500, 1));
        impl.queryPresetRows(GS_Presets::makePresetListQuery({}, true, {}));
        impl.queryCount(GS_Presets::makePresetCountQuery({}, true, {}));
    });
    EXPECT_NE(log.find("sqlite error:database disk image is malformed"), std::string::npos) << log;
}

}  // namespace
