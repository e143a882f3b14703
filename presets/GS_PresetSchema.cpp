#include "presets/GS_PresetSchema.h"

#include "presets/GS_TagIds.h"

#include <fmt/format.h>

namespace GS_Presets::schema {

namespace {

// The joined rows of a preset (one per mark, at least one) and the same when it is not junk.
// Only marks count, so only changes of marks and of a preset's folder move the counts; the mark
// condition is written as idm's own, so the counts read that index.
std::string rowsOf(const std::string& preset)
{
    return fmt::format("MAX(1, (SELECT COUNT(*) FROM tagMap t WHERE t.presetID = {} AND {}))", preset,
                       GS_TagIds::markCondition("t.tagID"));
}

std::string cleanOf(const std::string& preset)
{
    return fmt::format("CASE WHEN EXISTS(SELECT 1 FROM tagMap t WHERE t.presetID = {} AND {} AND t.tagID = {}) THEN 0 "
                       "ELSE {} END",
                       preset, GS_TagIds::markCondition("t.tagID"), GS_TagIds::kJunk, rowsOf(preset));
}

// Adds or takes away the rows of one preset in its folder's count.
std::string addPreset(const std::string& preset)
{
    return fmt::format("INSERT INTO folderCounts(path, rows, clean) SELECT path, {1}, {2} FROM presets WHERE presetID "
                       "= {0} ON CONFLICT(path) DO UPDATE SET rows = rows + excluded.rows, clean = clean + "
                       "excluded.clean;",
                       preset, rowsOf(preset), cleanOf(preset));
}

std::string removePreset(const std::string& preset)
{
    return fmt::format("UPDATE folderCounts SET rows = rows - {1}, clean = clean - {2} WHERE path = (SELECT path "
                       "FROM presets WHERE presetID = {0});",
                       preset, rowsOf(preset), cleanOf(preset));
}

// A mark's change moves its preset's rows: taken away before it with the old marks, added after
// it with the new ones. A preset's row change moves the rows between folders.
std::string makeFolderCountTriggers()
{
    const std::string markChange = GS_TagIds::markCondition("new.tagID");
    const std::string markRemoval = GS_TagIds::markCondition("old.tagID");
    const std::string markUpdate = markRemoval + " OR " + markChange;
    std::string text;
    auto trigger = [&](const char* name, const char* when, std::string_view condition, const std::string& body) {
        text += fmt::format("CREATE TRIGGER IF NOT EXISTS {} {} FOR EACH ROW WHEN {} BEGIN {} END;", name, when,
                            condition, body);
    };
    trigger("fcPresetInsert", "AFTER INSERT ON presets", "1", addPreset("new.presetID"));
    trigger("fcPresetDelete", "AFTER DELETE ON presets", "1",
            fmt::format("UPDATE folderCounts SET rows = rows - {}, clean = clean - {} WHERE path = old.path;",
                        rowsOf("old.presetID"), cleanOf("old.presetID")));
    trigger("fcPresetMove", "AFTER UPDATE OF path ON presets", "old.path IS NOT new.path",
            fmt::format("UPDATE folderCounts SET rows = rows - {}, clean = clean - {} WHERE path = old.path;",
                        rowsOf("old.presetID"), cleanOf("old.presetID")) +
                addPreset("new.presetID"));
    trigger("fcMarkBeforeInsert", "BEFORE INSERT ON tagMap", markChange, removePreset("new.presetID"));
    trigger("fcMarkAfterInsert", "AFTER INSERT ON tagMap", markChange, addPreset("new.presetID"));
    trigger("fcMarkBeforeDelete", "BEFORE DELETE ON tagMap", markRemoval, removePreset("old.presetID"));
    trigger("fcMarkAfterDelete", "AFTER DELETE ON tagMap", markRemoval, addPreset("old.presetID"));
    trigger("fcMarkBeforeUpdate", "BEFORE UPDATE ON tagMap", markUpdate,
            removePreset("old.presetID") +
                fmt::format("UPDATE folderCounts SET rows = rows - {1}, clean = clean - {2} WHERE new.presetID IS NOT "
                            "old.presetID AND path = (SELECT path FROM presets WHERE presetID = {0});",
                            "new.presetID", rowsOf("new.presetID"), cleanOf("new.presetID")));
    trigger("fcMarkAfterUpdate", "AFTER UPDATE ON tagMap", markUpdate,
            addPreset("old.presetID") +
                fmt::format("INSERT INTO folderCounts(path, rows, clean) SELECT path, {1}, {2} FROM presets WHERE "
                            "new.presetID IS NOT old.presetID AND presetID = {0} ON CONFLICT(path) DO UPDATE SET rows "
                            "= rows + excluded.rows, clean = clean + excluded.clean;",
                            "new.presetID", rowsOf("new.presetID"), cleanOf("new.presetID")));
    return text;
}

const std::string folderCountTriggers = makeFolderCountTriggers();

}  // namespace

const std::string marksIndex =
    "CREATE INDEX IF NOT EXISTS idm ON tagMap(presetID) WHERE " + GS_TagIds::markCondition("tagID") + ";";

const std::string browserTables =
    "CREATE INDEX IF NOT EXISTS idf ON presets((path || '/'));"
    "CREATE INDEX IF NOT EXISTS idn ON presets(lower(name), format, path);"
    "CREATE INDEX IF NOT EXISTS idr ON presets(presetID, name, path, format) WHERE presetID IS NOT NULL;"
    "CREATE TABLE IF NOT EXISTS main.folderCounts(path TEXT PRIMARY KEY NOT NULL, rows INT NOT NULL, clean INT NOT "
    "NULL) WITHOUT ROWID;" +
    folderCountTriggers;

const std::string recountFolders =
    "DELETE FROM main.folderCounts;"
    "INSERT INTO main.folderCounts(path, rows, clean) SELECT path, SUM(rows), SUM(clean) FROM (SELECT p.path AS path, " +
    rowsOf("p.presetID") + " AS rows, " + cleanOf("p.presetID") +
    " AS clean FROM main.presets p) GROUP BY path;";

namespace {

// The five searched columns of presets, in the order the text index holds them.
constexpr const char* textColumns = "name, author, desc, use, bank";

std::string textRow(const char* row)
{
    return fmt::format("{0}.presetID, {0}.name, {0}.author, {0}.desc, {0}.use, {0}.bank", row);
}

std::string textEnter()
{
    return fmt::format("INSERT INTO presetText(rowid, {}) VALUES({});", textColumns, textRow("new"));
}

std::string textInsertTriggerText()
{
    return fmt::format("CREATE TRIGGER IF NOT EXISTS ptPresetInsert AFTER INSERT ON presets BEGIN {} END;", textEnter());
}

// A row enters the index under its presetID and leaves it by the "delete" command with the values
// it entered with, which the triggers have as old.*; moves (path) and other columns leave it alone.
std::string textTriggers()
{
    const std::string leave =
        fmt::format("INSERT INTO presetText(presetText, rowid, {}) VALUES('delete', {});", textColumns, textRow("old"));
    return textInsertTriggerText() +
           fmt::format("CREATE TRIGGER IF NOT EXISTS ptPresetDelete AFTER DELETE ON presets BEGIN {1} END;"
                       "CREATE TRIGGER IF NOT EXISTS ptPresetUpdate AFTER UPDATE OF presetID, name, author, desc, use, "
                       "bank ON presets BEGIN {1} {0} END;",
                       textEnter(), leave);
}

}  // namespace

const std::string textTables =
    "CREATE INDEX IF NOT EXISTS idg ON tagMap(tagID, presetID);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS main.presetText USING fts5(" +
    std::string(textColumns) +
    ", content='presets', content_rowid='presetID', tokenize='trigram', detail='none', columnsize=0);" + textTriggers();

const std::string rebuildText = "INSERT INTO main.presetText(presetText) VALUES('rebuild');";

const std::string indexRowsBetween =
    fmt::format("INSERT INTO main.presetText(rowid, {0}) SELECT presetID, {0} FROM main.presets WHERE presetID "
                "BETWEEN ?1 AND ?2;",
                textColumns);

const std::string unindexRow = fmt::format("INSERT INTO main.presetText(presetText, rowid, {0}) SELECT 'delete', "
                                           "presetID, {0} FROM main.presets WHERE presetID = ?1;",
                                           textColumns);

// A folder's count is made from all of its rows and replaces the one it had; each folder's rows
// are found through idf, so that only they are read.
const std::string recountFoldersOfRowsBetween =
    "INSERT OR REPLACE INTO main.folderCounts(path, rows, clean) SELECT f.path, SUM(" +
    rowsOf("p.presetID") + "), SUM(" + cleanOf("p.presetID") +
    ") FROM (SELECT DISTINCT path FROM main.presets WHERE presetID BETWEEN ?1 AND ?2) f JOIN main.presets p ON "
    "(p.path || '/') = (f.path || '/') GROUP BY f.path;";

const std::string clearRows = "INSERT INTO main.presetText(presetText) VALUES('delete-all');"
                              "DELETE FROM presets; DELETE FROM tagMap; DELETE FROM main.folderCounts;";

const std::string presetsTables =
    "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT NULL,"
    "path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
    "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX idi ON presets(presetID);"
    "CREATE INDEX idb ON presets(bank);"
    "CREATE INDEX idx ON presets(name, format, path);"
    "CREATE INDEX idp ON tagMap(presetID);"
    "CREATE INDEX idt ON tagMap(tagID);" +
    marksIndex + browserTables + textTables;

const std::string markedPresets =
    "SELECT p.path, p.name, p.format, m.tagID FROM main.presets p, main.tagMap m WHERE m.presetID = p.presetID AND "
    "m.tagID <= " + std::to_string(GS_TagIds::kLastFavourite);

const std::string dumpMarkOfUnmarked =
    "INSERT INTO main.favDump(path, name, format, tagID) SELECT ?1, ?2, ?3, ?4 WHERE NOT EXISTS (SELECT 1 FROM "
    "main.favDump WHERE path = ?1 AND name = ?2 AND format = ?3);";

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

void createScanTables(GS_Sqlite::Database& database)
{
    database.execute("CREATE TABLE IF NOT EXISTS main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath TEXT "
                     "NOT NULL);"
                     "CREATE TABLE IF NOT EXISTS main.favDump(path TEXT, name TEXT, format INT, tagID INT);");
    if (!database.tableExists("main.sqlite_stat1", "table")) database.execute("ANALYZE main.idt;");
    // The planner reads a tag's rows from idr only when it knows the index's size.
    if (database.tableExists("idr", "index") &&
        database.queryInt("SELECT COUNT(*) FROM main.sqlite_stat1 WHERE idx = 'idr';") == 0)
        database.execute("ANALYZE main.idr;");
}

void upgradeInPlace(GS_Sqlite::Database& database, std::int64_t from)
{
    GS_Sqlite::Transaction transaction(database);
    if (from < 9) database.execute(marksIndex + browserTables + recountFolders);
    if (from < 10) database.execute(textTables + rebuildText);
    GS_Sqlite::Statement mark(database, "UPDATE main.globals SET version = ?;");
    mark.bind(1, version);
    mark.step();
    transaction.commit();
}

}  // namespace GS_Presets::schema
