#pragma once
// A tags database written by the test itself, with the tables the tags database builder creates,
// attached to a preset database connection as "tagsDB".

#include "presets/GS_Sqlite.h"
#include "tests/support/GS_TestSupport.h"

#include <cstdint>
#include <optional>
#include <string>

namespace gs::test {

// The tables of a tags database, as the builder creates them (globals row not included).
inline const std::string tagsDatabaseTables =
    "CREATE TABLE NKSPreDefinedModes(mode TEXT NOT NULL);"
    "CREATE TABLE NKSPreDefinedTypes(type TEXT NOT NULL,subtype TEXT NOT NULL);"
    "CREATE TABLE NKSFeatureApplicationModes(feature TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCharacterModes(character TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCategoryModes(category TEXT NOT NULL,subcategory TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSTypes(maptype INTEGER NOT NULL,category TEXT NOT NULL,subcategory TEXT NOT NULL,"
    "type TEXT NOT NULL,subtype TEXT NOT NULL);"
    "CREATE TABLE tagGroups(tagGroupID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,mode INTEGER NOT NULL,"
    "parentID INTEGER,alt TEXT);"
    "CREATE TABLE tags(tagID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,tagGroupID INTEGER NOT NULL,alt TEXT);"
    "CREATE TABLE tagGlobals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT NULL,"
    "displaysGroups INT NOT NULL,NKSKind INT NOT NULL,NKSVersion INT NOT NULL);";

struct TagsDatabase {
    std::filesystem::path folder = makeTempDir("tags");
    GS_Sqlite::Database tags{(folder / "Test.tagsdb").c_str()};

    explicit TagsDatabase(bool withTables = true)
    {
        if (withTables) tags.execute(tagsDatabaseTables);
    }

    void globals(int displaysGroups, int kind, int version)
    {
        GS_Sqlite::Statement insert(tags, "INSERT INTO tagGlobals VALUES(1, 'Test', 1700000000, ?1, ?2, ?3);");
        insert.bindInt(1, displaysGroups);
        insert.bindInt(2, kind);
        insert.bindInt(3, version);
        insert.step();
    }

    void group(std::int64_t id, const std::string& name, int mode = 0, std::optional<std::int64_t> parent = {},
               std::optional<std::string> alt = {})
    {
        GS_Sqlite::Statement insert(tags, "INSERT INTO tagGroups VALUES(?1, ?2, ?3, ?4, ?5);");
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bindInt(3, mode);
        if (parent) insert.bind(4, *parent);
        if (alt) insert.bind(5, *alt);
        insert.step();
    }

    void tag(std::int64_t id, const std::string& name, std::int64_t group, std::optional<std::string> alt = {})
    {
        GS_Sqlite::Statement insert(tags, "INSERT INTO tags VALUES(?1, ?2, ?3, ?4);");
        insert.bind(1, id);
        insert.bind(2, name);
        insert.bind(3, group);
        if (alt) insert.bind(4, *alt);
        insert.step();
    }

    // A preset database connection with this tags database attached as "tagsDB".
    GS_Sqlite::Database attached() const
    {
        GS_Sqlite::Database presets((folder / "Test.presetsdb").c_str());
        GS_Sqlite::Statement attach(presets, "ATTACH DATABASE ?1 AS tagsDB;");
        attach.bind(1, (folder / "Test.tagsdb").string());
        attach.step();
        return presets;
    }
};

}  // namespace gs::test
