#include "presets/GS_PresetSchema.h"

#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using GS_Sqlite::Database;
using GS_Sqlite::Statement;

struct Globals {
    std::int64_t version, creation, lastUp, count, dbcc, scan, tagCreate;
    std::string product;
};

Globals readGlobals(Database& database)
{
    Statement row(database, "SELECT version, product, creation, lastUp, count, dbcc, scan, tagCreate FROM main.globals;");
    EXPECT_TRUE(row.step());
    Globals globals{row.getInt64(0), row.getInt64(2), row.getInt64(3), row.getInt64(4),
                    row.getInt64(5), row.getInt64(6), row.getInt64(7), row.getString(1)};
    EXPECT_FALSE(row.step()) << "exactly one globals row";
    return globals;
}

// A new file gets every table and index and the one globals row; the product is the file's own
// path, kept as it stands even when it holds a quote.
TEST(PresetSchema, NewFileGetsTablesIndexesAndTheGlobalsRow)
{
    const auto folder = gs::test::makeTempDir("it's a folder");
    const std::string path = (folder / "Quorivane_Presets.presetsdb").string();
    Database database(path.c_str());
    database.execute(GS_Presets::schema::presetsTables);
    GS_Presets::schema::createGlobals(database, 1700000000);

    for (const char* table : {"main.presets", "main.tagMap", "main.globals"})
        EXPECT_TRUE(database.tableExists(table, "table")) << table;
    for (const char* index : {"idi", "idb", "idx", "idp", "idt"}) EXPECT_TRUE(database.tableExists(index, "index")) << index;

    const Globals globals = readGlobals(database);
    EXPECT_EQ(globals.version, GS_Presets::schema::version);
    EXPECT_EQ(globals.product, path);
    EXPECT_EQ(globals.creation, 1700000000);
    EXPECT_EQ(globals.lastUp, 1700000000);
    EXPECT_EQ(globals.count, 1);
    EXPECT_EQ(globals.dbcc, 0);
    EXPECT_EQ(globals.scan, 1);
    EXPECT_EQ(globals.tagCreate, 0);

    // The declared type "INT NO NULL" carries no constraint: tagCreate takes NULL, the other
    // required columns do not.
    EXPECT_NO_THROW(database.execute("UPDATE main.globals SET tagCreate = NULL;"));
    EXPECT_THROW(database.execute("UPDATE main.globals SET dbcc = NULL;"), GS_Sqlite::exceptions::constraint);
}

TEST(PresetSchema, InMemoryDatabaseHasAnEmptyProduct)
{
    Database database(":memory:");
    database.execute(GS_Presets::schema::presetsTables);
    GS_Presets::schema::createGlobals(database, 5);
    EXPECT_EQ(readGlobals(database).product, "");
    // The presets table refuses rows without their required columns.
    EXPECT_THROW(database.execute("INSERT INTO presets(presetID, name) VALUES(1, 'x');"),
                 GS_Sqlite::exceptions::constraint);
}

}  // namespace
