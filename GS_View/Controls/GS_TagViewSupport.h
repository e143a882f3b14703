#pragma once
// What the tag filter and the preset inspector share about the tag description and the tag
// buttons they build: the user-data keys the buttons carry, the capitals of their headers and
// the look-ups of groups by name, ID and tag range.
//
// THREADS: the editor's thread only, like the views.

#include "presets/GS_Tags.h"

#include <cstdint>
#include <string>

namespace GS_TagViews {

// User-data keys of the buttons and rows the tag views build.
inline constexpr const char* kTagIdKey = "TagID";
inline constexpr const char* kGroupIdKey = "TagGroupID";

// A header's text: the title with a to z in capitals, every other byte as it is.
inline std::string headerText(std::string title)
{
    for (char& c : title)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return title;
}

// The first group of that name, none when the description has none.
inline const GS_Tags::TagGroup* groupNamed(const GS_Tags::Description& description, const std::string& name)
{
    for (const auto& group : description.groups)
        if (group->name == name) return group.get();
    return nullptr;
}

inline const GS_Tags::TagGroup* groupWithId(const GS_Tags::Description& description, std::int64_t id)
{
    for (const auto& group : description.groups)
        if (group->tagGroupID == id) return group.get();
    return nullptr;
}

// Whether the group's tag range holds `tagID`.
inline bool holds(const GS_Tags::TagGroup& group, std::int64_t tagID)
{
    return tagID >= group.minTagID && tagID <= group.maxTagID;
}

}  // namespace GS_TagViews
