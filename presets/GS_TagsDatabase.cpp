/*
 * Builds the tags database and looks groups and tags up by name. createTagDatabase drops and
 * recreates every table and writes the settings row; the tag definition parser then drives
 * DatabaseCreationDelegate, where beginKey opens a category, addSubCategory opens a sub-category
 * of the category opened last, and addValue adds a tag to whichever is open. The delegate hands
 * out group IDs in turn and tag IDs from each group's span of GS_TagIds, rejecting duplicate names
 * through findTagGroupID and findTagID. Those two lookups also serve preset insertion against the
 * attached tags database.
 */
#include "presets/GS_TagsDatabase.h"

#include "presets/GS_PresetFolderNames.h"
#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_TagIds.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace GS_Presets {

std::pair<std::int64_t, bool> findTagGroupID(GS_Sqlite::Database& database, const GS_Tags::Description& tags,
                                             std::string_view name, std::int64_t parent, bool hasParent)
{
    try {
        // Two statement texts because "parentID=?" never matches NULL in SQL; top-level groups
        // need IS NULL.
        GS_Sqlite::Statement lookup(database, hasParent
                                                  ? "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID=?;"
                                                  : "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID IS NULL;");
        lookup.bind(1, name);
        if (hasParent) lookup.bind(2, parent);
        if (lookup.step()) return {lookup.getInt64(0), true};
    } catch (const std::runtime_error& error) {
        GS_STD::printf("sqlite error:%s\n", error.what());
        // An SQL error returns not found at once, skipping the alias search below.
        return {0, false};
    }
    // The alias fallback ignores parent and hasParent; with the empty Description the build
    // passes, it finds nothing.
    if (const GS_Tags::TagGroup* group = GS_Tags::findGroupByAlias(tags.groups, std::string(name)))
        return {group->tagGroupID, true};
    return {0, false};
}

std::pair<std::int64_t, bool> findTagID(GS_Sqlite::Database& database, std::string_view name, std::int64_t group)
{
    GS_Sqlite::Statement lookup(database, "SELECT tagID FROM tags WHERE name=? AND tagGroupID=?;");
    lookup.bind(1, name);
    lookup.bind(2, group);
    if (!lookup.step()) return {0, false};
    // A found row with a NULL ID still counts as found and gives -1.
    return {lookup.isNull(0) ? -1 : lookup.getInt64(0), true};
}

}  // namespace GS_Presets

namespace GS_Tags {

namespace {

const char* const tablesScript =
    "DROP TABLE IF EXISTS tagGlobals;DROP TABLE IF EXISTS tags;DROP TABLE IF EXISTS tagGroups;DROP TABLE IF EXISTS "
    "NKSTypes;DROP TABLE IF EXISTS NKSFeatureApplicationModes;DROP TABLE IF EXISTS NKSCharacterModes;DROP TABLE IF "
    "EXISTS NKSCategoryModes;DROP TABLE IF EXISTS NKSPreDefinedModes;DROP TABLE IF EXISTS NKSPreDefinedTypes;"
    "CREATE TABLE NKSPreDefinedModes(mode TEXT NOT NULL);"
    "CREATE TABLE NKSPreDefinedTypes(type TEXT NOT NULL,subtype TEXT NOT NULL);"
    "CREATE TABLE NKSFeatureApplicationModes(feature TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCharacterModes(character TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCategoryModes(category TEXT NOT NULL,subcategory TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSTypes(maptype INTEGER NOT NULL,category TEXT NOT NULL,subcategory TEXT NOT NULL,type TEXT NOT "
    "NULL,subtype TEXT NOT NULL);"
    "CREATE TABLE tagGroups(tagGroupID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,mode INTEGER NOT NULL,parentID "
    "INTEGER,alt TEXT);"
    "CREATE TABLE tags(tagID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,tagGroupID INTEGER NOT NULL,alt TEXT);"
    "CREATE TABLE tagGlobals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT NULL,displaysGroups INT NOT "
    "NULL,NKSKind INT NOT NULL,NKSVersion INT NOT NULL);";

// Mode of a group named "Character", and of a favourites group made without a definition.
constexpr int characterGroupMode = 1;
constexpr int favouritesGroupMode = 2;

}  // namespace

void createTagDatabase(GS_Sqlite::Database& database, const std::string& name)
{
    try {
        // Dropping first makes a rebuild over an existing file start from empty tables.
        database.execute(tablesScript);
        // The product is bound: a file name with a quote must not break the row.
        GS_Sqlite::Statement globals(database, "INSERT INTO tagGlobals(version, product, creation, displaysGroups, "
                                               "NKSKind, NKSVersion) VALUES(1, ?1, ?2,1,1,0);");
        // A name shorter than 8 characters is stored whole; a 12-character name keeps its first 4.
        globals.bind(1, name.size() < 8 ? name : name.substr(0, name.size() - 8));
        globals.bind(2, static_cast<std::int64_t>(std::time(nullptr)));
        // The row starts with displaysGroups 1, NKSKind 1 and NKSVersion 0; setDisplaysGroups and
        // the NKS mapping load overwrite them.
        globals.step();
    } catch (const GS_Sqlite::sqlite_exception& error) {
        // An error stops at the failing statement; what ran before it stays.
        std::fprintf(stderr, "sqlite error createing tag database:%s\n", error.what());
    }
}

void insertTagGroup(GS_Sqlite::Database& database, std::int64_t tagGroupID, std::string_view name, int mode,
                    std::optional<std::int64_t> parentID, std::optional<std::string_view> alt)
{
    GS_Sqlite::Statement insert(database, "INSERT INTO tagGroups(tagGroupID, name, mode, parentID, alt) VALUES(?,?,?,?,?);");
    insert.bind(1, tagGroupID);
    insert.bind(2, name);
    insert.bindInt(3, mode);
    // An unset optional leaves the parameter unbound, which SQLite stores as NULL, so no parentID
    // makes a top-level group.
    if (parentID) insert.bind(4, *parentID);
    if (alt) insert.bind(5, *alt);
    insert.stepResult();
}

void insertTag(GS_Sqlite::Database& database, std::int64_t tagID, std::string_view name, std::int64_t tagGroupID,
               std::optional<std::string_view> alt)
{
    try {
        GS_Sqlite::Statement insert(database, "INSERT INTO tags(tagID, name, tagGroupID, alt) VALUES(?,?,?,?);");
        insert.bind(1, tagID);
        insert.bind(2, name);
        insert.bind(3, tagGroupID);
        if (alt) insert.bind(4, *alt);
        insert.stepResult();
    } catch (const GS_Sqlite::sqlite_exception& error) {
        // SQL errors are logged here and the build goes on.
        GS_STD::printf("sqlite error:%s\n", error.what());
    }
}

void createFavouriteTags(GS_Sqlite::Database& database, int count)
{
    // Example: count 1 gives 2 marks, IDs 0 and 1; count 120 gives 98.
    const int marks = std::clamp(count, 2, 98);
    const Description noAliases;
    // Looked up by name with no parent and no alias fallback; an existing group keeps its ID.
    auto [group, found] = GS_Presets::findTagGroupID(database, noAliases, favouritesFileKeys::favouritesGroup, 0, false);
    if (!found) {
        // A new favourites group takes ID 0, the group whose span the marks occupy.
        group = 0;
        insertTagGroup(database, group, favouritesFileKeys::favouritesGroup, favouritesGroupMode, std::nullopt, std::nullopt);
    }
    for (int mark = 0; mark < marks; ++mark) {
        const std::string name = favouriteMarkName(mark);
        // Marks already present by name are skipped, so running this again adds only the missing
        // ones.
        if (GS_Presets::findTagID(database, name, group).second) continue;
        const std::string number = std::to_string(mark);
        // Each mark's ID is its index, so mark 0 is the junk mark and the rest are favourites;
        // marks from 1 on get their number as alternative, "3" for mark 3.
        insertTag(database, mark, name, group, mark >= 1 ? std::optional<std::string_view>(number) : std::nullopt);
    }
}

void DatabaseCreationDelegate::defineFavourites(int count)
{
    createFavouriteTags(database, count);
    favouritesCount = count;
    nextTagID += count;
}

void DatabaseCreationDelegate::beginKey(std::string_view key)
{
    // Only top-level names clash here; a sub-category may share a category's name.
    if (GS_Presets::findTagGroupID(database, noAliases, key, 0, false).second)
        throw std::runtime_error("tag list has tag-category with same name: " + std::string(key));
    currentGroup = nextGroupID;
    insertTagGroup(database, nextGroupID, key, key == presetDatabaseLabels::character ? characterGroupMode : 0,
                   std::nullopt, std::nullopt);
    // Each group's tags start at its own span: group 3 gets 30000, 30001 and so on.
    nextTagID = GS_TagIds::firstIdOfGroup(nextGroupID);
    ++nextGroupID;
    // Values now go to this group until a sub-category opens.
    inSubGroup = false;
}

void DatabaseCreationDelegate::addSubCategory(std::string_view key, std::string_view category,
                                              std::optional<std::string_view> alt)
{
    auto [group, found] = GS_Presets::findTagGroupID(database, noAliases, key, 0, false);
    if (!found) {
        throw std::runtime_error("tag list has not tag-category with name " + std::string(key) + " requested by " +
                                 std::string(category));
    }
    // A sub-category must belong to the category opened last by beginKey; naming an earlier one
    // throws.
    if (!currentGroup || group != *currentGroup) throw std::runtime_error("tag list category set to different category");
    // Sub-category names need be unique only within their parent.
    if (GS_Presets::findTagGroupID(database, noAliases, category, group, true).second) {
        throw std::runtime_error("tag list has sub-category with same name " + std::string(category) + " of category" +
                                 std::string(key));
    }
    currentSubGroup = nextGroupID;
    inSubGroup = true;
    insertTagGroup(database, nextGroupID, category, 0, *currentGroup, alt);
    nextTagID = GS_TagIds::firstIdOfGroup(nextGroupID);
    ++nextGroupID;
    // Unless the definition explicitly turned group display off, the sub-category gets a tag of
    // its own name as the first ID of its span, the tag parseTagList resolves a bare sub-category
    // name to.
    if (!(displaysGroupsSet && !displaysGroups)) {
        insertTag(database, nextTagID, category, currentSubGroup, alt);
        ++nextTagID;
    }
}

void DatabaseCreationDelegate::addValue(std::string_view, std::string_view, std::string_view value,
                                        std::optional<std::string_view> alt, int)
{
    // Values before the first key are ignored.
    if (!inSubGroup && !currentGroup) return;  // values before the first key
    const std::int64_t group = inSubGroup ? currentSubGroup : *currentGroup;
    // Duplicates are checked only within the receiving group; the same value may appear in another
    // group.
    if (GS_Presets::findTagID(database, value, group).second)
        throw std::runtime_error("tag already registered: " + std::string(value));
    insertTag(database, nextTagID, value, group, alt);
    ++nextTagID;
}

void DatabaseCreationDelegate::setDisplaysGroups(bool displays)
{
    database.execute(displays ? "UPDATE tagGlobals SET displaysGroups=1;" : "UPDATE tagGlobals SET displaysGroups=0;");
    displaysGroups = displays;
    // Recorded so addSubCategory can tell an explicit off from no setting, which keeps the
    // sub-category tags.
    displaysGroupsSet = true;
}

}  // namespace GS_Tags
