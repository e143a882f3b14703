#pragma once
// The tables of the preset database file: presets and their tags, and the one globals row that
// carries the schema version and the values shared between processes. The opener creates them
// in a new file, upgrades a file of the previous schema in place and rebuilds older ones.
//
// Threads: whichever thread owns the connection at the time (the opener's).

#include "presets/GS_Sqlite.h"

#include <cstdint>
#include <string>

namespace GS_Presets::schema {

// Files whose globals row holds `upgradableVersion` up to this version are upgraded in place
// (upgradeInPlace); lower versions are rebuilt; this or higher is used as is.
inline constexpr std::int64_t version = 10;
inline constexpr std::int64_t upgradableVersion = 8;

// The presets and tagMap tables with their indexes idi, idb, idx, idp, idt and idm, and what the
// browser's questions read instead of whole tables (browserTables, textTables), in one text.
extern const std::string presetsTables;

// idm: the favourite and junk marks (GS_TagIds::markCondition) by preset. Every row query joins
// each preset with its marks, in the index's own condition; in this index, which holds only the
// few marked rows, that join is one look into a small tree instead of a walk over all of a
// preset's tags. Its entries are ordered by preset and then row, as idp's are, so the joined
// rows come in the same order with or without it. Files made before it lack it: the opener adds
// it ("IF NOT EXISTS"); older programs read such files unchanged.
extern const std::string marksIndex;

// What keeps the browser's questions from reading the whole library, all "IF NOT EXISTS":
// - idf (the folder path followed by "/"): the presets of one folder tree as one range;
// - idn (the name in lower case, format, path): the lookup of one file's row by name without
//   regard to ASCII case, as SQLite's lower() and NOCASE both fold only ASCII letters;
// - idr (presetID, name, path, format) of the rows "WHERE presetID IS NOT NULL", a condition
//   every row meets: the rows of a tag's presets read without the table's rows and their texts.
//   idf and idn are led by expressions, and idr is limited by a condition, that only the
//   statements written for them name, and neither idf nor idn holds a row's name and path, so
//   none can stand in for a walk over the table or idx: a search (LIKE on the name) or a
//   caller's path condition keeps the walk, and so the order of rows, that SQLite has always
//   chosen for it;
// - folderCounts: per database folder (exact path) the joined rows the list queries give for its
//   presets (rows: one per favourite or junk mark, one for a preset without) and the same without
//   the presets marked junk (clean). Triggers on presets and tagMap keep it in step inside the
//   writing statement's own transaction, whichever connection or program writes the rows.
extern const std::string browserTables;

// Recounts folderCounts from the rows (the triggers keep it right from then on).
extern const std::string recountFolders;


// What keeps the tag list and the all-field text search from reading the whole library, all
// "IF NOT EXISTS":
// - idg (tag, preset) on tagMap: the presets of one tag in one walk over the index alone, where
//   idt gives the tag's rows and each row's preset costs a look into the table;
// - presetText: a text index over the five searched columns of presets (FTS5, trigram
//   tokenizer, no positions: detail none, no column sizes), holding no text of its own
//   (content is presets, each row under its presetID). It only finds candidates: the search's
//   LIKE still decides, so rows and letter case rules stay LIKE's. Triggers on presets keep it in
//   step inside the writing statement's own transaction, whichever connection or program writes.
extern const std::string textTables;

// Fills presetText afresh from presets (the triggers keep it right from then on).
extern const std::string rebuildText;

// A writer of many rows in one transaction (a full scan, a batch of new rows) sets the triggers
// of folderCounts and the text index aside for its own connection (GS_Sqlite::TriggersAside):
// a count and an index segment per row are most of such a write (FTS5 writes its pending entries
// out at every statement that touches it). It makes good what they missed before it commits,
// with these: the index entries of the rows whose presetID lies between ?1 and ?2, and the
// recount of the folders holding those rows (or recountFolders for all). The triggers stay in
// the schema, which no such writer changes: every other connection and program runs them.
extern const std::string indexRowsBetween;
extern const std::string recountFoldersOfRowsBetween;
// What the text index's delete trigger does for the row ?1, for a writer that set it aside and
// takes a row away (run before the row goes: it reads the text the row entered with).
extern const std::string unindexRow;

// Takes away every preset and tag row and empties the text index and the folder counts at once,
// as a full rescan does first inside its write transaction. Only with the triggers set aside
// (they would take each row out of the index and the counts again).
extern const std::string clearRows;

// What a scan writes besides the rows, made before any scan so that no scan changes the schema
// of the file under the other connections' prepared statements: the tables dirCache and favDump
// ("IF NOT EXISTS"), and SQLite's statistics table (made by analysing idt once when missing),
// with the statistics of idr when they are missing (the scan renews both).
// Throws the SQLite layer's exceptions.
void createScanTables(GS_Sqlite::Database& database);

// The favourite and junk marks with their presets' identity (folder path, name, format, tag), as
// main.favDump keeps them for a rebuild or a new file to take back.
extern const std::string markedPresets;
// Adds the mark ?4 of the preset of folder path ?1, name ?2 and format ?3 to main.favDump,
// unless it holds a mark of that preset already: a preset carries one mark, and the first source
// of marks read decides.
extern const std::string dumpMarkOfUnmarked;

// The globals table, without its row.
extern const std::string globalsTable;

// Creates the globals table and its one row: this version, the main file's name as SQLite
// reports it (empty for an in-memory database) bound as a value (so any quote in a path is kept
// as it stands), creation and lastUp `now`, count 1, dbcc 0, scan 1, tagCreate 0. Throws the
// SQLite layer's exceptions.
void createGlobals(GS_Sqlite::Database& database, std::int64_t now);

// Brings a file of `from` (upgradableVersion up to this version) to this version without touching
// its rows, marks or searches: adds what each later version added (browserTables with the folders
// counted, textTables filled) and sets globals.version, in one transaction (rolled back as a
// whole when a step fails). Throws the SQLite layer's exceptions.
void upgradeInPlace(GS_Sqlite::Database& database, std::int64_t from);

}  // namespace GS_Presets::schema
