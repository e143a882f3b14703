#include "presets/GS_PresetSchema.h"

namespace GS_Presets::schema {

const std::string marksIndex = "CREATE INDEX IF NOT EXISTS idm ON tagMap(presetID) WHERE tagID < 10000;";

const std::string presetsTables =
    "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT NULL,"
    "path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
    "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX idi ON presets(presetID);"
    "CREATE INDEX idb ON presets(bank);"
    "CREATE INDEX idx ON presets(name, format, path);"
    "CREATE INDEX idp ON tagMap(presetID);"
    "CREATE INDEX idt ON tagMap(tagID);" +
    marksIndex;

// "INT NO NULL" is the column's declared type as the file format has always had it: tagCreate
// accepts NULL, which an attached tags database without a creation time leaves there.
const std::string globalsTable =
    "CREATE TABLE main.globals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT NULL,lastUp INT,"
    "count INT,dbcc INT NOT NULL,scan INT NOT NULL,tagCreate INT NO NULL);";

void createGlobals(GS_Sqlite::Database& database, std::int64_t now)
{
    database.execute(globalsTable);
    GS_Sqlite::Statement insert(database,
                                "INSERT INTO main.globals(version, product, creation, lastUp, count, dbcc, scan, "
                                "tagCreate) VALUES(?1, ?2, ?3, ?3, 1, 0, 1, 0);");
    insert.bind(1, version);
    insert.bind(2, database.fileName());
    insert.bind(3, now);
    insert.step();
}

}  // namespace GS_Presets::schema
