#pragma once
// The tag vocabulary of a preset database, read from its attached tags database: tag groups
// (categories, sub-categories, favourites, features, characters), their tags with alternative
// names, three global settings and the NKS mapping built from the NKS tables.
//
// Tag IDs follow the layout of presets/GS_TagIds.h.
//
// Threads: loaded by the opener before the scan thread starts; afterwards only read, by the scan
// thread and the user-interface thread. No lock of its own. Never the audio thread.

#include "presets/NKS_Mapping.h"
#include "presets/GS_Sqlite.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace GS_Tags {

struct Tag {
    std::int64_t tagID = 0;
    std::string name;
    std::vector<std::string> alternatives;
};

struct TagGroup {
    std::int64_t tagGroupID = 0;
    std::string name;
    std::string displayName;  // name, but "Application" for "Features" in an effect
    std::int32_t mode = 0;    // 0 ordinary, 1 the "Character" group, 2 favourites built without a definition
    std::optional<std::int64_t> parentID;  // present for a sub-group (a sub-category)
    // The range of the group's tag IDs; empty (max above min) while the group has no tags.
    std::int64_t minTagID = std::numeric_limits<std::int64_t>::max();
    std::int64_t maxTagID = std::numeric_limits<std::int64_t>::min();
    std::vector<std::string> alternatives;
    std::vector<Tag> tags;
};

using TagGroups = std::vector<std::unique_ptr<TagGroup>>;

class Description {
public:
    enum NameMode : std::int32_t {
        NameOnly = 0,          // the tag's name
        GroupAndName = 1,      // "group:tag" for tags of sub-groups
        FirstAlternative = 2,  // the tag's first alternative name
    };

    Description();
    virtual ~Description();
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    // Appends the groups and tags of the tags database attached to `database` as "tagsDB", reads
    // its settings and builds the NKS mapping when there are at least two groups. A tags database
    // without the settings columns logs which one is missing and keeps going with fallbacks; an
    // error in the mapping tables logs "ERROR: creating NKS map: <text>" and keeps the rules read
    // so far. Errors reading the groups or tags throw the SQLite layer's exceptions.
    void load(GS_Sqlite::Database& database);

    // The text of one tag ID; empty when no group holds it (also for an ID inside a group's range
    // that no tag of it carries).
    std::string getTagName(std::int64_t tagID, std::int32_t mode) const;
    // getTagName(GroupAndName) of each ID, joined with ", " (an unknown ID leaves its separator).
    std::string getTagNames(const std::vector<std::int64_t>& tagIDs) const;
    // The group whose tag ID range holds `tagID`: the first sub-group, else the first top-level
    // group; null when none. `isSubGroup` tells which of the two it is.
    const TagGroup* findGroupOfTag(std::int64_t tagID, bool* isSubGroup = nullptr) const;
    // The sub-groups of `group`, in list order.
    std::vector<const TagGroup*> getChildGroups(const TagGroup& group) const;
    // The tags named by a comma-separated list, sorted without repeats (see the definition for the
    // rules); names that resolve to nothing are skipped.
    std::vector<std::int64_t> parseTagList(const std::string& text, const TagGroup& group) const;

    TagGroups groups;
    std::unique_ptr<NKS_DefaultMapping> nksMapping;  // null until a load with two groups or more
    std::int32_t NKSKind = 1;                        // 0 instrument, else effect
    std::int32_t NKSVersion = 0;                     // 0 NKS 1.0, 1 NKS 1.5
    bool displaysGroups = true;

private:
    void loadSettings(GS_Sqlite::Database& database);
    void loadMapping(GS_Sqlite::Database& database);
    const TagGroup* groupNamed(const std::string& name) const;
};

// The first group whose alternatives hold `name` exactly, or null.
const TagGroup* findGroupByAlias(const TagGroups& groups, const std::string& name);
// The first tag named `name`, else the first with `name` among its alternatives, else null.
const Tag* findTagByNameOrAlias(const std::vector<Tag>& tags, const std::string& name);

}  // namespace GS_Tags
