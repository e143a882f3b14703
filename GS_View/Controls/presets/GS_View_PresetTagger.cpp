/*
 * Shows the tags of one tag group of the "Presets" list's database as a grid of cells, and lets
 * clicks set or clear those tags on the current preset. The group comes from create ("Categories")
 * or from the name of the parameter connected to port 0. That parameter's text carries the
 * preset's tags, which setParameterValue parses into tagList. When a subgroup holds more than one
 * tag, the group is shown flat (every subgroup's tags) or, if the description displays groups, in
 * two columns: subgroups on the left, and the expanded subgroup's further tags on the right. A
 * click stores the change for the preset that was current at mouse-down, then writes the file's
 * metadata and tells every list.
 */
#include "GS_View/Controls/presets/GS_View_PresetTagger.h"

#include "GS_View/Controls/presets/GS_TagViewSupport.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "GS_View/GS_Colour.h"
#include "GS_View/GS_Context.h"
#include "GS_View/GS_ModalMessageBox.h"
#include "GS_View/GS_RectOps.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_STD.h"
#include "presets/GS_PresetDatabase.h"
#include "presets/GS_Tags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

const FixedString32 kTaggerColourSlots[] = {"Background", "Border", "Text", "BackSelect", "TextSelect"};
const FixedString32 kTaggerGraphicSlots[] = {"Background"};
// The slot names are indexed by the header's slot enum, so their count must match it; the assert
// catches a name added to one but not the other.
static_assert(std::size(kTaggerColourSlots) == GS_View_PresetTagger::kColourSlotCount);
const GS_ViewControl_PortDescriptor kTaggerPorts[] = {{0, "meta text", 1, GS_PortKinds::kComplexText}};

// getEntryName returns a reference, so its fallback must be an object that outlives the call.
const std::string kNoText;

// Cell edges fall on multiples of 1/20 of a point.
float snapToTwentieth(float v) { return std::floor(v * 20) / 20; }

// The engine's tag-list texts and the group each shows, tested in this order.
const struct {
    const char* parameter;
    const char* group;
} kTaggerGroups[] = {{"MetaCat", "Categories"}, {"MetaF", "Features"}, {"MetaCha", "Character"}};

// Tries the long name, then the short name; strncmp is bounded by each field's size, so a name
// that fills its field without a terminator still compares.
bool parameterNamed(const GS_parameter& record, const char* name)
{
    if (std::strncmp(record.longName, name, sizeof(record.longName)) == 0) return true;
    return std::strncmp(record.shortName, name, sizeof(record.shortName)) == 0;
}

// Flat entries show a tag's first alternative text when it has one, and otherwise its name.
const std::string& tagText(const GS_Tags::Tag& tag, bool firstAlternative)
{
    return firstAlternative && !tag.alternatives.empty() ? tag.alternatives.front() : tag.name;
}

}  // namespace

GS_ViewControl* GS_View_PresetTagger::create(GS_ViewMan* viewMan, GS_Rect* bounds)
{
    // A null bounds gives an empty rect; every new tagger starts on "Categories" until a port
    // names another group.
    auto* tagger = new GS_View_PresetTagger(viewMan, bounds != nullptr ? *bounds : GS_Rect{});
    tagger->setTagGroup("Categories");
    return tagger;
}

GS_View_PresetTagger::GS_View_PresetTagger(GS_ViewMan* owner, const GS_Rect& rect) : GS_FontControl(owner, rect)
{
    setLabelName("PresetTagger");
    factory = &GS_View_PresetTagger::create;
    // Sets up one parameter port (the tag text), the five colour slots and a single graphic slot.
    initialize(0, 1, kTaggerPorts, 0, nullptr, kColourSlotCount, kTaggerColourSlots, 1, kTaggerGraphicSlots, false);
}

// Clears the group name, but only when the presets list and its database are still reachable,
// because setTagGroup returns early otherwise.
GS_View_PresetTagger::~GS_View_PresetTagger() { setTagGroup({}); }

const char* GS_View_PresetTagger::getTypeName() { return "PresetTagger"; }

std::int32_t GS_View_PresetTagger::getProperties(GS_PropertyDescriptor* table)
{
    // A null table yields 0 instead of a row count.
    if (table == nullptr) return 0;
    std::int32_t n = GS_FontControl::getProperties(table);
    // The same 5 to 40 range that cellRect and draw clamp the arrow width to.
    table[n++] = propertyRow(GS_PropertyKind::kFloat, "ArrowWidth", nullptr, &arrowWidth, 5, 40, 20);
    table[n++] = propertyRow(GS_PropertyKind::kInteger, "Rows", nullptr, &rows, kMinRows, kMaxRows, 10);
    return n;
}

// --- the group ------------------------------------------------------------------------------------

ModulePresetList* GS_View_PresetTagger::presetsList() const
{
    GS_View_Interface* editor = viewMan != nullptr ? viewMan->getEditorInterface() : nullptr;
    // Always the list named "Presets", whichever module the parameter belongs to.
    return editor != nullptr ? editor->findModulePresetList("Presets") : nullptr;
}

const GS_Tags::Description* GS_View_PresetTagger::description() const
{
    ModulePresetList* list = presetsList();
    GS_Presets::Database::Impl* impl = list != nullptr ? list->usableDatabase() : nullptr;
    // Null while the list's database is not usable, so every caller treats that the same as having
    // no group.
    return impl != nullptr ? &impl->tagDescription : nullptr;
}

const GS_Tags::TagGroup* GS_View_PresetTagger::group() const
{
    if (groupName.empty()) return nullptr;
    const GS_Tags::Description* tags = description();
    if (tags == nullptr) return nullptr;
    // Matched by name against the description at each call; nothing is cached, so a rebuilt
    // description is found again.
    for (const auto& g : tags->groups)
        if (g->name == groupName) return g.get();
    return nullptr;
}

std::int32_t GS_View_PresetTagger::childCount() const
{
    const GS_Tags::TagGroup* shown = group();
    if (shown == nullptr) return 0;
    std::int32_t n = 0;
    // Children are the groups whose parentID is the shown group's ID, counted in the description's
    // order; child walks the same order.
    for (const auto& g : description()->groups)
        if (g->parentID == shown->tagGroupID) ++n;
    return n;
}

const GS_Tags::TagGroup* GS_View_PresetTagger::child(std::int32_t index) const
{
    const GS_Tags::TagGroup* shown = group();
    if (shown == nullptr || index < 0) return nullptr;
    for (const auto& g : description()->groups)
        if (g->parentID == shown->tagGroupID && index-- == 0) return g.get();
    return nullptr;
}

void GS_View_PresetTagger::setTagGroup(const std::string& name)
{
    ModulePresetList* list = presetsList();
    // Without a list or database the call changes nothing, not even for an empty name.
    if (list == nullptr || list->getDatabase() == nullptr) return;
    if (name.empty()) {
        groupName.clear();
        expanded = -1;
        return;
    }
    flatEntries.clear();
    expanded = -1;
    groupName = name;
    const GS_Tags::TagGroup* shown = group();
    if (shown == nullptr) {
        groupName.clear();
        return;
    }
    const std::int32_t children = childCount();
    // The entry count is the group's own tags when it has any, and otherwise its children.
    const std::int32_t count = !shown->tags.empty() ? static_cast<std::int32_t>(shown->tags.size()) : children;
    std::int32_t longest = 0;
    for (std::int32_t i = 0; i < children; ++i)
        longest = std::max(longest, static_cast<std::int32_t>(child(i)->tags.size()));
    twoColumn = false;
    // When every child has at most one tag, each child is one plain entry (its first tag), so
    // there is no flat list and no second column.
    if (longest <= 1) return;
    if (description()->displaysGroups) {
        twoColumn = true;
        // Rows grow to fit the subgroups on the left and the longest subgroup's further tags on
        // the right. For example, children with 1, 4 and 2 tags give max(rows, 3, 3).
        rows = std::max({rows, count, longest - 1});
        return;
    }
    for (std::int32_t i = 0; i < children; ++i)
        for (const GS_Tags::Tag& tag : child(i)->tags) flatEntries.push_back(tag.tagID);
}

void GS_View_PresetTagger::connectParameterPort(std::int32_t i, GS_parameter* record)
{
    if (i == 0 && record != nullptr)
        for (const auto& row : kTaggerGroups)
            if (parameterNamed(*record, row.parameter)) {
                setTagGroup(row.group);
                break;
            }
    // The group is picked before the base class connects the port.
    GS_FontControl::connectParameterPort(i, record);
}

void GS_View_PresetTagger::setParameterValue(std::int32_t i, const void* value)
{
    GS_FontControl::setParameterValue(i, value);
    // Repaints on every value, including for ports other than 0.
    invalidate();
    const GS_Tags::TagGroup* shown = group();
    if (i != 0 || shown == nullptr) return;
    // The list is cleared first, so empty text means the preset has no tags in this group.
    tagList.clear();
    const char* text = static_cast<const char*>(value);
    if (text == nullptr || text[0] == '\0') return;
    tagList = GS_TagViews::parseEngineTagList(*description(), text, *shown);
}

// --- entries and cells ----------------------------------------------------------------------------

std::int32_t GS_View_PresetTagger::entryCount() const
{
    // The flat list, when built, overrides both the group's own tags and its children.
    if (!flatEntries.empty()) return static_cast<std::int32_t>(flatEntries.size());
    const GS_Tags::TagGroup* shown = group();
    if (shown == nullptr) return 0;
    return !shown->tags.empty() ? static_cast<std::int32_t>(shown->tags.size()) : childCount();
}

std::int64_t GS_View_PresetTagger::entryTag(std::int32_t index) const
{
    // The index is not checked here; callers stay below entryCount.
    if (!flatEntries.empty()) return flatEntries[static_cast<std::size_t>(index)];
    const GS_Tags::TagGroup* shown = group();
    if (shown == nullptr) return -1;
    if (!shown->tags.empty()) return shown->tags[static_cast<std::size_t>(index)].tagID;
    const GS_Tags::TagGroup* sub = child(index);
    // A child with no tags yields -1, which clickFirstColumn ignores.
    return sub != nullptr && !sub->tags.empty() ? sub->tags.front().tagID : -1;
}

const std::string& GS_View_PresetTagger::getEntryName(std::int32_t index) const
{
    const GS_Tags::Description* tags = description();
    const GS_Tags::TagGroup* shown = group();
    if (tags == nullptr || shown == nullptr || index < 0 || index >= entryCount()) return kNoText;
    if (!flatEntries.empty()) {
        const std::int64_t id = flatEntries[static_cast<std::size_t>(index)];
        // A flat entry is only an ID, so its text is found by searching for the group that owns
        // the tag.
        if (const GS_Tags::TagGroup* owner = tags->findGroupOfTag(id))
            for (const GS_Tags::Tag& tag : owner->tags)
                if (tag.tagID == id) return tagText(tag, true);
        return kNoText;
    }
    if (!shown->tags.empty()) return shown->tags[static_cast<std::size_t>(index)].name;
    const GS_Tags::TagGroup* sub = child(index);
    return sub != nullptr && !sub->tags.empty() ? sub->tags.front().name : kNoText;
}

std::int32_t GS_View_PresetTagger::effectiveRows() const { return std::clamp(rows, kMinRows, kMaxRows); }

GS_Rect GS_View_PresetTagger::cellRect(std::int32_t index, std::int32_t count) const
{
    const std::int32_t r = effectiveRows();
    const float arrow = std::clamp(arrowWidth, 5.0f, 40.0f);
    const GS_Tags::TagGroup* shown = group();
    float usable = bounds.width;
    std::int32_t columns = 1;
    std::int32_t column = 0;
    std::int32_t row = 0;
    if (twoColumn) {
        // The arrow's width is taken from the total width and sits between the two columns.
        usable = bounds.width - arrow;
        columns = 2;
        row = index;
    } else if (shown != nullptr && shown->mode == 1) {
        columns = 2;
        column = index % 2;
        row = index / 2;
    } else {
        // Fills columns of r rows top to bottom. For example, 12 entries with 10 rows give 2
        // columns, and entry 11 sits at column 1, row 1.
        columns = count / r + 1;
        column = index / r;
        row = index % r;
    }
    const float width = usable / static_cast<float>(columns);
    float x = bounds.x + static_cast<float>(column) * width;
    if (twoColumn && column >= 1) x += arrow;
    // Rows divide the full height evenly, whatever the number of entries.
    const float height = bounds.height / static_cast<float>(r);
    const float y = bounds.y + static_cast<float>(row) * height;
    return {snapToTwentieth(x), snapToTwentieth(y), snapToTwentieth(width), snapToTwentieth(height)};
}

GS_Rect GS_View_PresetTagger::secondColumnRect(std::int32_t index) const
{
    const float arrow = std::clamp(arrowWidth, 5.0f, 40.0f);
    const float width = (bounds.width - arrow) / 2;
    const float height = bounds.height / static_cast<float>(effectiveRows());
    // Lines up with the right half that cellRect would give column 1 in two-column mode, past the
    // arrow.
    const float x = bounds.x + width + arrow;
    const float y = bounds.y + static_cast<float>(index) * height;
    return {snapToTwentieth(x), snapToTwentieth(y), snapToTwentieth(width), snapToTwentieth(height)};
}

bool GS_View_PresetTagger::holds(std::int64_t tag) const
{
    return std::find(tagList.begin(), tagList.end(), tag) != tagList.end();
}

bool GS_View_PresetTagger::childSelected(std::int32_t index) const
{
    const GS_Tags::TagGroup* sub = child(index);
    if (sub == nullptr) return false;
    return std::any_of(sub->tags.begin(), sub->tags.end(), [&](const GS_Tags::Tag& t) { return holds(t.tagID); });
}

// --- drawing --------------------------------------------------------------------------------------

void GS_View_PresetTagger::drawCell(GS_Context* context, const GS_Rect& cell, const std::string& text, bool selected)
{
    GS_Colour* background = colours[kBackground] != nullptr ? colours[kBackground] : viewMan->findColour("grey");
    GS_Colour* border = colours[kBorder] != nullptr ? colours[kBorder] : viewMan->findColour("black");
    GS_Colour* ink = colours[kText] != nullptr ? colours[kText] : viewMan->findColour("white");
    // Unset selection colours fall back to the plain ones, so a selected cell only looks different
    // when those slots are set.
    GS_Colour* selectedBack = colours[kBackSelect] != nullptr ? colours[kBackSelect] : background;
    GS_Colour* selectedInk = colours[kTextSelect] != nullptr ? colours[kTextSelect] : ink;
    if (GS_Colour* fill = selected ? selectedBack : background) {
        context->setColour(fill);
        context->fillRect(cell);
    }
    if (border != nullptr) {
        context->setColour(border);
        // Inset by half a point so that the 1-point stroke lies inside the cell.
        context->strokeRect({cell.x + 0.5f, cell.y + 0.5f, cell.width - 1, cell.height - 1}, 1);
    }
    if (GS_Colour* textColour = selected ? selectedInk : ink) context->setColour(textColour);
    context->drawText(text.c_str(), cell, horizontalAlignment, verticalAlignment);
}

void GS_View_PresetTagger::draw(GS_Context* context)
{
    if (context == nullptr || viewMan == nullptr) return;
    if (font != nullptr) context->setFont(font);
    context->setFontSize(size);
    const GS_Tags::TagGroup* shown = group();
    if (shown == nullptr) return;
    const std::int32_t n = entryCount();
    for (std::int32_t i = 0; i < n; ++i) {
        // In two-column mode, a subgroup row also shows as selected when any of its tags is held,
        // not only its first one.
        const bool selected = holds(entryTag(i)) || (twoColumn && childSelected(i));
        const GS_Rect cell = cellRect(i, n);
        drawCell(context, cell, getEntryName(i), selected);
        // The first selected row is expanded during painting when nothing is expanded yet, so the
        // second column follows the preset's tags without a click.
        if (selected && expanded == -1) expanded = i;
        if (twoColumn && i == expanded) {
            const float arrow = std::clamp(arrowWidth, 5.0f, 40.0f);
            // A triangle pointing right from the expanded cell's edge into the arrow's gap; only
            // its first three points are drawn.
            vec2 triangle[4] = {{cell.x + cell.width, cell.y},
                                {cell.x + cell.width, cell.y + cell.height},
                                {cell.x + cell.width + arrow, cell.y + cell.height / 2},
                                {}};
            if (GS_Colour* border = colours[kBorder] != nullptr ? colours[kBorder] : viewMan->findColour("black"))
                context->setColour(border);
            context->fillPath(triangle, 3, nullptr);
        }
    }
    if (!twoColumn || expanded < 0) return;
    const GS_Tags::TagGroup* sub = child(expanded);
    if (sub == nullptr) return;
    // The second column lists the subgroup's tags after the first, so tag j is drawn at row j - 1.
    for (std::size_t j = 1; j < sub->tags.size(); ++j)
        drawCell(context, secondColumnRect(static_cast<std::int32_t>(j - 1)), sub->tags[j].name, holds(sub->tags[j].tagID));
}

void GS_View_PresetTagger::setVisible(bool visible, std::uint32_t layers, bool withSiblings)
{
    GS_FontControl::setVisible(visible, layers, withSiblings);
    if (!twoColumn || viewMan == nullptr) return;
    // Only two-column taggers tell the host when they are shown or hidden, passing 1 or 0 and
    // themselves.
    if (GS_ViewControl* root = viewMan->getRootControl()) root->sendToHost(0, GS_Message::kTaggerVisible, visible ? 1 : 0, this);
}

// --- clicks ---------------------------------------------------------------------------------------

void GS_View_PresetTagger::rejectTag(std::int64_t tagID)
{
    // Undoes the local add that addTag already made, so the cells match the database again.
    const auto found = std::find(tagList.begin(), tagList.end(), tagID);
    if (found != tagList.end()) tagList.erase(found);
    if (viewMan != nullptr)
        viewMan->queueModalMessageBox(new GS_View_SimpleMessageBox(viewMan, "Tag could not be set.",
                                                                   "Preset exceeded maximum number of category tags."));
}

void GS_View_PresetTagger::publish(std::int64_t tag)
{
    ModulePresetList* list = presetsList();
    if (list == nullptr) return;
    // Writes the metadata of the preset that was current at mouse-down, then tells the audio side
    // about the changed tag's group.
    list->writeMetaDataToFile(storingID);
    list->sendTagGroupToAudioMan(tag);
    if (const std::shared_ptr<GS_Presets::Database> database = list->getDatabase())
        list->tellEveryList([&](ModulePresetList& each) { each.handlePresetTagChanged(*database); });
}

void GS_View_PresetTagger::removeTag(std::int64_t tag, bool alsoPublish)
{
    const auto found = std::find(tagList.begin(), tagList.end(), tag);
    if (found != tagList.end()) tagList.erase(found);
    // Outside a click with a current preset, only the shown list changes.
    if (!storing) return;
    ModulePresetList* list = presetsList();
    if (GS_Presets::Database::Impl* impl = list != nullptr ? list->usableDatabase() : nullptr)
        impl->removeTag(storingID, tag);
    // Callers pass false for removals that go with another change that publishes, so each click
    // publishes fewer times.
    if (alsoPublish) publish(tag);
}

bool GS_View_PresetTagger::addTag(std::int64_t tag)
{
    if (!holds(tag)) tagList.push_back(tag);
    if (!storing) return true;
    ModulePresetList* list = presetsList();
    GS_Presets::Database::Impl* impl = list != nullptr ? list->usableDatabase() : nullptr;
    // A missing usable database counts as a failed add, and both undo the local add.
    if (impl == nullptr || !impl->addTag(storingID, tag)) {
        rejectTag(tag);
        return false;
    }
    publish(tag);
    return true;
}

void GS_View_PresetTagger::clickFirstColumn(std::int32_t index)
{
    // In two columns, the first click on a subgroup only expands it; a later click on the same row
    // toggles its tag.
    if (twoColumn && index != expanded) {
        expanded = index;
        return;
    }
    const std::int64_t t = entryTag(index);
    if (t == -1) return;
    const GS_Tags::TagGroup* sub = twoColumn ? child(index) : nullptr;
    // Removing a subgroup's first tag also clears its other tags, published once through that
    // first removal.
    if (holds(t)) {
        removeTag(t, true);
        if (sub != nullptr)
            for (const GS_Tags::Tag& other : sub->tags)
                if (other.tagID != t && holds(other.tagID)) removeTag(other.tagID, false);
    } else if (sub != nullptr && childSelected(index)) {
        for (const GS_Tags::Tag& other : sub->tags)
            if (other.tagID != t && holds(other.tagID)) removeTag(other.tagID, true);
    } else {
        const GS_Tags::TagGroup* shown = group();
        if (shown != nullptr && shown->mode == 1) {
            // Mode 1 tags come in even/odd pairs that exclude each other: 6 and 7 are partners, so
            // adding 7 first drops 6.
            const std::int64_t partner = t % 2 == 0 ? t + 1 : t - 1;
            if (holds(partner)) removeTag(partner, false);
        }
        addTag(t);
    }
    // Kept sorted after each click, whatever order the adds left.
    std::sort(tagList.begin(), tagList.end());
}

void GS_View_PresetTagger::clickSecondColumn(std::int32_t index)
{
    const GS_Tags::TagGroup* sub = child(expanded);
    // Index i is tag i + 1 of the expanded subgroup; one past its last tag is ignored.
    if (sub == nullptr || static_cast<std::size_t>(index) + 1 >= sub->tags.size()) return;
    const std::int64_t g = sub->tags.front().tagID;
    const std::int64_t s = sub->tags[static_cast<std::size_t>(index) + 1].tagID;
    if (holds(s)) {
        removeTag(s, true);
        const bool othersLeft = std::any_of(sub->tags.begin() + 1, sub->tags.end(),
                                            [&](const GS_Tags::Tag& other) { return holds(other.tagID); });
        // The subgroup's first tag stands for the whole subgroup, so clearing its last further tag
        // puts the first one back.
        if (!othersLeft) addTag(g);
    } else {
        // A further tag replaces the subgroup's first tag instead of sitting beside it.
        if (holds(g)) removeTag(g, false);
        addTag(s);
    }
    std::sort(tagList.begin(), tagList.end());
}

bool GS_View_PresetTagger::mouseDown(vec2* where, std::uint32_t)
{
    invalidate();
    if (where == nullptr || group() == nullptr) return false;
    ModulePresetList* list = presetsList();
    if (list == nullptr) return false;
    // The preset current at this press is the one that every add and remove of this click writes
    // to.
    storing = list->hasCurrentPresetID();
    storingID = list->getCurrentPresetID();
    try {
        const std::int32_t n = entryCount();
        // Kept from before the click: the second column tested is the one that was drawn, even if
        // clickFirstColumn just changed the expansion.
        const std::int32_t before = expanded;
        bool hit = false;
        // Cells do not overlap, so the first cell hit ends the search.
        for (std::int32_t i = 0; i < n && !hit; ++i)
            if (containsPoint(cellRect(i, n), *where)) {
                clickFirstColumn(i);
                hit = true;
            }
        if (!hit && twoColumn && before >= 0) {
            const GS_Tags::TagGroup* sub = child(before);
            const std::int32_t m = sub != nullptr ? static_cast<std::int32_t>(sub->tags.size()) - 1 : 0;
            for (std::int32_t j = 0; j < m; ++j)
                if (containsPoint(secondColumnRect(j), *where)) {
                    clickSecondColumn(j);
                    break;
                }
        }
    } catch (const std::exception& error) {
        GS_STD::printf("GS_View_PresetTagger: %s", error.what());
    }
    // Cleared afterwards, so tag changes outside a click stay local.
    storing = false;
    invalidate();
    // Always false, whether or not a cell was hit.
    return false;
}

// A double click counts as one more click, so a tag toggled by the first click toggles back.
void GS_View_PresetTagger::mouseDoubleClick(vec2* where, std::uint32_t modifiers) { mouseDown(where, modifiers); }
