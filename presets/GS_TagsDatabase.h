#pragma once
// The tags database: a small SQLite file of the product's tag vocabulary (groups, tags, favourite
// marks, three settings and the NKS mapping tables), built from the tag definition file and the
// NKS mapping file that come with the product, then only read. Its path is the tag definition's
// path followed by "db".
//
// Also the lookups of a tag group and of a tag by name that the tags database build and the
// preset insertion share.
//
// Threads: the thread that opens the preset database, before the scan thread starts; lookups run
// on their caller's thread. Never the audio thread.

#include "presets/GS_MetaHeader.h"
#include "presets/GS_Sqlite.h"
#include "presets/GS_Tags.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace GS_Presets {

// (group ID, found): the group named `name` with that parent (or with none), else the first group
// of the description with `name` among its alternatives, whatever its parent. SQL errors are
// logged and give not found. Tables are named without schema: the tags database's own on its
// connection, the attached one on a preset database.
std::pair<std::int64_t, bool> findTagGroupID(GS_Sqlite::Database& database, const GS_Tags::Description& tags,
                                             std::string_view name, std::int64_t parent, bool hasParent);
// (tag ID, found) of the tag named `name` in the group. SQL errors throw.
std::pair<std::int64_t, bool> findTagID(GS_Sqlite::Database& database, std::string_view name, std::int64_t group);

}  // namespace GS_Presets

namespace GS_Tags {

// Drops and creates every table and writes the globals row (product = `name` less its last 8
// characters, creation = now). An SQL error is written to standard error and ends the build.
void createTagDatabase(GS_Sqlite::Database& database, const std::string& name);
// The favourites group (found by name, else created as group 0, mode 2) and the marks 0 .. n-1,
// n = count clamped to 2 .. 98.
void createFavouriteTags(GS_Sqlite::Database& database, int count);
// One row each; a row SQLite refuses (an ID already taken) is dropped without a message.
void insertTagGroup(GS_Sqlite::Database& database, std::int64_t tagGroupID, std::string_view name, int mode,
                    std::optional<std::int64_t> parentID, std::optional<std::string_view> alt);
void insertTag(GS_Sqlite::Database& database, std::int64_t tagID, std::string_view name, std::int64_t tagGroupID,
               std::optional<std::string_view> alt);

// Reads the product's NKS mapping file into the NKS tables and the NKSKind/NKSVersion settings of
// the tags database, checking every NKS term against the NKS vocabulary. Each faulty line is
// logged with its number, counted and skipped; the last line reports the count. Throws when the
// file cannot be read or a setting cannot be written.
void loadNKSMapping(const boost::filesystem::path& path, GS_Sqlite::Database& database);

// Turns a parsed tag definition into groups and tags. Failures throw std::runtime_error with the
// definition's fault; what was inserted before stays.
class DatabaseCreationDelegate : public GS_Parser::Delegate {
public:
    explicit DatabaseCreationDelegate(GS_Sqlite::Database& database) : database(database) {}

    void defineFavourites(int count) override;
    void beginKey(std::string_view key) override;
    void addSubCategory(std::string_view key, std::string_view category, std::optional<std::string_view> alt) override;
    void addValue(std::string_view key, std::string_view category, std::string_view value,
                  std::optional<std::string_view> alt, int encoding) override;
    bool endHeader() override { return true; }
    bool acceptsSubCategory() override { return false; }
    bool requiresMetaTag() override { return false; }
    void setDisplaysGroups(bool displays) override;
    std::optional<int> getFavouritesCount() override { return favouritesCount; }

private:
    GS_Sqlite::Database& database;
    const Description noAliases;  // the build knows no aliases yet
    std::optional<int> favouritesCount;
    std::optional<std::int64_t> currentGroup;
    std::int64_t currentSubGroup = 0;
    bool inSubGroup = false;
    std::int64_t nextGroupID = 0;
    std::int64_t nextTagID = 0;
    bool displaysGroups = false;
    bool displaysGroupsSet = false;
};

}  // namespace GS_Tags
