/*
 * Canonicalises tag names and keeps the NKS rule tables keyed by those canonical names. The keyed
 * add-methods pass their category, feature or character through NKS_resolveCategory or
 * NKS_resolveTag and silently drop the rule when that fails. The keyed queries canonicalise their
 * input the same way, so an alias used at load time and a different alias used at query time meet
 * on one key. Queries return copies of the stored lists.
 */
#include "presets/NKS_Mapping.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "presets/GS_Tags.h"

#include <algorithm>

namespace {

// The feature tag that makes a preset monophonic for the type rules.
constexpr const char* monoFeature = "Mono";

// Matches only a group's own name, exactly and case-sensitively, and returns the first such group
// or nullptr; aliases are left to GS_Tags::findGroupByAlias.
const GS_Tags::TagGroup* groupNamed(const GS_Tags::Description& tags, std::string_view name)
{
    for (const auto& group : tags.groups) {
        if (group->name == name) return group.get();
    }
    return nullptr;
}

// Copies the list stored under key, or returns an empty one. Queries therefore never insert keys
// the way operator[] would, and the caller owns the result.
template <typename Value>
Value copyOrEmpty(const std::map<NKS_Mapping::Category, Value>& rules, const NKS_Mapping::Category& key)
{
    auto found = rules.find(key);
    return found != rules.end() ? found->second : Value();
}

template <typename Value>
Value copyOrEmpty(const std::map<std::string, Value>& rules, const std::string& key)
{
    auto found = rules.find(key);
    return found != rules.end() ? found->second : Value();
}

}  // namespace

NKS_Mapping::~NKS_Mapping() = default;

bool NKS_resolveTag(std::string& name, const GS_Tags::TagGroup* group)
{
    if (group == nullptr) return false;
    const GS_Tags::Tag* tag = GS_Tags::findTagByNameOrAlias(group->tags, name);
    if (tag == nullptr) return false;
    name = tag->name;
    return true;
}

bool NKS_resolveCategory(std::string& groupName, std::string& tagName, const GS_Tags::Description& tags)
{
    // The exact name is tried before any alias, so a group is never chosen through an alias that
    // equals another group's own name.
    const GS_Tags::TagGroup* group = groupNamed(tags, groupName);
    if (group == nullptr) group = GS_Tags::findGroupByAlias(tags.groups, groupName);
    if (group == nullptr) return false;
    // groupName is rewritten before the tag is looked up, so when the tag is then unknown the
    // caller's group name has already become canonical.
    groupName = group->name;
    return NKS_resolveTag(tagName, group);
}

// --- queries ------------------------------------------------------------------------------

std::vector<NKS_Mapping::Type> NKS_DefaultMapping::getTypesForCategory(const Category& category,
                                                                       const Names& features, const Names&,
                                                                       const GS_Tags::Description& tags) const
{
    // Works on a copy, so the caller's category stays as given. An unknown category yields no
    // types at all, not even the always-rules.
    Category canonical = category;
    if (!NKS_resolveCategory(canonical.first, canonical.second, tags)) return {};
    std::vector<Type> types = copyOrEmpty(typeRulesAlways, canonical);

    // The preset is monophonic when the features list holds the canonical name of the features
    // group's Mono tag. The list is compared as given, so an alias of that tag in it does not
    // count. Without such a tag every preset takes the poly rules. Example: always-rules
    // {(Bass,"")}, mono-rules {(Synth Lead,"")} and features {"Mono"} give (Bass,"") then (Synth
    // Lead,"").
    bool mono = false;
    std::string monoName = monoFeature;
    if (NKS_resolveTag(monoName, groupNamed(tags, presetDatabaseLabels::features))) {
        mono = std::find(features.begin(), features.end(), monoName) != features.end();
    }
    const std::vector<Type> more = copyOrEmpty(mono ? typeRulesMono : typeRulesPoly, canonical);
    types.insert(types.end(), more.begin(), more.end());
    return types;
}

NKS_Mapping::Names NKS_DefaultMapping::getModesForCategory(const Category& category, const Names&, const Names&,
                                                           const GS_Tags::Description& tags) const
{
    Category canonical = category;
    if (!NKS_resolveCategory(canonical.first, canonical.second, tags)) return {};
    return copyOrEmpty(categoryModes, canonical);
}

NKS_Mapping::Names NKS_DefaultMapping::getModesForFeature(const std::string& feature, const std::vector<Category>&,
                                                          const Names&, const GS_Tags::Description& tags) const
{
    std::string canonical = feature;
    if (!NKS_resolveTag(canonical, groupNamed(tags, presetDatabaseLabels::features))) return {};
    return copyOrEmpty(featureModes, canonical);
}

NKS_Mapping::Names NKS_DefaultMapping::getModesForCharacter(const std::string& character,
                                                            const std::vector<Category>&, const Names&,
                                                            const GS_Tags::Description& tags) const
{
    std::string canonical = character;
    if (!NKS_resolveTag(canonical, groupNamed(tags, presetDatabaseLabels::character))) return {};
    return copyOrEmpty(characterModes, canonical);
}

std::vector<NKS_Mapping::Type> NKS_DefaultMapping::getPreDefinedTypes() const
{
    // Returned unchecked; fillNKSData later removes entries the NKS vocabulary does not know.
    return preDefinedTypes;
}

NKS_Mapping::Names NKS_DefaultMapping::getPreDefinedModes() const
{
    return preDefinedModes;
}

// --- rule input ---------------------------------------------------------------------------

void NKS_DefaultMapping::addTypeRule(int maptype, const std::string& category, const std::string& subcategory,
                                     const std::string& type, const std::string& subType,
                                     const GS_Tags::Description& tags)
{
    Category canonical(category, subcategory);
    if (!NKS_resolveCategory(canonical.first, canonical.second, tags)) return;
    // operator[] creates the category's list on first use. A repeated rule is appended again
    // rather than merged.
    std::map<Category, std::vector<Type>>* rules = nullptr;
    switch (maptype) {
    case 0: rules = &typeRulesAlways; break;
    case 1: rules = &typeRulesMono; break;
    case 2: rules = &typeRulesPoly; break;
    default: return;
    }
    (*rules)[canonical].emplace_back(type, subType);
}

void NKS_DefaultMapping::addFeatureMode(const std::string& feature, const std::string& mode,
                                        const GS_Tags::TagGroup* featuresGroup)
{
    std::string canonical = feature;
    // A null featuresGroup makes NKS_resolveTag fail, so the mode is dropped. Mode names
    // themselves are not checked against the vocabulary here.
    if (NKS_resolveTag(canonical, featuresGroup)) featureModes[canonical].push_back(mode);
}

void NKS_DefaultMapping::addCharacterMode(const std::string& character, const std::string& mode,
                                          const GS_Tags::TagGroup* characterGroup)
{
    std::string canonical = character;
    if (NKS_resolveTag(canonical, characterGroup)) characterModes[canonical].push_back(mode);
}

void NKS_DefaultMapping::addCategoryMode(const std::string& category, const std::string& subcategory,
                                         const std::string& mode, const GS_Tags::Description& tags)
{
    Category canonical(category, subcategory);
    // Two aliases of one tag resolve to the same canonical pair and therefore share one mode list.
    if (NKS_resolveCategory(canonical.first, canonical.second, tags)) categoryModes[canonical].push_back(mode);
}

void NKS_DefaultMapping::addPreDefinedType(const std::string& type, const std::string& subType)
{
    // Stored without any name check, unlike the keyed rules.
    preDefinedTypes.emplace_back(type, subType);
}

void NKS_DefaultMapping::addPreDefinedMode(const std::string& mode)
{
    preDefinedModes.push_back(mode);
}
