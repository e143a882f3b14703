#pragma once
// A tags database with the builder's tables and rows the test writes itself, attached to a
// preset database connection as "tagsDB".

#include "presets/GS_Sqlite.h"
#include "presets/GS_TagsDatabase.h"
#include "tests/support/GS_TestSupport.h"

#include <cstdint>
#include <optional>
#include <string>

namespace gs::test {

struct TagsDatabase {
    std::filesystem::path folder = makeTempDir("tags");
    GS_Sqlite::Database tags{(folder / "Test.tagsdb").c_str()};

    explicit TagsDatabase(bool withTables = true)
    {
        if (!withTables) return;
        GS_Tags::createTagDatabase(tags, "Test");
        tags.execute("DELETE FROM tagGlobals;");  // each test writes the settings it needs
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
        GS_Tags::insertTagGroup(tags, id, name, mode, parent, alt);
    }

    void tag(std::int64_t id, const std::string& name, std::int64_t group, std::optional<std::string> alt = {})
    {
        GS_Tags::insertTag(tags, id, name, group, alt);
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
