/*
 * Loads a tags database's vocabulary into a Description and answers lookups on it. load reads the
 * settings first, then every group, then every tag, attaching each tag to its group by ID and
 * widening that group's ID range, and only then builds the NKS mapping, which looks groups up by
 * name. Afterwards nothing is changed: findGroupOfTag finds a group by ID range, getTagName turns
 * an ID into text and parseTagList turns a comma-separated list of names or aliases into sorted
 * tag IDs.
 */
#include "presets/GS_Tags.h"

#include "GlimmersetFrame/GS_NameTables.h"
#include "GlimmersetFrame/GS_STD.h"

#include <fmt/format.h>

#include <algorithm>
#include <regex>

namespace GS_Tags {

namespace {

// The pieces between separators, as the definition's alternative and list texts are read;
// an empty text has none.
std::vector<std::string> splitAt(const std::string& text, const std::regex& separator)
{
    // An empty alt column gives an empty list of alternatives.
    if (text.empty()) return {};
    // Submatch -1 selects the text between matches, so "Pad/Keys" split at "/" gives "Pad" and
    // "Keys"; separators are dropped and no piece is trimmed.
    return {std::sregex_token_iterator(text.begin(), text.end(), separator, -1), std::sregex_token_iterator()};
}

std::vector<std::string> splitAlternatives(const std::string& alt)
{
    // Static, so the regex is built once and reused by every call.
    static const std::regex slash("[/]");
    return splitAt(alt, slash);
}

bool holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool contains(const TagGroup& group, std::int64_t tagID)
{
    // Inclusive on both ends; a group without tags keeps max below min, so no ID falls in it.
    return group.minTagID <= tagID && tagID <= group.maxTagID;
}

}  // namespace

const TagGroup* findGroupByAlias(const TagGroups& groups, const std::string& name)
{
    for (const auto& group : groups) {
        // Only alternatives are compared, never the group's own name; callers try the name first
        // by other means.
        if (holds(group->alternatives, name)) return group.get();
    }
    return nullptr;
}

const Tag* findTagByNameOrAlias(const std::vector<Tag>& tags, const std::string& name)
{
    for (const Tag& tag : tags) {
        if (tag.name == name) return &tag;
    }
    // A second pass so a real name anywhere in the list wins over an alias: if tag A has
    // alternative "Bass" and a later tag B is named "Bass", "Bass" gives B.
    for (const Tag& tag : tags) {
        if (holds(tag.alternatives, name)) return &tag;
    }
    return nullptr;
}

Description::Description() = default;
Description::~Description() = default;

const TagGroup* Description::groupNamed(const std::string& name) const
{
    for (const auto& group : groups) {
        if (group->name == name) return group.get();
    }
    return nullptr;
}

// --- loading ------------------------------------------------------------------------------

void Description::loadSettings(GS_Sqlite::Database& database)
{
    try {
        // One statement reads both fields, so if either column is missing both fall back below:
        // displaysGroups to true and NKSKind to 0.
        GS_Sqlite::Statement settings(database, "SELECT displaysGroups, NKSKind FROM tagsDB.tagGlobals;");
        if (settings.step()) {
            displaysGroups = settings.getInt64(0) != 0;
            // Any non-zero stored kind becomes 1, the value load compares with.
            NKSKind = settings.getInt64(1) != 0 ? 1 : 0;
        }
    } catch (const GS_Sqlite::sqlite_exception&) {
        GS_STD::printf("ERROR: .tagsdb file is out of date. The displaysGroups or NKSKind field is missing. "
                       "Delete the .tagsdb file.");
        displaysGroups = true;
        NKSKind = 0;
    }
    try {
        // A separate query, so a file lacking only NKSVersion still keeps the two values read
        // above; with no row at all, the class defaults stay.
        GS_Sqlite::Statement settings(database, "SELECT NKSVersion FROM tagsDB.tagGlobals;");
        if (settings.step()) NKSVersion = settings.getInt64(0) != 0 ? 1 : 0;
    } catch (const GS_Sqlite::sqlite_exception&) {
        GS_STD::printf("ERROR: .tagsdb file is out of date. The NKSVersion field is missing. Delete the .tagsdb file.");
        NKSVersion = 1;
    }
}

void Description::loadMapping(GS_Sqlite::Database& database)
{
    // Replaced on each call; if an error stops the reading below, the rules added so far stay in
    // it.
    nksMapping = std::make_unique<NKS_DefaultMapping>();
    NKS_DefaultMapping& mapping = *nksMapping;
    try {
        GS_Sqlite::Statement types(database, "SELECT type,subtype FROM tagsDB.NKSPreDefinedTypes;");
        while (types.step()) mapping.addPreDefinedType(types.getString(0), types.getString(1));

        GS_Sqlite::Statement modes(database, "SELECT mode FROM tagsDB.NKSPreDefinedModes;");
        while (modes.step()) mapping.addPreDefinedMode(modes.getString(0));

        GS_Sqlite::Statement rules(database,
                                   "SELECT maptype,category,subcategory,type,subtype FROM tagsDB.NKSTypes;");
        while (rules.step()) {
            mapping.addTypeRule(static_cast<int>(rules.getInt64(0)), rules.getString(1), rules.getString(2),
                                rules.getString(3), rules.getString(4), *this);
        }

        // Named with its schema: a table of that name in the preset database itself must not
        // stand in for the tags database's.
        const TagGroup* features = groupNamed(std::string(presetDatabaseLabels::features));
        GS_Sqlite::Statement featureModes(database, "SELECT feature,mode FROM tagsDB.NKSFeatureApplicationModes;");
        while (featureModes.step())
            mapping.addFeatureMode(featureModes.getString(0), featureModes.getString(1), features);

        const TagGroup* character = groupNamed(std::string(presetDatabaseLabels::character));
        GS_Sqlite::Statement characterModes(database, "SELECT character,mode FROM tagsDB.NKSCharacterModes;");
        while (characterModes.step())
            mapping.addCharacterMode(characterModes.getString(0), characterModes.getString(1), character);

        // Checked first, so a tags database without this table still keeps all the other rules
        // instead of the catch ending the mapping.
        if (database.tableExists("tagsDB.NKSCategoryModes", "table")) {
            GS_Sqlite::Statement categoryModes(database,
                                               "SELECT category,subcategory,mode FROM tagsDB.NKSCategoryModes;");
            while (categoryModes.step()) {
                mapping.addCategoryMode(categoryModes.getString(0), categoryModes.getString(1),
                                        categoryModes.getString(2), *this);
            }
        }
    } catch (const std::exception& error) {
        // Only logged; load goes on and callers see the partial mapping.
        GS_STD::printf("ERROR: creating NKS map: %s", error.what());
    }
}

void Description::load(GS_Sqlite::Database& database)
{
    // Settings come first because NKSKind decides each group's display name below.
    loadSettings(database);

    GS_Sqlite::Statement groupRows(database, "SELECT tagGroupID, name, mode, parentID, alt FROM tagsDB.tagGroups;");
    while (groupRows.step()) {
        auto group = std::make_unique<TagGroup>();
        group->tagGroupID = groupRows.getInt64(0);
        group->name = groupRows.getString(1);
        // In an effect (NKSKind 1) the features group shows as application; otherwise the display
        // name is the name.
        group->displayName = group->name == presetDatabaseLabels::features && NKSKind == 1
                                 ? std::string(presetDatabaseLabels::application)
                                 : group->name;
        group->mode = static_cast<std::int32_t>(groupRows.getInt64(2));
        // A NULL parent makes a top-level group; the presence of parentID is what findGroupOfTag
        // and getChildGroups test.
        if (!groupRows.isNull(3)) group->parentID = groupRows.getInt64(3);
        group->alternatives = splitAlternatives(groupRows.getString(4));
        groups.push_back(std::move(group));
    }

    GS_Sqlite::Statement tagRows(database, "SELECT tagID, name, tagGroupID, alt FROM tagsDB.tags;");
    while (tagRows.step()) {
        Tag tag{tagRows.getInt64(0), tagRows.getString(1), splitAlternatives(tagRows.getString(3))};
        // A NULL group ID becomes -1, so the tag goes through the same search and, unless a group
        // has ID -1, reaches the warning below.
        const std::int64_t groupID = tagRows.isNull(2) ? -1 : tagRows.getInt64(2);
        auto owner = std::find_if(groups.begin(), groups.end(),
                                  [groupID](const auto& group) { return group->tagGroupID == groupID; });
        if (owner == groups.end()) {
            // A tags database written by another program; the tag cannot be shown anywhere.
            GS_STD::printf("%s", fmt::format("WARNING: tag {} '{}' names no tag group ({}); skipped.", tag.tagID,
                                             tag.name, groupID)
                                     .c_str());
            continue;
        }
        TagGroup& group = **owner;
        // Example: tags 30002, 30000, 30001 in any row order give the range 30000..30002.
        group.minTagID = std::min(group.minTagID, tag.tagID);
        group.maxTagID = std::max(group.maxTagID, tag.tagID);
        group.tags.push_back(std::move(tag));
    }

    // Comes last because the mapping looks groups up by name; with fewer than two groups
    // nksMapping is left as it was.
    if (groups.size() >= 2) loadMapping(database);
}

// --- lookups ------------------------------------------------------------------------------

const TagGroup* Description::findGroupOfTag(std::int64_t tagID, bool* isSubGroup) const
{
    // Sub-groups are searched before top-level groups, each in list order, so where ranges overlap
    // the sub-group answers.
    for (bool subGroups : {true, false}) {
        for (const auto& group : groups) {
            if (group->parentID.has_value() == subGroups && contains(*group, tagID)) {
                if (isSubGroup != nullptr) *isSubGroup = subGroups;
                return group.get();
            }
        }
    }
    return nullptr;
}

std::string Description::getTagName(std::int64_t tagID, std::int32_t mode) const
{
    bool subGroup = false;
    const TagGroup* found = findGroupOfTag(tagID, &subGroup);
    if (found == nullptr) return {};
    // The range only picks the group; the tag itself is found by a linear search of its tags.
    auto tag = std::find_if(found->tags.begin(), found->tags.end(), [tagID](const Tag& t) { return t.tagID == tagID; });
    // An ID in the group's range that no tag carries (kept from an older tags database).
    if (tag == found->tags.end()) return {};

    // Falls back to the name when the tag has no alternatives.
    if (mode == FirstAlternative) return tag->alternatives.empty() ? tag->name : tag->alternatives.front();
    // Example: tag "Synth" of sub-group "Bass" gives "Bass:Synth", while the sub-group's tag named
    // "Bass" gives just "Bass"; top-level tags and NameOnly give the bare name.
    if (mode == GroupAndName && subGroup && found->name != tag->name) return found->name + ":" + tag->name;
    return tag->name;
}

std::string Description::getTagNames(const std::vector<std::int64_t>& tagIDs) const
{
    std::string names;
    for (std::size_t i = 0; i < tagIDs.size(); ++i) {
        names += getTagName(tagIDs[i], GroupAndName);
        // The separator depends only on position, so an unknown last ID leaves a trailing ", ".
        if (i + 1 < tagIDs.size()) names += ", ";
    }
    return names;
}

std::vector<const TagGroup*> Description::getChildGroups(const TagGroup& group) const
{
    std::vector<const TagGroup*> children;
    for (const auto& candidate : groups) {
        if (candidate->parentID && *candidate->parentID == group.tagGroupID) children.push_back(candidate.get());
    }
    return children;
}

std::vector<std::int64_t> Description::parseTagList(const std::string& text, const TagGroup& group) const
{
    static const std::regex comma("[,]");
    auto findGroup = [this](const std::string& name) {
        const TagGroup* found = groupNamed(name);
        return found != nullptr ? found : findGroupByAlias(groups, name);
    };

    std::vector<std::int64_t> ids;
    // A group with sub-groups is a category whose list names sub-categories, optionally with a tag
    // after a colon; any other group's list names its own tags directly.
    const bool categoryReferences = !getChildGroups(group).empty();
    for (const std::string& piece : splitAt(text, comma)) {
        if (!categoryReferences) {
            // Pieces match exactly, so a space after a comma stays part of the name and " Pad"
            // does not find "Pad".
            if (const Tag* tag = findTagByNameOrAlias(group.tags, piece)) ids.push_back(tag->tagID);
            continue;
        }
        const std::size_t colon = piece.find(':');
        if (colon == std::string::npos) {
            // A group without tags names nothing.
            const TagGroup* named = findGroup(piece);
            // A bare group name stands for the first tag of that group, which is the
            // sub-category's own-name tag when the build inserted one.
            if (named != nullptr && !named->tags.empty()) ids.push_back(named->tags.front().tagID);
            continue;
        }
        // Only the first colon splits, so "Bass:Synth:Lead" seeks a tag named "Synth:Lead" in the
        // group named or aliased "Bass", which need not be a child of `group`.
        const TagGroup* named = findGroup(piece.substr(0, colon));
        if (named == nullptr) continue;
        if (const Tag* tag = findTagByNameOrAlias(named->tags, piece.substr(colon + 1))) ids.push_back(tag->tagID);
    }
    // Sorting then unique drops repeats: "Pad,Keys,Pad" with IDs 20003 and 20001 gives [20001,
    // 20003].
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace GS_Tags
