#pragma once
// The tables of the preset database file: presets and their tags, and the one globals row that
// carries the schema version and the values shared between processes. The opener creates them
// in a new file and rebuilds them in a file of an older schema.
//
// Threads: whichever thread owns the connection at the time (the opener's).

#include "presets/GS_Sqlite.h"

#include <cstdint>
#include <string>

namespace GS_Presets::schema {

// Files whose globals row holds a lower version are rebuilt; this or higher is used as is.
inline constexpr std::int64_t version = 8;

// The presets and tagMap tables with their indexes idi, idb, idx, idp, idt and idm, in one text.
extern const std::string presetsTables;

// idm: the favourite and junk marks (tag IDs below 10000) by preset. Every row query joins each
// preset with its marks ("m.tagID < 10000"); in this index, which holds only the few marked rows,
// that join is one look into a small tree instead of a walk over all of a preset's tags. Its
// entries are ordered by preset and then row, as idp's are, so the joined rows come in the same
// order with or without it. Files made before it lack it: the opener adds it ("IF NOT EXISTS");
// older programs read such files unchanged.
extern const std::string marksIndex;

// The globals table, without its row.
extern const std::string globalsTable;

// Creates the globals table and its one row: this version, the main file's name as SQLite
// reports it (empty for an in-memory database) bound as a value (so any quote in a path is kept
// as it stands), creation and lastUp `now`, count 1, dbcc 0, scan 1, tagCreate 0. Throws the
// SQLite layer's exceptions.
void createGlobals(GS_Sqlite::Database& database, std::int64_t now);

}  // namespace GS_Presets::schema
