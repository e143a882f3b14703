/*
 * Stores each preset's favourite mark as a row in main.tagMap whose tagID falls in the favourites
 * tag group's ID range. setFavourite finds the current row in that range and then inserts, updates
 * or deletes it. getFavourite reads the same range. favouritesGroup supplies the group, and it
 * returns null when the group is absent or empty, so the range bounds always exist. The file also
 * copies marked presets into main.favDump, removes tag rows from every preset, and imports an
 * older text list of favourite files through setFavourite. Each of these logs SQLite errors
 * instead of passing them on.
 */
#include "presets/GS_PresetDatabase.h"

#include "GlimmersetFrame/GS_FileView.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetFileKinds.h"
#include "presets/GS_PresetSchema.h"

#include <boost/filesystem/operations.hpp>

namespace GS_Presets {

// The preset's mark in the group's ID range, if it has one. Throws the SQLite layer's errors.
// The range is kept off the tag index ("+tagID"): in a library where most presets carry a mark
// the range holds nearly every preset, while the preset's own rows are a handful.
static std::optional<std::int64_t> currentMark(GS_Sqlite::Database& connection, std::int64_t presetID,
                                               const GS_Tags::TagGroup& group)
{
    GS_Sqlite::Statement current(connection,
                                 "select tagID FROM main.tagMap WHERE presetID = ? AND +tagID >= ? AND +tagID <= ?;");
    current.bind(1, presetID);
    // The bounds are the first and last tags' IDs, so this relies on the group's tags being in
    // ascending tagID order. Callers pass a non-empty group, so front() and back() are valid.
    current.bind(2, group.tags.front().tagID);
    current.bind(3, group.tags.back().tagID);
    // Only the first matching row is read. If a preset had several rows in the range, the others
    // would be ignored.
    if (current.step()) return current.getInt64(0);
    return std::nullopt;
}

// Takes the first group whose name matches. If that group has no tags, it returns null without
// looking at later groups, which keeps every caller's front()/back() valid.
const GS_Tags::TagGroup* Database::Impl::favouritesGroup() const
{
    for (const auto& group : tagDescription.groups) {
        if (group->name == favouritesFileKeys::favouritesGroup) return group->tags.empty() ? nullptr : group.get();
    }
    return nullptr;
}

namespace {

// The kept statement `held`, prepared from `sql` when it is not yet; rewound when the use ends,
// so that no kept statement holds a read of the database between calls.
class KeptStatement {
public:
    // Prepares the SQL only on first use and parks it in the caller's unique_ptr. Later calls
    // reuse that prepared statement instead of compiling it again.
    KeptStatement(std::unique_ptr<GS_Sqlite::Statement>& held, GS_Sqlite::Database& connection, const char* sql)
    {
        if (held == nullptr) held = std::make_unique<GS_Sqlite::Statement>(connection, sql);
        statement = held.get();
    }
    ~KeptStatement() { statement->reset(); }
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;
    GS_Sqlite::Statement* operator->() const { return statement; }

private:
    GS_Sqlite::Statement* statement;
};

}  // namespace

// `mark` is an index into the favourites group's tags, and -1 clears the mark. With 4 tags, the
// valid values are -1 to 3, and mark 2 writes group->tags[2].tagID.
void Database::Impl::setFavourite(std::int64_t presetID, std::int32_t mark, bool countChange)
{
    const GS_Tags::TagGroup* group = favouritesGroup();
    // A mark the group does not have (another tags database, or a number from outside).
    if (group == nullptr || mark < -1 || mark >= static_cast<std::int32_t>(group->tags.size())) return;
    try {
        std::optional<std::int64_t> current;
        {
            // The range is kept off the tag index ("+tagID"), as in currentMark.
            const KeptStatement find(markFindStatement, connection,
                                     "select tagID FROM main.tagMap WHERE presetID = ? AND +tagID >= ? AND +tagID <= ?;");
            find->bind(1, presetID);
            find->bind(2, group->tags.front().tagID);
            find->bind(3, group->tags.back().tagID);
            if (find->step()) current = find->getInt64(0);
        }
        // There are four cases. With no row and -1, it returns early and leaves marksChanged and
        // the counter untouched. With no row, it inserts. With a row, it rewrites that row in
        // place. With a row and -1, it deletes the row.
        if (!current) {
            if (mark == -1) return;
            const KeptStatement insert(markInsertStatement, connection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
            insert->bind(1, presetID);
            insert->bind(2, group->tags[static_cast<std::size_t>(mark)].tagID);
            insert->step();
        } else if (mark != -1) {
            const KeptStatement update(markUpdateStatement, connection,
                                       "UPDATE main.tagMap SET tagID=? WHERE presetID=? AND tagID=?;");
            update->bind(1, group->tags[static_cast<std::size_t>(mark)].tagID);
            update->bind(2, presetID);
            update->bind(3, *current);
            update->step();
        } else {
            const KeptStatement remove(markDeleteStatement, connection, "DELETE FROM main.tagMap WHERE presetID=? AND tagID=?;");
            remove->bind(1, presetID);
            remove->bind(2, *current);
            remove->step();
        }
        // Reached only when no statement threw. It is set even when the update writes the tag it
        // replaces.
        marksChanged = true;
        if (countChange) incrementChangeCounter();
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
}

// Returns the tag ID found in the group's range, narrowed to 32 bits. It returns nullopt when
// there is no group, no such row, or an SQLite error.
std::optional<std::int32_t> Database::Impl::getFavourite(std::int64_t presetID)
{
    const GS_Tags::TagGroup* group = favouritesGroup();
    if (group == nullptr) return std::nullopt;
    try {
        if (const std::optional<std::int64_t> current = currentMark(connection, presetID, *group))
            return static_cast<std::int32_t>(*current);
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
    return std::nullopt;
}

// With no list given, the IDs are 1 to count-1, where count is the size of the first group's tags.
// For example, 5 tags gives deletes for IDs 1, 2, 3 and 4.
void Database::Impl::removeTagFromAllPresets(const std::optional<std::vector<std::int32_t>>& tagIDs)
{
    std::vector<std::int32_t> ids;
    if (tagIDs) {
        ids = *tagIDs;
    } else if (!tagDescription.groups.empty()) {
        const std::size_t count = tagDescription.groups.front()->tags.size();
        for (std::size_t id = 1; id < count; ++id) ids.push_back(static_cast<std::int32_t>(id));
    }
    for (std::int32_t id : ids) {
        // Each ID has its own try, so a failed delete is logged and the remaining IDs are still
        // removed.
        try {
            GS_Sqlite::Statement remove(connection, "DELETE FROM main.tagMap WHERE tagID=?;");
            remove.bind(1, std::int64_t{id});
            remove.step();
        } catch (const std::runtime_error& error) {
            logSqliteError(error);
        }
    }
    // Set unconditionally, even when the ID list was empty or every delete failed.
    marksChanged = true;
    incrementChangeCounter();
}

// Holds the mutex for the whole dump. An existing favDump is emptied and refilled; otherwise it is
// created from the same select, sorted by name without regard to case.
void Database::Impl::dumpFavourites(bool profile)
{
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(mutex);
    try {
        const bool exists = connection.tableExists("main.favDump", "table");
        if (exists) clearFavouritesDump(profile);
        const std::string dumpSelect = schema::markedPresets + " ORDER BY p.name COLLATE NOCASE;";
        GS_Sqlite::Statement dump(connection, exists ? "INSERT INTO main.favDump " + dumpSelect
                                                     : "CREATE TABLE main.favDump AS " + dumpSelect);
        // The timing is taken before step(), so it covers clearing and preparing but not the
        // insert itself.
        if (profile) logTiming(exists ? "dump favourites" : "create & dump favourites", start);
        dump.step();
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
}

// `on` lets the caller run the delete on another connection; null means this object's own
// connection. No lock is taken here.
void Database::Impl::clearFavouritesDump(bool profile, GS_Sqlite::Database* on)
{
    const auto start = std::chrono::steady_clock::now();
    try {
        (on != nullptr ? *on : connection).execute("DELETE FROM main.favDump");
    } catch (const std::runtime_error& error) {
        logSqliteError(error);
    }
    if (profile) logTiming("clean favourites", start);
}

void Database::Impl::importLegacyFavourites(const boost::filesystem::path& path, std::int32_t mark, bool profile)
{
    const auto start = std::chrono::steady_clock::now();
    boost::system::error_code error;
    // A missing path or a non-file returns silently, as does a file that cannot be loaded.
    if (!boost::filesystem::is_regular_file(path, error)) return;
    std::unique_ptr<GS_FileView::Buffer::Impl> view = GS_FileView::FileMap::Impl::load(path, GS_FileView::kPresetFileCap);
    if (!view) return;
    try {
        GS_Sqlite::Statement find(connection, "SELECT presetID FROM main.presets WHERE path=? AND name=? AND format=?;");
        auto lookUp = [&find](const std::string& folder, const std::string& name, int format) -> std::optional<std::int64_t> {
            // Reset before rebinding so the one prepared statement can serve every line.
            find.reset();
            find.bind(1, folder);
            find.bind(2, name);
            find.bind(3, std::int64_t{format});
            if (find.step()) return find.getInt64(0);
            return std::nullopt;
        };
        std::string userFolder;
        std::string localFolder;
        const std::string_view bytes(view->data(), view->size());
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t end = at;
            while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x7E) ++end;
            const std::string line(bytes.substr(at, end - at));
            // Steps past the separator byte. At the end of the data this goes past size(), which
            // ends the loop.
            at = end + 1;
            if (line.empty()) continue;
            if (line.front() == '/') {
                // A line starting with '/' names a folder and drops its last character. For
                // example, "/Synths/" becomes "/Synths", so lookups use "/User/Synths" and then
                // "/Local/Synths". File lines before any folder line are looked up with empty
                // folders.
                const std::string folder = line.substr(0, line.size() - 1);
                if (profile) GS_STD::printf("old favourite path: '%s'", folder.c_str());
                userFolder = "/User" + folder;
                localFolder = "/Local" + folder;
                continue;
            }
            const int format = formatFromExtension(line);
            // The stored name is the stem, so "Pad.fxp" is looked up as "Pad" with the format
            // taken from its extension.
            const std::string name = boost::filesystem::path(line).stem().string();
            std::optional<std::int64_t> presetID = lookUp(userFolder, name, format);
            if (!presetID) presetID = lookUp(localFolder, name, format);
            if (presetID) setFavourite(*presetID, mark);
            if (profile) GS_STD::printf("old favourite file: '%s' %s", line.c_str(), presetID ? "found" : "not found");
        }
    } catch (const std::runtime_error& failure) {
        logSqliteError(failure);
    }
    if (profile) logTiming("restore old favourites", start);
}

}  // namespace GS_Presets
