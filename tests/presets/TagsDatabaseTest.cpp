#include "presets/GS_TagsDatabase.h"

#include "tests/presets/TagsDatabaseFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using gs::test::TagsDatabase;

struct Row {
    std::int64_t id;
    std::string name;
    std::int64_t group;  // tags: the group; groups: the parent, -1 for none
    std::string alt;     // "-" for NULL
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "(" << row.id << " " << row.name << " " << row.group << " " << row.alt << ")";
}

std::vector<Row> rows(GS_Sqlite::Database& database, const char* sql)
{
    std::vector<Row> found;
    GS_Sqlite::Statement read(database, sql);
    while (read.step())
        found.push_back({read.getInt64(0), read.getString(1), read.isNull(2) ? -1 : read.getInt64(2),
                         read.isNull(3) ? "-" : read.getString(3)});
    return found;
}

std::vector<Row> groups(GS_Sqlite::Database& database)
{
    return rows(database, "SELECT tagGroupID, name, parentID, alt FROM tagGroups ORDER BY tagGroupID;");
}

std::vector<Row> tags(GS_Sqlite::Database& database)
{
    return rows(database, "SELECT tagID, name, tagGroupID, alt FROM tags ORDER BY tagID;");
}

// Builds a tags database from a definition text; answers the text of the error that ended it.
std::string build(TagsDatabase& db, const std::string& definition, const std::string& name = "Quorivane_Presets")
{
    GS_Tags::createTagDatabase(db.tags, name);
    GS_Tags::DatabaseCreationDelegate delegate(db.tags);
    try {
        GS_Parser::parse(definition.data(), definition.size(), delegate);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(TagsDatabase, DefinitionNumbersGroupsAndTags)
{
    TagsDatabase db(false);
    ASSERT_EQ(build(db, "Favourites: 3\nCategories:\n'Bass:Sub, Bass:Deep/Low, Pads:Warm'\n\nFeatures:\n'Mono, Poly'\n"
                        "Character:\n'Bright'\n"),
              "");
    EXPECT_EQ(groups(db.tags), (std::vector<Row>{{0, "Favourites", -1, "-"},
                                                  {1, "Categories", -1, "-"},
                                                  {2, "Bass", 1, "-"},
                                                  {3, "Pads", 1, "-"},
                                                  {4, "Features", -1, "-"},
                                                  {5, "Character", -1, "-"}}));
    EXPECT_EQ(tags(db.tags), (std::vector<Row>{{0, "Junk", 0, "-"},
                                                {1, "Favourite 1", 0, "1"},
                                                {2, "Favourite 2", 0, "2"},
                                                {20000, "Bass", 2, "-"},
                                                {20001, "Sub", 2, "-"},
                                                {20002, "Deep", 2, "Low"},
                                                {30000, "Pads", 3, "-"},
                                                {30001, "Warm", 3, "-"},
                                                {40000, "Mono", 4, "-"},
                                                {40001, "Poly", 4, "-"},
                                                {50000, "Bright", 5, "-"}}));
    EXPECT_EQ(db.tags.queryInt("SELECT mode FROM tagGroups WHERE name='Character';"), 1);
    EXPECT_EQ(db.tags.queryInt("SELECT displaysGroups FROM tagGlobals;"), 1);

    // Loaded through a preset database: the vocabulary the browser shows.
    GS_Sqlite::Database presets = db.attached();
    GS_Tags::Description description;
    description.load(presets);
    EXPECT_EQ(description.getTagName(20002, GS_Tags::Description::GroupAndName), "Bass:Deep");
    EXPECT_EQ(description.NKSKind, 1);
    EXPECT_EQ(description.NKSVersion, 0);
}

TEST(TagsDatabase, HiddenCategoriesGiveSubGroupsNoOwnTag)
{
    TagsDatabase db(false);
    ASSERT_EQ(build(db, "CategoriesHidden:\n'Pads:Warm'\n"), "");
    EXPECT_EQ(db.tags.queryInt("SELECT displaysGroups FROM tagGlobals;"), 0);
    EXPECT_EQ(tags(db.tags), (std::vector<Row>{{10000, "Warm", 1, "-"}}));
}

TEST(TagsDatabase, FavouritesAreClampedButTheirCountIsKept)
{
    struct Case {
        int count;
        std::int64_t marks;
    };
    for (const Case& c : {Case{1, 2}, Case{16, 16}, Case{120, 98}}) {
        TagsDatabase db(false);
        GS_Tags::createTagDatabase(db.tags, "Quorivane_Presets");
        GS_Tags::DatabaseCreationDelegate delegate(db.tags);
        const std::string definition = "Favourites: " + std::to_string(c.count) + "\n";
        GS_Parser::parse(definition.data(), definition.size(), delegate);
        EXPECT_EQ(delegate.getFavouritesCount(), c.count);
        EXPECT_EQ(db.tags.queryInt("SELECT count(*) FROM tags;"), c.marks) << c.count;
        EXPECT_EQ(db.tags.queryInt("SELECT max(tagID) FROM tags;"), c.marks - 1) << c.count;
    }
}

TEST(TagsDatabase, WithoutADefinitionOnlyTheMarks)
{
    TagsDatabase db(false);
    GS_Tags::createTagDatabase(db.tags, "Short");
    GS_Tags::createFavouriteTags(db.tags, 2);
    EXPECT_EQ(groups(db.tags), (std::vector<Row>{{0, "Favourites", -1, "-"}}));
    EXPECT_EQ(db.tags.queryInt("SELECT mode FROM tagGroups;"), 2);
    EXPECT_EQ(tags(db.tags), (std::vector<Row>{{0, "Junk", 0, "-"}, {1, "Favourite 1", 0, "1"}}));
    GS_Sqlite::Statement product(db.tags, "SELECT product FROM tagGlobals;");
    ASSERT_TRUE(product.step());
    EXPECT_EQ(product.getString(0), "Short") << "a name under 8 characters is kept whole";
}

// Faults of a definition end the build with their own text; a quote in the name is just a name.
TEST(TagsDatabase, DefinitionFaults)
{
    struct Case {
        const char* definition;
        const char* error;
    };
    const Case cases[] = {
        {"Features:\n'Mono, Mono'\n", "tag already registered: Mono"},
        {"Categories:\n'Pads:Warm'\nCategories:\n'x'\n", "tag list has tag-category with same name: Categories"},
        {"Categories:\n'Pads:Warm, Pads:Soft'\n", ""},
        {"Features:\n'Mono'\nCharacter:\n'Mono'\n", ""},
    };
    for (const Case& c : cases) {
        TagsDatabase db(false);
        EXPECT_EQ(build(db, c.definition), c.error) << c.definition;
    }

    // A sub-category given again after another one: a second group of that name is refused.
    TagsDatabase repeated(false);
    GS_Tags::createTagDatabase(repeated.tags, "Quorivane_Presets");
    GS_Tags::DatabaseCreationDelegate delegate(repeated.tags);
    delegate.beginKey("Categories");
    delegate.addSubCategory("Categories", "Pads", std::nullopt);
    try {
        delegate.addSubCategory("Categories", "Pads", std::nullopt);
        ADD_FAILURE() << "a repeated sub-category was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "tag list has sub-category with same name Pads of categoryCategories");
    }
    delegate.beginKey("Features");
    EXPECT_THROW(delegate.addSubCategory("Categories", "Bass", std::nullopt), std::runtime_error);
    EXPECT_THROW(delegate.addSubCategory("Nowhere", "Bass", std::nullopt), std::runtime_error);

    TagsDatabase quoted(false);
    EXPECT_EQ(build(quoted, "Features:\n'A'\n", "It's a product tags"), "");
    GS_Sqlite::Statement product(quoted.tags, "SELECT product FROM tagGlobals;");
    ASSERT_TRUE(product.step());
    EXPECT_EQ(product.getString(0), "It's a prod");
}

}  // namespace
