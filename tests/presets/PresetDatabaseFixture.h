#pragma once
// A preset database file with its tables, a tags database built from a small definition and
// attached as "tagsDB", the loaded tag description, and one root folder "/User" of presets.

#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetInsertion.h"
#include "presets/GS_PresetSchema.h"
#include "presets/GS_TagsDatabase.h"
#include "tests/support/GS_TestSupport.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gs::test {

class PresetDatabaseFixture : public testing::Test {
public:
    using IDs = std::vector<std::int64_t>;

protected:
    boost::filesystem::path folder = gs::test::makeTempDir("insert").string();
    boost::filesystem::path root = folder / "Presets";
    std::unique_ptr<GS_Presets::Database> database;
    GS_Presets::Database::Impl* impl = nullptr;

    void SetUp() override
    {
        {
            GS_Sqlite::Database tags((folder / "Test.tagsdb").c_str());
            GS_Tags::createTagDatabase(tags, "Quorivane_Presets");
            GS_Tags::DatabaseCreationDelegate delegate(tags);
            const std::string definition = tagDefinition();
            GS_Parser::parse(definition.data(), definition.size(), delegate);
        }
        database = std::make_unique<GS_Presets::Database>((folder / "Quorivane_Presets.presetsdb").string());
        impl = database->impl.get();
        impl->connection.execute(GS_Presets::schema::presetsTables);
        GS_Presets::schema::createGlobals(impl->connection, 1);
        GS_Sqlite::Statement attach(impl->connection, "ATTACH DATABASE ?1 AS tagsDB;");
        attach.bind(1, (folder / "Test.tagsdb").string());
        attach.step();
        impl->tagDescription.load(impl->connection);
        impl->addRootFolder("/User", root.string());
        boost::filesystem::create_directories(root / "Pads");
    }

    virtual std::string tagDefinition() const
    {
        return "Favourites: 4\nCategories:\n'Pads:Soft, Pads:Warm/Cosy, Bass:Sub'\n"
               "Features:\n'Mono/Monophonic'\nCharacter:\n'Bright, Dark/Cosy'\n";
    }

    boost::filesystem::path preset(const std::string& relative, const std::string& content)
    {
        const boost::filesystem::path path = root / relative;
        gs::test::writeFile(path.string(), content);
        boost::filesystem::last_write_time(path, 1700000000);
        return path;
    }

    GS_Presets::Database::Impl::Insertion insert(const boost::filesystem::path& path, std::int64_t id = 0, bool reinsert = false)
    {
        return GS_Presets::Database::Impl::tagsNoCheck(path, "/User", root.string(), *impl, id, reinsert);
    }

    IDs tagsOf(std::int64_t presetID)
    {
        IDs ids;
        GS_Sqlite::Statement read(impl->connection, "SELECT tagID FROM tagMap WHERE presetID=?1 ORDER BY tagID;");
        read.bind(1, presetID);
        while (read.step()) ids.push_back(read.getInt64(0));
        return ids;
    }

    std::int64_t tag(const char* name) { return impl->connection.queryInt(std::string("SELECT tagID FROM tagsDB.tags WHERE name='") + name + "';"); }
};

}  // namespace gs::test
