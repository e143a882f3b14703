#pragma once
// The questions every database-backed folder of the preset browser asks: how many presets it
// holds, and which. The builders only make SQL; the caller prepares it, binds the parameters
// and reads the rows (Database::Impl's row and count queries).
//
// Folder paths come from the file system and the user, so they never become SQL text: every
// value is an anonymous "?" parameter, and a query's parameters are listed in the order their
// "?" appear. In GLOB patterns "[", "]", "*" and "?" of a path are bracketed, so a folder named
// "A?" or "[x]" selects itself and its sub-folders only.
//
// List queries give rows (presetID, name, path, format, tagID): every preset joined with its
// favourite and junk marks (GS_TagIds::isMark), one row per mark, NULL without a mark.
//
// Threads: any (pure functions).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace GS_Presets {

// SQL text with anonymous "?" parameters, and their values in the order of the "?".
struct SqlQuery {
    SqlQuery() = default;
    SqlQuery(std::string text, std::vector<std::string> parameters = {})
        : text(std::move(text)), parameters(std::move(parameters))
    {
    }

    std::string text;
    std::vector<std::string> parameters;
    // Questions to the text index (the table presetText) that a condition may carry: each finds
    // every preset the condition holds for, and maybe others. The list and count builders set one
    // "p.presetID IN" per question beside the condition, so that SQLite reads those candidates
    // instead of every row while the condition still decides which of them are rows. They stay
    // true while the text grows only by " AND ..."; whoever wraps the text otherwise clears them.
    std::vector<std::string> textCandidates;

    // Adds `part` at the end: its text after this text, its parameters and questions after these.
    void append(const SqlQuery& part)
    {
        text += part.text;
        parameters.insert(parameters.end(), part.parameters.begin(), part.parameters.end());
        textCandidates.insert(textCandidates.end(), part.textCandidates.begin(), part.textCandidates.end());
    }
};

// The text as a literal part of a GLOB pattern: "[", "]", "*" and "?" are written in brackets.
std::string escapeForGlob(const std::string& text);

// The condition that `column` holds the folder or a folder below it. A trailing "/" is ignored,
// except for the root "/", which selects every path beginning with "/".
SqlQuery makePathGlobCondition(const std::string& folderPath, const std::string& column);

// The presets carrying one tag (rows, or their count), without junk unless `includeJunk`, below
// `folder` when given.
SqlQuery makeTagPresetsQuery(std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder);
SqlQuery makeTagPresetsCountQuery(std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder);

// Every preset meeting `extraCondition` (the caller's own condition on the aliases p and m, with
// its own parameters and text questions; empty text for none), without junk unless
// `includeJunk`, below `folder` when given. The count counts the joined rows, so it equals the
// number of rows of the list.
SqlQuery makePresetListQuery(const SqlQuery& extraCondition, bool includeJunk, const std::optional<std::string>& folder);
SqlQuery makePresetCountQuery(const SqlQuery& extraCondition, bool includeJunk, const std::optional<std::string>& folder);

}  // namespace GS_Presets
