#include "presets/GS_PresetQueries.h"

namespace GS_Presets {

namespace {

// Tag IDs below this are the junk and favourite marks.
constexpr const char* markLimit = "10000";

const std::string rowsHead = "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p ";
const std::string markJoin = std::string("LEFT JOIN main.tagMap m ON m.presetID = p.presetID  AND m.tagID < ") + markLimit;
const std::string withoutJunk = "p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0)";

SqlQuery tagQuery(std::string head, std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder)
{
    SqlQuery query{std::move(head), {}};
    if (folder) {
        query.append(makePathGlobCondition(*folder, "p.path"));
        query.text += " AND ";
    }
    query.text += "p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=" + std::to_string(tagID) + ")";
    if (!includeJunk) query.text += " AND " + withoutJunk;
    query.text += ";";
    return query;
}

SqlQuery listQuery(std::string head, const SqlQuery& extraCondition, bool includeJunk,
                   const std::optional<std::string>& folder)
{
    SqlQuery query{std::move(head) + markJoin, {}};
    const char* joiner = " WHERE ";
    if (!extraCondition.text.empty()) {
        query.text += joiner;
        query.append(extraCondition);
        joiner = " AND ";
    }
    if (folder) {
        query.text += joiner;
        query.append(makePathGlobCondition(*folder, "p.path"));
        joiner = " AND ";
    }
    if (!includeJunk) query.text += joiner + withoutJunk;
    query.text += ";";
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
    std::string folder = folderPath;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder == "/") return {column + " GLOB ?", {"/*"}};
    return {"(" + column + " GLOB ? OR " + column + " = ?)", {escapeForGlob(folder) + "/*", folder}};
}

SqlQuery makeTagPresetsQuery(std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder)
{
    return tagQuery(rowsHead + markJoin + " WHERE ", tagID, includeJunk, folder);
}

SqlQuery makeTagPresetsCountQuery(std::int64_t tagID, bool includeJunk, const std::optional<std::string>& folder)
{
    return tagQuery("SELECT COUNT(p.presetID) FROM main.presets p WHERE ", tagID, includeJunk, folder);
}

SqlQuery makePresetListQuery(const SqlQuery& extraCondition, bool includeJunk, const std::optional<std::string>& folder)
{
    return listQuery(rowsHead, extraCondition, includeJunk, folder);
}

SqlQuery makePresetCountQuery(const SqlQuery& extraCondition, bool includeJunk, const std::optional<std::string>& folder)
{
    return listQuery("SELECT COUNT(*) FROM main.presets p ", extraCondition, includeJunk, folder);
}

}  // namespace GS_Presets
