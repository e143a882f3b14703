#include "presets/GS_PresetQueries.h"
#include "presets/GS_TagIds.h"

#include <utility>

namespace GS_Presets {

namespace {

const std::string rowsHead = "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p ";
const std::string markJoin = "LEFT JOIN main.tagMap m ON m.presetID = p.presetID  AND " + GS_TagIds::markCondition("m.tagID");
const std::string junkIDs = "SELECT m.presetID FROM main.tagMap m WHERE " + GS_TagIds::junkCondition("m.tagID");
const std::string withoutJunk = "p.presetID NOT IN (" + junkIDs + ")";

// The orders the rows have always come in, written out so that an index added for speed cannot
// change them; each preset's marks come in the order they were written (the join walks idm or
// idp, which list a preset's tag rows by row ID). The tag rows come by preset, as the ID list
// drives the join; the folder rows and every row came from a walk over idx.
const std::string byPreset = " ORDER BY p.presetID, m.rowid";
const std::string byName = " ORDER BY p.name, p.format, p.path, p.presetID, m.rowid";

// The presets of a tag: its preset IDs, those marked junk taken away in the same list (IDs are
// never NULL, so "IN a AND NOT IN b" is "IN (a EXCEPT b)"), each row read from idr, which holds
// the columns the rows are made of and which only a statement that names its condition
// ("p.presetID IS NOT NULL", which every row meets) can read: the table's rows, with their
// texts, would cost a read each.
SqlQuery tagQuery(std::string head, std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder)
{
    SqlQuery query{std::move(head), {}};
    if (folder) {
        query.append(makePathGlobCondition(*folder, "p.path"));
        query.text += " AND ";
    }
    query.text += "p.presetID IS NOT NULL AND p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=" +
                  std::to_string(tagID);
    if (!includeJunk) query.text += " EXCEPT " + junkIDs;
    query.text += ")";
    return query;
}

// The folder without the trailing "/" a caller may give; the root stays "/".
std::string trimmedFolder(const std::string& folderPath)
{
    std::string folder = folderPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The same presets as makePathGlobCondition's, as one range of idf's key (the folder path with a
// "/" after it): a path is the folder or below it exactly when that key begins with the folder
// and "/", which are the keys from folder + "/" up to, not including, folder + "0" ("0" follows
// "/"). The root selects nearly every row; its condition stays the pattern.
SqlQuery folderRangeCondition(const std::string& folderPath, const std::string& column)
{
    const std::string folder = trimmedFolder(folderPath);
    if (folder == "/") return makePathGlobCondition(folder, column);
    const std::string key = "(" + column + " || '/')";
    return {key + " >= ? AND " + key + " < ?", {folder + "/", folder + "0"}};
}

using FolderCondition = SqlQuery (*)(const std::string&, const std::string&);

SqlQuery listQuery(std::string head, const SqlQuery& extraCondition, bool includeJunk,
                   const std::optional<std::string>& folder, FolderCondition folderCondition = makePathGlobCondition)
{
    SqlQuery query{std::move(head) + markJoin, {}};
    bool junkLeftOut = false;
    const char* joiner = " WHERE ";
    if (!extraCondition.text.empty()) {
        // Bracketed: a search of "a OR b" would otherwise take the folder and junk terms that
        // follow as parts of its last alternative only, and list rows of every folder.
        query.text += joiner;
        query.text += "(";
        query.append(extraCondition);
        query.text += ")";
        joiner = " AND ";
        // Beside the condition, never inside it: there each question is one more term that every
        // row already meets, so the rows stay the condition's. Presets marked junk leave the
        // first question's list, as they leave a tag's (IDs are never NULL).
        for (const std::string& question : query.textCandidates) {
            query.text += " AND p.presetID IN (SELECT rowid FROM main.presetText WHERE presetText MATCH ?";
            if (!includeJunk) query.text += std::exchange(junkLeftOut, true) ? "" : " EXCEPT " + junkIDs;
            query.text += ")";
            query.parameters.push_back(question);
        }
        query.textCandidates.clear();
    }
    if (folder) {
        query.text += joiner;
        query.append(folderCondition(*folder, "p.path"));
        joiner = " AND ";
    }
    if (!includeJunk && !junkLeftOut) query.text += joiner + withoutJunk;
    return query;
}

}  // namespace

std::string escapeForGlob(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '[': escaped += "[[]"; break;
        case ']': escaped += "[]]"; break;
        case '*': escaped += "[*]"; break;
        case '?': escaped += "[?]"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

SqlQuery makePathGlobCondition(const std::string& folderPath, const std::string& column)
{
    const std::string folder = trimmedFolder(folderPath);
    if (folder == "/") return {column + " GLOB ?", {"/*"}};
    return {"(" + column + " GLOB ? OR " + column + " = ?)", {escapeForGlob(folder) + "/*", folder}};
}

SqlQuery makeTagPresetsQuery(std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder)
{
    SqlQuery query = tagQuery(rowsHead + markJoin + " WHERE ", tagID, includeJunk, folder);
    query.text += byPreset + ";";
    return query;
}

SqlQuery makeTagPresetsCountQuery(std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder)
{
    SqlQuery query = tagQuery("SELECT COUNT(p.presetID) FROM main.presets p WHERE ", tagID, includeJunk, folder);
    query.text += ";";
    return query;
}

SqlQuery makePresetListQuery(const SqlQuery& extraCondition, bool includeJunk, const std::optional<std::string>& folder)
{
    // A caller's condition keeps the statement, and so the walk SQLite chooses for it and the
    // order that walk gives, as it always had: the new indexes are on expressions it never names.
    // Text questions come only with conditions on columns no index holds, whose walk has always
    // been by preset; the candidates come in that order, and it is written out.
    if (!extraCondition.text.empty()) {
        SqlQuery query = listQuery(rowsHead, extraCondition, includeJunk, folder);
        query.text += (extraCondition.textCandidates.empty() ? "" : byPreset) + ";";
        return query;
    }
    SqlQuery query = listQuery(rowsHead, extraCondition, includeJunk, folder, folderRangeCondition);
    query.text += byName + ";";
    return query;
}

SqlQuery makePresetCountQuery(const SqlQuery& extraCondition, bool includeJunk, const std::optional<std::string>& folder)
{
    if (extraCondition.text.empty()) {
        // The rows of a folder tree are summed from the folders' counts instead of counted.
        SqlQuery query{std::string("SELECT COALESCE(SUM(") + (includeJunk ? "rows" : "clean") + "), 0) FROM main.folderCounts",
                       {}};
        if (folder) {
            query.text += " WHERE ";
            query.append(makePathGlobCondition(*folder, "path"));
        }
        query.text += ";";
        return query;
    }
    SqlQuery query = listQuery("SELECT COUNT(*) FROM main.presets p ", extraCondition, includeJunk, folder);
    query.text += ";";
    return query;
}

}  // namespace GS_Presets
