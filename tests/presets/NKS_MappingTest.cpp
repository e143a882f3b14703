/*
 * Checks how NKS_DefaultMapping stores its rules against a tag vocabulary and how it answers
 * queries. Each test fills a GS_Tags::Description through addGroup, adds rules to the mapping with
 * that description, and then queries with the same description. The vocabulary must therefore be
 * in place before any rule is added. When a rule is stored, its names and aliases are resolved to
 * the canonical group and tag names, and a rule whose names cannot be resolved is not kept.
 * Queries resolve aliases too, but the Mono feature check compares feature names as given.
 */
#include "presets/NKS_Mapping.h"

#include "presets/GS_Tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Types = std::vector<NKS_Mapping::Type>;
using Names = NKS_Mapping::Names;

// The group is owned through a unique_ptr, so the returned reference stays valid when later
// push_backs grow tags.groups.
GS_Tags::TagGroup& addGroup(GS_Tags::Description& tags, std::int64_t id, const char* name,
                            std::vector<std::string> alternatives, std::vector<GS_Tags::Tag> groupTags)
{
    auto group = std::make_unique<GS_Tags::TagGroup>();
    group->tagGroupID = id;
    group->name = group->displayName = name;
    group->alternatives = std::move(alternatives);
    group->tags = std::move(groupTags);
    tags.groups.push_back(std::move(group));
    return *tags.groups.back();
}

// Bass (alias Low) with Sub (aliases SubBass, Deep); Lead with a tag whose alias is empty;
// Features with Mono (alias Monophonic), optionally left out.
void fillVocabulary(GS_Tags::Description& tags, bool withFeatures = true)
{
    addGroup(tags, 2, "Bass", {"Low"}, {{20000, "Bass", {}}, {20001, "Sub", {"SubBass", "Deep"}}});
    addGroup(tags, 3, "Lead", {}, {{30000, "Lead", {""}}});
    // Leaving out Features moves Character to index 2, so tests that index tags.groups by position
    // need the default.
    if (withFeatures) addGroup(tags, 4, "Features", {}, {{40000, "Mono", {"Monophonic"}}, {40001, "Poly", {}}});
    addGroup(tags, 5, "Character", {}, {{50000, "Bright", {"Shiny"}}});
}

// Rules of all three maptypes for Bass:Sub, given by aliases; the queries pick the list by the
// preset's features, compared with the canonical "Mono" as they stand.
TEST(NKS_Mapping, TypeRulesFollowTheMonoFeature)
{
    GS_Tags::Description tags;
    fillVocabulary(tags);
    NKS_DefaultMapping mapping;
    // Maptype 0 rules apply to every preset, maptype 1 only when the features hold "Mono", and
    // maptype 2 only when they do not; in each result the maptype 0 entries come first.
    mapping.addTypeRule(0, "Low", "Deep", "Bass", "Sub", tags);
    mapping.addTypeRule(1, "Bass", "SubBass", "Bass", "Mono Bass", tags);
    mapping.addTypeRule(2, "Bass", "Sub", "Bass", "Poly Bass", tags);
    // Maptype 3 appears in none of the expected results below.
    mapping.addTypeRule(3, "Bass", "Sub", "Dropped", "", tags);
    // A group or tag unknown to the vocabulary leaves no rule, so "Dropped" never comes back.
    mapping.addTypeRule(0, "Nowhere", "Sub", "Dropped", "", tags);
    mapping.addTypeRule(0, "Bass", "Nothing", "Dropped", "", tags);

    struct Case {
        NKS_Mapping::Category category;
        Names features;
        Types types;
        const char* why;
    };
    // Tracing the first case: Bass:Sub with features {"Poly", "Mono"} yields the maptype 0 rule
    // (Bass, Sub) and, since "Mono" is present, the maptype 1 rule (Bass, Mono Bass); the maptype
    // 2 rule is skipped.
    const Case cases[] = {
        {{"Bass", "Sub"}, {"Poly", "Mono"}, {{"Bass", "Sub"}, {"Bass", "Mono Bass"}}, "mono: always, then mono"},
        {{"Low", "Deep"}, {}, {{"Bass", "Sub"}, {"Bass", "Poly Bass"}}, "aliases resolve; not mono: poly"},
        {{"Bass", "Sub"}, {"Monophonic"}, {{"Bass", "Sub"}, {"Bass", "Poly Bass"}}, "an alias of Mono does not count"},
        {{"Bass", "Nothing"}, {"Mono"}, {}, "an unknown sub-category gives nothing"},
        {{"Bass", ""}, {}, {}, "no sub-category: nothing"},
        {{"Bass", "Bass"}, {}, {}, "a known pair without rules"},
    };
    for (const Case& c : cases) EXPECT_EQ(mapping.getTypesForCategory(c.category, c.features, {}, tags), c.types) << c.why;
}

TEST(NKS_Mapping, WithoutFeaturesEveryPresetIsPolyphonic)
{
    GS_Tags::Description tags;
    fillVocabulary(tags, false);
    NKS_DefaultMapping mapping;
    mapping.addTypeRule(0, "Bass", "Sub", "Always", "", tags);
    mapping.addTypeRule(1, "Bass", "Sub", "Mono", "", tags);
    mapping.addTypeRule(2, "Bass", "Sub", "Poly", "", tags);
    mapping.addFeatureMode("Mono", "Mode", nullptr);
    // "Mono" is among the features, but with no Features group only the maptype 0 and 2 rules
    // apply.
    EXPECT_EQ(mapping.getTypesForCategory({"Bass", "Sub"}, {"Mono"}, {}, tags), (Types{{"Always", ""}, {"Poly", ""}}));
    // A feature mode given a null group is not kept.
    EXPECT_TRUE(mapping.getModesForFeature("Mono", {}, {}, tags).empty());
}

TEST(NKS_Mapping, ModesAreStoredUnderCanonicalNamesAndRepeat)
{
    GS_Tags::Description tags;
    fillVocabulary(tags);
    // These indexes hold only for fillVocabulary with features, where the order is Bass, Lead,
    // Features, Character.
    const GS_Tags::TagGroup* features = tags.groups[2].get();
    const GS_Tags::TagGroup* character = tags.groups[3].get();
    NKS_DefaultMapping mapping;
    // Both calls store under the canonical "Mono" without merging repeats, so each query below
    // returns "Mono Mode" twice, whether it asks by name or by alias.
    mapping.addFeatureMode("Monophonic", "Mono Mode", features);
    mapping.addFeatureMode("Mono", "Mono Mode", features);
    // "Stereo" is not a tag of the Features group, so this mode is dropped.
    mapping.addFeatureMode("Stereo", "Dropped", features);
    mapping.addCharacterMode("Shiny", "Bright Mode", character);
    // The null group drops this character mode, which leaves only the one stored through the alias
    // "Shiny".
    mapping.addCharacterMode("Bright", "Dropped", nullptr);
    // "Low":"Sub" resolves to Bass:Sub, which the later query through the alias "Deep" also
    // reaches.
    mapping.addCategoryMode("Low", "Sub", "Sub Mode", tags);
    mapping.addCategoryMode("Lead", "", "Lead Mode", tags);  // the empty alias makes "" a name
    // Bass has no tag whose name or alias is empty, so nothing is stored.
    mapping.addCategoryMode("Bass", "", "Dropped", tags);

    EXPECT_EQ(mapping.getModesForFeature("Mono", {}, {}, tags), (Names{"Mono Mode", "Mono Mode"}));
    EXPECT_EQ(mapping.getModesForFeature("Monophonic", {}, {}, tags), (Names{"Mono Mode", "Mono Mode"}));
    EXPECT_TRUE(mapping.getModesForFeature("Stereo", {}, {}, tags).empty());
    EXPECT_EQ(mapping.getModesForCharacter("Bright", {}, {}, tags), Names{"Bright Mode"});
    EXPECT_EQ(mapping.getModesForCategory({"Bass", "Deep"}, {}, {}, tags), Names{"Sub Mode"});
    EXPECT_EQ(mapping.getModesForCategory({"Lead", ""}, {}, {}, tags), Names{"Lead Mode"});
    EXPECT_TRUE(mapping.getModesForCategory({"Bass", ""}, {}, {}, tags).empty());
}

// Predefined entries are checked neither against a vocabulary nor for repeats, and they come back
// in the order they were added.
TEST(NKS_Mapping, PredefinedEntriesKeepTheirOrderUnchecked)
{
    NKS_DefaultMapping mapping;
    EXPECT_TRUE(mapping.getPreDefinedTypes().empty());
    EXPECT_TRUE(mapping.getPreDefinedModes().empty());
    mapping.addPreDefinedType("Reverb", "Hall");
    mapping.addPreDefinedType("Anything", "");
    mapping.addPreDefinedType("Reverb", "Hall");
    mapping.addPreDefinedMode("Long");
    EXPECT_EQ(mapping.getPreDefinedTypes(), (Types{{"Reverb", "Hall"}, {"Anything", ""}, {"Reverb", "Hall"}}));
    EXPECT_EQ(mapping.getPreDefinedModes(), Names{"Long"});
}

TEST(NKS_Mapping, ResolversReplaceAliasesWithOwnNames)
{
    GS_Tags::Description tags;
    fillVocabulary(tags);
    std::string group = "Low", tag = "SubBass";
    // Both arguments are rewritten in place: the group alias "Low" becomes "Bass" and the tag
    // alias "SubBass" becomes "Sub".
    EXPECT_TRUE(NKS_resolveCategory(group, tag, tags));
    EXPECT_EQ(group, "Bass");
    EXPECT_EQ(tag, "Sub");

    std::string unknownTag = "Nope";
    std::string known = "Bass";
    // On failure the call returns false and leaves the unknown tag as it was.
    EXPECT_FALSE(NKS_resolveCategory(known, unknownTag, tags));
    EXPECT_EQ(unknownTag, "Nope");

    std::string name = "Mono";
    // With no group to look in, no name resolves.
    EXPECT_FALSE(NKS_resolveTag(name, nullptr));
}

}  // namespace
