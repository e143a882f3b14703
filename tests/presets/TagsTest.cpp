#include "presets/GS_Tags.h"

#include "presets/GS_TagIds.h"

#include "tests/presets/TagsDatabaseFixture.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using GS_Tags::Description;
using gs::test::TagsDatabase;
using IDs = std::vector<std::int64_t>;

// A vocabulary like a product's: favourites, categories with two sub-categories, features,
// characters, a top-level group whose tag range overlaps a sub-group's, and an empty group.
void fillVocabulary(TagsDatabase& db, int kind = 1)
{
    db.globals(1, kind, 1);
    db.group(0, "Favourites");
    db.tag(0, "Junk", 0);
    db.tag(1, "Favourite 1", 0, "1");
    db.group(1, "Categories");
    db.group(2, "Bass", 0, 1, "Low");
    db.tag(20000, "Bass", 2);
    db.tag(20001, "Sub", 2, "SubBass/Deep");
    db.group(3, "Pad", 0, 1, "Pads/Flächen");
    db.tag(30000, "Pad", 3);
    db.tag(30001, "Warm", 3, "");
    db.tag(30005, "Wide", 3);  // 30002 .. 30004: a gap inside the range
    db.group(4, "Features");
    db.tag(40000, "Mono", 4, "Monophonic");
    db.tag(40001, "Poly", 4);
    db.group(5, "Character", 1);
    db.tag(50000, "Bright", 5, "Shiny");
    db.group(6, "Empty");
    db.group(7, "Spread");
    db.tag(19999, "Low end", 7);
    db.tag(20002, "High end", 7);  // range 19999 .. 20002 covers Bass's tags as well
}

struct LoadedVocabulary {
    TagsDatabase db;
    Description tags;
    std::string log;

    explicit LoadedVocabulary(int kind = 1)
    {
        fillVocabulary(db, kind);
        GS_Sqlite::Database presets = db.attached();
        log = gs::test::captureLog([&] { tags.load(presets); });
    }

    const GS_Tags::TagGroup& group(const char* name) const
    {
        for (const auto& g : tags.groups)
            if (g->name == name) return *g;
        throw std::runtime_error(name);
    }
};

TEST(TagDescription, LoadReadsGroupsTagsAndSettings)
{
    LoadedVocabulary loaded;
    const Description& tags = loaded.tags;
    EXPECT_EQ(loaded.log, "");
    ASSERT_EQ(tags.groups.size(), 8u);
    for (std::size_t i = 0; i < tags.groups.size(); ++i) EXPECT_EQ(tags.groups[i]->tagGroupID, std::int64_t(i));

    const auto& bass = loaded.group("Bass");
    EXPECT_EQ(bass.parentID, std::optional<std::int64_t>(1));
    EXPECT_EQ(bass.alternatives, std::vector<std::string>{"Low"});
    EXPECT_EQ(bass.minTagID, 20000);
    EXPECT_EQ(bass.maxTagID, 20001);
    EXPECT_EQ(bass.tags.at(1).alternatives, (std::vector<std::string>{"SubBass", "Deep"}));
    EXPECT_EQ(loaded.group("Pad").alternatives, (std::vector<std::string>{"Pads", "Flächen"}));
    EXPECT_TRUE(loaded.group("Pad").tags.at(1).alternatives.empty()) << "an empty alt gives none";
    EXPECT_FALSE(loaded.group("Categories").parentID.has_value());
    EXPECT_EQ(loaded.group("Character").mode, 1);

    const auto& empty = loaded.group("Empty");
    EXPECT_EQ(empty.minTagID, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(empty.maxTagID, std::numeric_limits<std::int64_t>::min());

    EXPECT_TRUE(tags.displaysGroups);
    EXPECT_EQ(tags.NKSKind, 1);
    EXPECT_EQ(tags.NKSVersion, 1);
    EXPECT_NE(tags.nksMapping, nullptr);

    std::vector<std::string> children;
    for (const GS_Tags::TagGroup* child : tags.getChildGroups(loaded.group("Categories"))) children.push_back(child->name);
    EXPECT_EQ(children, (std::vector<std::string>{"Bass", "Pad"}));
    EXPECT_TRUE(tags.getChildGroups(loaded.group("Features")).empty());
}

// An effect shows its features as its applications.
TEST(TagDescription, FeaturesDisplayAsApplicationForEffects)
{
    EXPECT_EQ(LoadedVocabulary(1).group("Features").displayName, "Application");
    EXPECT_EQ(LoadedVocabulary(0).group("Features").displayName, "Features");
    EXPECT_EQ(LoadedVocabulary(1).group("Character").displayName, "Character");
}

// Labels of tags in the browser and the search description.
TEST(TagDescription, TagNamesInEveryMode)
{
    LoadedVocabulary loaded;
    struct Case {
        std::int64_t id;
        std::int32_t mode;
        const char* name;
        const char* why;
    };
    const Case cases[] = {
        {20001, Description::GroupAndName, "Bass:Sub", "tag of a sub-group"},
        {20000, Description::GroupAndName, "Bass", "the sub-group's own tag"},
        {40000, Description::GroupAndName, "Mono", "top-level group"},
        {20001, Description::NameOnly, "Sub", "name only"},
        {20001, Description::FirstAlternative, "SubBass", "first alternative"},
        {40001, Description::FirstAlternative, "Poly", "no alternative: the name"},
        {20001, 7, "Sub", "any other mode: the name"},
        {19999, Description::GroupAndName, "Low end", "only the top-level range holds it"},
        {1, Description::NameOnly, "Favourite 1", "favourite mark"},
        {30003, Description::NameOnly, "", "a gap inside a range"},
        {99999, Description::NameOnly, "", "no group holds it"},
        {-1, Description::NameOnly, "", "negative"},
    };
    for (const Case& c : cases) EXPECT_EQ(loaded.tags.getTagName(c.id, c.mode), c.name) << c.why;

    EXPECT_EQ(loaded.tags.getTagNames({30001, 40000, 30001}), "Pad:Warm, Mono, Pad:Warm");
    EXPECT_EQ(loaded.tags.getTagNames({99999, 40000}), ", Mono") << "an unknown ID keeps its separator";
    EXPECT_EQ(loaded.tags.getTagNames({}), "");
}

// A typed tag list: category references when the group has sub-groups, else the group's own tags.
TEST(TagDescription, ParseTagListResolvesNamesAndAliases)
{
    LoadedVocabulary loaded;
    struct Case {
        const char* group;
        const char* text;
        IDs ids;
    };
    const Case cases[] = {
        {"Categories", "Bass:Sub,Pad", {20001, 30000}},
        {"Categories", "Pad,Bass:Sub,Pad", {20001, 30000}},
        {"Categories", "Low:Deep", {20001}},
        {"Categories", "Flächen:Warm", {30001}},
        {"Categories", "Bass: Sub", {}},
        {"Categories", " Pad", {}},
        {"Categories", "Empty", {}},
        {"Categories", "Empty:x", {}},
        {"Categories", "Nowhere:Sub", {}},
        {"Categories", "Bass:", {}},
        {"Categories", "", {}},
        {"Features", "Poly,Monophonic", {40000, 40001}},
        {"Features", "Bass:Sub", {}},
        {"Features", "Bass", {}},
        {"Character", "Shiny,,Bright", {50000}},
    };
    for (const Case& c : cases) EXPECT_EQ(loaded.tags.parseTagList(c.text, loaded.group(c.group)), c.ids) << c.text;
}

TEST(TagDescription, FindersPreferNamesOverAliases)
{
    LoadedVocabulary loaded;
    std::vector<GS_Tags::Tag> tags = {{1, "A", {"B"}}, {2, "B", {}}};
    EXPECT_EQ(GS_Tags::findTagByNameOrAlias(tags, "B")->tagID, 2);
    EXPECT_EQ(GS_Tags::findTagByNameOrAlias(tags, "b"), nullptr);
    EXPECT_EQ(GS_Tags::findGroupByAlias(loaded.tags.groups, "Low"), &loaded.group("Bass"));
    EXPECT_EQ(GS_Tags::findGroupByAlias(loaded.tags.groups, "Bass"), nullptr) << "own names are not aliases";
}

// Group counts decide the mapping; a tags database with no groups names nothing.
TEST(TagDescription, MappingNeedsTwoGroups)
{
    for (int groupCount : {0, 1, 2}) {
        TagsDatabase db;
        db.globals(1, 1, 0);
        for (int g = 0; g < groupCount; ++g) db.group(g, fmt::format("G{}", g));
        if (groupCount > 0) db.tag(5, "A", 0);
        GS_Sqlite::Database presets = db.attached();
        Description tags;
        tags.load(presets);
        EXPECT_EQ(tags.groups.size(), std::size_t(groupCount));
        EXPECT_EQ(tags.nksMapping != nullptr, groupCount >= 2) << groupCount;
        EXPECT_EQ(tags.getTagName(5, Description::NameOnly), groupCount > 0 ? "A" : "") << groupCount;
        EXPECT_EQ(tags.NKSVersion, 0);
    }
}

// A tags database written before the settings columns existed: fallbacks and two log lines.
TEST(TagDescription, OutOfDateTagsDatabaseUsesFallbacks)
{
    TagsDatabase db(false);
    db.tags.execute("CREATE TABLE tagGlobals(version INT, product TEXT, creation INT);"
                    "INSERT INTO tagGlobals VALUES(1, 'old', 5);"
                    "CREATE TABLE tagGroups(tagGroupID INTEGER PRIMARY KEY, name TEXT, mode INT, parentID INT, alt TEXT);"
                    "CREATE TABLE tags(tagID INTEGER PRIMARY KEY, name TEXT, tagGroupID INT, alt TEXT);"
                    "INSERT INTO tagGroups VALUES(0, 'Favourites', 2, NULL, NULL);");
    GS_Sqlite::Database presets = db.attached();
    Description tags;
    tags.displaysGroups = false;
    const std::string log = gs::test::captureLog([&] { tags.load(presets); });
    EXPECT_EQ(log,
              "ERROR: .tagsdb file is out of date. The displaysGroups or NKSKind field is missing. Delete the .tagsdb file.\n"
              "ERROR: .tagsdb file is out of date. The NKSVersion field is missing. Delete the .tagsdb file.\n");
    EXPECT_TRUE(tags.displaysGroups);
    EXPECT_EQ(tags.NKSKind, 0);
    EXPECT_EQ(tags.NKSVersion, 1);
    EXPECT_EQ(tags.groups.size(), 1u);
}

// Odd rows from a tags database another program wrote: the first globals row counts, NULLs read as
// defaults, a tag of no group is skipped with a log line.
TEST(TagDescription, OddRowsAreReadSafely)
{
    TagsDatabase db;
    db.globals(0, 0, 1);
    db.globals(1, 1, 0);
    db.tags.execute("INSERT INTO tagGroups VALUES(0, 'A', 0, NULL, NULL);"
                    "INSERT INTO tagGroups VALUES(1, 'B', 0, NULL, '/x/');"
                    "INSERT INTO tags VALUES(10, 'a', 0, NULL);"
                    "INSERT INTO tags VALUES(11, 'lost', 9, NULL);");
    GS_Sqlite::Database presets = db.attached();
    Description tags;
    const std::string log = gs::test::captureLog([&] { tags.load(presets); });
    EXPECT_EQ(log, "WARNING: tag 11 'lost' names no tag group (9); skipped.\n");
    EXPECT_FALSE(tags.displaysGroups);
    EXPECT_EQ(tags.NKSKind, 0);
    EXPECT_EQ(tags.NKSVersion, 1);
    EXPECT_EQ(tags.getTagName(11, Description::NameOnly), "");
    EXPECT_EQ(tags.groups.at(1)->alternatives, (std::vector<std::string>{"", "x"}));
}

// A file that is not a database where the tags database should be: a refusal the opener can catch.
TEST(TagDescription, ABrokenTagsDatabaseThrows)
{
    TagsDatabase db(false);
    gs::test::writeFile(db.folder / "Test.tagsdb", "no database here, only a line of text that is long enough\n");
    Description tags;
    gs::test::captureLog([&] {
        EXPECT_THROW(
            {
                GS_Sqlite::Database presets = db.attached();
                tags.load(presets);
            },
            GS_Sqlite::exceptions::notadb);
    });
    EXPECT_TRUE(tags.groups.empty());
    EXPECT_EQ(tags.nksMapping, nullptr);
}

// The mapping is filled from the NKS tables with canonical names; an error in them keeps what was
// read before it.
TEST(TagDescription, MappingIsBuiltFromTheNksTables)
{
    TagsDatabase db;
    fillVocabulary(db);
    db.tags.execute("INSERT INTO NKSPreDefinedTypes VALUES('Reverb', 'Hall');"
                    "INSERT INTO NKSPreDefinedModes VALUES('Long Release');"
                    "INSERT INTO NKSTypes VALUES(0, 'Low', 'Deep', 'Bass', 'Sub');"
                    "INSERT INTO NKSFeatureApplicationModes VALUES('Monophonic', 'Mono Mode');"
                    "INSERT INTO NKSCharacterModes VALUES('Shiny', 'Bright Mode');"
                    "INSERT INTO NKSCategoryModes VALUES('Pads', 'Warm', 'Pad Mode');");
    {
        GS_Sqlite::Database presets = db.attached();
        Description tags;
        EXPECT_EQ(gs::test::captureLog([&] { tags.load(presets); }), "");
        const NKS_DefaultMapping& mapping = *tags.nksMapping;
        using Types = std::vector<NKS_Mapping::Type>;
        using Names = NKS_Mapping::Names;
        EXPECT_EQ(mapping.getPreDefinedTypes(), (Types{{"Reverb", "Hall"}}));
        EXPECT_EQ(mapping.getPreDefinedModes(), Names{"Long Release"});
        EXPECT_EQ(mapping.getTypesForCategory({"Bass", "Sub"}, {}, {}, tags), (Types{{"Bass", "Sub"}}));
        EXPECT_EQ(mapping.getModesForFeature("Mono", {}, {}, tags), Names{"Mono Mode"});
        EXPECT_EQ(mapping.getModesForCharacter("Bright", {}, {}, tags), Names{"Bright Mode"});
        EXPECT_EQ(mapping.getModesForCategory({"Pad", "Warm"}, {}, {}, tags), Names{"Pad Mode"});
    }

    db.tags.execute("DROP TABLE NKSFeatureApplicationModes;");
    GS_Sqlite::Database presets = db.attached();
    Description tags;
    const std::string log = gs::test::captureLog([&] { tags.load(presets); });
    EXPECT_EQ(log, "ERROR: creating NKS map: SQL logic error\n");
    ASSERT_NE(tags.nksMapping, nullptr);
    EXPECT_EQ(tags.nksMapping->getTypesForCategory({"Bass", "Sub"}, {}, {}, tags).size(), 1u);
    EXPECT_TRUE(tags.nksMapping->getModesForCharacter("Bright", {}, {}, tags).empty()) << "read after the error";
    EXPECT_EQ(tags.groups.size(), 8u);
}

// Guards the tag-ID layout that stored databases hold: junk, favourites and the group blocks.
TEST(TagIds, LayoutOfTheIds)
{
    struct Case {
        std::int64_t id;
        bool junk, favourite, mark;
        std::int64_t group;
    };
    const Case cases[] = {
        {0, true, false, true, 0},      {1, false, true, true, 0},       {9999, false, true, true, 0},
        {10000, false, false, false, 1}, {19999, false, false, false, 1}, {20000, false, false, false, 2},
        {50001, false, false, false, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GS_TagIds::isJunk(c.id), c.junk) << c.id;
        EXPECT_EQ(GS_TagIds::isFavourite(c.id), c.favourite) << c.id;
        EXPECT_EQ(GS_TagIds::isMark(c.id), c.mark) << c.id;
        EXPECT_EQ(GS_TagIds::groupOf(c.id), c.group) << c.id;
        EXPECT_LE(GS_TagIds::firstIdOfGroup(c.group), c.id) << c.id;
        EXPECT_GE(GS_TagIds::lastIdOfGroup(c.group), c.id) << c.id;
    }
    EXPECT_EQ(GS_TagIds::firstIdOfGroup(1), GS_TagIds::kFirstGroupTag);
    EXPECT_EQ(GS_TagIds::lastIdOfGroup(0), GS_TagIds::kLastFavourite);
    // The stored idm index names this condition; a database keeps its schema text.
    EXPECT_EQ(GS_TagIds::markCondition("tagID"), "tagID < 10000");
    EXPECT_EQ(GS_TagIds::junkCondition("m.tagID"), "m.tagID=0");
}

}  // namespace
