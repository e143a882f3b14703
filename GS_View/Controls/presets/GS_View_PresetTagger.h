#pragma once
// GS_View_PresetTagger: a grid of the tags of one tag group ("PresetTagger" in GUI Scripts), the
// tags the current preset carries highlighted. Its port "meta text" takes one of the engine's
// tag-list texts of "PCore": "MetaCat" shows the group "Categories", "MetaF" "Features",
// "MetaCha" "Character"; the text (the preset's tags of the group, comma-separated) says which
// cells are highlighted.
//
// The cells fill "Rows" rows (5 to 20) per column, columns side by side; a group of pairs (mode
// 1) shows each pair on one row. A group whose child groups have several tags each shows, while
// the description displays groups, its child groups in a first column and the expanded child's
// other tags in a second one, an arrow in the gap between them; otherwise the child groups' tags
// are listed flat.
//
// A click switches the cell's tag on or off for the current preset: in the database (which
// refuses an eleventh category tag: a box says so and the cell goes back), in the preset's meta
// header and in the engine's text; the partner of a pair and the other tags of a child group
// are switched off by the rules of the group. Without a presetID only the cells change until the
// next text arrives. Showing or hiding a two-column tagger tells the editor (message kTaggerVisible).
//
// THREADS: the editor's thread only.

#include "GS_View/GS_FontControl.h"

#include <cstdint>
#include <string>
#include <vector>

class ModulePresetList;

namespace GS_Tags {
class Description;
struct TagGroup;
}  // namespace GS_Tags

class GS_View_PresetTagger : public GS_FontControl {
public:
    enum Slot : std::int32_t { kBackground = 0, kBorder, kText, kBackSelect, kTextSelect, kColourSlotCount };
    static constexpr std::int32_t kMinRows = 5;
    static constexpr std::int32_t kMaxRows = 20;

    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);
    GS_View_PresetTagger(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_PresetTagger() override;

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    void setParameterValue(std::int32_t i, const void* value) override;
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void draw(GS_Context* context) override;
    void setVisible(bool visible, std::uint32_t layers, bool withSiblings) override;

    // Chooses the group shown by name (empty: none); nothing without a "Presets" list that has a
    // database.
    virtual void setTagGroup(const std::string& name);
    // The text of first-column entry `index`.
    const std::string& getEntryName(std::int32_t index) const;
    // Takes the tag out of the tagger's list and queues the box "Tag could not be set.".
    void rejectTag(std::int64_t tagID);

    // The cell of first-column entry `index` of `count`, and of second-column entry `index`.
    GS_Rect cellRect(std::int32_t index, std::int32_t count) const;
    GS_Rect secondColumnRect(std::int32_t index) const;
    // Number of first-column entries and the tag each stands for.
    std::int32_t entryCount() const;
    std::int64_t entryTag(std::int32_t index) const;

    const std::string& getGroupName() const { return groupName; }
    bool isTwoColumn() const { return twoColumn; }
    std::int32_t getExpanded() const { return expanded; }
    const std::vector<std::int64_t>& getTagList() const { return tagList; }
    std::int32_t getRows() const { return rows; }
    void setRows(std::int32_t value) { rows = value; }
    float getArrowWidth() const { return arrowWidth; }

private:
    ModulePresetList* presetsList() const;
    const GS_Tags::Description* description() const;
    const GS_Tags::TagGroup* group() const;
    // The child groups of the shown group, in the description's order, without allocating.
    std::int32_t childCount() const;
    const GS_Tags::TagGroup* child(std::int32_t index) const;
    bool holds(std::int64_t tag) const;
    bool childSelected(std::int32_t index) const;
    std::int32_t effectiveRows() const;
    // The tag list's changes for the current preset: stored (and published) only with a presetID.
    void removeTag(std::int64_t tag, bool publish);
    bool addTag(std::int64_t tag);
    void publish(std::int64_t tag);
    void clickFirstColumn(std::int32_t index);
    void clickSecondColumn(std::int32_t index);
    void drawCell(GS_Context* context, const GS_Rect& cell, const std::string& text, bool selected);

    std::string groupName;
    bool twoColumn = false;
    std::int32_t expanded = -1;
    std::vector<std::int64_t> tagList;
    std::vector<std::int64_t> flatEntries;
    float arrowWidth = 20;
    std::int32_t rows = 10;
    // The current preset's presetID while a click is stored (none: the click changes only cells).
    bool storing = false;
    std::int64_t storingID = 0;
};
