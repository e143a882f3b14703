#pragma once
// What the tag views (filter, inspector, tagger) share about the tag description and the tag
// buttons they build: the user-data keys the buttons carry, their collapsible headers, the
// engine's tag texts and the look-ups of groups by name, ID and tag range.
//
// THREADS: the editor's thread only, like the views.

#include "GS_View/Controls/text/GS_View_Header.h"
#include "presets/GS_Tags.h"

#include <cstdint>
#include <string>
#include <vector>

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

// How a tag view's headers look: its slots' colours and triangles and its script's settings.
struct HeaderLook {
    GS_Colour* background = nullptr;
    GS_Colour* text = nullptr;
    GS_Colour* line = nullptr;
    GS_Graphic* triangleOpen = nullptr;
    GS_Graphic* triangleClosed = nullptr;
    std::int32_t alignment = 0;
    std::int32_t trianglePosition = 0;
    float height = 16;
    float fontSize = 10;
    float fontVOffset = -2;
};

// An open header over `rect` titled `title` in capitals, telling `listener` when it opens or
// closes; not placed in any parent.
inline GS_View_Header* makeHeader(GS_ViewMan* viewMan, GS_Rect rect, const std::string& title, const HeaderLook& look,
                                  GS_EnflateListener* listener)
{
    auto* header = static_cast<GS_View_Header*>(GS_View_Header::create(viewMan, &rect));
    header->setEditState(0);
    header->setText(headerText(title).c_str());
    header->setColour(look.background, GS_View_Header::kBackgroundColour);
    header->setColour(look.text, GS_View_Header::kTextColour);
    header->setColour(look.line, GS_View_Header::kLineColour);
    header->setGraphic(look.triangleOpen, GS_View_Header::kTriangleEnflatedGraphic);
    header->setGraphic(look.triangleClosed, GS_View_Header::kTriangleDeflatedGraphic);
    header->setFontAlignment(look.alignment);
    header->setCollapsed(false);
    header->setHeaderHeight(look.height);
    header->setTrianglePosition(look.trianglePosition);
    header->setFontSize(look.fontSize);
    header->setFontVOffset(look.fontVOffset);
    header->setEnflateListener(listener);
    return header;
}

// The tags an engine text names within `group`. The engine's texts join their tags with ", ",
// while the list reader takes every piece as it is: the blank the writer put after each comma
// would hide every tag but the first.
inline std::vector<std::int64_t> parseEngineTagList(const GS_Tags::Description& description, const char* text,
                                                    const GS_Tags::TagGroup& group)
{
    std::string pieces;
    if (text != nullptr)
        for (const char* c = text; *c != '\0'; ++c)
            if (!(*c == ' ' && c > text && c[-1] == ',')) pieces.push_back(*c);
    return description.parseTagList(pieces, group);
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
